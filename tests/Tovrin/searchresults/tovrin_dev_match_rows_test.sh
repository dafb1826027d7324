#!/bin/bash
# tovrin-dev search-ui rows and drag: the texts and sections of fixture
# matches, a drag replayed over fixture rows (range, Ctrl, the edge, the
# claim), the current anchor and re-anchoring; malformed files fail.
# Usage: tovrin_dev_match_rows_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
shift
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

scenario_match_rows() {
    cat >matches.json <<'JSON'
[{"path": "/Users/me/Movies/interview.mov", "segment": {"index": 3, "start": 75, "end": 80,
  "snippet": "the \u0001harbour\u0002 at \u0001dawn\u0002", "tags": ["Interview", "Berlin"]}},
 {"path": "/m/song.m4a", "segment": {"index": 0, "start": 0, "end": 100, "wholeFileTag": true}},
 {"path": "/m/notes.pdf"},
 {"path": "/m/r.mov", "channel": "related", "segment": {"index": 2, "start": 10, "end": 10, "snippet": "x"}}]
JSON
    local json
    json=$("$dev" search-ui rows --matches matches.json) || { echo "FAIL rows"; failures=$((failures + 1)); }
    check "time labels" '["01:15", "Entire file", null, "00:10"]' "$(field '[m["timeLabel"] for m in j["matches"]]' <<<"$json")"
    check "title runs" '{"highlights": [{"length": 7, "start": 4}, {"length": 4, "start": 15}], "text": "the harbour at dawn"}' \
        "$(field 'j["matches"][0]["title"]' <<<"$json")"
    check "file-level title" "Name or path matches your search" "$(field 'j["matches"][2]["title"]["text"]' <<<"$json")"
    check "subtitle" "interview.mov  •  /Users/me/Movies" "$(field 'j["matches"][0]["subtitle"]' <<<"$json")"
    check "help" '["Play interview.mov from 01:15", "Play song.m4a", "Open notes.pdf", "Play r.mov from 00:10"]' \
        "$(field '[m["help"] for m in j["matches"]]' <<<"$json")"
    check "pictures" '[76.0, 20.0, 0.0, 10.0]' "$(field '[m["pictureSeconds"] for m in j["matches"]]' <<<"$json")"
    check "identifiers" '["transcript-search.match.interview.mov.3", "transcript-search.match.notes.pdf.-1"]' \
        "$(field '[j["matches"][0]["identifier"], j["matches"][2]["identifier"]]' <<<"$json")"
    check "no marker outside unified search" '[false, false, false, false]' "$(field '[m["related"] for m in j["matches"]]' <<<"$json")"
    check "table sections" '["Exact", "/Users/me/Movies/interview.mov#3", "/m/song.m4a#0", "/m/notes.pdf#-1", "Related", "/m/r.mov#2"]' \
        "$(field '[r.get("section", r.get("match")) for r in j["table"]]' <<<"$json")"
    check "grid as table" "true" "$(field 'j["grid"] == j["table"]' <<<"$json")"

    json=$("$dev" search-ui rows --unified --matches matches.json)
    check "unified ids" '["transcripts:/Users/me/Movies/interview.mov#3", "files:/m/notes.pdf#-1"]' \
        "$(field '[j["matches"][0]["id"], j["matches"][2]["id"]]' <<<"$json")"
    check "unified file-level" '["notes.pdf", "/m"]' "$(field '[j["matches"][2]["title"]["text"], j["matches"][2]["subtitle"]]' <<<"$json")"
    check "unified marker" "true" "$(field 'j["matches"][3]["related"]' <<<"$json")"
    check "unified: no sections" "0" "$(field 'len([r for r in j["table"] if "section" in r])' <<<"$json")"

    echo '[{"segment": {}}]' >pathless.json
    expectFailure "pathless" 'pathless.json match 0: "path" is required' "$dev" search-ui rows --matches pathless.json
    echo '[{"path": "/a.mov", "channel": "maybe"}]' >channel.json
    expectFailure "channel" 'channel.json match 0: "channel" is exact or related, not maybe' "$dev" search-ui rows --matches channel.json
    echo '[{"path": "/a.mov", "type": "songs"}]' >type.json
    expectFailure "type" 'type.json match 0: unknown type songs (files, tags, transcripts, visual)' \
        "$dev" search-ui rows --unified --matches type.json
    echo '{"path": "/a.mov"}' >object.json
    expectFailure "not an array" 'object.json: expected an array of matches' "$dev" search-ui rows --matches object.json
    expectFailure "no file" 'missing required option --matches' "$dev" search-ui rows
}

