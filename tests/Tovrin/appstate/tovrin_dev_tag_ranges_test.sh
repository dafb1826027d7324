#!/bin/bash
# End to end through tovrin-dev: tags and time over a scratch support folder
# whose tag database the tag tools fill: the ranges a viewer draws, the
# two-step Moment mark, a Moment trimmed and split at an audio viewer's
# playhead (read back from the database), and a tag's ranges as clip
# requests without the stored padding.
# Usage: tovrin_dev_tag_ranges_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# media/talk.mp3 tagged Beach and anchor on 10-20 s and 2-4.5 s and on the whole
# file; $beach is Beach's id.
make_tagged() {
    mkdir -p media support
    printf abc > media/talk.mp3
    local source
    source=$("$dev" tags resolve --db support/user-tags.sqlite "$PWD/media/talk.mp3" | field 'j[0]["id"]')
    cat > assign.json <<JSON
{"names": ["Beach", "anchor"], "targets": [
  {"sourceID": "$source", "extent": {"range": {"_0": {"startSeconds": 10, "endSeconds": 20}}}},
  {"sourceID": "$source", "extent": {"range": {"_0": {"startSeconds": 2, "endSeconds": 4.5}}}},
  {"sourceID": "$source", "extent": {"wholeFile": {}}}]}
JSON
    "$dev" tags edit --db support/user-tags.sqlite assign assign.json > /dev/null
    beach=$("$dev" appstate tag-ranges --support support "$PWD/media/talk.mp3" | field 'j[0]["tagIDs"][j[0]["tags"].index("Beach")]')
}
ranges() { "$dev" appstate tag-ranges --support support "$PWD/media/talk.mp3" | field "$1"; }

scenario_the_ranges_of_a_file_in_order_and_none_for_another() {
    make_tagged
    check "ids in order" '["2.0-4.5", "10.0-20.0"]' "$(ranges '[r["id"] for r in j]')"
    check "names in plain order" '[["Beach", "anchor"], ["Beach", "anchor"]]' "$(ranges '[r["tags"] for r in j]')"
    check "a missing file" "[]" "$("$dev" appstate tag-ranges --support support "$PWD/media/gone.mp3" | field 'j')"
}

scenario_two_marks_open_the_sheet_and_an_early_one_says_where_the_start_is() {
    make_tagged
    local out
    out=$("$dev" appstate tag-mark --support support "$PWD/media/talk.mp3" --at 5 --at 5 --at 12 --instant 7.25)
    check "pending starts" '[5.0, 5.0, null, null]' "$(field '[s["pendingStart"] for s in j]' <<< "$out")"
    check "too early" "Move past the Moment start (00:05) before tagging the Moment." \
        "$(field 'j[1]["lastErrorMessage"]' <<< "$out")"
    check "the range's sheet" '[[5.0, 12.0]]' "$(field '[x["extent"]["range"] for x in j[2]["sheet"]["selections"]]' <<< "$out")"
    check "the instant's sheet" '[[7.25, 7.25]]' "$(field '[x["extent"]["range"] for x in j[3]["sheet"]["selections"]]' <<< "$out")"
}

scenario_a_moment_is_trimmed_and_split_at_the_playhead() {
    make_tagged
    local out
    out=$("$dev" appstate moment-edit --support support "$PWD/media/talk.mp3" --moment "$beach:10-20" --playhead 12 \
        --duration 30 start)
    check "enabled" '[true, true, true]' \
        "$(field '[j["canSetMomentStartToPlayhead"], j["canSetMomentEndToPlayhead"], j["canSplitMomentAtPlayhead"]]' <<< "$out")"
    check "the selection follows" '[12.0, 20.0]' "$(field '[j["selectedInspectorMoment"]["start"], j["selectedInspectorMoment"]["end"]]' <<< "$out")"
    out=$("$dev" appstate moment-edit --support support "$PWD/media/talk.mp3" --moment "$beach:12-20" --playhead 15 \
        --duration 30 split)
    check "split: nothing selected" "null" "$(field 'j["selectedInspectorMoment"]' <<< "$out")"
    check "the halves for Beach alone" '["2.0-4.5 Beach anchor", "10.0-20.0 anchor", "12.0-15.0 Beach", "15.0-20.0 Beach"]' \
        "$(ranges '[r["id"] + " " + " ".join(r["tags"]) for r in j]')"
    # At the Moment's start nothing splits, and nothing is said.
    out=$("$dev" appstate moment-edit --support support "$PWD/media/talk.mp3" --moment "$beach:12-15" --playhead 12 \
        --duration 30 split)
    check "disabled at the start" '[false, null]' "$(field '[j["canSplitMomentAtPlayhead"], j["errorMessage"]]' <<< "$out")"
}

scenario_a_tags_ranges_become_clips_without_padding() {
    make_tagged
    local out
    out=$("$dev" appstate range-action --support support "$PWD/media/talk.mp3" --tag "$beach" export)
    check "one request of both ranges" '[[[2.0, 4.5], [10.0, 20.0]], false, 0.0]' \
        "$(field '[j["requests"][0]["ranges"], j["requests"][0]["merged"], j["requests"][0]["paddingSeconds"]]' <<< "$out")"
    out=$("$dev" appstate range-action --support support "$PWD/media/talk.mp3" --tag "$beach" merge)
    check "merged, to the review" '[true, true]' "$(field '[j["request"]["merged"], j["mergeReviewPending"]]' <<< "$out")"
}

run_scenarios "${2:-}"
