#!/bin/bash
# End to end through tovrin-dev: forgetting a monitored folder's library data
# with `appstate run` over real library, transcript and image vector files,
# checked with SQL on those files: the folder's rows gone, the other folder's
# kept, the media and sidecars byte for byte as they were, the job in
# "jobs-history.json"; and a removal stopped after a stage as a crash would,
# its intent left at that stage and finished by the next run's resume.
# Usage: tovrin_dev_forgetting_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# Runs the steps (one JSON value a line on standard input) over the stores in $support.
run() {
    stepsScript script.json
    "$dev" appstate run --config-dir "$PWD/config" --support-dir "$support" --library "$support/library.sqlite" \
        --transcripts "$support/transcripts.sqlite" --favorite "$PWD/Shown" --script script.json "$@"
}
call() {  # call OPERATION [ARGUMENTS-JSON]
    echo "{\"call\": \"$1\", \"arguments\": ${2:-{\}}}"
}
# The result of step N of the output on standard input, through EXPR over it as j.
step() {  # step N EXPR
    python3 -c 'import json,sys; lines=[json.loads(l) for l in sys.stdin if "step" in l]; j=lines[int(sys.argv[1])]["result"]; v=eval(sys.argv[2]); print(json.dumps(v, sort_keys=True) if not isinstance(v, str) else v)' "$1" "$2"
}
sql() {  # sql DB QUERY
    sqlite3 "$1" "$2"
}
digest() { find "$PWD/media" -type f | sort | xargs sha256sum; }

# Folders A (two media, one sidecar) and B (one medium) monitored in the
# library with their assets and locations, A's transcript rows, and visual
# vectors of both; $a and $b are their identifiers.
prepare() {
    mkdir -p media/A media/B Shown config "$support"
    printf 'one' > media/A/one.mov
    printf '{"kept": true}' > media/A/one.mov.transcript.json
    printf 'two' > media/A/two.mov
    printf 'bee' > media/B/b.mov
    local lib="$support/library.sqlite"
    a=$("$dev" library set-capability --db "$lib" --capability transcription --enabled true --path "$PWD/media/A" | field "j['directoryID']")
    b=$("$dev" library set-capability --db "$lib" --capability transcription --enabled true --path "$PWD/media/B" | field "j['directoryID']")
    local t="'2025-01-01 00:00:00.000'"
    sql "$lib" "INSERT INTO assets VALUES ('one', $t, $t, NULL, $t), ('two', $t, $t, NULL, $t), ('bee', $t, $t, NULL, $t);
        INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at, last_seen_at, availability)
        VALUES ('l1', 'one', '$a', '$PWD/media/A/one.mov', $t, $t, 'available'),
               ('l2', 'two', '$a', '$PWD/media/A/two.mov', $t, $t, 'available'),
               ('l3', 'bee', '$b', '$PWD/media/B/b.mov', $t, $t, 'available');"
    "$dev" transcripts open --db "$support/transcripts.sqlite" > /dev/null
    sql "$support/transcripts.sqlite" "INSERT INTO transcripts(file_path, directory_path, language, engine,
        duration_seconds, segment_count, media_mtime, sidecar_mtime, indexed_at, asset_id) VALUES
        ('$PWD/media/A/one.mov', '$PWD/media/A', 'en', 'e', 1, 0, 1, 1, $t, 'one'),
        ('$PWD/media/B/b.mov', '$PWD/media/B', 'en', 'e', 1, 0, 1, 1, $t, 'bee');"
    local asset folder
    for pair in "one:$a" "two:$a" "bee:$b"; do
        asset=${pair%%:*} folder=${pair#*:}
        "$dev" visual store publish --db "$support/image-embeddings.sqlite" --recipe r --dimension 2 --vector '[1, 0]' \
            --subject "{\"assetID\": \"$asset\", \"revisionID\": \"r\", \"directoryID\": \"$folder\", \"scopeID\": \"$folder\", \"candidateID\": \"$asset#still-image-v1\", \"candidateKind\": \"still-image\"}" > /dev/null
    done
    before=$(digest)
}

# What must be gone of A, and kept of B, once A is forgotten.
expect_forgotten() {
    local lib="$support/library.sqlite"
    check "the intent completed" "completed" "$(sql "$lib" "SELECT stage FROM library_forget_intents WHERE directory_id = '$a'")"
    check "only B is monitored" "$b" "$(sql "$lib" "SELECT group_concat(directory_id) FROM monitored_directories")"
    check "only B's locations" "l3" "$(sql "$lib" "SELECT group_concat(location_id) FROM asset_locations")"
    check "only B's assets" "bee" "$(sql "$lib" "SELECT group_concat(asset_id) FROM assets")"
    check "only B's transcript rows" "$PWD/media/B/b.mov" "$(sql "$support/transcripts.sqlite" "SELECT group_concat(file_path) FROM transcripts")"
    check "only B's vector subjects" "$b" "$(sql "$support/image-embeddings.sqlite" "SELECT group_concat(DISTINCT directory_id) FROM image_vector_subjects")"
    check "media and sidecars untouched" "$before" "$(digest)"
}

