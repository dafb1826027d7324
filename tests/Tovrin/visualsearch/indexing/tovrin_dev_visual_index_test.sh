#!/bin/bash
# End to end through tovrin-dev visual index on a real library.sqlite and
# image-embeddings.sqlite, checked with the sqlite3 shell: indexing, the
# artifact references, pause, relaunch, resume, hand-off, delete and rebuild,
# the jobs history, and two drivers on the same files.
# Usage: tovrin_dev_visual_index_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../../support/tovrin_dev_scenarios.sh"

lib() { sqlite3 -batch -noheader "$PWD/library.sqlite" "$@" | tr '\n' ' ' | sed 's/ $//'; }
img() { sqlite3 -batch -noheader "$PWD/image-embeddings.sqlite" "$@" | tr '\n' ' ' | sed 's/ $//'; }
# The slow fixture (0.75 s an item) lets a pause or hand-off land while an item is held.
provider=fixture
index() { "$dev" visual index "$@" --library "$PWD/library.sqlite" --images "$PWD/image-embeddings.sqlite" --provider "$provider"; }

# A folder d1 with Visual Search on and COUNT pictures in it.
setUp() {  # setUp COUNT
    export XDG_DATA_HOME="$PWD/xdg" XDG_CONFIG_HOME="$PWD/config"
    mkdir -p media/d1
    "$dev" library open "$PWD/library.sqlite" >/dev/null
    local t="'2026-01-01 00:00:00.000'"
    lib "INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability, schema_version)
         VALUES ('d1', '$PWD/media/d1', $t, 'available', 1);
         INSERT INTO directory_capabilities (directory_id, capability_id, enabled, configuration_version, updated_at)
         VALUES ('d1', 'visual-search', 1, 1, $t);" >/dev/null
    for i in $(seq 1 "$1"); do
        local name; name=$(printf 'p%02d.jpg' "$i")
        echo "picture $i" > "media/d1/$name"
        lib "INSERT INTO assets (asset_id, first_observed_at, last_observed_at, created_at) VALUES ('a$i', $t, $t, $t);
             INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)
             VALUES ('a$i-r1', 'a$i', $t, 'size-mtime', X'01');
             UPDATE assets SET current_revision_id = 'a$i-r1' WHERE asset_id = 'a$i';
             INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at, last_seen_at,
             availability) VALUES ('l$i', 'a$i', 'd1', '$PWD/media/d1/$name', $t, $t, 'available');" >/dev/null
    done
}
jobField() { field "$1" < jobs-history.json; }

pausedFlag() { lib "SELECT processing_paused FROM intelligence_capability_controls WHERE capability_id = 'visual-search'"; }

scenario_index_and_counts() {
setUp 3
echo "not visual" > media/d1/notes.txt
out=$(index run)
check "job" "succeeded|3 visual embeddings are ready for “d1”." "$(echo "$out" | field 'j["job"]["state"] + "|" + j["job"]["message"]')"
check "every file settled with its reference" "3" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE capability_id = 'visual-search'
    AND state = 'succeeded' AND CAST(artifact_reference AS TEXT) = '{\"vectors\":1}'")"
check "a subject per file" "a1 a2 a3" "$(img "SELECT asset_id FROM image_vector_subjects ORDER BY asset_id")"
check "one job in the history" "1" "$(jobField 'len([r for r in j if r["title"] == "Update Visual Search"])')"
check "counts" '{"d1": 3}' "$(index counts | field 'j["counts"]')"
}

scenario_pause_holds_across_relaunch() {
setUp 3
provider=fixture-slow
out=$(index run --pause-after 1)
check "paused in storage" "1" "$(pausedFlag)"
check "held item given back" "1" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'deferred'
    AND source = 'visual-search-user-pause' AND failure_code = 'user-paused'")"
check "job paused" "paused|Paused · completed visual embeddings were kept" \
    "$(echo "$out" | field 'j["job"]["state"] + "|" + j["job"]["phase"]')"
out=$(index run)
check "relaunch finds the pause" "true" "$(echo "$out" | field 'j["isPaused"]')"
check "nothing left running" "0" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE state = 'running'")"
}

scenario_pause_and_resume_controls() {
setUp 2
check "pause" "true" "$(index pause | field 'j["isPaused"]')"
check "paused in storage" "1" "$(pausedFlag)"
out=$(index resume)
check "resumed run" "succeeded" "$(echo "$out" | field 'j["job"]["state"]')"
check "unpaused" "0" "$(pausedFlag)"
check "all settled" "2" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE state = 'succeeded'")"
}

scenario_handoff_and_next_owner() {
setUp 2
provider=fixture-slow
out=$(index run --quiesce-after 1)
provider=fixture
check "handed over" "deferred|Visual Search indexing transferred to the next intelligence owner. Completed visual embeddings were kept." \
    "$(echo "$out" | field 'j["job"]["state"] + "|" + j["job"]["message"]')"
check "hand-off event" "1" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE source = 'visual-search-owner-handoff'
    AND failure_code = 'ownership-handoff'")"
check "next owner finishes" "succeeded" "$(index run | field 'j["job"]["state"]')"
check "all settled" "2" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE state = 'succeeded'")"
}

scenario_interrupted_work_is_recovered() {
setUp 1
index run >/dev/null
# Left running by a process that died after its vector was written.
lib "UPDATE intelligence_state SET state = 'running'" >/dev/null
out=$(index run)
check "interrupted at launch" "1" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE source = 'visual-search-launch' AND failure_code = 'interrupted'")"
check "recovered" "succeeded visual-search-published-artifact-recovery" \
    "$(lib "SELECT event_kind || ' ' || source FROM intelligence_events WHERE asset_id = 'a1' ORDER BY event_id DESC LIMIT 1")"
check "announced" "succeeded|1 visual embedding is ready for “d1”." "$(echo "$out" | field 'j["job"]["state"] + "|" + j["job"]["message"]')"
}

scenario_delete_and_rebuild() {
setUp 2
index run >/dev/null
check "delete" "2" "$(index delete-folder d1 | field 'j["removed"]')"
check "indexed again" "2" "$(img "SELECT COUNT(*) FROM image_vector_subjects")"
index rebuild >/dev/null
check "rebuilt" "2" "$(img "SELECT COUNT(*) FROM image_vector_subjects")"
}

scenario_errors_and_quiesce() {
setUp 1
check "quiesce" "true" "$(index quiesce | field 'j["isQuiescing"]')"
if err=$("$dev" visual index run --library "$PWD/missing/library.sqlite" --images "$PWD/i.sqlite" 2>&1 >/dev/null); then
    check "missing library fails" "failure" "success"
else
    check "missing library message" "tovrin-dev: the library database could not be opened" "$(echo "$err" | cut -d: -f1-2)"
fi
}

scenario_two_drivers() {
setUp 4
provider=fixture-slow
mkfifo owner
index run --pause-after 1 --announce owner > first.json &
first=$!
read -r _ < owner  # the first driver owns the work now
index run --until-idle > second.json
wait $first
provider=fixture
check "no item started twice at once" "0" "$(lib "SELECT COUNT(*) FROM (SELECT event_kind, LAG(event_kind)
    OVER (PARTITION BY asset_id ORDER BY event_id) AS previous FROM intelligence_events)
    WHERE event_kind = 'running' AND previous = 'running'")"
check "the first paused" "true" "$(field 'j["isPaused"]' < first.json)"
check "the pause holds for the other driver" "true" "$(field 'j["isPaused"]' < second.json)"
index resume >/dev/null
check "all settled after resume" "4" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE state = 'succeeded'")"
}

run_scenarios "${2:-}"
