#!/bin/bash
# End to end through tovrin-dev and the stock sqlite3 shell: migrations from
# empty and partial files, the vector state table as SQL sees it, the
# extension loaded into the shell, and a second process waiting on a lock.
# Usage: tovrin_dev_transcriptdb_test.sh TOVRIN-DEV VEC1-MODULE SEARCH-TEXT-MODULE [SCENARIO];
# each scenario has a folder of its own (see tovrin_dev_scenarios.sh). The
# shell loads the search text module: the segment index needs its tokenizer.
set -u
dev="$1"
module="$2"
textModule="$3"
source "$(cd "$(dirname "$0")" && pwd)/../../../support/tovrin_dev_scenarios.sh"
q() { sqlite3 -batch -noheader -cmd ".load $textModule" "$db" "$@"; }
setUp() {
    export XDG_DATA_HOME="$PWD/xdg"
    db="$PWD/t.sqlite"
}

scenario_migrations_and_vectors() {
setUp
local tmp="$PWD"
# Partial file, then the last two; a third run applies none.
out=$("$dev" transcripts open --db "$db" --through v10-directory-scoped-vectors)
check "partial count" 11 "$(q 'SELECT COUNT(*) FROM transcript_migrations')"
check "no completion yet" 0 "$(q "SELECT COUNT(*) FROM pragma_table_info('transcripts') WHERE name = 'completion_state'")"
q "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, media_mtime, sidecar_mtime, indexed_at)
   VALUES ('/m/a.mov', '/m', 'en', 'w', 10, 2, 1, 1, '2024-01-01 00:00:00.000'), ('/n/b.mov', '/n', 'en', 'w', 20, 1, 1, 1, '2024-01-01 00:00:00.000');
   INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text)
   VALUES ('/m/a.mov', 0, 0, 1, 'harbour lights'), ('/m/a.mov', 1, 1, 2, 'second part'), ('/n/b.mov', 0, 0, 1, 'other file');"
out=$("$dev" transcripts open --db "$db")
check "applied now" '"v11-protected-migration-boundary","v12-transcript-completion","v13-file-path-summary-index","v14-folded-full-text-index","v15-ranked-prefix-lists"' \
    "$(echo "$out" | tr -d ' \n' | sed -E 's/.*"appliedNow":\[([^]]*)\].*/\1/')"
check "rows complete" "complete|" "$(q "SELECT DISTINCT completion_state || '|' || ifnull(finalized_through_seconds, '') FROM transcripts")"
out=$("$dev" transcripts open --db "$db")
check "second run" '' "$(echo "$out" | tr -d ' \n' | sed -E 's/.*"appliedNow":\[([^]]*)\].*/\1/')"
check "schema has the vec1 table" 1 "$(sqlite3 "$db" .schema | grep -c '^USING vec1(vector, directory_path)')"

# The rebuilt index needs the tokenizer: a shell without the module is refused,
# one with it finds what a query folds to.
check "no tokenizer without the module" "no such tokenizer: tovrin_search_text" \
    "$(sqlite3 -batch "$db" "SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'harbour'" 2>&1 | sed 's/^.*no such/no such/')"
check "folded through the module" 1 "$(q "SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'HARBOURS'")"

# Cascades and triggers from the plain shell.
check "update keeps text searchable" 3 \
    "$(q "PRAGMA foreign_keys=ON; UPDATE segments SET file_path = '/n/b.mov' WHERE id = 3; SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'other'")"

