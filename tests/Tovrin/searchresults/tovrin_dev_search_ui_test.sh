#!/bin/bash
# tovrin-dev search-ui: the styling and help of a query in either field, and
# the toolbar field's focus, click, Escape and drag events replayed on its
# headless model; bad arguments and malformed files fail with a message.
# Usage: tovrin_dev_search_ui_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
shift
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

scenario_presentation() {
    local json
    json=$("$dev" search-ui presentation --scope folder "budget AND transcript:draft") || { echo "FAIL folder"; failures=$((failures + 1)); }
    check "parse" "valid" "$(field 'j["parse"]' <<<"$json")"
    check "ranges" '[{"length": 3, "role": "emphasized", "start": 7}, {"length": 11, "role": "muted", "start": 11}]' \
        "$(field 'j["ranges"]' <<<"$json")"
    check "underline" '{"length": 16, "start": 11}' "$(field 'j["underline"]' <<<"$json")"
    check "fields" '["name", "path"]' "$(field 'j["supportedFields"]' <<<"$json")"
    check "help" "Search scope: File Names. Choose another scope from the search menu. $(field 'j["diagnostic"]["message"]' <<<"$json")" \
        "$(field 'j["help"]' <<<"$json")"

    json=$("$dev" search-ui presentation --scope images "sunset AND beach")
    check "visual plain" '[]' "$(field 'j["ranges"]' <<<"$json")"
    json=$("$dev" search-ui presentation --no-scope-menu "path:archive")
    check "source names" "Search source names in this Moment Watch." "$(field 'j["help"].split(" The")[0]' <<<"$json")"
    check "source names underline" '{"length": 12, "start": 0}' "$(field 'j["underline"]' <<<"$json")"
    # After an emoji (two UTF-16 units) the operator starts at 5.
    json=$("$dev" search-ui presentation "a😀b AND c")
    check "utf16" '[{"length": 3, "role": "emphasized", "start": 5}]' "$(field 'j["ranges"]' <<<"$json")"

    json=$("$dev" search-ui presentation --capabilities transcriptText --literal 'a AND "b')
    check "literal" '[]' "$(field 'j["ranges"]' <<<"$json")"
    check "literal help" "Literal text search. AND, OR, NOT and quotation marks are searched as written." "$(field 'j["help"]' <<<"$json")"
    json=$("$dev" search-ui presentation --capabilities documentText "a AND b")
    check "emphasis help" "Boolean operators are emphasized while the query text remains unchanged." "$(field 'j["help"]' <<<"$json")"

    expectFailure "unknown scope" "unknown scope Folder (all, folder, tags, transcripts, images)" \
        "$dev" search-ui presentation --scope Folder x
    expectFailure "unknown capabilities" \
        "unknown capabilities text (transcriptText, folderItems, fileNames, documentText, transcriptCorpus, transcriptsAndTags)" \
        "$dev" search-ui presentation --capabilities text x
}

