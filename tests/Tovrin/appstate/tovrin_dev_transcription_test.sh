#!/bin/bash
# End to end through tovrin-dev: transcription actions and transcript exports
# scripted with `appstate run` over a scratch tree and the real coordinator:
# a one-time job for the eligible files (a scripted recogniser, nothing
# claiming the queued work), a folder turned on after its
# confirmation and off without one (read back from the library with
# `transcription folder-setting`), and exports of real sidecars under free
# names with the bytes `transcript export` gives, nothing overwritten; cloud
# files that fail to arrive leave the one-time request.
# Usage: tovrin_dev_transcription_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# Runs the steps (one JSON value a line on standard input) and prints the output lines.
run() {
    stepsScript script.json
    "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --script script.json "$@"
}
call() {  # call OPERATION [ARGUMENTS-JSON]
    echo "{\"call\": \"$1\", \"arguments\": ${2:-{\}}}"
}
# A valid sidecar for MEDIA: three segments, complete.
sidecar() {  # sidecar MEDIA
    cat <<EOF | "$dev" sidecar write "$1" > /dev/null
{"schemaVersion": 4, "engine": "test", "sourceURL": "$1", "languageCode": "en-US",
 "createdAt": "2026-01-02T03:04:05Z", "durationSeconds": 9, "processingSeconds": 1,
 "fullText": "Hello and welcome the budget review welcome back to the budget",
 "segments": [{"index": 0, "startSeconds": 0, "durationSeconds": 3, "text": "Hello and welcome"},
              {"index": 1, "startSeconds": 3, "durationSeconds": 3, "text": "the budget review"},
              {"index": 2, "startSeconds": 6, "durationSeconds": 3, "text": "welcome back to the budget"}]}
EOF
}

scenario_a_one_time_job_and_the_folder_setting() {
    mkdir -p Media/Clips Media/Other
    for f in a.mov b.m4a c.mov c.mov.transcript.json notes.txt; do echo x > "Media/$f"; done
    echo '{"results": []}' > recogniser.json
    local out files="[\"$PWD/Media/a.mov\", \"$PWD/Media/b.m4a\", \"$PWD/Media/c.mov\", \"$PWD/Media/notes.txt\"]"
    out=$( {
        call activateSystemIntegrations
        call transcribeItems "{\"files\": $files, \"durations\": {\"$PWD/Media/a.mov\": 60}}"
        call confirmPendingExplicitTranscription
        call planTranscribeOnce "{\"files\": [\"$PWD/Media/c.mov\"], \"replace\": false}"
        call toggleFolderTranscription "{\"folder\": \"$PWD/Media/Clips\"}"
        call confirmPendingTranscriptionEnable
    } | run --hold-transcription --recognizer "script:$PWD/recogniser.json")
    check "the confirmation's title" "Replace the existing transcripts?" \
        "$(echo "$out" | step 1 "j['state']['pendingExplicitTranscriptionTitle']")"
    check "the confirmation's summary" "2 new · 1 existing · 1 not audio/video · 01:00 known media · 2 durations pending" \
        "$(echo "$out" | step 1 "j['state']['pendingExplicitTranscriptionMessage'].split('. ')[0]")"
    check "one job, replacing the existing file" '["Transcribe 3 Selected Files"]' \
        "$(echo "$out" | step 2 "[r['title'] for r in j['state']['transcriptionJobs']]")"
    check "its files queued" "[\"$PWD/Media/a.mov\", \"$PWD/Media/b.m4a\", \"$PWD/Media/c.mov\"]" \
        "$(echo "$out" | step 2 "sorted(p for b in j['state']['oneTimeBatches'] for p in b['paths'])")"
    check "permission asked once" '["preferences.notifications.authorizationRequested.v1"]' \
        "$(echo "$out" | step 2 "j['keysTouched']")"
    check "nothing to plan" "nothingToTranscribe" "$(echo "$out" | step 3 "j['result']['error']")"
    check "asked first" "$PWD/Media/Clips []" \
        "$(echo "$out" | step 4 "j['state']['pendingTranscriptionEnableDirectory'] + ' ' + json.dumps(j['state']['enabledDirectories'])")"
    check "then on" "[\"$PWD/Media/Clips\"]" "$(echo "$out" | step 5 "j['state']['enabledDirectories']")"
    check "saved" "[\"$PWD/Media/Clips\"]" \
        "$("$dev" transcription folder-setting "$PWD/Media/Other" off --support "$PWD/support" |
            python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["enabledDirectories"]))')"

    out=$( { call reloadTranscriptionFolders; call toggleFolderTranscription "{\"folder\": \"$PWD/Media/Clips\"}"; } | run)
    check "off without asking" "None []" \
        "$(echo "$out" | step 1 "str(j['state']['pendingTranscriptionEnableDirectory']) + ' ' + json.dumps(j['state']['enabledDirectories'])")"
    check "saved off" "[]" \
        "$("$dev" transcription folder-setting "$PWD/Media/Other" off --support "$PWD/support" |
            python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["enabledDirectories"]))')"
}

