#!/bin/bash
# The viewer's and the browser's tag controls in the real application under
# its own X server (ui-blackbox.sh), in the automation mode with a temporary
# root and XDG folders: a folder with one 30 s clip (ffmpeg lavfi) whose
# Moment "Harbour" from 5 s to 25 s is stored beforehand with `tovrin-dev
# tags edit`. `tovrin FOLDER` lists the clip and its row's tag badge speaks
# "1 tagged Moment" (read through the table's model role); Down and Return
# open it in the video viewer, whose lane lists the Moment's band; I starts a
# Moment at the playhead and the pending card says how to finish it; after a
# second of playing (the viewer plays on opening) O tags the Moment and the tag sheet opens. Screenshots of
# the lane with its pending marker and of the sheet; Escape, then Ctrl+Q.
# Usage: tovrin_tag_controls_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"

flow_fresh_home "$work"
. "$here/../support/tagged_clip_flow.sh"
tagged_clip_flow 3b7e9d41-5c2a-4f68-8e1d-7a9c0b2f4e65 5 25 || exit 1

# Keys go to the library window given the focus once it holds the keyboard
# (focus_window of probes.sh): one sent before reaches nothing, and the tag
# sheet that is closing may still be the first window listed.
# At least a second played: the transport's readout past 00:00.
played=". '$here/../support/wait.sh'; wait_for 'a second played' xdotool search --name '^tovrin-probe viewer[.]time=00:0[1-9]'"

bash "$blackbox" --probe main-window=ready --probe app.launch=done --probe browser.listing=harbour.mp4 \
    --probe "browser.tagBadge=harbour.mp4=1 tagged Moment" \
    --run focus_window --probe app.focus=browser.surface.table --key Down --key Return \
    --probe viewer.mode=video \
    --probe "viewer.tagLane=viewer.tagLane.band.5.0-25.0" \
    --key i \
    --probe "tags.pendingRange=Moment starts at 00:00 · press O to tag it" \
    --shot "$work/lane-pending.png" \
    --probe viewer.video.playback=playing \
    --run "$played" \
    --key o \
    --probe main-window.dialog=tagSheet \
    --probe viewer.video.playback=paused \
    --shot "$work/tag-sheet.png" \
    --probe tags.sheet.state=ready --probe app.focus=tags.name --key Escape \
    --probe main-window.dialog=none \
    --run focus_window --key ctrl+q -- "$app" --ui-testing "$folder" >app.log 2>&1
status=$?
check "the flow ran and tovrin quit" 0 "$status"
check "the stored Moment is still the only one" "5-25" "$(moments)"
if [[ $failures -gt 0 ]]; then
    tail -40 app.log
    exit 1
fi
