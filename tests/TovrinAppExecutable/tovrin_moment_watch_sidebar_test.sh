#!/bin/bash
# The sidebar's Moment Watches from outside, under their own X server
# (ui-blackbox.sh), in one launch: three watches A, B and C stored with
# tovrin-dev in the support folder, then `tovrin FOLDER`. The section lists
# A/B/C; the third row pressed and dragged above the first with xdotool (the
# rows placed by the section's row probe, each step waiting for the drag
# probe to see the pointer) makes the order C/A/B, which a screenshot shows;
# a right click on the moved row opens its menu (a screenshot), Escape closes
# it; after Ctrl+Q the store holds the new order.
# Usage: tovrin_moment_watch_sidebar_test.sh TOVRIN TOVRIN-DEV WORKDIR; exit 77
# (skipped) without Xvfb, xdotool, ImageMagick or python3.
set -u
app="$(readlink -f "$1")"
dev="$(readlink -f "$2")"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
. "$here/../support/flow_start.sh"
flow_requires Xvfb xdotool import python3
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME/Tovrin" "$PWD/Library"
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
db="$XDG_DATA_HOME/Tovrin/moment-watches.sqlite"

n=0
for name in A B C; do
    n=$((n + 1))
    cat >"watch-$name.json" <<JSON
{"createdAt": $n.0, "id": "4D4E28BA-2FA1-4D2F-883F-0016D3CCA42$n", "name": "$name",
 "resultPolicy": {"contextAfterSeconds": 0.0, "contextBeforeSeconds": 0.0, "mergeGapSeconds": 0.0, "schemaVersion": 1},
 "rule": {"grammarVersion": 1, "query": "keynote", "schemaVersion": 2}, "schemaVersion": 1,
 "scopes": [{"canonicalDirectoryPath": "$PWD/Library"}], "updatedAt": $n.0}
JSON
    "$dev" watch store create --db "$db" --definition "watch-$name.json" >/dev/null ||
        { echo "FAIL: watch store create $name"; exit 1; }
done

stored_order() {
    "$dev" watch store list --db "$db" | python3 -c '
import json, sys
records = json.load(sys.stdin)
records = records.get("records", records) if isinstance(records, dict) else records
records.sort(key=lambda r: r["sidebarOrder"])
print("/".join(r["valid"]["name"] for r in records if "valid" in r))'
}
[[ "$(stored_order)" == A/B/C ]] || { echo "FAIL: stored order before: $(stored_order)"; exit 1; }

# The third row pressed in its middle; moved up, a step at a time, until the
# rows see the drag, then into the first row's upper half until they see it
# there (a drop lands before row 0), and released. Each wait moves the
# pointer again: Qt starts the drag and places it from the motion it sees.
cat >drag.sh <<'SH'
set -u
rows=library.moment-watches.geometry
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
wait_for 'the rows A and C' row_point "$rows" moment-watch.saved.C
read -r x from <<<"$(row_point "$rows" moment-watch.saved.C)"
read -r _ first <<<"$(row_point "$rows" moment-watch.saved.A)"
xdotool windowfocus --sync "$w" mousemove --window "$w" "$x" "$from" mousedown 1
dragged_to() {  # dragged_to Y EXPECTED: the pointer to Y and back, then the drag probe
    xdotool mousemove --window "$w" "$x" "$(($1 + 1))" mousemove --window "$w" "$x" "$1"
    [[ $(probe_text library.moment-watches.drag) == $2 ]]
}
wait_for 'the drag over the rows' dragged_to $((from - 14)) 'moving to *'
wait_for 'the drag before the first row' dragged_to $((first - 5)) 'moving to 0'
xdotool mouseup 1
SH
# The moved row's menu from a right click; it shows as a second window.
cat >menu.sh <<'SH'
set -u
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
wait_for 'the row C' row_point library.moment-watches.geometry moment-watch.saved.C
xdotool mousemove --window "$w" $(row_point library.moment-watches.geometry moment-watch.saved.C) click 3
wait_for 'the row menu opens' sh -c "xdotool search --onlyvisible --class tovrin | grep -qv '^$w\$'"
SH

# Ctrl+Q to the library window found by its size (the row menu that is
# closing may still be listed first), once it holds the keyboard (app.focus).
quit='w=$(library_window) && xdotool windowfocus --sync "$w" && \
wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers ctrl+q'
bash "$blackbox" --probe main-window=ready --probe library.moment-watches=A/B/C \
    --run "bash '$PWD/drag.sh'" --probe library.moment-watches=C/A/B --probe library.moment-watches.drag=idle \
    --shot moment-watches-reordered.png \
    --run "bash '$PWD/menu.sh'" --shot moment-watch-row-menu.png --key Escape \
    --run "$quit" \
    -- "$app" "$PWD/Library" >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the sidebar run exited $status"
    grep -v '^  ' app.log | tail -30
    exit 1
fi
[[ "$(stored_order)" == C/A/B ]] || { echo "FAIL: stored order after the drag: $(stored_order)"; exit 1; }
echo "ok: the third Moment Watch dragged above the first is stored first; its row menu opens on a right click"