scenario_cloud_files_that_fail_leave_the_request() {
    mkdir -p Media
    for f in a.mov b.m4a; do echo x > "Media/$f"; done
    echo '{"results": []}' > recogniser.json
    cat > access.json <<EOF
{"$PWD/Media/a.mov": {"availability": "cloudOnly", "provider": "Drive"},
 "$PWD/Media/b.m4a": {"availability": "cloudOnly", "provider": "Drive", "outcome": "offline"}}
EOF
    local out
    out=$( {
        call transcribeItems "{\"files\": [\"$PWD/Media/a.mov\", \"$PWD/Media/b.m4a\"]}"
        call confirmPendingExplicitTranscription
    } | run --hold-transcription --recognizer "script:$PWD/recogniser.json" --access-script access.json)
    check "the failed file named" \
        "Tovrin could not retrieve b.m4a for transcription. Check your connection or storage provider, then try again." \
        "$(echo "$out" | step 1 "j['state']['lastErrorMessage']")"
    check "the rest still queued" "[\"$PWD/Media/a.mov\"]" \
        "$(echo "$out" | step 1 "sorted(p for b in j['state']['oneTimeBatches'] for p in b['paths'])")"
}

scenario_exports_take_free_names_and_the_writers_bytes() {
    mkdir -p Media
    : > Media/Interview.mov
    sidecar "$PWD/Media/Interview.mov"
    echo mine > Media/Interview.srt
    local out media="\"media\": \"$PWD/Media/Interview.mov\""
    out=$( {
        call exportTranscript "{$media, \"format\": \"srt\"}"
        call exportTranscript "{$media, \"format\": \"webVTT\", \"query\": \"budget\"}"
        call exportTranscript "{$media, \"format\": \"json\", \"query\": \"nowhere\"}"
        call exportTranscript "{\"media\": \"$PWD/Media/none.mov\", \"format\": \"srt\"}"
        call momentDestinationLabel "{\"source\": \"$PWD/Media/Interview.mov\"}"
    } | run)
    check "the next free name" "$PWD/Media/Interview 1.srt" "$(echo "$out" | step 0 "j['result']['written']")"
    check "nothing overwritten" "mine" "$(cat Media/Interview.srt)"
    check "the writer's bytes" "same" \
        "$("$dev" transcript export --format srt "$PWD/Media/Interview.mov" | cmp -s - "Media/Interview 1.srt" && echo same)"
    check "matches" "$PWD/Media/Interview (matches).vtt" "$(echo "$out" | step 1 "j['result']['written']")"
    check "two cues" "2" "$(grep -c -- '-->' "Media/Interview (matches).vtt")"
    check "no match" "No matching transcript segments to export." "$(echo "$out" | step 2 "j['state']['lastErrorMessage']")"
    check "no sidecar" "No transcript found for none.mov." "$(echo "$out" | step 3 "j['state']['lastErrorMessage']")"
    check "next to the source" "Media" "$(echo "$out" | step 4 "j['result']")"

    out=$( { call exportTranscript "{$media, \"format\": \"srt\"}"; } | run --save-answer "$PWD/chosen.srt")
    check "no ask rule, no dialog" "$PWD/Media/Interview 2.srt" "$(echo "$out" | step 0 "j['result']['written']")"
}

run_scenarios "${2:-}"
