#!/bin/bash
# tovrin-dev search-ui unified: chips, rows, headers and the gallery's preview
# and strip over a fixture of groups, replayed chips, toggles, focus, mode and
# section changes; malformed files fail.
# Usage: tovrin_dev_unified_results_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
shift
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

scenario_unified_groups() {
    cat >state.json <<'JSON'
{"text": "harbour",
 "sections": [{"kind": "files", "files": [{"path": "/m/a.mov"}]},
              {"kind": "tags", "files": [{"path": "/m/c.mov", "hits": [{"start": 5}, {"start": 9}]}]},
              {"kind": "transcripts", "files": [{"path": "/m/d.mp3", "hits": [{"start": 125}]}]},
              {"kind": "visual", "status": "Searching\u2026"}]}
JSON
    echo '["toggle tags", "chip visual", "chip all", "mode gallery", "focus transcripts:/m/d.mp3#0", "focus files:/m/a.mov#-1"]' >events.json
    local json
    json=$("$dev" search-ui unified --state state.json --events events.json) || { echo "FAIL unified"; failures=$((failures + 1)); }
    check "chips" '["All", "File Names (1)", "Tags (2)", "Transcripts (1)", "Visual (0)"]' \
        "$(field '[c["title"] for c in j["initial"]["chips"]]' <<<"$json")"
    check "rows" '["header:files", "files:/m/a.mov#-1", "header:tags", "tags:/m/c.mov#0", "tags:/m/c.mov#1", "header:transcripts", "transcripts:/m/d.mp3#0", "header:visual"]' \
        "$(field 'j["initial"]["rows"]' <<<"$json")"
    check "searching subtitle" "Searching…" "$(field 'j["initial"]["headers"][3]["subtitle"]' <<<"$json")"
    check "collapsed header" '["Expand Tags", "Collapsed", "chevron.right", "2"]' \
        "$(field '[j["steps"][0]["headers"][1][k] for k in ("toggle", "value", "symbol", "count")]' <<<"$json")"
    check "visual chip expands" '[["header:visual"], true]' \
        "$(field '[j["steps"][1]["rows"], j["steps"][1]["chips"][4]["selected"]]' <<<"$json")"
    check "all keeps tags collapsed" '["header:files", "files:/m/a.mov#-1", "header:tags", "header:transcripts", "transcripts:/m/d.mp3#0", "header:visual"]' \
        "$(field 'j["steps"][2]["rows"]' <<<"$json")"
    check "strip" '["divider", "toggle", "item", "divider", "toggle", "divider", "toggle", "item", "divider", "toggle"]' \
        "$(field '[e["kind"] for e in j["steps"][3]["gallery"]["filmstrip"]]' <<<"$json")"
    check "audio preview" '["picture", "Play from 02:05", "play.fill", null]' \
        "$(field '[j["steps"][4]["gallery"][k] for k in ("media",)] + [j["steps"][4]["gallery"]["button"]["title"], j["steps"][4]["gallery"]["button"]["symbol"], j["steps"][4]["gallery"]["seekMs"]]' <<<"$json")"
    check "video by name" '["player", "Open", "arrow.up.forward.app", 0]' \
        "$(field '[j["steps"][5]["gallery"]["media"], j["steps"][5]["gallery"]["button"]["title"], j["steps"][5]["gallery"]["button"]["symbol"], j["steps"][5]["gallery"]["seekMs"]]' <<<"$json")"
}

scenario_unified_note() {
    cat >note.json <<'JSON'
{"text": "harbour", "mediaFilters": true, "mediaFilterList": "Images",
 "sections": [{"kind": "files"}, {"kind": "tags", "status": "Searching\u2026"}]}
JSON
    cat >final.json <<'JSON'
[{"kind": "files"}, {"kind": "tags"}]
JSON
    echo '["sections final.json"]' >events.json
    local json
    json=$("$dev" search-ui unified --state note.json --events events.json) || { echo "FAIL note"; failures=$((failures + 1)); }
    check "no note while searching" "none" "$(field 'j["initial"]["note"]["kind"]' <<<"$json")"
    check "note once final" '["filterNote", "Showing Images only."]' \
        "$(field '[j["steps"][0]["note"]["kind"], j["steps"][0]["note"]["text"]]' <<<"$json")"
    check "no matches" '["No matches", "No matches"]' "$(field '[h["subtitle"] for h in j["steps"][0]["headers"]]' <<<"$json")"
}

scenario_unified_malformed() {
    echo '{"sections": [{"kind": "movies"}]}' >kind.json
    expectFailure "kind" 'kind.json: unknown kind movies' "$dev" search-ui unified --state kind.json
    echo '{"sections": [{"kind": "files", "files": [{"name": "x"}]}]}' >path.json
    expectFailure "path" 'path.json: "path" must be a text' "$dev" search-ui unified --state path.json
    echo '{}' >empty.json
    echo '["wave"]' >wave.json
    expectFailure "event" 'wave.json: unknown event wave' "$dev" search-ui unified --state empty.json --events wave.json
    echo '["mode list"]' >mode.json
    expectFailure "mode" 'unknown mode list (table, grid or gallery)' "$dev" search-ui unified --state empty.json --events mode.json
    expectFailure "state" '--state FILE.json is required' "$dev" search-ui unified
}

run_scenarios "$@"