scenario_match_drag() {
    # Five rows of 40 with gaps of 2; the viewport shows a to c.
    cat >rows.json <<'JSON'
{"rows": [{"id": "a", "frame": [0, 0, 300, 40]}, {"id": "b", "frame": [0, 42, 300, 40]},
          {"id": "c", "frame": [0, 84, 300, 40]}, {"id": "d", "frame": null}, {"id": "e"}],
 "selected": ["e"]}
JSON
    cat >down.json <<'JSON'
[{"type": "press", "x": 20, "y": 10}, {"type": "move", "x": 20, "y": 12}, {"type": "move", "x": 20, "y": 60},
 {"type": "move", "x": 20, "y": 100}, {"type": "move", "x": 20, "y": 140}, {"type": "release", "x": 20, "y": 140}]
JSON
    local json
    json=$("$dev" search-ui drag --rows rows.json --viewport 126 --events down.json) || { echo "FAIL drag"; failures=$((failures + 1)); }
    check "a small move is a click" '[["e"], null]' "$(field '[j[1]["selected"], j[1]["focus"]]' <<<"$json")"
    check "range" '[["a", "b", "c"], "a", "c", null]' "$(field '[j[3]["selected"], j[3]["anchor"], j[3]["focus"], j[3]["scroll"]]' <<<"$json")"
    check "beyond the edge" '[["a", "b", "c", "d"], "d", "d"]' "$(field '[j[4]["selected"], j[4]["focus"], j[4]["scroll"]]' <<<"$json")"
    check "claim" '[0, 1]' "$(field '[j[4]["claim"], j[5]["claim"]]' <<<"$json")"

    json=$("$dev" search-ui drag --rows rows.json --viewport 126 --ctrl --events down.json)
    check "ctrl keeps" '["a", "b", "c", "d", "e"]' "$(field 'j[4]["selected"]' <<<"$json")"

    cat >dead.json <<'JSON'
[{"type": "press", "x": 290, "y": 10}, {"type": "move", "x": 20, "y": 90}, {"type": "release", "x": 20, "y": 90}]
JSON
    json=$("$dev" search-ui drag --rows rows.json --viewport 126 --events dead.json)
    check "dead zone" '[["e"], null, 0]' "$(field '[j[2]["selected"], j[2]["focus"], j[2]["claim"]]' <<<"$json")"

    echo '[{"type": "hover", "x": 0, "y": 0}]' >hover.json
    expectFailure "unknown event" 'hover.json: unknown event type hover (press, move, release)' \
        "$dev" search-ui drag --rows rows.json --viewport 126 --events hover.json
    echo '[{"id": "a", "frame": [0, 0, 10]}]' >short.json
    expectFailure "frame" 'short.json row a: a frame is [x, y, width, height]' \
        "$dev" search-ui drag --rows short.json --viewport 126 --events down.json
    expectFailure "viewport" '--viewport H is required: the visible height, 0 or more' \
        "$dev" search-ui drag --rows rows.json --events down.json
}

scenario_match_anchor() {
    cat >layout.json <<'JSON'
{"rows": [{"id": "a", "frame": [0, -20, 300, 40]}, {"id": "b", "frame": [0, 22, 300, 40]},
          {"id": "c", "frame": [0, 64, 300, 40]}],
 "focused": "c", "layout": "0-table",
 "next": {"layout": "0-table", "rows": [{"id": "a", "frame": [0, -20, 300, 40]}, {"id": "x", "frame": [0, 22, 300, 40]},
          {"id": "b", "frame": [0, 64, 300, 40]}, {"id": "c", "frame": [0, 106, 300, 40]}]}}
JSON
    local json
    json=$("$dev" search-ui drag --rows layout.json --viewport 100 --anchor) || { echo "FAIL anchor"; failures=$((failures + 1)); }
    check "current" '["c", 0.0, 1.0667]' "$(field '[j["currentAnchor"]["id"], j["currentAnchor"]["x"], round(j["currentAnchor"]["y"], 4)]' <<<"$json")"
    check "reanchor keeps the focus" "c" "$(field 'j["reanchor"]["id"]' <<<"$json")"
    sed 's/"layout": "0-table", "rows"/"layout": "0-grid", "rows"/' layout.json >mode.json
    json=$("$dev" search-ui drag --rows mode.json --viewport 100 --anchor)
    check "another mode never re-anchors" "null" "$(field 'j["reanchor"]' <<<"$json")"
}

run_scenarios "$@"
