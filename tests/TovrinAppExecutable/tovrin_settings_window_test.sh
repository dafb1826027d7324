#!/bin/bash
# The settings window from outside, under its own X server (ui-blackbox.sh):
# `tovrin FOLDER` with a home whose preferences hold
# "preferences.settingsPanel"="output"; Ctrl+, opens the window on Output; a
# resize below 720 x 500 does not hold; Ctrl+Tab goes through the other
# panels (a screenshot of each); Ctrl+W closes it, and Help → "Report a
# Problem…" opens it again on Support, whose panel is made anew; the choice
# is stored; the library window's toolbar log reached the log sink. Help →
# "Check for Updates…" opens the window too, whose footer holds only the
# line that this build does not update itself, and nothing reaches the
# journal for it; `tovrin --version-info` still names the build. Then
# `tovrin --ui-testing` with the offline update scenario: two presses of the
# footer's "Check for Updates…" show the network failure, then no update,
# with the last check; the Intelligence page it opens on reads the confined
# root's stores only: the user's data folder is the same before and after it
# loaded, and nothing of the run is in it.
# Usage: tovrin_settings_window_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool or ImageMagick.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import identify
flow_fresh_home "$work"
prefs="$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME/Tovrin" Notes
printf '[General]\npreferences.help.getting-started.presented.v1=true\npreferences.settingsPanel=output\n' >"$prefs"
echo "a note" >Notes/notes.txt

