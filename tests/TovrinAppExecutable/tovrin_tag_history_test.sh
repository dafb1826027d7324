#!/bin/bash
# Undo of a tag change from the Edit menu, in the real application under its
# own X server (ui-blackbox.sh), in the automation mode (its viewers publish
# their mode and time) with a temporary root and XDG folders: a folder with
# one 30 s clip (ffmpeg lavfi) whose Moment "Harbour" from 1 s to 25 s is
# stored beforehand with `tovrin-dev tags edit` in the support folder the
# mode uses (the root's "Application Support").
# `tovrin FOLDER` lists the clip; Down selects it and Return opens it in the
# video viewer, which plays; once it has played past 2 s a click on the
# Moment's group in the inspector expands it, a Ctrl+click on its row
# chooses the Moment ("inspector.tags.moments") and Alt+[ at once sets its start
# to the playhead ("tags.history" reads "Trim Moment" to undo); Ctrl+Z undoes it
# through the Edit menu ("menus.performed" reads "undoTags", "tags.history"
# reads "Trim Moment" to redo); a screenshot stays in the work folder. Then
# another writer (`tovrin-dev tags edit` on the same database) tags the
# clip "Pier", and Ctrl+Shift+Z is refused: the library window's alert says
# the tags changed, with its support code ("main-window.dialog" reads
# "tagHistoryFailure", a screenshot), Return dismisses it and the history
# keeps its entry; Ctrl+Q quits; `tovrin-dev tags archive` shows the Moment
# from 1 s to 25 s again beside the other writer's tag.
# Usage: tovrin_tag_history_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_fresh_home "$work"
. "$here/../support/tagged_clip_flow.sh"
tagged_clip_flow 3d5c2b1a-7e6f-4a8b-9c0d-1e2f3a4b5c6d 1 25 || exit 1

# The keyboard goes to the one mapped window (probes are never mapped):
# nobody gives it without a window manager.
focus_window='xdotool search --sync --onlyvisible --name . windowfocus --sync'
# A key for the window just given the focus waits for it to hold the
# keyboard (app.focus): one sent before reaches nothing.
keyboard=(--run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard")
# The Moment's group and row in the inspector: the tag section heads the
# inspector, the trailing 280 points of the window; under the file's name,
# the empty tag line, the name field and the tag the file offers, the
# group's header sits 275 points from the window's top and, once expanded,
# its one row 301 points, the row's times 80 points into the pane. A click
# on the header expands the group; a Ctrl+click on the times chooses the
# Moment without playing it.
pane='eval "$(xdotool search --onlyvisible --name . getwindowgeometry --shell | head -n 6)"'
expand_group="$pane; xdotool mousemove \$((X + WIDTH - 140)) \$((Y + 275)) click 1"
choose_moment="$pane; xdotool mousemove \$((X + WIDTH - 200)) \$((Y + 301)) keydown ctrl click 1 keyup ctrl"
# The other writer: "Pier" on the whole clip, straight into the database.
elsewhere='python3 -c "import json; s = json.load(open(\"observed.json\"))[\"source\"]; \
json.dump({\"names\": [\"Pier\"], \"sources\": [s], \"targets\": [{\"sourceID\": s[\"id\"], \"extent\": {\"wholeFile\": {}}}]}, \
open(\"pier.json\", \"w\"))" && "$dev" tags edit --db "$database" assign pier.json >pier.out'
# The refusal's alert, once shown, given the keyboard (no window manager does).
alert="wait_for --show present_probes 'the alert' visible_window ' redo this tag change\$' && \
xdotool windowfocus \"\$(visible_window ' redo this tag change\$')\""
played_past_two=". '$here/../support/wait.sh'; wait_for 'the clip plays past 2 s' \
    xdotool search --name '^tovrin-probe viewer[.]time=00:(0[2-9]|1[0-9]) / 00:30\$'"

# Keys only once the launch has run its steps: until then it may still
# change the folder shown and its selection.
bash "$blackbox" --probe main-window=ready --probe app.launch=done --probe browser.listing=harbour.mp4 \
    --probe tags.history="undo: none; redo: none" \
    --run "$focus_window" "${keyboard[@]}" --probe app.focus=browser.surface.table --key Down --key Return \
    --probe viewer.mode=video \
    --run "$played_past_two" \
    --run "$expand_group" \
    --probe inspector.tags.moments="expanded 1; chosen none" \
    --run "$choose_moment" \
    --probe inspector.tags.moments="expanded 1; chosen 1-25" \
    --key alt+bracketleft \
    --probe menus.performed=setMomentStartToPlayhead \
    --probe tags.history="undo: Trim Moment; redo: none" \
    --run "moments >trimmed" \
    --key ctrl+z \
    --probe menus.performed=undoTags \
    --probe tags.history="undo: none; redo: Trim Moment" \
    --shot "$work/tag-history-undone.png" \
    --run "$elsewhere" --key ctrl+shift+z \
    --probe main-window.dialog=tagHistoryFailure --run "$alert" --shot "$work/tag-history-refused.png" \
    --run "wait_for --show present_probes 'the alert to hold the keyboard' app_has_keyboard" --key Return \
    --probe main-window.dialog=none --probe tags.history="undo: none; redo: Trim Moment" \
    --run "$focus_window" "${keyboard[@]}" \
    --key ctrl+q -- "$app" --ui-testing "$folder" >app.log 2>&1
status=$?
check "the flow ran and tovrin quit" 0 "$status"
trimmed="$(cat trimmed 2>/dev/null)"
check "Alt+[ moved the Moment's start into the clip, its end kept (it read $trimmed)" yes \
    "$([[ $trimmed =~ ^([0-9.]+)-25$ && ${BASH_REMATCH[1]} != 1 ]] && echo yes || echo no)"
check "Ctrl+Z put the Moment back from 1 s to 25 s" "1-25" "$(moments)"
check "the refused redo left the other writer's tag" yes \
    "$("$dev" tags archive --db "$database" | python3 -c 'import json, sys
print("yes" if any(t["name"] == "Pier" for t in json.load(sys.stdin)["tags"]) else "no")' 2>&1)"
if [[ $failures -gt 0 ]]; then
    tail -40 app.log
    exit 1
fi
