#!/bin/bash
# The Search & Index settings from outside, under its own X server
# (ui-blackbox.sh): `tovrin FOLDER` over a support folder whose transcript
# database holds a transcribed file; Ctrl+, opens the settings on the stored
# Search & Index panel, whose panel
# loads its figures (screenshot in the test's folder); Compact, pressed and
# confirmed by keys, starts the compaction, the status line says so, and the
# jobs history holds the succeeded "Compact Transcript Database" job.
# Usage: tovrin_search_index_settings_test.sh TOVRIN TOVRIN-DEV WORKDIR; exit 77
# (skipped) without xvfb-run, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg
flow_fresh_home "$work"
support="$XDG_DATA_HOME/Tovrin"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$support" Media
# Getting Started was seen at an earlier start, and Search & Index was the settings panel chosen last.
printf '[General]\npreferences.help.getting-started.presented.v1=true\npreferences.settingsPanel=searchIndex\n' \
    >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.5 Media/tone.wav
# The transcribed fixture: one file's transcript indexed into the support folder's database.
"$dev" maintenance index-fixture --support "$support" --media "$PWD/Media/tone.wav" --segments 12 >fixture.json ||
    { echo "FAIL: the transcript fixture"; cat fixture.json; exit 1; }

# Each key waits for the window given the focus to hold the keyboard
# (app.focus; the settings window shows with it on its panel tabs): one sent
# before reaches nothing.
library='w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"; wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers'
# The settings window has the keyboard on its first control; Tab goes on
# through the tabs and the Search & Index panel's enabled buttons
# (Rebuild Related Search is disabled while the fixture's segments are
# prepared), so after each Tab the focus probe says where it landed.
settings="wait_for --show present_probes 'the settings window' visible_window '^Search & Index\$' && \
w=\$(visible_window '^Search & Index\$') && xdotool windowfocus --sync \"\$w\""
bash "$blackbox" --probe main-window=ready --probe "browser.listing=tone.wav" \
    --run "$library ctrl+comma" --probe settings.search-index=loaded --shot search-index.png \
    --run "$settings && wait_for --show present_probes 'the panel tabs to hold the keyboard' has_keyboard qt_tabwidget_tabbar && \
tab_to settings.search-index.focus settings.search-index.compact-database 40 && \
xdotool key --clearmodifiers space" \
    --run "wait_for --show present_probes 'the compaction alert' visible_window '^Compact the transcript database now\\?\$' && \
w=\$(visible_window '^Compact the transcript database now\\?\$') && xdotool windowfocus --sync \"\$w\" && \
wait_for --show present_probes 'the alert to hold the keyboard' has_keyboard 'unnamed QPushButton' && xdotool key Return" \
    --probe "settings.search-index=Database compaction started. Follow it in Jobs." --shot compaction-started.png \
    --run "$library ctrl+q" -- "$app" "$PWD/Media" >app.log 2>&1
status=$?
check "Ctrl+, shows the loaded figures; Compact and Return start the compaction; Ctrl+Q quits" 0 "$status"
[[ $status -eq 0 ]] || tail -40 app.log

"$dev" jobs show --history "$support/jobs-history.json" >jobs.json 2>jobs.err
# The history's one job, listed among the records and the settled records (keys in order: state, title).
check "the compaction job succeeded and is in the history" 2 \
    "$(grep -B1 '"title": *"Compact Transcript Database"' jobs.json | grep -c '"state": *"succeeded"')"
check "one compaction job" 2 "$(grep -c '"title": *"Compact Transcript Database"' jobs.json)"
[[ $failures -eq 0 ]] || { cat jobs.json; exit 1; }
echo "ok: the Search & Index settings flow"
