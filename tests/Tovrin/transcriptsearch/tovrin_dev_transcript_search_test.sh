#!/bin/bash
# Transcript search end to end through tovrin-dev over a support folder's
# "transcripts.sqlite": one search's publications (exact, then related; tags;
# a diagnostic; a store that cannot be opened) with the trace they leave, a
# timed script on one controller, and the background search of a folder's
# names with the export filter.
# Usage: tovrin_dev_transcript_search_test.sh TOVRIN-DEV [SCENARIO]; each
# scenario indexes its support folder once (see tovrin_dev_scenarios.sh).
set -u
dev="$(realpath -- "$1")"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
# A Python expression over L, the JSON lines (or the one pretty document) read from
# standard input; P the publications among the lines, R the related ones, hits(files)
# each file's name and segment indices.
lines() {
    python3 -c '
import json, sys
text = sys.stdin.read()
try:
    L = [json.loads(line) for line in text.splitlines() if line.strip()]
except ValueError:
    L = json.loads(text)
P = [l for l in L if isinstance(l, dict) and "publication" in l] if isinstance(L, list) else []
R = [l for l in P if l["publication"] == "related"]
hits = lambda files: [f["filePath"].rsplit("/", 1)[1] + "#" + ",".join(str(h["segmentIndex"]) for h in f["segmentHits"]) for f in files]
v = eval(sys.argv[1])
print(v if isinstance(v, str) else json.dumps(v, sort_keys=True))' "$1"
}
sidecar() {  # sidecar MEDIA TEXT...: the media, its sidecar written straight (one launch fewer) and its index row
    local media="$1"
    touch "$media"
    sidecar_document "$@" > "$media.transcript.json"
    "$dev" transcript index "$media" --db "$S/transcripts.sqlite" > /dev/null || { echo "FAIL index $media"; failures=$((failures + 1)); }
}
# Support S with the transcripts of folder M, and a second folder O.
setUp() {
    export XDG_DATA_HOME="$PWD/xdg" XDG_CONFIG_HOME="$PWD/config"
    S="$PWD/support"
    M="$PWD/m"
    O="$PWD/o"
    mkdir -p "$S" "$M" "$O"
    [[ "${1:-}" == "no-transcripts" ]] && return
    sidecar "$M/a.mov" "the budget memo" "budget for May" "memo final"
    sidecar "$M/Report 2024.mov" "quarterly forecast"
    sidecar "$O/other.mov" "budget elsewhere"
    cat > "$PWD/related.json" <<EOF
{"budget": [{"filePath": "$M/a.mov", "directoryPath": "$M", "segmentIndex": 1, "text": "budget for May"},
            {"filePath": "$M/c.mov", "directoryPath": "$M", "segmentIndex": 4, "text": "spending plans"},
            {"filePath": "$O/other.mov", "directoryPath": "$O", "segmentIndex": 0, "text": "budget elsewhere"}]}
EOF
    cat > "$PWD/tags.json" <<EOF
[{"mediaPath": "$M/z.mov", "startSeconds": 5, "endSeconds": 9, "evidence": ["travel"]},
 {"mediaPath": "$M/a.mov", "startSeconds": 1, "endSeconds": 2}]
EOF
}

