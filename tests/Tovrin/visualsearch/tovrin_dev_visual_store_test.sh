#!/bin/bash
# End to end through tovrin-dev and the stock sqlite3 shell with vec1 loaded:
# the schema and migration record of a new file, subject and vector rows and
# image_vector_state after each operation, start-over and the generation
# rule, pruning, search output and failures.
# Usage: tovrin_dev_visual_store_test.sh TOVRIN-DEV VEC1-MODULE [SCENARIO].
set -u
dev="$1"
module="$2"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
q() { sqlite3 -batch -noheader "$db" ".load $module" "$@" | tr '\n' ' ' | sed 's/ $//'; }
subject() {  # subject ASSET SCOPE [REVISION]
    printf '{"assetID":"%s","revisionID":"%s","directoryID":"%s","scopeID":"%s","candidateID":"%s#still-image-v1","candidateKind":"still-image"}' \
        "$1" "${3:-r1}" "$2" "$2" "$1"
}
setUp() {
    export XDG_DATA_HOME="$PWD/xdg"
    db="$PWD/images.sqlite"
}
store() { "$dev" visual store "$@" --db "$db"; }

scenario_schema_publish_and_start_over() {
setUp
out=$(store open)
check "new file applied" 6 "$(echo "$out" | tr -d ' \n' | sed -E 's/.*"appliedNow":\[([^]]*)\].*/\1/' | grep -o '"v[0-9]' | wc -l)"
check "no state row" '"hasState":false' "$(echo "$out" | tr -d ' \n' | grep -o '"hasState":[a-z]*')"
check "record" "v1-image-vec1 v2-visual-candidates v3-folder-scoped-search v4-stable-directory-scope v5-protected-migration-boundary v6-scoped-visual-subjects" \
    "$(q 'SELECT name FROM tovrin_migrations ORDER BY rowid')"
check "vector table" "CREATE VIRTUAL TABLE image_vectors USING vec1(vector, scope_id, candidate_kind)" \
    "$(q "SELECT sql FROM sqlite_master WHERE name = 'image_vectors'")"
check "scope index" "scope_id candidate_kind candidate_id" \
    "$(q "SELECT name FROM pragma_index_info('image_vector_subjects_scope_kind_candidate')")"
check "second open" '' "$(store open | tr -d ' \n' | sed -E 's/.*"appliedNow":\[([^]]*)\].*/\1/')"

store publish --subject "$(subject a d1)" --vector '[1,0]' --recipe r --dimension 2 --published-at 2026-06-01T10:00:00Z >/dev/null
store publish --subject "$(subject b d1)" --vector '[0.6,0.8]' --recipe r --dimension 2 >/dev/null
check "state" "1|r|2|float32-l2|1" "$(q 'SELECT * FROM image_vector_state')"
check "subjects" "1|a|d1|d1|still-image 2|b|d1|d1|still-image" \
    "$(q "SELECT row_id, asset_id, directory_id, scope_id, candidate_kind FROM image_vector_subjects ORDER BY row_id")"
check "published at" "2026-06-01 10:00:00.000" "$(q "SELECT published_at FROM image_vector_subjects WHERE row_id = 1")"
check "vectors" "1|8|d1|still-image 2|8|d1|still-image" \
    "$(q 'SELECT rowid, length(vector), scope_id, candidate_kind FROM image_vectors ORDER BY rowid')"
check "open sees the state" '"hasState":true' "$(store open | tr -d ' \n' | grep -o '"hasState":[a-z]*')"

# Replace in place: same row, new revision and vector.
store publish --subject "$(subject a d2 r2)" --vector '[0,1]' --recipe r --dimension 2 >/dev/null
check "in place" "1|r2|d2|000000000000803F" "$(q "SELECT s.row_id, s.revision_id, s.scope_id, hex(v.vector) FROM image_vector_subjects s JOIN image_vectors v ON v.rowid = s.row_id WHERE s.asset_id = 'a'")"
# Another dimension starts over; generation counts on.
store publish --subject "$(subject c d1)" --vector '[0,0,1]' --recipe r --dimension 3 >/dev/null
check "start over" "r|3|2 1 c" "$(q 'SELECT recipe_identifier, dimension, generation FROM image_vector_state' 'SELECT COUNT(*) FROM image_vectors' 'SELECT asset_id FROM image_vector_subjects')"
# An undecodable state fails reads; the next publication starts over.
q "UPDATE image_vector_state SET normalization = 'float16'" >/dev/null
expectFailure "invalid state" "The derived visual-vector state is incompatible and must be rebuilt." \
    "$dev" visual store list --recipe r --dimension 3 --db "$db"
store publish --subject "$(subject d d1)" --vector '[1,0,0]' --recipe r --dimension 3 >/dev/null
check "after invalid" "float32-l2|3 d" "$(q 'SELECT normalization, generation FROM image_vector_state' 'SELECT asset_id FROM image_vector_subjects')"
store remove-all >/dev/null
check "removed all" "0 0 0" "$(q 'SELECT COUNT(*) FROM image_vector_state' 'SELECT COUNT(*) FROM image_vector_subjects' 'SELECT COUNT(*) FROM image_vectors')"
store publish --subject "$(subject e d1)" --vector '[1,0]' --recipe r --dimension 2 >/dev/null
check "generation restarts" 1 "$(q 'SELECT generation FROM image_vector_state')"
}

