#!/bin/bash
# The tag sheet of the library window from outside, under its own X server
# (ui-blackbox.sh), with a temporary HOME and XDG folders: `tovrin FOLDER` on
# a folder of one video (ffmpeg lavfi) and one PNG; Down selects the video,
# Ctrl+T shows the sheet ("main-window.dialog" reads "tagSheet"); a typed
# name and Return add the tag (the Edit menu's history names it), a
# screenshot of the sheet stays in the work folder, and Escape takes it back
# (the dialog probe reads "none", the history is empty again). A second
# round closed with Return on the empty name field (Done) keeps it: the tag
# database in the support folder holds exactly that one tag, on the video,
# and the inspector's tags section shows its chip ("inspector.tags.tokens").
# Usage: tovrin_tag_sheet_test.sh TOVRIN WORKDIR; exit 77 (skipped) without
# Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
app="$(readlink -f "$1")"
work="$2"
dev="$(dirname "$app")/tovrin-dev"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
wait_sh="$here/../support/wait.sh"
. "$here/../support/flow_start.sh"
flow_requires Xvfb xdotool import ffmpeg python3
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME" Media
# Getting Started was shown before: on a loaded machine it could come up over
# the sheet after the sheet had opened and take the typed name.
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=160x90:rate=25:duration=2 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p Media/clip.mp4
ffmpeg -loglevel error -nostdin -f lavfi -i color=c=teal:s=32x32 -frames:v 1 Media/still.png
database="$XDG_DATA_HOME/Tovrin/user-tags.sqlite"

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# Without a window manager nobody gives the sheet the keyboard. The name is
# typed once its field holds it (app.focus), the library window's keys once
# the window does: keys sent before reach nothing.
focus_sheet="wait_for --show present_probes 'the Tags sheet' visible_window '^Tags' && xdotool windowfocus \"\$(visible_window '^Tags')\""
sheet_name=(--run "$focus_sheet" --probe app.focus=tags.name)
focus_library=(--run focus_window --run "wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard")
added=". '$wait_sh'; wait_for 'the tag is added' bash -c '[[ \"\$(probe_text tags.history)\" != \"undo: none; redo: none\" ]]'"
bash "$blackbox" --probe main-window=ready --probe app.launch=done --probe browser.listing=clip.mp4/still.png \
    --probe tags.history="undo: none; redo: none" \
    "${focus_library[@]}" --probe app.focus=browser.surface.table --key Down --key ctrl+t \
    --probe main-window.dialog=tagSheet --probe tags.sheet.state=ready \
    "${sheet_name[@]}" --type Harbour --key Return \
    --run "$added" \
    --shot "$work/tag-sheet.png" \
    --key Escape \
    --probe main-window.dialog=none \
    --probe tags.history="undo: none; redo: none" \
    "${focus_library[@]}" --key ctrl+t \
    --probe main-window.dialog=tagSheet --probe tags.sheet.state=ready \
    "${sheet_name[@]}" --type Harbour --key Return \
    --run "$added" \
    --key Return \
    --probe main-window.dialog=none \
    --probe inspector.tags.tokens=harbour \
    "${focus_library[@]}" --key ctrl+q -- "$app" "$PWD/Media" >app.log 2>&1
check "the sheet added, cancelled, added again and closed with Done, and tovrin quit" 0 "$?"
check "the sheet was drawn" yes "$([[ -s tag-sheet.png ]] && echo yes || echo no)"
tags="$("$dev" tags archive --db "$database" | python3 -c '
import json, sys
archive = json.load(sys.stdin)
names = sorted(t["name"] for t in archive["tags"])
paths = {s["id"]: s["path"].rsplit("/", 1)[-1] for s in archive["sources"]}
on = sorted(paths.get(a["target"]["sourceID"], "?") for a in archive["assignments"])
print(",".join(names) + " on " + ",".join(on))')"
check "the database holds one tag, on the video" "Harbour on clip.mp4" "$tags"
if [[ $failures -gt 0 ]]; then
    tail -40 app.log
    exit 1
fi
