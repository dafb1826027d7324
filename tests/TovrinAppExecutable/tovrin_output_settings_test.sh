#!/bin/bash
# The output rules from outside, under its own X server (ui-blackbox.sh): a
# folder rule for Moments is set beforehand with `tovrin-dev outputs
# folder-rule` on the support folder's transcript database, then `tovrin
# FOLDER`; the inspector's Output card names the folder's custom row
# (screenshot), Ctrl+, shows the Output tab (the stored panel) with the app-wide rules the
# preferences hold (screenshot), Ctrl+Q quits; from outside the database
# holds the one row under the folder's resolved path.
# Usage: tovrin_output_settings_test.sh TOVRIN TOVRIN-DEV WORKDIR; exit 77
# (skipped) without xvfb-run, xdotool, ImageMagick or sqlite3.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import sqlite3
flow_fresh_home "$work"
support="$XDG_DATA_HOME/Tovrin"
prefs="$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
mkdir -p "$HOME/Exports" "$XDG_CONFIG_HOME/Tovrin" "$support" Media
ln -s Media Linked
printf 'notes\n' >Media/notes.txt
# Getting Started was seen at an earlier start; the settings open on their Output tab.
printf '[General]\npreferences.help.getting-started.presented.v1=true\npreferences.settingsPanel=output\n' >"$prefs"

# Through the link: the rule belongs to the folder it points to.
"$dev" outputs folder-rule --prefs "$prefs" --db "$support/transcripts.sqlite" --folder "$PWD/Linked" \
    --type clip --mode fixedFolder --path "$HOME/Exports" >folder-rule.json ||
    { echo "FAIL: the folder rule"; cat folder-rule.json; exit 1; }
"$dev" outputs app-rule --prefs "$prefs" --type transcriptExport --mode askEveryTime >app-rule.json ||
    { echo "FAIL: the app rule"; cat app-rule.json; exit 1; }
check "one row under the resolved folder" "$(readlink -f Media)|clip|fixedFolder|$HOME/Exports" \
    "$(sqlite3 "$support/transcripts.sqlite" 'SELECT directory_path, output_type, mode, destination_path FROM output_rules')"

card="snapshot=Next to Source Media/clip=~/Exports/mergedClip=Next to Source Media/transcriptExport=Ask every time"
panel="snapshot=Next to source media/clip=Next to source media/mergedClip=Next to source media/transcriptExport=Ask every time"
# Each key waits for the window given the focus to hold the keyboard
# (app.focus): one sent before reaches nothing.
library='w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"; wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers'
# Ctrl+Alt+I shows the inspector when it is not shown yet (its Output card
# shows the current folder while nothing is selected).
inspector_shown() { xdotool search --name '^tovrin-probe inspector\.output=' >/dev/null 2>&1; }
export -f inspector_shown
bash "$blackbox" --probe main-window=ready --probe "browser.listing=notes.txt" \
    --run "inspector_shown || { $library ctrl+alt+i; }" \
    --probe "inspector.output=$card" --shot inspector-output.png \
    --run "$library ctrl+comma" --probe "settings.output=$panel" \
    --run "wait_for --show present_probes 'the settings window' visible_window '^Output\$' && \
xdotool windowraise \$(visible_window '^Output\$')" --shot settings-output.png \
    --run "$library ctrl+q" -- "$app" "$PWD/Media" >app.log 2>&1
status=$?
check "the inspector's card and the Output panel show the rules; Ctrl+Q quits" 0 "$status"
[[ $status -eq 0 ]] || tail -40 app.log
[[ $failures -eq 0 ]] || exit 1
echo "ok: the output settings flow"