scenario_transcripts() {
    setUp
    local out
    out=$(TOVRIN_TRACE="$PWD/trace.json" "$dev" search transcripts --folder "$M" --support "$S" \
        --related-rows "$PWD/related.json" Budget)
    check "exit of a search" 0 $?
    check "exact, then related" '[["exact", ["a.mov#0,1"], []], ["related", ["a.mov#0,1"], ["c.mov#4"]]]' \
        "$(lines '[[l["publication"], hits(l["results"]), hits(l["relatedResults"])] for l in P]' <<<"$out")"
    check "then the count, everything on one page" '[{"files": 1, "segments": 2}, false]' \
        "$(lines '[{k: L[-1]["exactMatchCount"][k] for k in ("files", "segments")}, L[-1]["hasMoreResults"]]' <<<"$out")"
    check "related time after the exact time" True \
        "$(lines 'str(L[1]["measurement"]["relatedReadyMilliseconds"] >= L[1]["measurement"]["exactReadyMilliseconds"])' <<<"$out")"
    check "trace: one interval and the two events" \
        '[["b", "TranscriptSearch"], ["n", "TranscriptExactReady"], ["n", "TranscriptRelatedReady"], ["e", "TranscriptSearch"]]' \
        "$(lines '[[e["ph"], e["name"]] for e in L if e.get("cat") == "SearchPerformance"]' < "$PWD/trace.json")"

    local err
    out=$("$dev" search transcripts --folder "$M" --support "$S" "tag:travel" 2>"$PWD/err")
    check "a tag query without a tag search fails" 1 $?
    check "its message" "Transcript search is unavailable and could not complete.

Code: TVR-SEA-0001" "$(lines 'L[0]["errorMessage"]' <<<"$out")"

    touch "$PWD/not-a-folder"
    out=$("$dev" search transcripts --folder "$M" --support "$PWD/not-a-folder" budget 2>"$PWD/err")
    check "a store that cannot be opened fails" 1 $?
    check "both failures reported" '["TVR-IDX-0001", "TVR-SEA-0001"]' "$(lines '[f["code"] for f in L[0]["reportedFailures"]]' <<<"$out")"
    err=$(cat "$PWD/err")
    check "one line on standard error" "tovrin-dev: transcript search failed: Transcript search is unavailable and could not complete. (TVR-SEA-0001)" "$err"
}

# The index folds what the query language folds: ligatures, full-width forms
# and "ß", in segments and in file names; a query that holds without its
# terms is refused with a diagnostic rather than answered in part.
scenario_folded_text() {
    setUp no-transcripts
    sidecar "$M/one.mov" "ﬁle is here"
    sidecar "$M/two.mov" "ＡＢＣ news"
    sidecar "$M/Straße Karte.mov" "Straße map"
    sidecar "$M/four.mov" "alpha beta" "gamma only"
    local q out
    for q in file abc strasse "name:strasse" "name:karte map"; do
        out=$("$dev" search transcripts --folder "$M" --support "$S" "$q")
        case "$q" in
            file) want="one.mov#0" ;;
            abc) want="two.mov#0" ;;
            strasse|"name:karte map") want="Straße Karte.mov#0" ;;
            name:strasse) want="Straße Karte.mov#" ;;
        esac
        check "found: $q" "$want" "$(lines '" | ".join(hits(P[0]["results"]))' <<<"$out")"
    done
    check "the evaluator agrees" true \
        "$("$dev" search evaluate --capabilities transcriptText --transcript "the ﬁle is here" file | lines 'str(L["matchesTexts"]).lower()')"
    out=$("$dev" search transcripts --folder "$M" --support "$S" "alpha OR NOT beta")
    check "a OR NOT b is refused" '["noQuery", "unsupportedNegation", {"length": 3, "location": 9}, []]' \
        "$(lines '[P[0]["publication"], P[0]["diagnostic"]["kind"], P[0]["diagnostic"]["range"], P[0]["results"]]' <<<"$out")"
    check "its message" "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B." "$(lines 'P[0]["diagnostic"]["message"]' <<<"$out")"
}

