#!/bin/bash
# End to end through tovrin-dev: whole-file merges and Moment merges scripted
# with `appstate run` over media made with ffmpeg lavfi: the preparation's
# measuring with its progress text and a cancel, cloud answers from an access
# script, the review's refusals, and a confirmed merge that leaves a job in
# the history and its output where the destination says.
# Usage: tovrin_dev_merge_review_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

makeMedia() {  # two one-second videos with sound and a picture in Clips
    mkdir -p Clips
    local n
    for n in a b; do
        ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=1 \
            -f lavfi -i sine=frequency=440:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
            -c:a aac -shortest "Clips/$n.mp4" || { echo "FAIL ffmpeg"; failures=$((failures + 1)); }
    done
    ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=64x64 -frames:v 1 Clips/cover.png
}

# Runs the steps (one JSON value a line on standard input) and prints the output lines.
run() {
    stepsScript script.json
    "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --script script.json "$@"
}
# EXPR over step N of the output on standard input: j is its result, calls its service calls.
step() {  # step N EXPR
    python3 -c 'import json,sys; lines=[json.loads(l) for l in sys.stdin]; j=lines[int(sys.argv[1])].get("result"); calls=lines[int(sys.argv[1])]["serviceCalls"]; v=eval(sys.argv[2]); print(json.dumps(v, sort_keys=True) if not isinstance(v, str) else v)' "$1" "$2"
}
load() { echo "{\"call\": \"loadFolder\", \"arguments\": {\"url\": \"$PWD/$1\"}}"; }
call() {  # call OPERATION [ARGUMENTS-JSON]
    echo "{\"call\": \"$1\", \"arguments\": ${2:-{\}}}"
}
paths() {  # paths NAME... -> "[\"$PWD/Clips/NAME\", ...]"
    python3 -c 'import json,sys,os; print(json.dumps([os.getcwd() + "/Clips/" + n for n in sys.argv[1:]]))' "$@"
}

scenario_a_confirmed_whole_file_merge_leaves_a_job_and_its_output() {
    makeMedia
    local out
    out=$( {
        load Clips
        call holdMeasuring
        call prepareMergeItems "{\"paths\": $(paths a.mp4 b.mp4), \"wait\": false}"
        call releaseMeasuring
        call waitForMergePreparation
        call confirmMergeReview '{"wait": false}'
        call presentMergeReview "{\"inputs\": [{\"media\": \"$PWD/Clips/a.mp4\", \"range\": [0, 0.5]}]}"
        call confirmMergeReview '{"wait": true}'
    } | run)
    check "measuring first" "Measuring 2 files… True" \
        "$(echo "$out" | step 2 "j['mergePreparationMessage'] + ' ' + str(j['isPreparingMerge'])")"
    check "then the review with real lengths" "completeVideos Merge 2 Videos [[0.0, 1.0, true], [0.0, 1.0, true]]" \
        "$(echo "$out" | step 4 "' '.join([j['pendingMergeReview']['intent'], j['pendingMergeReview']['title'], json.dumps([i['range'] + [i['wholeFile']] for i in j['pendingMergeReview']['inputs']])])")"
    check "the continuation" '[{"call": "mergeFileItems", "items": 2, "service": "continuation"}, {"answer": false, "call": "isExportRunning", "service": "clipExports"}]' \
        "$(echo "$out" | step 3 "calls")"
    check "whole files always get a sidecar, unpadded" '{"mode": "webPlayback", "paddingSeconds": 0.0, "stripsIdentifyingMetadata": true, "writesSidecar": true}' \
        "$(echo "$out" | step 4 "j['pendingMergeReview']['options']")"
    check "confirm starts one job" "True Combined Videos [2 videos] None" \
        "$(echo "$out" | step 5 "' '.join([str(calls[0]['answer']), calls[0]['outputBaseName'], str(j['pendingMergeReview'])])")"
    check "another review while it runs" "Another Moment export is already running. Open Jobs to view or cancel it. None" \
        "$(echo "$out" | step 6 "j['lastErrorMessage'] + ' ' + str(j['pendingMergeReview'])")"
    echo "$out" | step 5 "calls[0]['composition']" > composition.json
    local folder
    folder=$("$dev" composition destination composition.json | python3 -c 'import json,sys; print(json.load(sys.stdin)["resolution"]["folder"])')
    check "the output where the destination says" "$folder/Combined Videos [2 videos].mp4" \
        "$(echo "$out" | step 7 "j['lastOutputURLs'][0]")"
    [[ -s "$folder/Combined Videos [2 videos].mp4" ]] || { echo "FAIL no merged output"; failures=$((failures + 1)); }
    check "a job in the history" "supercut succeeded" \
        "$("$dev" jobs show --history support/jobs-history.json | python3 -c 'import json,sys; r=json.load(sys.stdin)["records"]; print(" ".join([r[0]["kind"], r[0]["state"]]) if len(r) == 1 else r)')"
}

