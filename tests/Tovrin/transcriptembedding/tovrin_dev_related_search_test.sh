#!/bin/bash
# Related Search end to end through tovrin-dev, checked with the stock sqlite3
# shell and jq: a preparation over real stores and the queries after it, a
# process killed right after a publish and finished by the next run's
# recovery, an older recipe's work left to the new run, device deferrals with
# Run Now, the job controls, an edit between run and publish, the ownership
# hand-off and the rebuild.
# Usage: tovrin_dev_related_search_test.sh TOVRIN-DEV [SCENARIO] (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

lib() { sqlite3 -batch -noheader "$S/library.sqlite" "$@"; }
tdb() { sqlite3 -batch -noheader "$S/transcripts.sqlite" "$@"; }
flat() { tr -d '\n'; }

sidecar() {  # sidecar MEDIA TEXT...
    touch "$1"
    sidecar_document "$@" | "$dev" sidecar write "$1" > /dev/null
    "$dev" transcript index "$1" --db "$S/transcripts.sqlite" > /dev/null || { echo "FAIL index $1"; failures=$((failures + 1)); }
}

# Two folders: Talks/a.m4a with a blank segment, Notes/b.mp4; a table provider in table.json.
setUp() {
    export XDG_DATA_HOME="$PWD/xdg" XDG_CONFIG_HOME="$PWD/xdg-config"
    S="$PWD/support"
    mkdir -p "$S" "$PWD/m/Talks" "$PWD/m/Notes"
    M="$(cd "$PWD/m" && pwd -P)"
    sidecar "$M/Talks/a.m4a" "budget review" "" "holiday plans"
    sidecar "$M/Notes/b.mp4" "quarterly budget"
    cat > table.json <<'JSON'
{"modelIdentifier": "table-v1", "otherwise": [0.6, 0.8],
 "vectors": {"budget review": [1, 0], "quarterly budget": [0.8, 0.6], "holiday plans": [0, 1]}}
JSON
    sed 's/table-v1/old-v1/' table.json > old.json
}
prepare() { "$dev" embeddings prepare --support "$S" "$@" 2>err.txt; }
workRows() {  # "file state reference", by file
    lib "SELECT replace(l.canonical_path, '$M/', '') || ' ' || s.state || ' ' || COALESCE(s.failure_code, '-') || ' ' ||
         COALESCE(CAST(s.artifact_reference AS TEXT), '-') FROM intelligence_state s JOIN asset_locations l
         ON l.asset_id = s.asset_id WHERE s.capability_id = 'transcript-embedding' ORDER BY l.canonical_path" | paste -sd'|'
}

scenario_prepare_then_related() {
    setUp
    local out
    out=$(prepare --table-provider table.json)
    check "ending" "succeeded|4 segments are ready for Related Search in “Notes” + 1 other folder." \
        "$(echo "$out" | jq -r '.ending.state + "|" + .ending.message')"
    check "counts" '{"pending":0,"segments":4,"skipped":1,"vectors":3}' "$(echo "$out" | jq -cS .counts)"
    check "available" "true" "$(echo "$out" | jq .isAvailable)"
    # The index holds one vector per segment not skipped, in the provider's space.
    check "stored recipe" "table-v1" "$("$dev" transcripts vectors state --db "$S/transcripts.sqlite" | jq -r .recipe_identifier)"
    check "skip rows" "1|table-v1" "$(tdb "SELECT COUNT(*), MIN(recipe_identifier) FROM transcript_vector_skips" | flat)"
    check "work rows" 'Notes/b.mp4 succeeded - {"skipped":0,"vectors":1}|Talks/a.m4a succeeded - {"skipped":1,"vectors":2}' "$(workRows)"
    check "event sources" "embedding-driver,pipeline" \
        "$(lib "SELECT DISTINCT source FROM intelligence_events ORDER BY source" | paste -sd,)"
    # The history file holds the job with its title, detail and ending.
    check "history" "Prepare Related Search|4 segments · “Notes” + 1 other folder|succeeded|4 segments are ready for Related Search in “Notes” + 1 other folder." \
        "$(jq -r '.[] | select(.title == "Prepare Related Search") | .title + "|" + .magnitude + "|" + .state + "|" + .message' "$S/jobs-history.json")"
    # The job's phases, as far as the centre published them (at most one update each 2 s).
    check "first phase" "Preparing Related Search on this computer…" "$(echo "$out" | jq -r '.phases[0]')"
    check "later phases" "" "$(echo "$out" | jq -r '.phases[1:][] | select(test("^(Preparing (Notes|Talks) · [0-4] of 4 segments…|Preparing [ab]\\.m(4a|p4) · (Notes|Talks) · segment [1-3] · [1-4] of 4|Embedded [0-4] of 4 segments…)$") | not)')"

    # Related segments: nearest first, similarity at least 0.5, the folder filter.
    check "related" "budget review 1.00|quarterly budget 0.80" \
        "$("$dev" embeddings related --support "$S" --table-provider table.json "budget review" |
            jq -r '.rows[] | .text + " " + (.similarity * 100 | round / 100 | tostring | if test("\\.") then (. + "0")[0:4] else . + ".00" end)' | paste -sd'|')"
    check "related in a folder" "quarterly budget" \
        "$("$dev" embeddings related --support "$S" --table-provider table.json --folder "$M/Notes" "budget review" |
            jq -r '.rows[].text' | paste -sd'|')"
    # Without a model there are no rows.
    check "related without a model" "[]" "$("$dev" embeddings related --support "$S" "budget review" | jq -c .rows)"
    # Nothing pending: a second run settles no job.
    check "nothing to do" "null" "$(prepare --table-provider table.json | jq -c .ending)"
}