# The first page, a later page asked for with --pages, and the count of every match.
scenario_pages() {
    setUp no-transcripts
    local texts=() i
    for i in $(seq 0 59); do texts+=("budget line $i"); done
    sidecar "$M/long.mov" "${texts[@]}"
    sidecar "$M/short.mov" "budget" "other"
    local out
    out=$("$dev" search transcripts --folder "$M" --support "$S" --pages 1 budget)
    check "exit" 0 $?
    check "a first page, then the rest" '[["exact", 50, true], ["page", 61, false]]' \
        "$(lines '[[l["publication"], sum(len(f["segmentHits"]) for f in l["results"]), l["hasMoreResults"]] for l in P]' <<<"$out")"
    check "the best first: the shortest segment" "short.mov#0" "$(lines 'hits(P[0]["results"])[0]' <<<"$out")"
    check "the count" '{"files": 2, "segments": 61}' "$(lines '{k: L[-1]["exactMatchCount"][k] for k in ("files", "segments")}' <<<"$out")"
    out=$("$dev" search transcripts --folder "$M" --support "$S" budget)
    check "without --pages: one page, more to come" '[50, true, 61]' \
        "$(lines '[sum(len(f["segmentHits"]) for f in P[0]["results"]), L[-1]["hasMoreResults"], L[-1]["exactMatchCount"]["segments"]]' <<<"$out")"
    check "a page count that is no count" "tovrin-dev: --pages: a count of pages, 0 or more" \
        "$("$dev" search transcripts --folder "$M" --support "$S" --pages many budget 2>&1)"
}

scenario_script() {
    setUp
    local out
    out=$("$dev" search script --folder "$M" --support "$S" --related-rows "$PWD/related.json" \
        --tag-matches "$PWD/tags.json" <<EOF
[{"at": 0, "search": "bu"}, {"at": 20, "search": "bud"}, {"at": 40, "search": "budget"},
 {"at": 400, "search": "budget"},
 {"at": 500, "search": "budget", "refresh": true},
 {"at": 800, "search": "forecast"}, {"at": 820, "clear": true},
 {"at": 900, "search": "elsewhere", "folder": "$O"},
 {"at": 1100, "search": "name:report"},
 {"at": 1300, "search": "tag:travel"},
 {"at": 1500, "search": "budget AND"}]
EOF
)
    check "exit of a script" 0 $?
    check "what happened, in order" \
        '["search 1", "search 2", "search 3", "exact 3", "related 3", "search 3 skipped", "search 4", "exact 4", "related 4", "search 5", "clear 6", "search 7", "exact 7", "related 7", "search 8", "exact 8", "search 9", "tags 9", "search 10", "noQuery 10"]' \
        "$(lines '[(l["call"] + " " + str(l["generation"]) + ("" if l["started"] else " skipped")) if "call" in l else (l["publication"] + " " + str(l["generation"])) for l in L]' <<<"$out")"
    check "exact hits, then related ones: not the exact hit, not the other folder" '[["a.mov#0,1"], ["c.mov#4"]]' \
        "$(lines '[hits(R[0]["results"]), hits(R[0]["relatedResults"])]' <<<"$out")"
    check "evidence of the first hit" '[{"clauseID": 0, "field": "transcript", "kind": "prefix", "sourceRanges": [{"length": 6, "location": 4}]}]' \
        "$(lines 'P[0]["results"][0]["segmentHits"][0]["evidence"]' <<<"$out")"
    check "flags at the exact publication" '[false, true, ""]' \
        "$(lines '[P[0]["isSearching"], P[0]["isFindingRelated"], P[0]["lastCompletedQuery"]]' <<<"$out")"
    check "related measurement" '[3, 1, 2, 2]' \
        "$(lines '[R[0]["measurement"][k] for k in ("relatedRowsRanked", "relatedSegments", "keywordRowsRead", "exactSegments")]' <<<"$out")"
    check "the refresh of the completed folder" '[true, ["a.mov#0,1"], ["c.mov#4"]]' \
        "$(lines '[R[1]["isRefreshing"], hits(R[1]["results"]), hits(R[1]["relatedResults"])]' <<<"$out")"
    check "another folder searched alone" '["elsewhere", ["other.mov#0"], []]' \
        "$(lines '[R[2]["query"], hits(R[2]["results"]), R[2]["relatedResults"]]' <<<"$out")"
    check "names only: no full-text rows, no related results" '[["Report 2024.mov#"], 0, 1, false]' \
        "$(lines '[hits(P[6]["results"]), P[6]["measurement"]["keywordRowsRead"], P[6]["measurement"]["nameQueries"], P[6]["isFindingRelated"]]' <<<"$out")"
    check "tag route: a file per path, by path, no measurement" '[["a.mov#0", "z.mov#0"], null]' \
        "$(lines '[hits(P[7]["results"]), P[7]["measurement"]]' <<<"$out")"
    check "an incomplete query is an answer" '["missingOperand", [], null]' \
        "$(lines '[P[8]["diagnostic"]["kind"], P[8]["results"], P[8]["errorMessage"]]' <<<"$out")"

    # On the event loop's own timers: a repeat is skipped whether the first search still runs or completed.
    out=$("$dev" search script --real-time --folder "$M" --support "$S" <<<'[{"at": 0, "search": "memo"}, {"at": 150, "search": "memo"}]')
    check "real time" '["search 1", "search 1 skipped", "exact 1"]' \
        "$(lines 'sorted([(l["call"] + " " + str(l["generation"]) + ("" if l["started"] else " skipped")) if "call" in l else (l["publication"] + " " + str(l["generation"])) for l in L], key=lambda e: e.startswith("exact"))' <<<"$out")"

    out=$("$dev" search script --folder "$M" --support "$S" <<<'[{"at": 0, "clear": true}, {"at": 5}]' 2>&1)
    check "a step without search or clear" "tovrin-dev: steps: [json.exception.out_of_range.403] key 'search' not found" "$out"
}

