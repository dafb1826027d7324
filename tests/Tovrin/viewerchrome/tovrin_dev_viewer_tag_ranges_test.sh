#!/bin/bash
# End to end through tovrin-dev: the lanes of a file's tagged ranges with the
# strip's height, and one range's menu with and without a file, the calls
# its entries make, and the refusals of bad input.
# Usage: tovrin_dev_viewer_tag_ranges_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
export LC_ALL=C.UTF-8
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR

a=0C2F5D3E-8B1A-4C7D-9E6F-1A2B3C4D5E6F
b=7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D
write_ranges() {
    cat > ranges.json <<JSON
{"media": "/Movies/walk.mov", "ranges": [
  {"start": 0, "end": 10, "tags": ["Harbour"], "tagIDs": ["$a"]},
  {"start": 5, "end": 15, "tags": ["Crane", "Harbour"], "tagIDs": ["$b", "$a"]},
  {"start": 10, "end": 20},
  {"start": 30, "end": 30, "tags": ["Gulls", "Tide"], "tagIDs": ["$b"]}]}
JSON
}

scenario_lanes_and_height() {
    write_ranges
    local out
    out=$("$dev" viewer lanes --ranges ranges.json)
    check "lanes" '[0, 1, 0, 0]' "$(field '[r["lane"] for r in j["lanes"]]' <<< "$out")"
    check "ids" '["0.0-10.0", "5.0-15.0", "10.0-20.0", "30.0-30.0"]' "$(field '[r["range"] for r in j["lanes"]]' <<< "$out")"
    check "height" '[2, 20]' "$(field '[j["laneCount"], j["height"]]' <<< "$out")"
    echo '[]' > none.json
    check "none" '[[], 0, 14]' "$("$dev" viewer lanes --ranges none.json | field '[j["lanes"], j["laneCount"], j["height"]]')"
}

scenario_a_moment_menu_with_and_without_a_file() {
    write_ranges
    local out
    out=$("$dev" viewer tag-menu --ranges ranges.json --range 3 --playhead 12 --duration 60 --run export)
    check "the menu is the point's" '{"end": 30.0, "start": 30.0}' "$(field 'j["primaryRange"]' <<< "$out")"
    check "titles and enabled at 12 s" '[["Play from 00:30", true], ["Set Moment Start to Playhead", true], ["Set Moment End to Playhead", false], ["Split Moment at Playhead", false]]' \
        "$(field '[[e["title"], e["enabled"]] for e in j["entries"] if e["kind"] in ("play", "trimStart", "trimEnd", "split")]' <<< "$out")"
    check "offered" '["play", "export", "merge", "showMoments", "edit", "trimStart", "trimEnd", "split", "remove"]' \
        "$(field 'j["offered"]' <<< "$out")"
    check "tags as far as both lists go" "[[\"$b\", \"Gulls\"]]" "$(field '[[t["id"], t["name"]] for t in j["tags"]]' <<< "$out")"
    check "the export's range: two seconds around the point" '["export /Movies/walk.mov 29-31"]' "$(field 'j["calls"]' <<< "$out")"
    out=$("$dev" viewer tag-menu --ranges ranges.json --range 1 --playhead 12 --duration 60 --run "showMoments:$a")
    check "a tag's Moments" "[\"showMoments /Movies/walk.mov $a\"]" "$(field 'j["calls"]' <<< "$out")"
    out=$("$dev" viewer tag-menu --ranges ranges.json --range 1 --playhead 12 --duration 60 --no-media --run play)
    check "no file: play and remove" '[null, ["play", "remove"]]' "$(field '[j["media"], j["offered"]]' <<< "$out")"
    check "play seeks the range's start" '["seek 5.000000"]' "$(field 'j["calls"]' <<< "$out")"
    out=$("$dev" viewer tag-menu --ranges ranges.json --range 2 --playhead 12 --duration 60)
    check "no tags: no edits" '["play", "export", "merge", "remove"]' "$(field 'j["offered"]' <<< "$out")"
}

scenario_bad_input_is_refused() {
    write_ranges
    echo '[{"start": 5, "end": 2}]' > backwards.json
    echo '{"ranges": [{"start": "soon", "end": 2}]}' > words.json
    expectFailure "backwards" "range 0 is not a range (finite, start at least 0 and not after the end)" \
        "$dev" viewer lanes --ranges backwards.json
    expectFailure "words" 'range 0 needs numbers "start" and "end"' "$dev" viewer lanes --ranges words.json
    expectFailure "no such range" "--range must be 0 to 3" \
        "$dev" viewer tag-menu --ranges ranges.json --range 4 --playhead 1 --duration 60
    expectFailure "playhead" "--playhead must be a number of seconds" \
        "$dev" viewer tag-menu --ranges ranges.json --range 0 --playhead later --duration 60
    expectFailure "not offered" "the menu offers no edit" \
        "$dev" viewer tag-menu --ranges ranges.json --range 2 --playhead 1 --duration 60 --run edit
    expectFailure "disabled" "the menu's split is disabled at this playhead" \
        "$dev" viewer tag-menu --ranges ranges.json --range 0 --playhead 10 --duration 60 --run split
}

run_scenarios "${2:-}"
