#!/bin/bash
# The output rule "Ask every time" from outside, under its own X server
# (ui-blackbox.sh), with a temporary HOME and XDG folders: the preferences
# ask for the folder of merged outputs and of Moments, then `tovrin FOLDER`
# on two clips made with ffmpeg. A click in the listing, Ctrl+A and
# Ctrl+Shift+E open the merge review; Tab to Merge and Space start the merge,
# and the folder dialog opens with the merge's message ("Choose where to
# save the merged output."; a screenshot); the folder typed into its name
# field and Return put the merged output there. Then `tovrin TALK` hands over
# a 10 s talk whose two-row transcript was written beside it: Ctrl+Alt+R shows
# the transcript, Tab reaches its rows, Ctrl+A selects both and Ctrl+E exports them as two
# Moments: the dialog asks with the talk's message ("Choose where to save
# Moments from talk.mp4."); Escape cancels the export (nothing is written,
# the job is settled as cancelled), a second Ctrl+E asks again and the
# folder typed gets both clips. Nothing lands in the working directory.
# Usage: tovrin_ask_every_time_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick, ffmpeg or python3.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg python3
# The talk plays through QMediaPlayer: Qt Multimedia's leak suppressions too.
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_fresh_home "$work"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME" Media Talks Merged Clips
# The single-instance channel lives there: `tovrin TALK` hands the talk over.
flow_short_runtime
# No sound server: nothing is heard, and no audio output is attached.
export PULSE_SERVER="unix:$PWD/no-sound-server"
# Getting Started was seen before; merged outputs and Moments ask for their folder.
printf '[General]\npreferences.help.getting-started.presented.v1=true\npreferences.output.mergedClip.mode=askEveryTime
preferences.output.clip.mode=askEveryTime\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
for name in harbour pier; do
    ffmpeg -loglevel error -nostdin -f lavfi -i testsrc=size=64x36:rate=10:duration=1 -f lavfi -i sine=duration=1 \
        -shortest -c:v libx264 -c:a aac "Media/$name.mp4" || exit 1
done
talk="$PWD/Talks/talk.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=160x90:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 -shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac \
    "$talk" || exit 1
# Two rows far apart: two Moments, also with the export's padding.
printf '{"schemaVersion":4,"engine":"fixture","sourceURL":"%s","languageCode":"en-US",
"createdAt":"2026-01-02T03:04:05Z","durationSeconds":10,"processingSeconds":1,"fullText":"harbour pier",
"segments":[{"index":0,"startSeconds":1,"durationSeconds":1,"text":"harbour"},
{"index":1,"startSeconds":6,"durationSeconds":1,"text":"pier"}]}' "$talk" |
    "$dev" sidecar write "$talk" >/dev/null || exit 1

# The visible media files a folder holds.
media_in() { find "$1" -maxdepth 1 -type f ! -name '.*' \( -name '*.mp4' -o -name '*.mov' -o -name '*.m4v' -o -name '*.m4a' \) | wc -l; }
export -f media_in

# A click in the middle of the window lands in the listing and gives it the keyboard.
cat >click-listing.sh <<'CLICK'
w=$(library_window)
xdotool windowfocus --sync "$w"
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --window "$w" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
CLICK
# Merge… once Select All has reached the bar: pressed again until the sheet is there.
cat >open-review.sh <<OPEN
. '$wait_sh'
wait_for 'the review sheet opens' bash -c 'library_key ctrl+shift+e; \
    xdotool search --name "^tovrin-probe main-window.dialog=mergeReview\$"'
OPEN
# The review sheet given the keyboard, Tab to Merge (app.focus), Space.
cat >merge.sh <<'MERGE'
wait_for --show present_probes 'the review sheet' visible_window '^Merge ' &&
    xdotool windowfocus "$(visible_window '^Merge ')" &&
    wait_for --show present_probes 'the sheet to hold the keyboard' bash -c '[[ "$(probe_text app.focus)" == merge.* ]]' &&
    tab_to app.focus confirmation.supercut.merge 30 && xdotool key --clearmodifiers space
