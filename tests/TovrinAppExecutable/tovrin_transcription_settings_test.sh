#!/bin/bash
# The transcription settings page from outside, under its own X server
# (ui-blackbox.sh): `tovrin FOLDER` with FOLDER a transcription folder of the
# private data folder (turned on beforehand with tovrin-dev); Ctrl+, opens the
# settings window on Intelligence (no panel stored yet), whose page reports
# its figures loaded and lists the folder (screenshot). The folder holds a file whose transcription fails (a
# WAV of an unknown codec, made here): the page's issues block lists it, and
# "Retry All Failed", reached by Tab and pressed with space, then confirmed
# with Return, queues it again, so the jobs history gains a second failed
# transcription of it. A transcript indexed beforehand for a file elsewhere
# gives Related Search work, which without a text embedding model (none is
# installed here) is unavailable, not failed: no job, no journal entry and no
# folder registered for it (the page lists Field Notes alone), and the
# Overview's coverage reads N/A (screenshot). A Moment Watch stored beforehand over the folder is
# listed: its View, reached by Tab and pressed with space, closes the
# settings and the library window shows the watch (the sidebar's selected
# watch and the results probe). Then
# Ctrl+, again, Ctrl+W closes the window, Ctrl+Q quits.
# Usage: tovrin_transcription_settings_test.sh TOVRIN TOVRIN_DEV WORKDIR;
# exit 77 (skipped) without xvfb-run, xdotool or ImageMagick.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import identify ffmpeg
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME/Tovrin" "Field Notes"
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
echo "a note" >"Field Notes/notes.txt"
# A WAV whose format tag (bytes 20-21) names no codec: the file has an audio
# stream that nothing decodes, so its transcription fails.
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ac 1 -ar 16000 "Field Notes/broken.wav"
printf '\x99\x99' | dd of="Field Notes/broken.wav" bs=1 seek=20 conv=notrunc status=none
jobs_history="$XDG_DATA_HOME/Tovrin/jobs-history.json"
failed_runs() { grep -o '"displayName": *"broken.wav"' "$jobs_history" 2>/dev/null | wc -l; }
export jobs_history
export -f failed_runs
folder="$(readlink -f "Field Notes")"
"$dev" settings transcription-admin op setTranscriptionEnabled "$folder" true --support "$XDG_DATA_HOME/Tovrin" \
    >enable.json 2>enable.log || { echo "FAIL: turning transcription on"; cat enable.log; exit 1; }
mkdir -p Archive
ffmpeg -loglevel error -f lavfi -i sine=frequency=330:duration=2 -ac 1 -ar 16000 Archive/talk.wav
"$dev" maintenance index-fixture --support "$XDG_DATA_HOME/Tovrin" --media "$(readlink -f Archive/talk.wav)" \
    --segments 3 >index.json 2>index.log || { echo "FAIL: indexing the archived talk"; cat index.log; exit 1; }
watch=1b4e28ba-2fa1-4d2f-883f-0016d3cca427
cat >watch.json <<JSON
{"createdAt": 800000000, "id": "${watch^^}", "name": "Harbour Talks",
 "resultPolicy": {"contextAfterSeconds": 2.0, "contextBeforeSeconds": 2.0, "mergeGapSeconds": 0.0, "schemaVersion": 1},
 "rule": {"followsTags": false, "grammarVersion": 1, "query": "harbour", "schemaVersion": 2, "tagBindings": {}},
 "schemaVersion": 1, "scopes": [{"canonicalDirectoryPath": "$folder"}], "updatedAt": 800000000}
JSON
"$dev" watch store create --db "$XDG_DATA_HOME/Tovrin/moment-watches.sqlite" --definition watch.json >watch.out 2>&1 ||
    { echo "FAIL: storing the watch"; cat watch.out; exit 1; }

settings_gone='! xdotool search --onlyvisible --name "^Intelligence$" >/dev/null 2>&1'
settings='w=$(xdotool search --onlyvisible --name "^Intelligence$" | head -1); xdotool windowfocus --sync "$w"'
# Each key waits for the window given the focus to hold the keyboard
# (app.focus, or the panel's focus probe naming one of its controls): one
# sent before reaches nothing. The settings window shows with it on its tabs.
keyboard=(--run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard")
panel_control() { [[ "$(probe_text settings.transcription.focus)" =~ ^settings\. ]]; }
export -f panel_control
bash "$blackbox" --probe main-window=ready \
    --run ". '$here/../support/wait.sh'; wait_for 'the first failed transcription' bash -c '[ \$(failed_runs) -ge 1 ]'" \
    "${keyboard[@]}" --key ctrl+comma \
    --probe "settings.transcription=loaded issues=1" --probe "settings.transcription.folders=Field Notes" \
    --shot settings.png \
    --run "$settings && wait_for --show present_probes 'the panel tabs to hold the keyboard' has_keyboard qt_tabwidget_tabbar && \
tab_to settings.transcription.focus settings.transcription.retry-failed 80 && \
xdotool key --clearmodifiers space" \
    --run "wait_for --show present_probes 'the retry confirmation' visible_window '^Retry 1 failed file\\?\$' && \
w=\$(visible_window '^Retry 1 failed file\\?\$') && xdotool windowfocus --sync \"\$w\" && \
wait_for --show present_probes 'the confirmation to hold the keyboard' has_keyboard settings.transcription.alert.retry.confirm && \
xdotool key Return" \
    --run "wait_for 'the retried transcription' bash -c '[ \$(failed_runs) -ge 2 ]'" \
    --run "$settings && wait_for --show present_probes 'a control of the panel to hold the keyboard' panel_control && \
tab_to settings.transcription.focus settings.intelligence.moment-watch.$watch.view 80 && \
xdotool key --clearmodifiers space" \
    --run ". '$here/../support/wait.sh'; wait_for 'the settings window closes' sh -c '$settings_gone'" \
    --probe "library.moment-watches.selected=Harbour Talks" --probe moment-watch.content-state=empty --shot watch.png \
    --run 'w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"' \
    "${keyboard[@]}" --key ctrl+comma --probe "settings.transcription=loaded issues=1" \
    --run "$settings" --probe app.focus=qt_tabwidget_tabbar \
    --key ctrl+w --run ". '$here/../support/wait.sh'; wait_for 'the settings window closes' sh -c '$settings_gone'" \
    --run 'w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"' \
    "${keyboard[@]}" --key ctrl+q -- "$app" "$folder" >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the settings run exited $status"
    tail -30 app.log
    exit 1
fi
colours=$(identify -format '%k' settings.png 2>/dev/null || echo 0)
if [[ "$colours" -le 8 ]]; then
    echo "FAIL: the settings picture is blank"
    exit 1
fi
# Without a model the Related Search work is not attempted, so nothing of it failed.
if grep -rqs 'TVR-IDX-0004' "$XDG_DATA_HOME/Tovrin"; then
    echo "FAIL: Related Search reported a failure without a text embedding model"
    grep -rls 'TVR-IDX-0004' "$XDG_DATA_HOME/Tovrin"
    exit 1
fi
if grep -qs 'Related Search' "$jobs_history"; then
    echo "FAIL: a Related Search job ran without a text embedding model"
    exit 1
fi
echo "ok: Ctrl+, shows the loaded page listing the folder and the failed file, no Related Search failure without a model," \
    "Retry All Failed queues it again," \
    "the watch's View leads to the library window, Ctrl+W closes the page, Ctrl+Q quits"
