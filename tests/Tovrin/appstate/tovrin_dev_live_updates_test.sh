#!/bin/bash
# End to end through tovrin-dev: `appstate watch` over a scratch folder with
# the real inotify source while this script adds, renames and deletes files
# with shell commands; the passes it prints carry the listing and the
# selection, the file open in a viewer included.
# Usage: tovrin_dev_live_updates_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
export LC_ALL=C.UTF-8
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR

# watch SECONDS [OPTIONS...]: starts the watch of Shown in the background, its
# lines in out.jsonl, and returns once it watches.
watch() {
    local seconds="$1"
    shift
    "$dev" appstate watch "$PWD/Shown" --for "$seconds" --config-dir "$PWD/config" --support-dir "$PWD/support" "$@" \
        > out.jsonl 2> err.txt &
    watcher=$!
    for _ in $(seq 100); do grep -q '"watching"' out.jsonl 2>/dev/null && return; sleep 0.1; done
    echo "FAIL the watch did not start: $(cat err.txt)"
    failures=$((failures + 1))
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
    watch 4 --focus b.mov
    mv Shown/b.mov Shown/b2.mov
    : > Shown/d.mov
    rm Shown/a.mov
    wait "$watcher"
    check "listing" '["b2.mov", "c.mov", "d.mov"]' "$(last "p['items']")"
    check "the selection followed the rename" '[["b2.mov"], "b2.mov", "b2.mov"]' \
        "$(last "[p['selectedItemIDs'], p['selectedItemID'], p['browserSelectionAnchorID']]")"
    check "still watching" "true" "$(last "e['watching']")"
}

scenario_the_file_open_in_a_viewer_stays() {
    mkdir Shown
    : > Shown/a.mov; : > Shown/b.mov
    watch 3 --focus b.mov --viewer video
    rm Shown/b.mov
    : > Shown/c.mov
    wait "$watcher"
    check "b kept, its removal owed" '[["a.mov", "b.mov", "c.mov"], ["b.mov"], true]' \
        "$(last "[p['items'], p['deferredRemovals'], p['hasDeferredLiveUpdate']]")"
}

scenario_a_deleted_folder_shows_its_failure() {
    mkdir Shown
    : > Shown/a.mov
    watch 3
    rm -r Shown
    wait "$watcher"
    check "reloaded and failed" "unavailable" "$(last "e['folderLoadFailure']")"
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