scenario_field_events() {
    cat >events.json <<'JSON'
{"field": {"x": 100, "y": 50, "width": 200, "height": 22}, "supplementalCancel": false,
 "events": ["focus-request 1", "attach", "press 80 60", "release 80 60", "press 200 120", "release 205 120",
            "press 200 120", "release 200 124", "escape", "drag-enter /p/IMG_1.heic", "drag-exit", "advance 2",
            "drag-enter /p/IMG_1.heic", "drop"]}
JSON
    local json
    json=$("$dev" search-ui field-events --events events.json) || { echo "FAIL replay"; failures=$((failures + 1)); }
    check "steps" 14 "$(field 'len(j)' <<<"$json")"
    check "not in a window" '[false, []]' "$(field '[j[0]["editing"], j[0]["notices"]]' <<<"$json")"
    check "attached" '[true, ["focus", "acknowledged 1"], true]' \
        "$(field '[j[1]["editing"], j[1]["notices"], j[1]["monitorInstalled"]]' <<<"$json")"
    check "near" 'true' "$(field 'j[3]["editing"]' <<<"$json")"
    check "drag" 'true' "$(field 'j[5]["editing"]' <<<"$json")"
    check "click" '[false, ["blur"], false]' "$(field '[j[7]["editing"], j[7]["notices"], j[7]["monitorInstalled"]]' <<<"$json")"
    check "escape" '["supplemental-cancel", "escape-passed-on"]' "$(field 'j[8]["notices"]' <<<"$json")"
    check "entered" "Search, release to find visually similar media" "$(field 'j[9]["accessibleName"]' <<<"$json")"
    check "entered line" '["search-entered urls=1 supported=1\n"]' "$(field 'j[9]["trace"]' <<<"$json")"
    check "pending after exit" 'true' "$(field 'j[10]["pendingDrop"] is not None' <<<"$json")"
    check "cleared" 'null' "$(field 'j[11]["pendingDrop"]' <<<"$json")"
    check "dropped" '["image-drop /p/IMG_1.heic"]' "$(field 'j[13]["notices"]' <<<"$json")"
    check "drop lines" '["search-prepared urls=1 accepted=1\n", "search-performed urls=1\n", "search-callback handled=1\n"]' \
        "$(field 'j[13]["trace"]' <<<"$json")"

    echo '{"field": {"x": 0, "y": 0, "width": 1}, "events": []}' >bad.json
    expectFailure "malformed field" "field.height must be a number" "$dev" search-ui field-events --events bad.json
    echo '{"field": {"x": 0, "y": 0, "width": 1, "height": 1}, "events": ["press 1"]}' >short.json
    expectFailure "short event" "event press needs more numbers" "$dev" search-ui field-events --events short.json
    echo '{"field": {"x": 0, "y": 0, "width": 1, "height": 1}, "events": ["jump"]}' >unknown.json
    expectFailure "unknown event" \
        "unknown event jump (focus-request, acknowledge, attach, press, release, escape, drag-enter, drag-exit, drop, advance)" \
        "$dev" search-ui field-events --events unknown.json
}

scenario_results() {
    cat >state.json <<'JSON'
{"scope": "all", "text": "name:clip", "files": ["/m/a.mov", "/m/b.jpg", "/m/c.mov"]}
JSON
    cat >events.json <<'JSON'
["appear", "key Down", "key Shift+Down", "key Ctrl+A", "click files:/m/a.mov#-1:ctrl", "key Return"]
JSON
    local json
    json=$("$dev" search-ui results --state state.json --events events.json) || { echo "FAIL results"; failures=$((failures + 1)); }
    check "content" "unified" "$(field 'j["initial"]["content"]' <<<"$json")"
    check "header" "3 matches · 0 selected" "$(field 'j["initial"]["header"]' <<<"$json")"
    check "appear focuses the first" "files:/m/a.mov#-1" "$(field 'j["steps"][0]["focused"]' <<<"$json")"
    check "down" "files:/m/b.jpg#-1" "$(field 'j["steps"][1]["focused"]' <<<"$json")"
    check "shift down" '["files:/m/b.jpg#-1", "files:/m/c.mov#-1"]' "$(field 'j["steps"][2]["selected"]' <<<"$json")"
    check "select all claims" "1" "$(field 'j["steps"][3]["claim"]' <<<"$json")"
    check "select all header" "3 matches · 3 selected" "$(field 'j["steps"][3]["view"]["header"]' <<<"$json")"
    check "ctrl click toggles" '["files:/m/b.jpg#-1", "files:/m/c.mov#-1"]' "$(field 'j["steps"][4]["selected"]' <<<"$json")"
    check "return opens at its index" "0" "$(field 'j["steps"][5]["open"]["navigation"]["index"]' <<<"$json")"

    cat >tag.json <<'JSON'
{"scope": "transcripts", "text": "tag:dogz", "summaries": [{"name": "dogs", "files": 4}, {"name": "dog", "files": 0}]}
JSON
    echo '["suggest"]' >suggest.json
    json=$("$dev" search-ui results --state tag.json --events suggest.json)
    check "tag query state" "No Matches" "$(field 'j["steps"][0]["view"]["emptyState"]["title"]' <<<"$json")"
    check "did you mean" '[{"identifier": "search.tags.didYouMean.dogs", "title": "dogs \u00b7 4 files"}]' \
        "$(field 'j["steps"][0]["view"]["emptyState"]["suggestions"]' <<<"$json")"

    echo '[{"name": "dogs", "files": 4}, {"name": "dogsled"}, {"name": "Doge"}]' >summaries.json
    check "suggest" '["dogs", "Doge", "dogsled"]' "$("$dev" tags suggest dog --summaries summaries.json --limit 3 | field 'j')"
    check "suggest limit" '["dogs"]' "$("$dev" tags suggest dog --summaries summaries.json --limit 1 | field 'j')"
    expectFailure "negative limit" "--limit needs a whole number, 0 or more: -1" "$dev" tags suggest dog --summaries summaries.json --limit -1
    echo '["nope"]' >bad.json
    expectFailure "bad events" "unknown event nope (key, click, select-all, results, appear, suggest)" \
        "$dev" search-ui results --state state.json --events bad.json
    expectFailure "no state" "--state FILE.json is required" "$dev" search-ui results
}