scenario_refusals_moments_and_lengths() {
    makeMedia
    local out
    out=$( {
        load Clips
        call prepareMergeItems "{\"paths\": $(paths a.mp4 b.mp4 cover.png)}"
        call dismissMergeReview
        call removeFile "{\"path\": \"$PWD/Clips/b.mp4\"}"
        call mergeFileItems "{\"paths\": $(paths a.mp4 b.mp4 cover.png)}"
        call reviewMergedExport "{\"media\": \"$PWD/Clips/a.mp4\", \"ranges\": [[0.6, 0.9], [0.1, 0.3]], \"forceAsk\": true, \"query\": \"tone\"}"
        call mediaDuration "{\"path\": \"$PWD/Clips/./a.mp4\"}"
        call mediaDuration "{\"path\": \"$PWD/Elsewhere.mp4\"}"
    } | run)
    check "images under sound" "completeSoundtrack" "$(echo "$out" | step 1 "j['after']['pendingMergeReview']['intent']")"
    check "a missing source is refused before any review" \
        "One or more selected files are unavailable. Reconnect them and try again. None []" \
        "$(echo "$out" | step 4 "' '.join([j['lastErrorMessage'], str(j['pendingMergeReview']), json.dumps(calls)])")"
    check "Moments of one file, in order, unpadded" \
        'selectedMoments [[0.6, 0.9, false], [0.1, 0.3, false]] 0.5 true tone' \
        "$(echo "$out" | step 5 "' '.join([j['pendingMergeReview']['intent'], json.dumps([i['range'] + [i['wholeFile']] for i in j['pendingMergeReview']['inputs']]), str(j['pendingMergeReview']['options']['paddingSeconds']), json.dumps(j['pendingMergeReview']['forceAsk']), j['pendingMergeReview']['query']])")"
    check "a listed length" "1.0" "$(echo "$out" | step 6 "j['duration']")"
    check "an unlisted file that is not there" "None" "$(echo "$out" | step 7 "str(j['duration'])")"
}

scenario_a_cancel_leaves_no_trace_when_the_measuring_ends_later() {
    makeMedia
    local out
    out=$( {
        call holdMeasuring
        load Clips
        call prepareMergeItems "{\"paths\": $(paths a.mp4), \"wait\": false}"
        call cancelMergePreparation
        call prepareMergeItems "{\"paths\": $(paths b.mp4), \"wait\": false}"
        call releaseMeasuring
        call waitForMergePreparation
    } | run)
    check "cancelled at once" "None False" \
        "$(echo "$out" | step 3 "str(j['mergePreparationMessage']) + ' ' + str(j['isPreparingMerge'])")"
    check "the restart measures" "Measuring 1 file…" "$(echo "$out" | step 4 "j['mergePreparationMessage']")"
    check "only the restart goes on" "b.mp4 None" \
        "$(echo "$out" | step 6 "j['pendingMergeReview']['inputs'][0]['url'].split('/')[-1] + ' ' + str(j['lastErrorMessage'])")"
    check "one continuation" "1" \
        "$(echo "$out" | python3 -c 'import json,sys; print(sum(c.get("service") == "continuation" for l in sys.stdin for c in json.loads(l)["serviceCalls"]))')"
}

scenario_cloud_files_are_fetched_and_failures_named() {
    makeMedia
    cat > access.json <<JSON
{"$PWD/Clips/a.mp4": {"availability": "cloudOnly", "delayMilliseconds": 100},
 "$PWD/Clips/b.mp4": {"availability": "cloudOnly", "delayMilliseconds": 100, "outcome": "offline"}}
JSON
    local out
    out=$( {
        load Clips
        call prepareMergeItems "{\"paths\": $(paths a.mp4 b.mp4 cover.png), \"wait\": false}"
        call advanceAccessClock '{"milliseconds": 100}'
        call waitForMergePreparation
        call prepareMergeItems "{\"paths\": $(paths a.mp4)}"
    } | run --access-script access.json)
    check "preparing" "Preparing 2 files…" "$(echo "$out" | step 1 "j['mergePreparationMessage']")"
    check "the failed download named" \
        "Tovrin could not retrieve b.mp4 from cloud storage. Check your connection or storage provider, then try again. None" \
        "$(echo "$out" | step 3 "j['lastErrorMessage'] + ' ' + str(j['pendingMergeReview'])")"
    check "availabilities" '{"a.mp4": "local", "b.mp4": "unavailable"}' \
        "$(echo "$out" | step 3 "{i['name']: i['availability'] for i in j['listing'] if i['name'] != 'cover.png'}")"
    check "the fetched file merges" "completeVideos 1.0" \
        "$(echo "$out" | step 4 "j['after']['pendingMergeReview']['intent'] + ' ' + str(j['after']['pendingMergeReview']['inputs'][0]['range'][1])")"
}

run_scenarios "${2:-}"
