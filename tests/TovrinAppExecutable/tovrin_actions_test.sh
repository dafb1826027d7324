#!/bin/bash
# The outside actions against a running `tovrin --ui-testing`, under its own
# X server and a private XDG_RUNTIME_DIR: `--action open DIR` with no
# instance starts one that lists DIR; with one running, it lists DIR in
# the browser; `--action open VIDEO` is taken; `--action transcribe-once` of
# two audio files and a document prints the plan's count and dialog and
# queues one job for the two; a document alone, or a transcribed file
# without --replace-existing, gives the nothingToTranscribe text and queues
# nothing; Ctrl+Q ends the instance.
# Usage: tovrin_actions_test.sh TOVRIN WORKDIR; exit 77 (skipped) without
# xvfb-run, xdotool, ImageMagick, ffmpeg or jq.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg jq
[[ -x "$dev" ]] || { echo "SKIP: tovrin-dev is missing"; exit 77; }
# One X server for both runs, with Qt Multimedia's leak suppressions beside
# the X server's: the video opened below goes through QMediaPlayer.
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_fresh_home "$work"
flow_short_runtime
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
media="$root/Library/Media"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media/Sub"
for name in a b done; do
    ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.5 "$media/$name.m4a"
done
ffmpeg -loglevel error -f lavfi -i testsrc2=size=160x120:duration=1 -pix_fmt yuv420p "$media/clip.mp4"
echo "%PDF-1.4" >"$media/notes.pdf"
echo "inside" >"$media/Sub/inside.txt"
printf '%s' '{"schemaVersion":4,"engine":"fixture","sourceURL":"'"$media/done.m4a"'","languageCode":"en-US",
  "createdAt":"2026-01-02T03:04:05Z","durationSeconds":0.5,"processingSeconds":0.1,"fullText":"done",
  "segments":[{"index":0,"startSeconds":0,"durationSeconds":0.4,"text":"done"}]}' |
    "$dev" sidecar write "$media/done.m4a" >/dev/null || exit 1

history="$root/Application Support/jobs-history.json"

# Ctrl+Q once a window holds the keyboard (app.focus): the library window
# takes it at its first frame, and a key sent before reaches no window.
quit=(--run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard" --key ctrl+q)
# With no running Tovrin, Open is a plain `tovrin PATH` launch.
bash "$blackbox" --probe "browser.listing=inside.txt" "${quit[@]}" \
    -- "$app" --action open "$media/Sub" >alone.log 2>&1
check "open with no instance starts one showing the folder" 0 "$?"

bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' --action open '$media/Sub' >open-dir.out 2>open-dir.err" \
    --probe "browser.listing=inside.txt" \
    --run "timeout \$(tovrin_wait_seconds) '$app' --action open '$media/clip.mp4' >open-video.out 2>open-video.err" \
    --probe "viewer.mode=video" \
    --run 'wait_for --show present_probes "the first picture of the clip" \
        xdotool search --name "^tovrin-probe viewer.video.open-status=.*complete.*frame.*"' \
    --run "cd '$media' && timeout \$(tovrin_wait_seconds) '$app' --action transcribe-once a.m4a b.m4a notes.pdf >'$PWD/once.out' 2>'$PWD/once.err'" \
    --run "wait_for --show \"cat '$history'\" 'the jobs history lists b.m4a' grep -qs b.m4a '$history'" \
    --run "timeout \$(tovrin_wait_seconds) '$app' --action transcribe-once '$media/notes.pdf' >document.out 2>document.err; echo \$? >document.code" \
    --run "timeout \$(tovrin_wait_seconds) '$app' --action transcribe-once '$media/done.m4a' >done.out 2>done.err; echo \$? >done.code" \
    --run "timeout \$(tovrin_wait_seconds) '$app' --action transcribe-once --replace-existing '$media/done.m4a' >replace.out 2>replace.err" \
    "${quit[@]}" -- "$app" --ui-testing >app.log 2>&1
check "the instance ran the actions and quit" 0 "$?"
check "open DIR answers" '{"action":"open","ok":true}' "$(cat open-dir.out)"
check "open VIDEO answers" '{"action":"open","ok":true}' "$(cat open-video.out)"
check "Transcribe Once counts the plan" 2 "$(jq -r .value once.out 2>/dev/null)"
check "with its dialog" "Tovrin queued 2 file(s) for transcription. Follow progress in Jobs." "$(jq -r .dialog once.out 2>/dev/null)"
check "one job for the two audio files" '["a.m4a","b.m4a"]' \
    "$(jq -c '[.[] | select(any(.transcriptionOutcomes[]?; .displayName == "a.m4a")) | .transcriptionOutcomes[].displayName] | sort' "$history")"
check "the document was left out of the job" no "$(grep -qs notes.pdf "$history" && echo yes || echo no)"
check "the refused requests queued nothing: two transcription jobs in all" 2 "$(jq '[.[] | select(.kind == "transcription")] | length' "$history")"
nothing="None of the files can be transcribed. Choose audio or video files, or allow replacing existing transcripts."
check "a document alone exits 1" 1 "$(cat document.code)"
check "with the nothingToTranscribe case" nothingToTranscribe "$(jq -r .error document.out 2>/dev/null)"
check "and its text on standard error" "$nothing" "$(cat document.err)"
check "a transcribed file without replacing exits 1" 1 "$(cat done.code)"
check "with the same case" nothingToTranscribe "$(jq -r .error done.out 2>/dev/null)"
check "replacing counts it" 1 "$(jq -r .value replace.out 2>/dev/null)"

if [[ $failures -gt 0 ]]; then
    tail -30 app.log
    cat ./*.err
    exit 1
fi
