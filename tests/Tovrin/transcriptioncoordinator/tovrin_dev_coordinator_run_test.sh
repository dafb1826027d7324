#!/bin/bash
# End to end through tovrin-dev coordinator run: a monitored folder of
# generated media (speech, silence, a video without audio, a broken file)
# with a scripted recogniser, a deferring device state, a skip during the
# run, a store that cannot be opened and a timeout.
# Usage: tovrin_dev_coordinator_run_test.sh TOVRIN-DEV [SCENARIO]; each
# scenario has a folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"
fixture="$here/../../support/make-speech-fixture.sh"

# The generated media, made once for the scenarios that run in this process.
fixtures="$tmp/fixtures"
makeFixtures() {
    [[ -f "$fixtures/done" ]] && return
    mkdir -p "$fixtures"
    sh "$fixture" "the quick brown fox jumps over the lazy dog" "$fixtures/speech.wav" || fail fixture-speech
    ffmpeg -nostdin -v error -f lavfi -i "anullsrc=r=16000:cl=mono" -t 2 "$fixtures/silent.wav" || fail fixture-silence
    ffmpeg -nostdin -v error -f lavfi -i "color=c=black:s=64x64:d=1" -an "$fixtures/picture-only.mp4" || fail fixture-video
    head -c 4096 /dev/urandom > "$fixtures/broken.mp3"
    : > "$fixtures/done"
}
# A folder named Media of its own for each run, without sidecars.
fresh() {
    mkdir -p "$PWD/$1/Media"
    cp -p "$fixtures"/*.* "$PWD/$1/Media/"
    echo "$PWD/$1/Media"
}
setUp() {  # the environment, fixtures and recogniser script of a scenario, in its folder
    export XDG_RUNTIME_DIR="$PWD/run" XDG_CONFIG_HOME="$PWD/xdg-config" XDG_DATA_HOME="$PWD/data"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    makeFixtures
    cat > "$PWD/script.json" <<'JSON'
{"windows": [[{"runs": [{"text": "the quick brown fox", "start": 0.3, "end": 1.5}]}]]}
JSON
    common=(--recognizer "script:$PWD/script.json" --locale en-US --timeout "$(tovrin_wait_seconds)")
}

# A whole run: every file ends settled, one folder job, claims in the queue's events.
scenario_whole_run() {
setUp
local tmp="$PWD"
media=$(fresh first)
support="$tmp/support"
out=$("$dev" coordinator run --support "$support" --config "$tmp/config" --enable "$media" "${common[@]}" --trace-phases \
    2>"$tmp/err")
rc=$?
check exit 0 "$rc"
final=$(jq -s 'last' <<<"$out")
check timed-out false "$(jq -r .timedOut <<<"$final")"
check status-count 4 "$(jq '.statuses | length' <<<"$final")"
check nothing-waiting 0 "$(jq '[.statuses[] | select(.kind == "queued" or .kind == "transcribing")] | length' <<<"$final")"
check speech-status transcribed "$(jq -r --arg p "$media/speech.wav" '.statuses[$p].kind' <<<"$final")"
[[ -f "$media/speech.wav.transcript.json" ]] || fail "no sidecar for the speech"
history="$support/jobs-history.json"
check job-count 1 "$(jq length "$history")"
check job-title "Transcribe Media" "$(jq -r '.[0].title' "$history")"
check job-magnitude "Continuous folder transcription" "$(jq -r '.[0].magnitude' "$history")"
check job-settled true "$(jq -r '.[0].state != "running"' "$history")"
check job-outcomes 4 "$(jq '.[0].transcriptionOutcomes | length' "$history")"
claims=$(sqlite3 "$support/library.sqlite" "SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'running'")
check claims 4 "$claims"
check claim-source transcription-driver \
    "$(sqlite3 "$support/library.sqlite" "SELECT DISTINCT source FROM intelligence_events WHERE event_kind = 'running'")"
succeeded=$(jq '[.[0].transcriptionOutcomes[] | select(.state == "succeeded")] | length' "$history")
check estimator-samples "$succeeded" "$(jq -r .estimator.successfulSampleCount <<<"$final")"
grep -q "successfulSampleCount" "$tmp/config/Tovrin/com.tovrin.mac.conf" || fail "estimator not saved"
transcribed=$(jq '[.statuses[] | select(.kind == "transcribed" or .kind == "partial")] | length' <<<"$final")
check index-rows "$transcribed" "$(sqlite3 "$support/transcripts.sqlite" "SELECT COUNT(*) FROM transcripts")"
check settled-rows $((4 - transcribed)) \
    "$(sqlite3 "$support/transcripts.sqlite" "SELECT COUNT(*) FROM transcription_settled_outcomes")"
check video-no-audio noAudio "$(jq -r --arg p "$media/picture-only.mp4" '.statuses[$p].kind' <<<"$final")"
check traced-lines true "$(jq -s '[.[] | select(has("job"))] | length > 0' <<<"$out")"
check traced-end true "$(jq -s '[.[] | select(has("job"))] | last | .state != "running"' <<<"$out")"

# A second run over the same support folder queues nothing again: done files have sidecars, the others settled rows.
again=$("$dev" coordinator run --support "$support" --config "$tmp/config" --enable "$media" "${common[@]}") ||
    fail "second run"
check no-new-claims 4 "$(sqlite3 "$support/library.sqlite" "SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'running'")"
check no-new-statuses 0 "$(jq '[.statuses[] | select(.kind == "queued")] | length' <<<"$again")"
}

# With the device in low-power mode the queue waits: the run ends on the deferral and no item changes state.
scenario_deferred() {
setUp
local tmp="$PWD"
cat > "$tmp/low-power.json" <<'JSON'
{"thermal": "nominal", "lowPowerMode": true, "memoryPressure": "normal", "powerSource": "external",
 "availableDiskBytes": 100000000000, "volumeAvailable": true, "playbackActive": false, "sleeping": false,
 "activeProcessorCount": 8}
JSON
deferred="$tmp/deferred"
media=$(fresh deferred-media)
out=$("$dev" coordinator run --support "$deferred" --config "$tmp/config2" --enable "$media" "${common[@]}" \
    --device "$tmp/low-power.json" --progress-interval 0) || fail "deferred run"
check deferral lowPowerMode "$(jq -r .deferredQueueReason <<<"$out")"
phase=$(jq -r '.jobs[0].phase' <<<"$out")
[[ "$phase" == "Waiting to start · "*"4 queued"* && "$phase" == *"Low Power Mode is enabled"* ]] ||
    fail "deferral phase: $phase"
check all-queued 4 "$(jq '[.statuses[] | select(.kind == "queued")] | length' <<<"$out")"
check none-claimed 0 "$(sqlite3 "$deferred/library.sqlite" "SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'running'")"
}

# A skip during the first file: the run still settles everything.
scenario_skipped() {
setUp
local tmp="$PWD"
skipped="$tmp/skipped"
media=$(fresh skipped-media)
out=$("$dev" coordinator run --support "$skipped" --config "$tmp/config3" --enable "$media" "${common[@]}" \
    --at transcribing:skip) || fail "skipped run"
check skip-settles 0 "$(jq '[.statuses[] | select(.kind == "queued" or .kind == "transcribing")] | length' <<<"$out")"
# The first file's outcome reads as skipped by the user, whether or not its run had ended already.
check skip-outcome 1 "$(jq '[.jobs[0].transcriptionOutcomes[] | select(.message == "Skipped by user")] | length' <<<"$out")"
check skip-session "$(jq -r '.jobs[0].transcriptionOutcomes[0].displayName' <<<"$out")" \
    "$(jq -r '[.jobs[0].transcriptionOutcomes[] | select(.message == "Skipped by user")][0].displayName' <<<"$out")"
}

# A transcript index that cannot be opened is a failure of the run.
scenario_broken_store() {
setUp
local tmp="$PWD"
broken="$tmp/broken"
media=$(fresh broken-media)
mkdir -p "$broken/transcripts.sqlite"
"$dev" coordinator run --support "$broken" --config "$tmp/config4" --enable "$media" "${common[@]}" >"$tmp/out" 2>"$tmp/err" &&
    fail "a broken index store succeeded"
check store-error "The transcript index could not be opened." "$(jq -r .storeErrorMessage "$tmp/out" | head -1)"
}

# The timeout ends a run that has not settled.
# Bad arguments are refused with a clear message.
scenario_timeout_and_refusals() {
setUp
local tmp="$PWD"
media=$(fresh slow-media)
"$dev" coordinator run --support "$tmp/slow" --config "$tmp/config5" --enable "$media" \
    --recognizer "script:$tmp/script.json" --locale en-US --timeout 0.05 >"$tmp/out" 2>"$tmp/err" && fail "timeout passed"
check timeout-flag true "$(jq -r .timedOut "$tmp/out")"

# Bad arguments.
"$dev" coordinator run --support "$tmp/x" --config "$tmp/c" --enable "$tmp/nowhere" 2>"$tmp/err" && fail "missing folder"
grep -q "is not a folder" "$tmp/err" || fail "missing folder message: $(cat "$tmp/err")"
"$dev" coordinator run --support "$tmp/x" --config "$tmp/c" --enable "$media" --at "transcribing:dance" 2>"$tmp/err" &&
    fail "unknown action"
grep -q "unknown --at action dance" "$tmp/err" || fail "unknown action message: $(cat "$tmp/err")"
}

# A sixth file moved into the folder while the run transcribes is noticed by
# change monitoring, queued and transcribed too; --wait-for holds the end for it.
scenario_new_file() {
setUp
local tmp="$PWD"
media=$(fresh growing-media)
cp -p "$fixtures/speech.wav" "$media/speech2.wav"
sixth="$media/sixth.wav"
mkfifo "$tmp/growing.fifo"
"$dev" coordinator run --support "$tmp/growing" --config "$tmp/config6" --enable "$media" "${common[@]}" \
    --trace-phases --wait-for "$sixth" >"$tmp/growing.fifo" 2>"$tmp/growing.err" &
runner=$!
added=false
: >"$tmp/growing.out"
while IFS= read -r -t "$(tovrin_wait_seconds)" line; do
    printf '%s\n' "$line" >>"$tmp/growing.out"
    if ! $added && [[ "$line" == *'"job"'* ]]; then
        cp "$fixtures/speech.wav" "$tmp/sixth.wav" && mv "$tmp/sixth.wav" "$sixth"
        added=true
    fi
done <"$tmp/growing.fifo"
wait "$runner"
check growing-exit 0 "$?"
check growing-added true "$added"
final=$(jq -s 'last' "$tmp/growing.out")
check growing-timed-out false "$(jq -r .timedOut <<<"$final")"
check growing-status-count 6 "$(jq '.statuses | length' <<<"$final")"
check growing-sixth transcribed "$(jq -r --arg p "$sixth" '.statuses[$p].kind' <<<"$final")"
[[ -f "$sixth.transcript.json" ]] || fail "no sidecar for the sixth file"
check growing-observed true "$(jq '.libraryObservation.startedObservations >= 1' <<<"$final")"
}

run_scenarios "${2:-}"