scenario_folder_and_segments() {
    setUp no-transcripts
    local F="$PWD/f"
    mkdir -p "$F/sub report"
    touch "$F/Report May.mov" "$F/notes.txt" "$F/report-final.pdf" "$F/Holiday.mp4" "$F/Reporter.mp3" "$F/$(printf '\xff\xfe')report.wav"
    local out
    out=$("$dev" search folder "$F" rep repo "path:f holiday" holiday "NOT report" "name:" --filters videos,audio)
    check "exit of a folder search" 0 $?
    check "items listed" 7 "$(lines 'L["items"]' <<<"$out")"
    check "each keystroke: names, candidates, preparation" \
        '[[["Report May.mov", "Reporter.mp3", "\ufffd\ufffdreport.wav"], 4, "started"], [["Report May.mov", "Reporter.mp3", "\ufffd\ufffdreport.wav"], 4, "reused"], [["Holiday.mp4"], 4, "started"], [["Holiday.mp4"], 4, "reused"], [["Holiday.mp4"], 4, "reused"]]' \
        "$(lines '[[a["names"], a["candidates"], a["preparation"]] for a in L["answers"][:5]]' <<<"$out")"
    check "the key" '{"mediaFilters": ["videos", "audio"], "query": "rep", "sortedGeneration": 1}' \
        "$(lines 'L["answers"][0]["key"]' <<<"$out")"
    check "an incomplete query" "missingOperand" "$(lines 'L["answers"][5]["diagnostic"]["kind"]' <<<"$out")"
    out=$("$dev" search folder "$F" "transcript:report")
    check "a transcript clause matches no item" '[[], 7, "transcript"]' \
        "$(lines '[L["answers"][0]["indices"], L["answers"][0]["candidates"], L["answers"][0]["unsupportedCapability"]["payload"]]' <<<"$out")"

    out=$("$dev" search segments "budget NOT memo" <<<'{"segments": [{"index": 0, "text": "the budget memo"}, {"index": 1, "text": "Budgets for May"}, {"index": 2, "text": "final"}]}')
    check "the export filter" '[1]' "$(lines '[s["index"] for s in L["kept"]]' <<<"$out")"
    out=$("$dev" search segments "name:report" <<<'[{"text": "report"}]')
    check "another field keeps nothing" '[]' "$(lines 'L["kept"]' <<<"$out")"
}

run_scenarios "${2:-}"
