#!/bin/bash
# End to end through tovrin-dev: a transcript panel replay that opens a
# tagged Moment's menu, runs its entries against the scripted tag controller
# and host, and a malformed script that the tool refuses.
# Usage: tovrin_dev_transcript_moment_menu_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

a=0C2F5D3E-8B1A-4C7D-9E6F-1A2B3C4D5E6F
b=7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D
write_inputs() {
    echo '[{"index": 0, "startSeconds": 10, "durationSeconds": 10, "text": "Inside the Moment"}]' > segments.json
    cat > script.json <<JSON
{"steps": [{"open": "talk.mov"}, {"complete": true}, {"mediaDuration": 60}, {"playhead": 15},
  {"tagRanges": [{"start": 10, "end": 20, "tags": [{"id": "$b", "name": "Interview"}, {"id": "$a", "name": "Harbour"}]}]},
  {"momentMenu": {"range": 0}},
  {"momentMenu": {"range": 0, "run": "setEnd"}},
  {"momentMenu": {"range": 0, "run": "remove"}},
  {"momentMenu": {"range": 0, "run": "merge"}},
  {"tagController": {"busy": true}},
  {"momentMenu": {"range": 0, "run": "split"}}]}
JSON
}

scenario_a_moments_menu_through_the_replay() {
    write_inputs
    local out
    out=$("$dev" transcript panel-replay --segments segments.json --script script.json)
    check "entries" '["play", "export", "merge", "showMoments", "showMoments", "edit", "trimStart", "trimEnd", "split", "remove"]' \
        "$(field '[e["kind"] for e in j[5]["moments"]["entries"]]' <<< "$out")"
    check "set end" "[{\"trimMomentEnd\": {\"duration\": 60.0, \"media\": \"/replay/talk.mov\", \"playhead\": 15.0, \"range\": [10.0, 20.0], \"tagIDs\": [\"$a\", \"$b\"]}}]" \
        "$(field 'j[6]["moments"]["calls"]' <<< "$out")"
    check "remove in the Moment's order" "[\"$b\", \"$a\"]" \
        "$(field '[m["tagID"] for m in j[7]["moments"]["calls"][0]["removeMoments"]["moments"]]' <<< "$out")"
    check "merge" '{"duration": 60.0, "kind": "merge", "media": "/replay/talk.mov", "ranges": [[10.0, 20.0]]}' \
        "$(field 'j[8]["moments"]["calls"][0]["rangeAction"]' <<< "$out")"
    check "busy" 'Another tag change is still being saved. Try again when it finishes.' \
        "$(field 'j[10]["moments"]["errorMessage"]' <<< "$out")"
}

scenario_a_malformed_step_is_refused() {
    write_inputs
    echo '{"steps": [{"tagRanges": [{"start": 1, "end": 2}]}, {"momentMenu": {"range": 3}}]}' > bad.json
    expectFailure "no such range" "step 2: no tagged range 3" \
        "$dev" transcript panel-replay --segments segments.json --script bad.json
}

run_scenarios "${2:-}"