MERGE
# The folder dialog by its title (the export's message), once its name field
# holds the keyboard: a screenshot, then the folder typed and Return, or
# Escape when none is given.
cat >folder-dialog.sh <<'DIALOG'
title=$1 shot=$2 folder=${3:-}
wait_for --show present_probes "the dialog '$title'" visible_window "^$title\$" &&
    xdotool windowfocus "$(visible_window "^$title\$")" &&
    wait_for --show present_probes 'the name field to hold the keyboard' has_keyboard fileNameEdit || exit 1
import -window root "$shot"
if [[ -z $folder ]]; then
    xdotool key --clearmodifiers Escape
else
    xdotool key --clearmodifiers ctrl+a && xdotool type --delay 10 -- "$folder" && xdotool key --clearmodifiers Return
fi
DIALOG
# The transcript's rows given the keyboard: Tab in the library window until
# its focus probe names the list of rows.
rows_keyboard=(--run "focus_window && tab_to main-window.focus transcript.sidebar.segments 80")
in_folder() {  # a --run step: waits for FOLDER to hold COUNT media files
    echo ". '$wait_sh'; wait_for --show 'ls -la \"$1\"' 'the media files in $1' bash -c '[[ \$(media_in \"\$1\") == $2 ]]' _ '$1'"
}
bash "$blackbox" --probe main-window=ready --probe "browser.listing=harbour.mp4/pier.mp4" \
    --run "bash click-listing.sh" --run "library_key ctrl+a" --run "bash open-review.sh" \
    --probe main-window.dialog=mergeReview --probe merge.review=ready \
    --run "bash merge.sh" --probe main-window.dialog=none \
    --run "bash folder-dialog.sh 'Choose where to save the merged output.' merge-folder-dialog.png '$PWD/Merged'" \
    --run "$(in_folder "$PWD/Merged" 1)" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$talk' >open-talk.out 2>&1" \
    --probe app.focus=viewer.video \
    --run focus_window --key ctrl+alt+r --probe transcript.panel.rows=2 \
    "${rows_keyboard[@]}" --key ctrl+a --probe transcript.panel.selected-rows=2 \
    --key ctrl+e --run "bash folder-dialog.sh 'Choose where to save Moments from talk.mp4.' moments-folder-dialog.png" \
    --run "sleep 2" --run "$(in_folder "$PWD/Clips" 0)" \
    --run focus_window --key ctrl+e \
    --run "bash folder-dialog.sh 'Choose where to save Moments from talk.mp4.' moments-folder-again.png '$PWD/Clips'" \
    --run "$(in_folder "$PWD/Clips" 2)" \
    --run focus_window --key ctrl+q -- "$app" "$PWD/Media" >app.log 2>&1
check "the merge and both exports asked for their folder, and tovrin quit" 0 "$?"
check "the merged output is in the folder typed" 1 "$(media_in Merged)"
check "the two Moments are in the folder typed" 2 "$(media_in Clips)"
check "nothing was saved beside the sources" "2 1" "$(media_in Media) $(media_in Talks)"
check "nothing was saved in the working directory" 0 "$(media_in .)"
check "the jobs: the merge and the second export succeeded, the first export was cancelled" \
    "supercut succeeded,clipExport cancelled,clipExport succeeded" "$(python3 -c '
import json, sys
records = json.load(open(sys.argv[1]))
records = records.get("records", records) if isinstance(records, dict) else records
records.sort(key=lambda r: r.get("startedAt", 0))
print(",".join(r["kind"] + " " + r["state"] for r in records if r["kind"] in ("supercut", "clipExport")))' \
    "$XDG_DATA_HOME/Tovrin/jobs-history.json" 2>&1)"
for shot in merge-folder-dialog.png moments-folder-dialog.png moments-folder-again.png; do
    check "$shot was taken" yes "$([[ -s $shot ]] && echo yes || echo no)"
done
if [[ $failures -gt 0 ]]; then
    grep -v '^  ' app.log | tail -40
    exit 1
fi
