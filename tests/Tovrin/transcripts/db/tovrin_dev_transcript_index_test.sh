#!/bin/bash
# End to end through tovrin-dev on a real file, checked with the stock sqlite3
# shell: index from sidecars with file dates, re-index, bookmark, move, delete,
# search output, Moment Watch paging, rules, exclusions, outcomes, statistics,
# forgetting a folder, and refusals that leave no trace.
# Usage: tovrin_dev_transcript_index_test.sh TOVRIN-DEV SEARCH-TEXT-MODULE [SCENARIO];
# each scenario indexes a folder of its own (see tovrin_dev_scenarios.sh). The
# shell loads the search text module: the segment index needs its tokenizer.
set -u
dev="$1"
textModule="$2"
source "$(cd "$(dirname "$0")" && pwd)/../../../support/tovrin_dev_scenarios.sh"
expectFailure() {  # expectFailure NAME command...
    local name="$1"
    shift
    local err
    if err=$("$@" 2>&1 >/dev/null </dev/null); then
        echo "FAIL $name: succeeded"
        failures=$((failures + 1))
    elif [[ "$err" != "tovrin-dev: "* || $(echo "$err" | wc -l) != 1 ]]; then
        echo "FAIL $name: not a one-line error: [$err]"
        failures=$((failures + 1))
    fi
}
q() { sqlite3 -batch -noheader -cmd ".load $textModule" "$db" "$@"; }
d() { "$dev" "$@" --db "$db"; }
flat() { tr -d ' \n'; }

sidecar() {  # sidecar MEDIA TEXT...
    touch "$1"
    sidecar_document "$@" | "$dev" sidecar write "$1" > /dev/null
}
# Both scenarios start from three indexed files, one of them indexed again
# with a bookmark; the first checks that start.
setUp() {
local tmp="$PWD"
export XDG_DATA_HOME="$tmp/xdg"
db="$tmp/t.sqlite"
mkdir -p "$tmp/m/a" "$tmp/m/b"
A="$tmp/m/a"
B="$tmp/m/b"
sidecar "$A/one.mov" "the harbour lights" "second part of the talk"
sidecar "$A/two.mov" "harbour again"
sidecar "$B/three.mov" "harbour harbour harbour"
touch -d '2024-02-03 04:05:06 UTC' "$A/one.mov"
for f in "$A/one.mov" "$A/two.mov" "$B/three.mov"; do d transcript index "$f" > /dev/null || { echo "FAIL index $f"; failures=$((failures + 1)); }; done
indexedBeforeReindex=(
"$(q "SELECT CAST(media_mtime AS INTEGER) FROM transcripts WHERE file_path = '$A/one.mov'")"
"$(q "SELECT directory_path FROM transcripts WHERE file_path = '$A/one.mov'")"
"$(q "SELECT completion_state || '|' || finalized_through_seconds FROM transcripts WHERE file_path = '$A/one.mov'")")

# Re-index keeps the bookmark and replaces the segments.
d transcript bookmark "$A/one.mov" --bookmark 00ff10 > /dev/null
sidecar "$A/one.mov" "replaced words"
d transcript index "$A/one.mov" > /dev/null
}

