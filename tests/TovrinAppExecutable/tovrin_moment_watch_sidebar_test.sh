#!/bin/bash
# The sidebar's Moment Watches from outside, under their own X server
# (ui-blackbox.sh): three watches A, B and C stored with tovrin-dev in the
# support folder, then `tovrin FOLDER`. The section lists A/B/C; the third
# row dragged above the first with xdotool (the window's rows from the
# section's geometry probe) makes the order C/A/B, which a screenshot shows
# and the store holds after Ctrl+Q.
# Usage: tovrin_moment_watch_sidebar_test.sh TOVRIN TOVRIN-DEV WORKDIR; exit 77
# (skipped) without Xvfb, xdotool, ImageMagick or python3.
set -u
app="$(readlink -f "$1")"
dev="$(readlink -f "$2")"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
export QT_XCB_GL_INTEGRATION=none
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/Tovrin" "$PWD/Library"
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

# The third row's middle pressed, moved up in steps past the first row's
# middle and released there; the rows are "x,y,w,h" in window coordinates.
cat >drag.sh <<'SH'
set -eu
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
rows=$(xdotool search --name '^tovrin-probe library\.moment-watches\.geometry=' getwindowname 2>/dev/null | head -1 |
    sed 's/^tovrin-probe [^=]*=//')
IFS=';' read -r first _ third <<<"$rows"
IFS=, read -r _ y1 _ _ <<<"$first"
IFS=, read -r x3 y3 w3 h3 <<<"$third"
x=$((x3 + w3 / 2))
from=$((y3 + h3 / 2))
to=$((y1 + 2))
xdotool windowfocus --sync "$w" mousemove --window "$w" "$x" "$from" mousedown 1
for y in $((from - 3)) $((from - 8)) $((from - 20)) $(((from + to) / 2)) $((to + 6)) "$to"; do
    sleep 0.1  # a hand's pace: Qt starts the drag from the motion it sees
    xdotool mousemove --window "$w" "$x" "$y"
done
sleep 0.1
xdotool mouseup 1
SH

bash "$blackbox" --probe main-window=ready --probe library.moment-watches=A/B/C \
    --run "bash '$PWD/drag.sh'" --probe library.moment-watches=C/A/B --shot moment-watches-reordered.png \
    --key ctrl+q -- "$app" "$PWD/Library" >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the sidebar run exited $status"
    grep -v '^  ' app.log | tail -30
    exit 1
fi
[[ "$(stored_order)" == C/A/B ]] || { echo "FAIL: stored order after the drag: $(stored_order)"; exit 1; }
echo "ok: the third Moment Watch dragged above the first is stored first"
