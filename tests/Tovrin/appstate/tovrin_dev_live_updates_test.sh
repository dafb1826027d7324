#!/bin/bash
# End to end through tovrin-dev: `appstate watch` over a scratch folder with
# the real inotify source while this script adds, renames and deletes files
# with shell commands; the passes it prints carry the listing and the
# selection, the file open in a viewer included.
# Usage: tovrin_dev_live_updates_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# watch [OPTIONS...]: starts the watch of Shown in the background, its lines
# in out.jsonl, and returns once it watches; stop_watch ends it (a file it
# looks for) and waits for its end line.
watch() {
    "$dev" appstate watch "$PWD/Shown" --for "$(tovrin_wait_seconds)" --until-file "$PWD/stop" \
        --config-dir "$PWD/config" --support-dir "$PWD/support" "$@" > out.jsonl 2> err.txt &
    watcher=$!
    wait_for --show "cat err.txt" "the watch to start" grep -q '"watching"' out.jsonl && return
    echo "FAIL the watch did not start"
    failures=$((failures + 1))
}
stop_watch() {
    : > stop
    wait "$watcher"
}
# Waits for a line of out.jsonl for which EXPR (over the line, l) holds.
until_line() {  # until_line WHAT EXPR
    wait_for --show "cat out.jsonl err.txt" "$1" python3 -c '
import json,sys
sys.exit(0 if any(eval(sys.argv[1]) for l in map(json.loads, open("out.jsonl"))) else 1)' "$2"
}
# EXPR over the last pass (p) and the end line (e).
last() {
    python3 -c '
import json,sys
lines=[json.loads(x) for x in open("out.jsonl")]
passes=[x["pass"] for x in lines if "pass" in x]
p=passes[-1] if passes else {}
e=[x["end"] for x in lines if "end" in x][0]
v=eval(sys.argv[1]); print(json.dumps(v) if not isinstance(v, str) else v)' "$1"
}

scenario_adds_renames_and_removals_show_with_the_selection() {
    mkdir Shown
    : > Shown/a.mov; : > Shown/b.mov; : > Shown/c.mov
    watch --focus b.mov
    mv Shown/b.mov Shown/b2.mov
    : > Shown/d.mov
    rm Shown/a.mov
    until_line "a pass with the three changes" "l.get('pass', {}).get('items') == ['b2.mov', 'c.mov', 'd.mov']"
    stop_watch
    check "listing" '["b2.mov", "c.mov", "d.mov"]' "$(last "p['items']")"
    check "the selection followed the rename" '[["b2.mov"], "b2.mov", "b2.mov"]' \
        "$(last "[p['selectedItemIDs'], p['selectedItemID'], p['browserSelectionAnchorID']]")"
    check "still watching" "true" "$(last "e['watching']")"
}

scenario_the_file_open_in_a_viewer_stays() {
    mkdir Shown
    : > Shown/a.mov; : > Shown/b.mov
    watch --focus b.mov --viewer video
    rm Shown/b.mov
    : > Shown/c.mov
    until_line "a pass with c.mov and b.mov's removal owed" \
        "l.get('pass', {}).get('items') == ['a.mov', 'b.mov', 'c.mov'] and l['pass'].get('deferredRemovals') == ['b.mov']"
    stop_watch
    check "b kept, its removal owed" '[["a.mov", "b.mov", "c.mov"], ["b.mov"], true]' \
        "$(last "[p['items'], p['deferredRemovals'], p['hasDeferredLiveUpdate']]")"
}

scenario_a_deleted_folder_shows_its_failure() {
    mkdir Shown
    : > Shown/a.mov
    watch
    rm -r Shown
    until_line "the load's failure" "'failure' in l"
    stop_watch
    check "reloaded and failed" "unavailable" "$(last "e['folderLoadFailure']")"
}

# Scripted batches on the virtual clock: requests 0.1 s apart give one pass
# 0.3 s after the last, and a hidden file or a sidecar asks for nothing (the
# files do not change, so the pass stores nothing).
scenario_scripted_batches_on_the_virtual_clock() {
    mkdir Shown
    : > Shown/a.mov
    local dir="$PWD/Shown"
    # emit PATH [asks]: a batch that asks for a pass is waited for; one that does not, a short period.
    emit() { echo "{\"call\": \"emitBatch\", \"arguments\": {\"paths\": [\"$dir/$1\"], \"asks\": ${2:-false}}}"; }
    advance() { echo "{\"call\": \"advance\", \"arguments\": {\"milliseconds\": $1}}"; }
    stepsScript script.json <<STEPS
{"call": "loadFolder", "arguments": {"url": "$dir"}}
$(emit .hidden)
$(emit a.mov.transcript.json)
$(emit b.mov true)
$(advance 100)
$(emit b.mov true)
$(advance 299)
$(advance 1)
{"call": "liveSchedule"}
STEPS
    local out
    out=$("$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --clock virtual --script script.json)
    over() { echo "$out" | python3 -c 'import json,sys; l=[json.loads(x) for x in sys.stdin]; v=eval(sys.argv[1]); print(json.dumps(v))' "$1"; }
    check "hidden files and sidecars ask nothing" '[null, null, 0.0]' \
        "$(over "[l[1]['result']['liveUpdateRequestedAt'], l[2]['result']['liveUpdateRequestedAt'], l[3]['result']['liveUpdateRequestedAt']]")"
    check "the burst keeps its start" '[100.0, 0.0]' \
        "$(over "[l[5]['result']['liveUpdateRequestedAt'], l[5]['result']['liveUpdateBurstStartedAt']]")"
    check "no pass before the quiet" "[]" "$(over "l[6].get('livePasses', [])")"
    check "one pass 0.3 s after the last request, which found nothing to store" '[400.0, null, []]' \
        "$(over "[l[8]['result']['lastLiveUpdateAt'], l[8]['result']['liveUpdateRequestedAt'], l[7].get('livePasses', [])]")"
}

scenario_bad_arguments_fail() {
    mkdir Shown
    expectFailure "no duration" "--for takes a number of seconds" \
        "$dev" appstate watch "$PWD/Shown" --config-dir "$PWD/config" --support-dir "$PWD/support"
    expectFailure "viewer without focus" "--viewer needs --focus NAME" \
        "$dev" appstate watch "$PWD/Shown" --for 1 --viewer video --config-dir "$PWD/config" --support-dir "$PWD/support"
    expectFailure "unknown viewer" '--viewer takes a viewer mode, not "browser"' \
        "$dev" appstate watch "$PWD/Shown" --for 1 --viewer browser --focus a --config-dir "$PWD/config" --support-dir "$PWD/support"
}

run_scenarios "${2:-}"
