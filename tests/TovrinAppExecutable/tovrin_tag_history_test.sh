#!/bin/bash
# Undo of a tag change from the Edit menu, in the real application under its
# own X server (ui-blackbox.sh), in the automation mode (its viewers publish
# their mode and time) with a temporary root and XDG folders: a folder with
# one 30 s clip (ffmpeg lavfi) whose Moment "Harbour" from 1 s to 25 s is
# stored beforehand with `tovrin-dev tags edit` in the support folder the
# mode uses (the root's "Application Support").
# `tovrin FOLDER` lists the clip; Down selects it and Return opens it in the
# video viewer, which plays; once it has played past 2 s a click on the
# Moment's row in the inspector picks it and Alt+[ at once sets its start
# to the playhead ("tags.history" reads "Trim Moment" to undo); Ctrl+Z undoes it
# through the Edit menu ("menus.performed" reads "undoTags", "tags.history"
# reads "Trim Moment" to redo); a screenshot stays in the work folder, Ctrl+Q
# quits; `tovrin-dev tags archive` shows the Moment from 1 s to 25 s again.
# Usage: tovrin_tag_history_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
app="$(readlink -f "$1")"
work="$2"
dev="$(dirname "$app")/tovrin-dev"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
for tool in Xvfb xdotool import ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
if [[ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]]; then
    supp="$work.lsan.supp"
    cat "$here/../support/xvfb_lsan.supp" "$here/../support/qt_multimedia_lsan.supp" >"$supp"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec "$here/../support/run-under-xvfb.sh" bash "$0" "$@"
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
export QT_MEDIA_BACKEND=ffmpeg
# Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
export QT_XCB_GL_INTEGRATION=none
# No sound server: the clip is silent, and no audio output is attached.
export PULSE_SERVER="unix:$PWD/no-sound-server"
export TOVRIN_UI_TEST_ROOT="$PWD/TovrinUITests/3d5c2b1a-7e6f-4a8b-9c0d-1e2f3a4b5c6d"
export TOVRIN_UI_TEST_TOKEN=3D5C2B1A-7E6F-4A8B-9C0D-1E2F3A4B5C6D
export TOVRIN_UI_TEST_WINDOW_WIDTH=1200 TOVRIN_UI_TEST_WINDOW_HEIGHT=760
support="$TOVRIN_UI_TEST_ROOT/Application Support"
database="$support/user-tags.sqlite"
folder="$TOVRIN_UI_TEST_ROOT/Library/Clips"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$support" "$folder"
clip="$folder/harbour.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x180:rate=25:duration=30 -c:v libx264 \
    -preset ultrafast -pix_fmt yuv420p "$clip" || exit 1

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}
# The clip's Moments in the database, one "start-end" a line.
moments() {
    "$dev" tags archive --db "$database" | python3 -c '
import json, sys
for a in json.load(sys.stdin)["assignments"]:
    r = a["target"]["extent"].get("range")
    if r: print("%g-%g" % (r["_0"]["startSeconds"], r["_0"]["endSeconds"]))'
}
export dev database
export -f moments

# The Moment, stored as the tag sheet would: the clip observed as a tag
# source, then "Harbour" assigned to 1 s ... 25 s of it.
"$dev" tags observe "$clip" --bookmark >observed.json || exit 1
python3 - <<'EOF' || exit 1
import json
source = json.load(open("observed.json"))["source"]
json.dump({"names": ["Harbour"], "sources": [source],
           "targets": [{"sourceID": source["id"], "extent": {"range": {"_0": {"startSeconds": 1, "endSeconds": 25}}}}]},
          open("assign.json", "w"))
EOF
"$dev" tags edit --db "$database" assign assign.json >assigned.json || { cat assigned.json; exit 1; }
check "the Moment is stored beforehand" "1-25" "$(moments)"

# The keyboard goes to the one mapped window (probes are never mapped):
# nobody gives it without a window manager.
focus_window='xdotool search --sync --onlyvisible --name . windowfocus --sync'
# The Moment's row in the inspector: the tag section heads the inspector, the
# trailing 280 points of the window, and the row sits under the file's name
# and the tag's: 184 points from the window's top, across the pane.
click_moment='eval "$(xdotool search --onlyvisible --name . getwindowgeometry --shell | head -n 6)"; xdotool mousemove $((X + WIDTH - 140)) $((Y + 184)) click 1'
played_past_two=". '$here/../support/wait.sh'; wait_for 'the clip plays past 2 s' \
    xdotool search --name '^tovrin-probe viewer[.]time=00:(0[2-9]|1[0-9]) / 00:30\$'"

# Keys only once the launch has run its steps: until then it may still
# change the folder shown and its selection.
bash "$blackbox" --timeout 90 --probe main-window=ready --probe app.launch=done --probe browser.listing=harbour.mp4 \
    --probe tags.history="undo: none; redo: none" \
    --run "$focus_window" --key Down --key Return \
    --probe viewer.mode=video \
    --run "$played_past_two" \
    --run "$click_moment" \
    --key alt+bracketleft \
    --probe menus.performed=setMomentStartToPlayhead \
    --probe tags.history="undo: Trim Moment; redo: none" \
    --run "moments >trimmed" \
    --key ctrl+z \
    --probe menus.performed=undoTags \
    --probe tags.history="undo: none; redo: Trim Moment" \
    --shot "$work/tag-history-undone.png" \
    --key ctrl+q -- "$app" --ui-testing "$folder" >app.log 2>&1
status=$?
check "the flow ran and tovrin quit" 0 "$status"
trimmed="$(cat trimmed 2>/dev/null)"
check "Alt+[ moved the Moment's start into the clip, its end kept (it read $trimmed)" yes \
    "$([[ $trimmed =~ ^([0-9.]+)-25$ && ${BASH_REMATCH[1]} != 1 ]] && echo yes || echo no)"
check "Ctrl+Z put the Moment back from 1 s to 25 s" "1-25" "$(moments)"
if [[ $failures -gt 0 ]]; then
    tail -40 app.log
    exit 1
fi