scenario_without_a_model() {
    setUp
    local out
    # Without a text embedding model Related Search is unavailable, not failed:
    # nothing is attempted, so no job, no work item and no failure.
    out=$(prepare)
    check "no job, still available" "null|0|true" \
        "$(echo "$out" | jq -r '(.ending | tostring) + "|" + (.jobs | length | tostring) + "|" + (.isAvailable | tostring)')"
    check "nothing stored" "0" "$(echo "$out" | jq .counts.vectors)"
    check "nothing queued" "0" "$(lib "SELECT COUNT(*) FROM intelligence_state")"
    # A rebuild, which starts by discarding every vector, is refused.
    out=$(prepare --rebuild)
    check "no rebuild job" "0" "$(echo "$out" | jq '.jobs | length')"
}

scenario_killed_after_publish_then_recovered() {
    setUp
    prepare --table-provider table.json --at publish#1:exit > /dev/null
    check "killed" "137" "$?"
    check "one row left running" "1" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE state = 'running'")"
    local out
    out=$(prepare --table-provider table.json)
    check "finished" "succeeded" "$(echo "$out" | jq -r .ending.state)"
    check "all embedded" "0|3" "$(echo "$out" | jq -r '"\(.counts.pending)|\(.counts.vectors)"')"
    # The published file is completed by the recovery, with its reference and source; the other ran.
    local recovered
    recovered=$(lib "SELECT l.canonical_path FROM intelligence_events e JOIN asset_locations l ON l.asset_id = e.asset_id
                     WHERE e.source = 'embedding-published-artifact-recovery' AND e.event_kind = 'succeeded'")
    check "one recovered" "1" "$(echo -n "$recovered" | grep -c .)"
    local expected='{"vectors":2}'
    [[ "$recovered" == */b.mp4 ]] && expected='{"vectors":1}'
    check "recovery reference" "succeeded $expected" \
        "$(lib "SELECT s.state || ' ' || CAST(s.artifact_reference AS TEXT) FROM intelligence_state s JOIN asset_locations l
                ON l.asset_id = s.asset_id WHERE l.canonical_path = '$recovered'")"
    check "interrupted at launch" "1" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE source = 'embedding-launch'")"
}

scenario_older_recipe_left_to_the_new_run() {
    setUp
    prepare --table-provider old.json --at publish#1:exit > /dev/null
    check "killed" "137" "$?"
    local out
    out=$(prepare --table-provider table.json)
    check "finished" "succeeded|0" "$(echo "$out" | jq -r '.ending.state + "|" + (.counts.pending | tostring)')"
    check "no recovery" "0" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE source = 'embedding-published-artifact-recovery'")"
    check "work rows" 'Notes/b.mp4 succeeded - {"skipped":0,"vectors":1}|Talks/a.m4a succeeded - {"skipped":1,"vectors":2}' "$(workRows)"
    check "old vectors gone" "0" "$("$dev" transcripts vectors count --recipe old-v1 --db "$S/transcripts.sqlite" | jq .storedVectorCount)"
}

scenario_deferral_then_run_now() {
    setUp
    cat > hot.json <<'JSON'
{"thermal": "serious", "lowPowerMode": false, "memoryPressure": "normal", "powerSource": "external",
 "availableDiskBytes": 100000000000, "volumeAvailable": true, "playbackActive": false, "sleeping": false,
 "activeProcessorCount": 8}
JSON
    local out
    out=$(prepare --table-provider table.json --device hot.json)
    check "deferred" "deferred|thermalPressure|true" \
        "$(echo "$out" | jq -r '.ending.state + "|" + .settledDeferralReason + "|" + (.jobs[0].capabilities.canRunNow | tostring)')"
    check "message" "paused automatically because thermal pressure is elevated. It will resume when the computer is ready." \
        "$(echo "$out" | jq -r .ending.message | sed 's/^Related Search for “[A-Za-z]*” //')"
    out=$(prepare --table-provider table.json --device hot.json --at idle:run-now)
    check "run now" "deferred,succeeded|3" "$(echo "$out" | jq -r '([.endings[].state] | join(",")) + "|" + (.counts.vectors | tostring)')"
    check "raised" "2" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'run-now' AND source = 'jobs-run-now'")"
}

scenario_job_controls() {
    setUp
    local out
    out=$(prepare --table-provider table.json --at "segment#1:yield:playbackActive")
    check "yield" "deferred|Related Search preparation paused automatically (media playback is active). Completed work was kept." \
        "$(echo "$out" | jq -r '.ending.state + "|" + .ending.message')"
    out=$(prepare --table-provider table.json --at segment#1:cancel)
    check "cancel" "cancelled|Related Search preparation stopped. Completed work was kept, and remaining segments can resume later." \
        "$(echo "$out" | jq -r '.ending.state + "|" + .ending.message')"
    # An edit between running and publishing fails the file and the run; Retry finishes it.
    out=$(prepare --table-provider table.json --at segment#1:edit --at idle:retry)
    check "edit then retry" "failed,succeeded|true|0" \
        "$(echo "$out" | jq -r '([.endings[].state] | join(",")) + "|" + (.isAvailable | tostring) + "|" + (.counts.pending | tostring)')"
    check "the failed attempt was recorded" "1" \
        "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'failed' AND failure_code = 'capability-execution-failed'")"
}

scenario_handoff_and_rebuild() {
    setUp
    local out
    out=$(prepare --table-provider table.json --at segment#1:handoff)
    check "handed off" "deferred|true" "$(echo "$out" | jq -r '.ending.state + "|" + (.isQuiescing | tostring)')"
    check "hand-off message" "Related Search preparation transferred to Tovrin’s background process. Completed work was kept, and remaining segments will resume automatically." \
        "$(echo "$out" | jq -r .ending.message)"
    check "claim handed back" "1" "$(lib "SELECT COUNT(*) FROM intelligence_state WHERE state = 'deferred' AND failure_code = 'ownership-handoff'")"
    check "hand-off source" "1" "$(lib "SELECT COUNT(*) FROM intelligence_events WHERE source = 'embedding-owner-handoff'")"

    prepare --table-provider table.json > /dev/null
    out=$(prepare --table-provider table.json --rebuild)
    check "rebuild" "Rebuild Related Search|succeeded|4 segments are ready for Related Search in “Notes” + 1 other folder.|3" \
        "$(echo "$out" | jq -r '.ending.title + "|" + .ending.state + "|" + .ending.message + "|" + (.counts.vectors | tostring)')"
}

scenario_refusals() {
    # Refused before any store opens: no transcripts needed.
    export XDG_DATA_HOME="$PWD/xdg" XDG_CONFIG_HOME="$PWD/xdg-config"
    S="$PWD/support"
    echo '{"modelIdentifier": "table-v1", "vectors": {}}' > table.json
    for args in "--at nowhere:exit" "--at segment:fly" "--at publish:edit" "--at segment#0:exit" "--at idle:yield:tired" \
                "--fixture --table-provider table.json"; do
        # shellcheck disable=SC2086
        if "$dev" embeddings prepare --support "$S" $args > /dev/null 2> err.txt; then
            echo "FAIL $args: succeeded"
            failures=$((failures + 1))
        elif [[ "$(head -c 12 err.txt)" != "tovrin-dev: " || $(wc -l < err.txt) != 1 ]]; then
            echo "FAIL $args: not a one-line error: [$(cat err.txt)]"
            failures=$((failures + 1))
        fi
    done
    check "related needs TEXT" "1" "$("$dev" embeddings related --support "$S" > /dev/null 2>&1; echo $?)"
}

run_scenarios "${2:-}"