# The evidence writers' exact bytes: guards, quoting, time cells, the report.
scenario_evidence() {
    cat >entries.json <<'JSON'
[{"channel": "Exact", "fileName": "-talk.mov", "folderPath": "/Media", "startSeconds": 59.9996, "endSeconds": 0,
  "text": "=1, \"two\"\nlines"},
 {"channel": "Related", "fileName": "b|c.m4a", "folderPath": "/M", "startSeconds": 3723.4567, "endSeconds": 3724,
  "text": "\tx"}]
JSON
    "$dev" search-ui evidence --entries entries.json --format csv >out.csv || { echo "FAIL csv"; failures=$((failures + 1)); }
    check "csv bytes" "ok" "$(python3 -c '
import sys
want = (b"Channel,File,Folder,Start,End,Text\r\n"
        b"Exact,\x27-talk.mov,/Media,00:01:00.000,00:00:00.000,\"\x27=1, \"\"two\"\"\nlines\"\r\n"
        b"Related,b|c.m4a,/M,01:02:03.457,01:02:04.000,\x27\tx\r\n")
got = open("out.csv", "rb").read()
print("ok" if got == want else repr(got))')"
    "$dev" search-ui evidence --entries entries.json --format md --query "budget | plan" --folder /Media \
        --time 2026-12-20T04:10:41Z >out.md
    check "markdown bytes" "ok" "$(python3 -c '
want = ("# Transcript search evidence\n\n- Query: budget \\| plan\n- Folder: /Media\n"
        "- Exported: 2026-12-20T04:10:41Z\n- Results: 2\n\n"
        "| Channel | File | Start | End | Text |\n| --- | --- | --- | --- | --- |\n"
        "| Exact | -talk.mov | 00:01:00.000 | 00:00:00.000 | =1, \"two\" lines |\n"
        "| Related | b\\|c.m4a | 01:02:03.457 | 01:02:04.000 | \tx |\n").encode()
got = open("out.md", "rb").read()
print("ok" if got == want else repr(got))')"
    echo '[]' >none.json
    check "empty csv" "Channel,File,Folder,Start,End,Text" "$("$dev" search-ui evidence --entries none.json --format csv | tr -d '\r')"

    echo '[{"channel": "exact", "fileName": "a"}]' >lower.json
    expectFailure "localised channel" "unknown channel exact (Exact, Related)" \
        "$dev" search-ui evidence --entries lower.json --format csv
    echo '[{"channel": "Exact", "startSeconds": "ten"}]' >text-time.json
    expectFailure "time as text" "\"startSeconds\" must be a number" \
        "$dev" search-ui evidence --entries text-time.json --format csv
    expectFailure "unknown format" "unknown format txt (csv, md)" "$dev" search-ui evidence --entries none.json --format txt
    expectFailure "bad time" "--time needs an ISO 8601 date and time: noon" \
        "$dev" search-ui evidence --entries none.json --format md --time noon
    printf '[{"channel": ' >broken.json
    if "$dev" search-ui evidence --entries broken.json --format csv >/dev/null 2>&1; then
        echo "FAIL malformed entries succeeded"
        failures=$((failures + 1))
    fi
}

