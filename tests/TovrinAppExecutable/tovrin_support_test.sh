#!/bin/bash
# The Support panel from outside, under its own X server (ui-blackbox.sh):
# two warnings reported into the support folder's journal beforehand, then
# `tovrin FOLDER`; Help → "Report a Problem…" from the keyboard opens the
# settings window, whose Support panel lists both (screenshot); the first
# row's Copy Details, reached by Tab (which scrolls it into view; a second
# screenshot) and pressed with space, puts exactly the
# issue's details on the desktop's clipboard, read back by another program
# while Tovrin still owns it (`tovrin-dev ui clipboard`, or xclip where
# installed); Ctrl+W closes the settings, Ctrl+Q quits.
# Usage: tovrin_support_test.sh TOVRIN TOVRIN_DEV WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool or ImageMagick.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import identify
flow_fresh_home "$work"
support="$XDG_DATA_HOME/Tovrin"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" Notes
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
echo "a note" >Notes/notes.txt

# Two warnings through the journal the application reads.
"$dev" failure report --code TVR-FIL-0001 --operation filesystem.folder-load --area file >warning1.json 2>&1 &&
    "$dev" failure report --code TVR-FIL-0002 --operation filesystem.rename --area file >warning2.json 2>&1 ||
    { echo "FAIL: reporting the warnings"; cat warning1.json warning2.json; exit 1; }
"$dev" support history --support "$support" >history.json 2>&1 || { echo "FAIL: support history"; cat history.json; exit 1; }
first=$(json_field history.json visibleEvents.0.id)
"$dev" support details --support "$support" --id "$first" >details.json 2>&1 ||
    { echo "FAIL: support details"; cat details.json; exit 1; }

if command -v xclip >/dev/null 2>&1; then
    read_clipboard="xclip -selection clipboard -o >clipboard.txt"
else
    read_clipboard="'$dev' ui clipboard >clipboard.json && python3 -c 'import json, sys
sys.stdout.write(json.load(open(\"clipboard.json\"))[\"text\"])' >clipboard.txt"
fi

# Each key waits for the window given the focus to hold the keyboard
# (app.focus; the settings window shows with it on its panel tabs): one sent
# before reaches nothing.
library='w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"; wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers'
settings="wait_for --show present_probes 'the settings window' visible_window '^Support\$' && \
w=\$(visible_window '^Support\$') && xdotool windowfocus --sync \"\$w\""
settings_gone='! xdotool search --onlyvisible --name "^Support$" >/dev/null 2>&1'
# Alt alone gives the menu bar the keyboard on its first menu; Left wraps to
# Help, Down opens it on "Tovrin Help", Down again passes the separator to
# "Report a Problem…". Each key waits for the bar to show the last one taken
# (menus.keyboard): keys queued before it holds the keyboard reach the browser.
bash "$blackbox" --probe main-window=ready --probe browser.listing=notes.txt \
    --probe main-window.focus=browser.surface.table --probe menus.keyboard=none \
    --run "$library alt" --probe menus.keyboard=file \
    --key Left --probe menus.keyboard=help \
    --key Down --probe "menus.keyboard=help: help.tovrinHelp" \
    --key Down --probe "menus.keyboard=help: help.reportProblem" \
    --key Return --probe menus.performed=reportProblem --probe "settings.support=loaded 2" --shot support.png \
    --run "$settings && wait_for --show present_probes 'the panel tabs to hold the keyboard' has_keyboard qt_tabwidget_tabbar && \
tab_to settings.support.focus settings.support.issue.$first.copy 120 && \
xdotool key --clearmodifiers space" \
    --probe "settings.support=loaded 2
Issue details copied." --shot copied.png \
    --run "$read_clipboard" \
    --run "$settings" --probe "app.focus=settings.support.issue.$first.copy" --run "xdotool key --clearmodifiers ctrl+w && wait_for 'the settings window closes' sh -c '$settings_gone'" \
    --run "$library ctrl+q" -- "$app" "$PWD/Notes" >app.log 2>&1
status=$?
check "Help → Report a Problem… lists both warnings; Copy Details confirms; Ctrl+W, Ctrl+Q" 0 "$status"
[[ $status -eq 0 ]] || tail -40 app.log

colours=$(identify -format '%k' support.png 2>/dev/null || echo 0)
[[ "$colours" -gt 8 ]] || { echo "FAIL: the Support picture is blank"; failures=$((failures + 1)); }
check "the clipboard holds exactly the first issue's details" "$(json_field details.json details)" \
    "$(cat clipboard.txt 2>/dev/null)"
[[ $failures -eq 0 ]] || exit 1
echo "ok: the Support panel flow"