scenario_remove_prune_list_search() {
setUp
for i in 1 2 3 4; do
    store publish --subject "$(subject a$i d1)" --vector "$(awk -v i=$i 'BEGIN { printf "[%.7f,%.7f]", cos(i * 0.3), sin(i * 0.3) }')" --recipe r --dimension 2 >/dev/null
done
store publish --subject "$(subject o1 d2)" --vector '[1,0]' --recipe r --dimension 2 >/dev/null
check "counts" '{"d1":4,"d2":1}' "$(store counts | tr -d ' \n')"
check "list scope" "a1 a2 a3 a4" "$(store list --recipe r --dimension 2 --scope d1 | grep -o '"assetID": "[^"]*"' | sed 's/.*: "//; s/"//' | tr '\n' ' ' | sed 's/ $//')"
check "list other space" "[]" "$(store list --recipe other --dimension 2 | tr -d ' \n')"
check "stored" "[0.9553,0.2955]" "$(store stored --asset a1 --revision r1 --candidate 'a1#still-image-v1' --recipe r --dimension 2 | tr -d ' \n' | sed -E 's/.*"vector":\[([0-9.]{6})[0-9]*,([0-9.]{6})[0-9]*\].*/[\1,\2]/')"

# Search: nearest first, the reference asset left out.
printf '[%s,%s,%s,%s]' "$(subject a1 d1)" "$(subject a2 d1)" "$(subject a3 d1)" "$(subject a4 d1)" > candidates.json
out=$(store search --query '[1,0]' --recipe r --dimension 2 --candidates candidates.json --exclude a1 --limit 2 --threshold 0.995)
check "search order" "a2 a3" "$(echo "$out" | grep -o '"assetID": "[^"]*"' | sed 's/.*: "//; s/"//' | tr '\n' ' ' | sed 's/ $//')"
check "counters" '"duplicateComparisons":1,"eligibleCandidates":2,"finalRequestedCount":4,"rankedCandidatesFetched":2,"rankingRounds":1,"vectorCount":3,"vectorsDecoded":2' \
    "$(echo "$out" | tr -d ' \n' | sed -E 's/.*"metrics":\{([^}]*)\}.*/\1/')"
printf '[%s,%s]' "$(subject a1 d1)" "$(subject o1 d2)" > two-scopes.json
expectFailure "two scopes" "Visual-vector subjects require nonempty stable identifiers." \
    "$dev" visual store search --query '[1,0]' --recipe r --dimension 2 --candidates two-scopes.json --limit 2 --threshold 0.995 --db "$db"
expectFailure "other space" "Embedding spaces are incompatible (r vs r)." \
    "$dev" visual store search --query '[1,0,0]' --recipe r --dimension 3 --candidates candidates.json --limit 2 --threshold 0.995 --db "$db"

# Prune keeps a2 (its time differs) and everything else goes.
printf '[%s]' "$(subject a2 d1 | sed 's/}$/,"timestampSeconds":3}/')" > keep.json
check "prune other space" '{"removed":0}' "$(store prune --keep keep.json --recipe r --dimension 3 | tr -d ' \n')"
check "prune" '{"removed":4}' "$(store prune --keep keep.json --recipe r --dimension 2 | tr -d ' \n')"
check "after prune" "a2 1" "$(q 'SELECT asset_id FROM image_vector_subjects' 'SELECT COUNT(*) FROM image_vectors')"
store publish --subject "$(subject b1 d3)" --vector '[1,0]' --recipe r --dimension 2 >/dev/null
check "remove directory" '{"removed":1}' "$(store remove-directory d1 | tr -d ' \n')"
store remove-revision --asset b1 --revision r1 >/dev/null
check "emptied" "0 0" "$(q 'SELECT COUNT(*) FROM image_vector_subjects' 'SELECT COUNT(*) FROM image_vectors')"
check "checkpoint" '{"checkpointed":true}' "$(store checkpoint | tr -d ' \n')"
expectFailure "empty identifier" "Visual-vector subjects require nonempty stable identifiers." \
    "$dev" visual store remove-directory "" --db "$db"
expectFailure "bad vector" "A semantic vector has magnitude 2.0; expected unit length." \
    "$dev" visual store publish --subject "$(subject z d1)" --vector '[2,0]' --recipe r --dimension 2 --db "$db"

# Without --db the support folder's file.
"$dev" visual store publish --subject "$(subject s d9)" --vector '[1,0]' --recipe r --dimension 2 >/dev/null
check "support folder" 1 "$(sqlite3 -batch -noheader "$XDG_DATA_HOME/Tovrin/image-embeddings.sqlite" 'SELECT COUNT(*) FROM image_vector_subjects')"
}

run_scenarios "${3:-}"