scenario_index_and_search() {
setUp
local tmp="$PWD"
check "media date from the file" 1706933106 "${indexedBeforeReindex[0]}"
check "folder from the path" "$A" "${indexedBeforeReindex[1]}"
check "completion" "complete|4.0" "${indexedBeforeReindex[2]}"

# Re-index.
check "bookmark kept" "00FF10" "$(q "SELECT hex(bookmark) FROM transcripts WHERE file_path = '$A/one.mov'")"
check "segments replaced" "replaced words" "$(q "SELECT group_concat(text, '|') FROM segments WHERE file_path = '$A/one.mov'")"
check "bookmarks" "{\"$A/one.mov\":\"00ff10\"}" "$(d transcript bookmarks --folder "$A" | flat)"

# Search rows as JSON with escaped markers; the folder filter; literal paths.
out=$(d transcript search harbour --limit 5)
check "first hit" "$B/three.mov" "$(echo "$out" | grep -o '"filePath": "[^"]*"' | head -1 | sed 's/.*: "//; s/"$//')"
check "escaped markers" 1 "$(echo "$out" | grep -c '\\u0001harbour\\u0002 again')"
check "folder filter" 1 "$(d transcript search harbour --folder "$A" | grep -c '"filePath"')"
expectFailure "bad expression" d transcript search '"unbalanced'
check "find-path" "$A/two.mov" "$(d transcript find-path TWO.MOV | grep -o '"filePath": "[^"]*"' | sed 's/.*: "//; s/"$//')"
check "find-path blank" "[]" "$(d transcript find-path '   ' | flat)"
}

# Moment Watch paging over the same start, apart so each entry stays short.
scenario_watch_pages() {
setUp
local tmp="$PWD"
# Moment Watch: pages of one over two folders, then the segments of chosen files.
page=$(d watch files --scope "$A" --scope "$B" --page-size 1 harbour | flat)
check "page 1" "true" "$(echo "$page" | sed -E 's/.*"hasMore":(true|false).*/\1/')"
cursor=$(echo "$page" | sed -E 's/.*"nextCursor":(\{[^}]*\}).*/\1/')
page=$(d watch files --scope "$A" --scope "$B" --page-size 1 --cursor "$cursor" harbour | flat)
check "page 2" "false|$B/three.mov" "$(echo "$page" | sed -E 's/.*"hasMore":(true|false).*/\1/')|$(echo "$page" | grep -o '"filePath":"[^"]*"' | sed 's/.*:"//; s/"$//')"
check "summary" '{"fileCount":2,"segmentCount":2}' "$(d watch summary --scope "$A" --scope "$B" harbour | flat)"
check "no scopes" '{"fileCount":0,"segmentCount":0}' "$(d watch summary harbour | flat)"
check "segments" 1 "$(d watch segments --scope "$B" --files "$B/three.mov" --files "$A/two.mov" harbour | grep -c '"segmentIndex"')"
}

scenario_move_rules_and_outcomes() {
setUp
local tmp="$PWD"
# Move keeps the segment ids; a move onto an indexed path fails and changes nothing.
ids=$(q "SELECT group_concat(id) FROM segments WHERE file_path = '$A/two.mov'")
d transcript move "$A/two.mov" "$B/two.mov" > /dev/null
check "move keeps ids" "$ids" "$(q "SELECT group_concat(id) FROM segments WHERE file_path = '$B/two.mov'")"
check "moved folder" "$B" "$(q "SELECT directory_path FROM transcripts WHERE file_path = '$B/two.mov'")"
before=$(q "SELECT group_concat(file_path || directory_path) FROM transcripts")
expectFailure "move onto a row" d transcript move "$B/two.mov" "$B/three.mov"
check "failed move left nothing" "$before" "$(q "SELECT group_concat(file_path || directory_path) FROM transcripts")"

# Rules, exclusions, outcomes.
d rules save --folder "$A" --type clip --mode fixedFolder --destination /out > /dev/null
d rules save --folder "$A" --type clip --mode nextToSource > /dev/null
check "rule replaced" "nextToSource|NULL" "$(q "SELECT mode || '|' || ifnull(destination_path, 'NULL') FROM output_rules")"
d exclusions save "$A/x.mov" --bookmark 01 --media-mtime 12.5 > /dev/null
d exclusions move "$A/x.mov" "$A/y.mov" > /dev/null
check "exclusion moved" "$A/y.mov|NULL|12.5" "$(q "SELECT file_path || '|' || ifnull(bookmark, 'NULL') || '|' || media_mtime FROM transcription_exclusions")"
d outcomes save "$A/quiet.mov" --kind noAudio --media-mtime 3 > /dev/null
expectFailure "bad outcome kind" d outcomes save "$A/quiet.mov" --kind maybe --media-mtime 3
check "outcome" "noAudio" "$(q "SELECT kind FROM transcription_settled_outcomes")"
check "outcomes list" 1 "$(d outcomes list --folder "$A" | grep -c '"kind": "noAudio"')"
}

# The state the first scenario leaves, made without its checks: two.mov
# moved into B, one rule, one exclusion and one outcome in A.
changedSetUp() {
setUp
d transcript move "$A/two.mov" "$B/two.mov" > /dev/null
d rules save --folder "$A" --type clip --mode nextToSource > /dev/null
d exclusions save "$A/y.mov" --media-mtime 12.5 > /dev/null
d outcomes save "$A/quiet.mov" --kind noAudio --media-mtime 3 > /dev/null
}

scenario_forget_folders() {
changedSetUp
local tmp="$PWD"
# Statistics and forgetting a folder.
check "stats" '{"embeddingCount":0,"fileCount":3,"segmentCount":3,"totalDurationSeconds":6.0}' "$(d transcript stats --recipe r | flat)"
check "recent" 3 "$(d transcript recent | grep -c '"indexedAt"')"
echo "{\"one.mov\": {\"canonicalPath\": \"$B/one.mov\", \"directoryPath\": \"$B\"}}" > "$tmp/surviving.json"
out=$(d transcript forget-dir "$A" --surviving "$tmp/surviving.json" | flat)
check "forgotten" '{"exclusionCount":1,"outputRuleCount":1,"settledOutcomeCount":1,"transcriptCount":0}' "$out"
check "survivor moved" "$B/one.mov|$B" "$(q "SELECT file_path || '|' || directory_path FROM transcripts WHERE asset_id = 'one.mov'")"
check "other folder untouched" 3 "$(q "SELECT COUNT(*) FROM transcripts WHERE directory_path = '$B'")"
out=$(d transcript forget-dir "$B" --removed three.mov | flat)
check "forget deletes" 1 "$(echo "$out" | sed -E 's/.*"transcriptCount":([0-9]+).*/\1/')"
expectFailure "bad surviving file" d transcript forget-dir "$B" --surviving "$tmp/missing.json"
}

scenario_delete_and_size() {
changedSetUp
local tmp="$PWD"
# Delete leaves nothing; db-size never creates the support folder; vacuum.
d transcript delete "$B/two.mov" > /dev/null
check "deleted" "0|0" "$(q "SELECT (SELECT COUNT(*) FROM segments WHERE file_path = '$B/two.mov') || '|' || (SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'again')")"
check "db-size default" '{"databaseSizeBytes":null}' "$("$dev" transcript db-size | flat)"
[[ -e "$XDG_DATA_HOME/Tovrin" ]] && { echo "FAIL db-size created the support folder"; failures=$((failures + 1)); }
check "db-size" "$(stat -c %s "$db")" "$(d transcript db-size | flat | sed -E 's/.*:([0-9]+)\}/\1/')"
d transcript vacuum > /dev/null || { echo "FAIL vacuum"; failures=$((failures + 1)); }
check "integrity" "ok" "$(q 'PRAGMA integrity_check')"
}

run_scenarios "${3:-}"