scenario_a_forget_removes_the_folders_data() {
    support="$PWD/support"
    prepare
    local out
    out=$( {
        call noteRecentLocation "{\"url\": \"$PWD/Shown\"}"
        call noteRecentLocation "{\"url\": \"$PWD/media/A\"}"
        call loadFolder "{\"url\": \"$PWD/Shown\"}"
        call retainedVisualVectorCounts
        call forgetLibraryData "{\"directoryID\": \"$a\"}"
        call retainedVisualVectorCounts
        call forgetLibraryData "{\"directoryID\": \"no-such-folder\"}"
    } | run)
    # The step prints keys sorted; the ids are random, so the expectation is sorted too.
    check "the counts before" "$(python3 -c 'import json,sys; print(json.dumps({sys.argv[1]: 2, sys.argv[2]: 1}, sort_keys=True))' "$a" "$b")" \
        "$(echo "$out" | step 3 "j['result']")"
    check "the forget succeeded" "true" "$(echo "$out" | step 4 "j['result']")"
    check "no error" "null" "$(echo "$out" | step 4 "j['lastErrorMessage']")"
    check "the recents lost A" "[\"$PWD/Shown\"]" "$(echo "$out" | step 4 "j['keys']['preferences.recentLocationPaths']")"
    check "the shown folder stays" "$PWD/Shown" "$(echo "$out" | step 4 "j['currentFolder']")"
    check "its job" '[["Forget Library Data", "A", "succeeded", "Retained library data was removed. Media and transcript sidecars were unchanged."]]' \
        "$(echo "$out" | step 4 "[[r['title'], r.get('magnitude'), r['state'], r.get('message')] for r in j['jobs']]")"
    check "the counts after" "{\"$b\": 1}" "$(echo "$out" | step 5 "j['result']")"
    check "an unknown folder fails" "false" "$(echo "$out" | step 6 "j['result']")"
    check "and says so" "Tovrin could not finish forgetting this library. It will safely resume later." \
        "$(echo "$out" | step 6 "j['lastErrorMessage']")"
    check "its job has no name" '[[null, "failed", "Library data cleanup paused safely.", "Tovrin will resume the retained-data deletion later."]]' \
        "$(echo "$out" | step 6 "[[r.get('magnitude'), r['state'], r.get('message'), r.get('recoverySuggestion')] for r in j['jobs']]")"
    expect_forgotten
    check "the history holds both jobs" '["failed", "succeeded"]' \
        "$("$dev" jobs show --history "$support/jobs-history.json" | field "sorted(r['state'] for r in j['records'] if r['title'] == 'Forget Library Data')")"
}

scenario_b_an_interrupted_forget_resumes_on_the_next_run() {
    # Without Visual Search the vectors go from the support folder's own store.
    export XDG_DATA_HOME="$PWD/data"
    support="$XDG_DATA_HOME/Tovrin"
    prepare
    local out status
    out=$(call forgetLibraryData "{\"directoryID\": \"$a\"}" | run --no-visual-search --interrupt-after-stage transcript_data_removed)
    status=$?
    check "the run stopped as a crash would" "3" "$status"
    check "after the transcript stage" '{"interrupted": "transcript_data_removed"}' "$(echo "$out" | tail -1 | field "j")"
    local lib="$support/library.sqlite"
    check "the intent waits there" "transcript_data_removed" "$(sql "$lib" "SELECT stage FROM library_forget_intents")"
    check "A is still recorded" "2" "$(sql "$lib" "SELECT count(*) FROM monitored_directories")"
    check "A's vectors went" "$b" "$(sql "$support/image-embeddings.sqlite" "SELECT group_concat(DISTINCT directory_id) FROM image_vector_subjects")"
    check "A's transcript rows went" "1" "$(sql "$support/transcripts.sqlite" "SELECT count(*) FROM transcripts")"

    out=$( {
        call resumePendingLibraryForgets
        call resumePendingLibraryForgets
    } | run --no-visual-search)
    check "the resume's job" '[["A", "succeeded", "Pending retained-library deletion finished safely."]]' \
        "$(echo "$out" | step 0 "[[r.get('magnitude'), r['state'], r.get('message')] for r in j['jobs']]")"
    check "nothing left to resume" "[]" "$(echo "$out" | step 1 "j['jobs']")"
    expect_forgotten
    check "the history holds the resume" '[["Forget Library Data", "succeeded"]]' \
        "$("$dev" jobs show --history "$support/jobs-history.json" | field "[[r['title'], r['state']] for r in j['records'] if r.get('message', '').startswith('Pending')]")"
}

scenario_c_bad_arguments() {
    support="$PWD/support"
    mkdir -p Shown config
    expectFailure "an unknown stage" "--interrupt-after-stage takes visual_data_removed, transcript_data_removed, presentation_removed or completed" \
        run --interrupt-after-stage prepared < /dev/null
    local out
    out=$(call warmDemoStudioThumbnails '{"limit": -1}' | run 2>&1)
    check "a negative limit" "tovrin-dev: \"limit\" is a whole number of items" "$(echo "$out" | tail -1)"
}

run_scenarios "${2:-}"
