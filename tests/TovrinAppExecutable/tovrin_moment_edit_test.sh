#!/bin/bash
# Retyping a Moment's range in the viewer's range editor, in the real
# application under its own X server (ui-blackbox.sh), in the automation mode
# with a temporary root and XDG folders: a folder with one 30 s clip (ffmpeg
# lavfi) whose Moment "Harbour" from 5 s to 25 s is stored beforehand with
# `tovrin-dev tags edit` in the support folder the mode uses.
# `tovrin FOLDER` lists the clip; Down and Return open it in the video
# viewer; a right click on the Moment's band (where the lane's probe
# "tags.range-lane.bands" says it is drawn) opens its menu, the keys choose
# "Edit…" (as many Downs as `tovrin-dev viewer tag-menu` lists entries
# before it), Ctrl+A and "00:03" retype the start: the editor's probe shows
# the new summary, a screenshot keeps the editor open, Return saves it and
# the database holds 3-25; Ctrl+Z takes it back to 5-25; Ctrl+Q quits.
# Usage: tovrin_moment_edit_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_fresh_home "$work"
. "$here/../support/tagged_clip_flow.sh"
tagged_clip_flow 6a0f3c2e-1b4d-4e8f-9a7c-2d5e8f1a3b6c 5 25 || exit 1
python3 - <<'PY' || exit 1
import json
json.dump({"media": "/clip.mov", "ranges": [{"start": 5, "end": 25, "tags": ["Harbour"], "tagIDs": ["A"]}]},
          open("ranges.json", "w"))
PY

# Down presses from no item to "Edit…": every entry before it is always
# enabled (only the playhead's entries after it may not be).
count="$("$dev" viewer tag-menu --ranges ranges.json --range 0 --playhead 1 --duration 30 | python3 -c '
import json, sys
print([e["kind"] for e in json.load(sys.stdin)["entries"]].index("edit") + 1)')" || exit 1
downs=()
for ((i = 0; i < count; i++)); do downs+=(--key Down); done

focus_window='xdotool search --sync --onlyvisible --name . windowfocus --sync'
# A key for the window just given the focus waits for it to hold the
# keyboard (app.focus): one sent before reaches nothing.
keyboard=(--run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard")
# A right click on the Moment's band, where the lane's probe says it is drawn
# (window coordinates; the probe is read again until it names the band).
band_pattern='^tovrin-probe tags[.]range-lane[.]bands=5[.]0-25[.]0@[0-9]+,[0-9]+$'
right_click_band=". '$here/../support/wait.sh'; wait_for 'the band is drawn' xdotool search --name '$band_pattern' && \
    name=\$(xdotool getwindowname \"\$(xdotool search --name '$band_pattern' | head -1)\") && \
    place=\${name##*@} && \
    eval \"\$(xdotool search --onlyvisible --name . getwindowgeometry --shell | head -n 6)\" && \
    xdotool mousemove \$((X + \${place%,*})) \$((Y + \${place#*,})) && sleep 0.2 && xdotool click 3 && \
    wait_for --show present_probes 'the Moment menu beside the window' bash -c '(( \$(xdotool search --onlyvisible --classname tovrin | wc -l) >= 2 ))'"

bash "$blackbox" --probe main-window=ready --probe app.launch=done --probe browser.listing=harbour.mp4 \
    --probe tags.history="undo: none; redo: none" \
    --run "$focus_window" "${keyboard[@]}" --probe app.focus=browser.surface.table --key Down --key Return \
    --probe viewer.mode=video \
    --run "$right_click_band" \
    "${downs[@]}" --key Return \
    --probe "tags.range-editor.state=00:05–00:25 · 00:20" \
    --probe app.focus=tags.retime.start --key ctrl+a --type "00:03" \
    --probe "tags.range-editor.state=00:03–00:25 · 00:22" \
    --shot "$work/moment-editor-open.png" \
    --key Return \
    --probe tags.history="undo: Edit Moment; redo: none" \
    --run "moments >saved" \
    --key ctrl+z \
    --probe tags.history="undo: none; redo: Edit Moment" \
    --key ctrl+q -- "$app" --ui-testing "$folder" >app.log 2>&1
status=$?
check "the flow ran and tovrin quit" 0 "$status"
check "Return saved the retyped start" "3-25" "$(cat saved 2>/dev/null)"
check "Ctrl+Z put the Moment back from 5 s to 25 s" "5-25" "$(moments)"
if [[ $failures -gt 0 ]]; then
    tail -40 app.log
    exit 1
fi
