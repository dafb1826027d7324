#!/bin/bash
# End to end through tovrin-dev: the lanes of a file's tagged ranges with the
# strip's height and the bands drawn at a width, one range's menu with and
# without a file, the calls its entries make, a viewer's tag rows at the
# playhead with the pending card, the browser's tag badge, and the refusals
# of bad input.
# Usage: tovrin_dev_viewer_tag_ranges_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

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

scenario_bands_at_a_width() {
    write_ranges
    local out
    out=$("$dev" viewer lanes --ranges ranges.json --width 600 --duration 30 --pending 40 --hover 5.0-15.0)
    check "drawn bands: id, row, left, width" \
        '[["0.0-10.0", 0, 0.0, 200.0], ["5.0-15.0", 1, 100.0, 200.0], ["10.0-20.0", 0, 200.0, 200.0]]' \
        "$(field '[[b["id"], b["row"], b["left"], b["width"]] for b in j["bands"]]' <<< "$out")"
    check "a Moment at the duration is not drawn" '20' "$(field 'j["height"]' <<< "$out")"
    check "identifier and label" '["viewer.tagLane.band.5.0-15.0", "Tagged Crane, Harbour, 00:05 to 00:15"]' \
        "$(field '[j["bands"][1]["identifier"], j["bands"][1]["label"]]' <<< "$out")"
    check "the marker beyond the duration sits on the right edge" '600.0 | Moment start · 00:40' \
        "$(field '"%s | %s" % (j["marker"]["x"], j["marker"]["help"])' <<< "$out")"
    check "the hovered band's label" 'Crane, Harbour | 00:05–00:15 | [200.0, -16.0]' \
        "$(field '"%s | %s | %s" % (j["hoverLabel"]["names"], j["hoverLabel"]["times"], j["hoverLabel"]["centre"])' <<< "$out")"
    out=$("$dev" viewer lanes --ranges ranges.json --width 120 --duration 30 --hover 10.0-20.0)
    check "a narrow lane centres the label at 80" '80.0' "$(field 'j["hoverLabel"]["centre"][0]' <<< "$out")"
    out=$("$dev" viewer lanes --ranges ranges.json --width 600 --duration 0 --pending 3)
    check "no duration: no bands, no marker" '[[], null]' "$(field '[j["bands"], j["marker"]]' <<< "$out")"
}

scenario_viewer_menu_at_the_playhead() {
    local out
    out=$("$dev" tags viewer-menu --time 12.4)
    check "no start" 'Tags… None True / Tag at Playhead (00:12)… tags.moment True / Start Moment tags.rangeStart True' \
        "$(field '" / ".join("%s %s %s" % (i["title"], i["identifier"], i["enabled"]) for i in j["items"])' <<< "$out")"
    check "no card" 'null' "$(field 'j["pendingCard"]' <<< "$out")"
    out=$("$dev" tags viewer-menu --time 12 --pending 5 --same-file)
    check "a start before t" 'Move Moment Start (00:05) True / Tag Moment 00:05–00:12… True / Clear Moment Start True' \
        "$(field '" / ".join("%s %s" % (i["title"], i["enabled"]) for i in j["items"][2:])' <<< "$out")"
    check "the card" 'Moment starts at 00:05 · press O to tag it' "$(field 'j["pendingCard"]' <<< "$out")"
    out=$("$dev" tags viewer-menu --time 12 --pending 12)
    check "a start at t: the end disabled" '["tags.rangeEnd", false]' \
        "$(field '[j["items"][3]["identifier"], j["items"][3]["enabled"]]' <<< "$out")"
    out=$("$dev" tags viewer-menu --time 12 --pending 5 --other-file)
    check "a start of another file" 'Tags… / Tag at Playhead (00:12)… / Start Moment / None' \
        "$(field '" / ".join([i["title"] for i in j["items"]] + [str(j["pendingCard"])])' <<< "$out")"
}

scenario_browser_badge() {
    local out
    echo '{"identity": ["Interview", "Studio", "Archive"], "rangeCount": 2}' > names.json
    echo '{"rangeCount": 1}' > count.json
    echo '{"identity": [], "rangeCount": 0}' > empty.json
    echo 'null' > none.json
    out=$("$dev" tags badge names.json --overlay)
    check "overlay with names" '[false, "Interview +2", "Tagged Interview, Studio, Archive; 2 tagged Moments", "browser.tagBadge", "badgeForeground", "badgeScrim", 1.0]' \
        "$(field '[j["hidden"], j["text"], j["toolTip"], j["identifier"], j["foreground"]["role"], j["background"]["role"], j["background"]["alpha"]]' <<< "$out")"
    out=$("$dev" tags badge count.json)
    check "inline, Moments only" '["1", "1 tagged Moment", "secondaryText", 0.0]' \
        "$(field '[j["text"], j["toolTip"], j["foreground"]["role"], j["background"]["alpha"]]' <<< "$out")"
    check "overlay, Moments only" '0.6' "$("$dev" tags badge count.json --overlay | field 'j["background"]["alpha"]')"
    check "inline with names" '["primaryText", 0.16]' \
        "$("$dev" tags badge names.json | field '[j["foreground"]["role"], j["background"]["alpha"]]')"
    check "no names and no Moments hides" 'true' "$("$dev" tags badge empty.json | field 'j["hidden"]')"
    check "no badge hides" '[true, null]' "$("$dev" tags badge none.json | field '[j["hidden"], j["identifier"]]')"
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
    bad_control_input_is_refused
}

bad_control_input_is_refused() {
    write_ranges
    echo '{"rangeCount": -1}' > negative.json
    echo '{"identity": "Harbour"}' > text.json
    expectFailure "width needs a duration" "missing required option --duration" \
        "$dev" viewer lanes --ranges ranges.json --width 300
    expectFailure "pending needs a width" "--pending, --duration and --hover need --width" \
        "$dev" viewer lanes --ranges ranges.json --pending 3
    expectFailure "negative width" "--width must be a width of 0 or more" \
        "$dev" viewer lanes --ranges ranges.json --width -5 --duration 30
    expectFailure "pending in words" 'option --pending needs a number, got "soon"' \
        "$dev" viewer lanes --ranges ranges.json --width 300 --duration 30 --pending soon
    expectFailure "time in words" 'option --time needs a number, got "noon"' "$dev" tags viewer-menu --time noon
    expectFailure "no time" "--time takes seconds" "$dev" tags viewer-menu --pending 3
    expectFailure "file without a start" "--same-file and --other-file need --pending" \
        "$dev" tags viewer-menu --time 3 --other-file
    expectFailure "both files" "--same-file and --other-file exclude each other" \
        "$dev" tags viewer-menu --time 3 --pending 1 --same-file --other-file
    expectFailure "negative count" 'negative.json: "rangeCount" must be a whole number of 0 or more' \
        "$dev" tags badge negative.json
    expectFailure "names as text" 'text.json: "identity" must be an array of names' "$dev" tags badge text.json
}

run_scenarios "${2:-}"