# The settings window is titled after its panel.
settings_on() {  # the shell text that waits for the window on TITLE and gives it the keyboard
    echo "wait_for --show present_probes 'the settings window on $1' visible_window '^$1\$' && \
w=\$(visible_window '^$1\$') && xdotool windowfocus --sync \"\$w\""
}
at_least_minimum() {
    local geometry width height
    geometry=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: //p')
    width=${geometry%x*}
    height=${geometry#*x}
    [[ -n "$geometry" && "$width" -ge 720 && "$height" -ge 500 ]]
}
support_probe_gone() { ! xdotool search --name '^tovrin-probe settings\.support=' >/dev/null 2>&1; }
settings_closed() { [[ -z "$(visible_window '^(Intelligence|Search & Index|Output|Background|Support)$')" ]]; }
support_loaded() { xdotool search --name '^tovrin-probe settings\.support=loaded [0-9]' >/dev/null 2>&1; }
export -f at_least_minimum support_probe_gone support_loaded settings_closed
loaded="wait_for --show present_probes 'the Support panel loaded' support_loaded"
# The library window by its size: a settings window that is closing may still
# be listed first, and a key sent to it is lost. The key waits for the window
# to hold the keyboard (app.focus): one sent before reaches nothing.
library='w=$(library_window); xdotool windowfocus --sync "$w"; wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers'
# Ctrl+Tab and Ctrl+W are the settings window's once its panel tabs hold the
# keyboard, as they do when it shows (a clicked button holds it after a click).
tabs=(--probe app.focus=qt_tabwidget_tabbar)
# Help is the menu bar's last menu: Alt gives the bar the keyboard on File,
# Left wraps to Help, Down opens it on its first item, Report a Problem… is
# the next. Each key waits for the bar to show the last one taken
# (menus.keyboard): keys queued before it holds the keyboard reach the browser.
report_problem=(--probe menus.keyboard=none --run "$library alt" --probe menus.keyboard=file
    --key Left --probe menus.keyboard=help --key Down --probe "menus.keyboard=help: help.tovrinHelp"
    --key Down --probe "menus.keyboard=help: help.reportProblem")
# Check for Updates… is the item after Report a Problem… (past its separator).
check_updates=("${report_problem[@]}" --key Down --probe "menus.keyboard=help: help.checkForUpdates")
unavailable="Updates are unavailable in this build. Install new versions of Tovrin through your system’s package manager, or build the latest source."
bash "$blackbox" --probe main-window=ready --probe "browser.listing=notes.txt" \
    --run "$library ctrl+comma" --run "$(settings_on Output)" --shot output.png \
    --run "$(settings_on Output) && xdotool windowsize \"\$w\" 400 300 && \
wait_for --show present_probes 'the window back at its minimum size' at_least_minimum \"\$w\"" \
    --run "$(settings_on Output)" "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on Background)" \
    --shot background.png \
    "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on Support) && $loaded" \
    --shot support.png \
    "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on Intelligence)" \
    --probe settings.transcription=loaded --shot intelligence.png \
    "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on 'Search & Index')" \
    --probe settings.search-index=loaded --shot search-index.png \
    "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+w && wait_for --show present_probes 'the Support panel gone with its window' support_probe_gone" \
    "${report_problem[@]}" --key Return --run "$(settings_on Support) && $loaded" \
    --shot support-reopened.png \
    --run "$(settings_on Support)" "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+w && wait_for --show present_probes 'the Support panel gone with its window' support_probe_gone" \
    "${check_updates[@]}" --key Return --run "$(settings_on Support)" --probe "settings.updates=$unavailable|status-only|never" \
    --shot updates-unavailable.png \
    --run "$(settings_on Support)" "${tabs[@]}" --run "xdotool key --clearmodifiers ctrl+w && wait_for --show present_probes 'the settings window closed' settings_closed" \
    --run "$library ctrl+q" -- "$app" "$PWD/Notes" >app.log 2>&1
status=$?
check "Ctrl+, on Output, the minimum size kept, every panel by Ctrl+Tab, Report a Problem… on Support, Ctrl+Q" 0 "$status"
[[ $status -eq 0 ]] || tail -40 app.log

for shot in output background support intelligence search-index support-reopened updates-unavailable; do
    colours=$(identify -format '%k' "$shot.png" 2>/dev/null || echo 0)
    [[ "$colours" -gt 8 ]] || { echo "FAIL: the $shot picture is blank"; failures=$((failures + 1)); }
done
check "the last chosen panel is stored" 1 "$(grep -c '^preferences.settingsPanel=support$' "$prefs")"
# The library window's toolbar log line, as the log sink echoes it to standard error.
check "the toolbar log has the window's line" 1 \
    "$(grep -m1 -cE '^Toolbar default chrome\.attach window=[0-9]+ toolbar=[0-9a-f]+ visible=true items=4 pane\.library\.toggle\[hosted\],flexibleSpace\[hosted\],jobs\.button\[hosted\],pane\.inspector\.toggle\[hosted\] $' app.log)"
# The same line in the system journal, where one runs (containers often have none).
if [[ -S /run/systemd/journal/socket ]] && command -v journalctl >/dev/null 2>&1; then
    line=$(grep -m1 '^Toolbar default chrome\.attach window=[0-9]' app.log | sed 's/^Toolbar default //')
    check "the journal has it under TOVRIN_CATEGORY=Toolbar" yes \
        "$(journalctl --no-pager -o cat TOVRIN_CATEGORY=Toolbar 2>/dev/null | grep -qxF "$line" && echo yes)"
else
    echo "note: no system journal here; the line was checked as the sink echoes it"
fi
check "nothing reached the journal for the unavailable updates" 0 \
    "$(grep -rls 'TVR-APP-000[456]' "$XDG_DATA_HOME" | wc -l)"
"$app" --version-info >version-info.json 2>version-info.err
check "--version-info names the version, build and commit" "yes yes yes" \
    "$(python3 -c 'import json, sys
v = json.load(open("version-info.json"))
print(" ".join("yes" if v.get(k) else "no" for k in ("version", "build", "sourceCommit")))' 2>/dev/null)"

# The automation's fixture driver with the offline scenario.
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
mkdir -p "$root/Library"
echo "a note" >"$root/Library/notes.txt"
press_check="w=\$(visible_window '^Intelligence\$') && \
wait_for --show present_probes 'the footer check button' row_point settings.updates.geometry settings.updates.check && \
xdotool mousemove --window \"\$w\" \$(row_point settings.updates.geometry settings.updates.check) click 1"
# The user's data folder of this run: a fresh one, so what the run puts there shows.
ui_data="$PWD/ui-data"
mkdir -p "$ui_data"
data_listing() { (cd "$ui_data" && find . | LC_ALL=C sort); }
export ui_data
export -f data_listing
TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token" TOVRIN_UI_TEST_UPDATE_SCENARIO=offline XDG_DATA_HOME="$ui_data" \
bash "$blackbox" --probe main-window=ready --run "data_listing >ui-data-before.txt" \
    --run "$library ctrl+comma" --run "$(settings_on Intelligence)" \
    --probe settings.transcription=loaded --run "data_listing >ui-data-after.txt" \
    --probe "settings.updates=|controls|never" \
    --run "$press_check" \
    --probe "settings.updates=The update service could not be reached. Check your connection and try again.|controls|checked" \
    --run "$press_check" \
    --probe "settings.updates=No compatible update is available.|controls|checked" --shot updates-fixture.png \
    --run "$(settings_on Intelligence)" --probe app.focus=settings.updates.check \
    --run "xdotool key --clearmodifiers ctrl+w && wait_for --show present_probes 'the settings window closed' settings_closed" \
    --run "$library ctrl+q" -- "$app" --ui-testing >fixture-app.log 2>&1
status=$?
check "under --ui-testing two checks show the network failure, then no update, with the last check" 0 "$status"
[[ $status -eq 0 ]] || tail -40 fixture-app.log
colours=$(identify -format '%k' updates-fixture.png 2>/dev/null || echo 0)
[[ "$colours" -gt 8 ]] || { echo "FAIL: the updates-fixture picture is blank"; failures=$((failures + 1)); }
check "opening the Intelligence page under --ui-testing leaves the user's data folder as it was" \
    "$(cat ui-data-before.txt 2>/dev/null || echo missing)" "$(cat ui-data-after.txt 2>/dev/null || echo missing)"
check "nothing of the confined run is in the user's data folder" "." "$(data_listing | tr '\n' ' ' | sed 's/ $//')"

[[ $failures -eq 0 ]] || exit 1
echo "ok: the settings window flow"