# The selection bar's values over a fixture: summary, padding, controls, menus, copies, tags.
scenario_selection() {
    cat >selection.json <<'JSON'
{"matches": [
  {"path": "/Media/talk.mov", "duration": 600, "segment": 0, "start": 10, "end": 12, "snippet": "the \u0001budget\u0002", "text": "the budget"},
  {"path": "/Media/talk.mov", "duration": 600, "segment": 1, "start": 12.5, "end": 14, "snippet": "more", "text": "more budget"},
  {"path": "/Media/Folder"},
  {"path": "/Media/photo.jpg"},
  {"path": "/Media/other.mov", "duration": 60, "segment": 4, "start": 1, "end": 2}],
 "selected": ["/Media/talk.mov#0", "/Media/talk.mov#1", "/Media/Folder#-1", "/Media/photo.jpg#-1", "/Media/gone.mov#0"]}
JSON
    local json
    json=$("$dev" search-ui selection --state selection.json --context /Media/talk.mov#0)
    check "title" "5 matches selected" "$(field 'j["title"]' <<<"$json")"
    check "detail" "1 result(s) without timed Moments; separate Moment export excludes them · 3 files · 1 Moment · 00:05" \
        "$(field 'j["detail"]' <<<"$json")"
    check "identity" "5-0.5" "$(field 'j["destinationIdentity"]' <<<"$json")"
    check "titles" '["Play Selected", "Export 1 Moment", "Merge\u2026", null, null]' "$(field '[c["title"] for c in j["controls"]]' <<<"$json")"
    check "compact" "Export" "$(field 'j["compactControls"][1]["title"]' <<<"$json")"
    check "enabled" '[true, true, false, true, true]' "$(field '[c["enabled"] for c in j["controls"]]' <<<"$json")"
    check "export help" "Export one file per range (Ctrl+E, Alt-click to choose where)" "$(field 'j["controls"][1]["help"]' <<<"$json")"
    check "more" '["Copy Text", "Copy Quote", "Tags\u2026", "---", "Export Evidence as CSV", "Export Evidence as Markdown"]' \
        "$(field '[i if isinstance(i, str) else i["title"] for i in j["moreActions"]]' <<<"$json")"
    check "copy text" "$(printf 'the budget\nmore')" "$(field 'j["copyText"]' <<<"$json")"
    check "copy quote names the file once" "1" "$(field 'j["copyQuote"].count("talk.mov")' <<<"$json")"
    check "tags" '[{"endSeconds": 12.0, "path": "/Media/talk.mov", "startSeconds": 10.0}, {"endSeconds": 14.0, "path": "/Media/talk.mov", "startSeconds": 12.5}, {"path": "/Media/Folder"}, {"path": "/Media/photo.jpg"}]' \
        "$(field 'j["tags"]' <<<"$json")"
    check "context menu" '["Play", "Merge 5 Moments\u2026", "Export 5 Moments"]' "$(field '[i["title"] for i in j["contextMenu"]]' <<<"$json")"

    # Without padding the two hits no longer join.
    json=$("$dev" search-ui selection --state selection.json --padding 0 --context /Media/other.mov#4)
    check "unpadded" "3 files · 2 Moments · 00:03" "$(field 'j["detail"].split("· ", 1)[1]' <<<"$json")"
    check "unpadded identity" "5-0" "$(field 'j["destinationIdentity"]' <<<"$json")"
    check "unselected row" '["Play", "Export Moment"]' "$(field '[i["title"] for i in j["contextMenu"]]' <<<"$json")"

    expectFailure "no state" "missing required option --state" "$dev" search-ui selection
    expectFailure "unknown row" "no displayed match /nowhere#0" "$dev" search-ui selection --state selection.json --context /nowhere#0
    echo '{"matches": [{"start": 1}]}' >pathless.json
    expectFailure "pathless" "every match needs a \"path\"" "$dev" search-ui selection --state pathless.json
}

run_scenarios "$@"
