#!/bin/bash
# The settings window from outside, under its own X server (ui-blackbox.sh):
# `tovrin FOLDER` with a home whose preferences hold
# "preferences.settingsPanel"="output"; Ctrl+, opens the window on Output; a
# resize below 720 x 500 does not hold; Ctrl+Tab goes through the other
# panels (a screenshot of each); Ctrl+W closes it, and Help → "Report a
# Problem…" opens it again on Support, whose panel is made anew; the choice
# is stored; the library window's toolbar log reached the log sink.
# Usage: tovrin_settings_window_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool or ImageMagick.
set -u
app="$(readlink -f "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
. "$here/../support/flow_start.sh"
flow_requires Xvfb xdotool import identify
flow_fresh_home "$work"
prefs="$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME/Tovrin" Notes
printf '[General]\npreferences.help.getting-started.presented.v1=true\npreferences.settingsPanel=output\n' >"$prefs"
echo "a note" >Notes/notes.txt

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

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
support_loaded() { xdotool search --name '^tovrin-probe settings\.support=loaded [0-9]' >/dev/null 2>&1; }
export -f at_least_minimum support_probe_gone support_loaded
loaded="wait_for --show present_probes 'the Support panel loaded' support_loaded"
library='w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"; xdotool key --clearmodifiers'
# Help is the menu bar's last menu: Alt, Left to it, Down opens it; Report a Problem… is its second item.
report_problem="w=\$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync \"\$w\"; \
xdotool key --clearmodifiers alt && xdotool key Left Down Down Return"
bash "$blackbox" --probe main-window=ready --probe "browser.listing=notes.txt" \
    --run "$library ctrl+comma" --run "$(settings_on Output)" --shot output.png \
    --run "$(settings_on Output) && xdotool windowsize \"\$w\" 400 300 && \
wait_for --show present_probes 'the window back at its minimum size' at_least_minimum \"\$w\"" \
    --run "$(settings_on Output) && xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on Background)" \
    --shot background.png \
    --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on Support) && $loaded" \
    --shot support.png \
    --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on Intelligence)" \
    --probe settings.transcription=loaded --shot intelligence.png \
    --run "xdotool key --clearmodifiers ctrl+Tab" --run "$(settings_on 'Search & Index')" \
    --probe settings.search-index=loaded --shot search-index.png \
    --run "xdotool key --clearmodifiers ctrl+w && wait_for --show present_probes 'the Support panel gone with its window' support_probe_gone" \
    --run "$report_problem" --run "$(settings_on Support) && $loaded" \
    --shot support-reopened.png \
    --run "$(settings_on Support) && xdotool key --clearmodifiers ctrl+w" \
    --run "$library ctrl+q" -- "$app" "$PWD/Notes" >app.log 2>&1
status=$?
check "Ctrl+, on Output, the minimum size kept, every panel by Ctrl+Tab, Report a Problem… on Support, Ctrl+Q" 0 "$status"
[[ $status -eq 0 ]] || tail -40 app.log

for shot in output background support intelligence search-index support-reopened; do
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
[[ $failures -eq 0 ]] || exit 1
echo "ok: the settings window flow"