# First space.
echo '[{"segmentID":1,"vector":[1,0]},{"segmentID":2,"vector":[0.6,0.8]}]' | "$dev" transcripts vectors store --recipe r1 --db "$db" >/dev/null
check "first space" "r1|2|1" "$(q 'SELECT recipe_identifier, dimension, generation FROM transcript_vector_state')"
check "row records" "1|r1 2|r1" "$(q 'SELECT segment_id, recipe_identifier FROM transcript_vector_rows ORDER BY 1' | tr '\n' ' ' | sed 's/ $//')"
"$dev" transcripts vectors skip --recipe r1 --segment 3 --db "$db" >/dev/null
"$dev" transcripts vectors skip --recipe r0 --segment 3 --db "$db" >/dev/null
# Same space.
echo '[{"segmentID":3,"vector":[0,1]}]' | "$dev" transcripts vectors store --recipe r1 --db "$db" >/dev/null
check "same space" "r1|2|1" "$(q 'SELECT recipe_identifier, dimension, generation FROM transcript_vector_state')"
check "stored skip gone" "3|r0" "$(q 'SELECT segment_id, recipe_identifier FROM transcript_vector_skips')"
check "count" 3 "$("$dev" transcripts vectors count --recipe r1 --db "$db" | grep -o '[0-9]\+')"
nearest=$(echo '[1,0]' | "$dev" transcripts vectors nearest --recipe r1 --folder /m --limit 5 --min-similarity 0.5 --db "$db")
check "nearest in folder" '"/m/a.mov" "/m/a.mov"' "$(echo "$nearest" | grep -o '"filePath": "[^"]*"' | sed 's/"filePath": //' | tr '\n' ' ' | sed 's/ $//')"

# The shell reads what the store wrote.
check "shell loads vec1" "1|8|/m 2|8|/m 3|8|/n" \
    "$(q ".load $module" 'SELECT rowid, length(vector), directory_path FROM transcript_vectors ORDER BY rowid' | tr '\n' ' ' | sed 's/ $//')"

# A batch naming an unknown segment under a new space rolls back whole.
expectFailure "unknown segment" "Unknown transcript segment (code 19, extended code 787)" \
    bash -c "echo '[{\"segmentID\":1,\"vector\":[1,0,0]},{\"segmentID\":99,\"vector\":[1,0,0]}]' | '$dev' transcripts vectors store --recipe r2 --db '$db'"
check "space survives" "r1|2|1" "$(q 'SELECT recipe_identifier, dimension, generation FROM transcript_vector_state')"
check "rows survive" 3 "$(q 'SELECT COUNT(*) FROM transcript_vector_rows')"
check "skips survive" 1 "$(q 'SELECT COUNT(*) FROM transcript_vector_skips')"

# New space: earlier rows and skips wiped.
echo '[{"segmentID":2,"vector":[1,0,0]}]' | "$dev" transcripts vectors store --recipe r2 --db "$db" >/dev/null
check "new space" "r2|3|2" "$(q 'SELECT recipe_identifier, dimension, generation FROM transcript_vector_state')"
check "new rows" "2|r2" "$(q 'SELECT segment_id, recipe_identifier FROM transcript_vector_rows')"
check "skips wiped" 0 "$(q 'SELECT COUNT(*) FROM transcript_vector_skips')"

# Validation texts.
expectFailure "empty batch" "There are no semantic vectors to store." \
    bash -c "echo '[]' | '$dev' transcripts vectors store --recipe r2 --db '$db'"
expectFailure "zero" "A semantic vector has zero magnitude." \
    bash -c "echo '[{\"segmentID\":1,\"vector\":[0,0,0]}]' | '$dev' transcripts vectors store --recipe r2 --db '$db'"
expectFailure "query size" "A semantic vector has dimension 2; expected 3." \
    bash -c "echo '[1,0]' | '$dev' transcripts vectors nearest --recipe r2 --limit 3 --min-similarity 0 --db '$db'"

# Reset.
"$dev" transcripts vectors reset --db "$db" >/dev/null
check "reset" "0 0 0 0" "$(q 'SELECT (SELECT COUNT(*) FROM transcript_vector_state), (SELECT COUNT(*) FROM transcript_vector_rows), (SELECT COUNT(*) FROM transcript_vector_skips)' | tr '|' ' ') $(q ".load $module" 'SELECT COUNT(*) FROM transcript_vectors')"

# Deleting a transcript from the shell takes its segments and full-text entries.
check "cascade" "0|0" "$(q "PRAGMA foreign_keys=ON; DELETE FROM transcripts WHERE file_path = '/m/a.mov'; SELECT (SELECT COUNT(*) FROM segments WHERE file_path = '/m/a.mov'), (SELECT COUNT(*) FROM segments_fts WHERE segments_fts MATCH 'harbour')")"
}

# Default location.
scenario_default_location() {
setUp
"$dev" transcripts open >/dev/null
check "support folder" yes "$([[ -f "$XDG_DATA_HOME/Tovrin/transcripts.sqlite" ]] && echo yes)"
}

# Another process holds the write lock: the write waits the busy timeout, then fails.
scenario_busy_lock() {
setUp
local tmp="$PWD"
"$dev" transcripts open --db "$db" >/dev/null
fifo="$tmp/lock"
held="$tmp/held"
mkfifo "$fifo" "$held"
sqlite3 "$db" <"$fifo" >"$held" 2>&1 &
holder=$!
exec 3>"$fifo" 4<"$held"
# The holder says so once it has the lock.
echo "BEGIN IMMEDIATE; DELETE FROM output_rules; SELECT 'held';" >&3
read -r -t "$(tovrin_wait_seconds)" -u 4 answer
check "lock held" held "${answer:-}"
start=$(date +%s%N)
err=$("$dev" transcripts vectors reset --db "$db" 2>&1 >/dev/null)
rc=$?
elapsedMs=$(( ($(date +%s%N) - start) / 1000000 ))
echo "ROLLBACK;" >&3
exec 3>&- 4<&-
wait "$holder"
check "busy fails" 1 "$rc"
check "busy message" "tovrin-dev: database is locked (code 5, extended code 5)" "$err"
# At least the busy timeout; the upper bound only catches waiting forever (driver start is slow on a loaded machine).
check "waited the busy timeout" yes "$([[ $elapsedMs -ge 4500 && $elapsedMs -lt $(($(tovrin_wait_seconds) * 1000)) ]] && echo yes)"
}

run_scenarios "${4:-}"
