#!/bin/bash
# End to end through tovrin-dev: the transcription queue over a support
# folder with generated media and a scripted recogniser; run, injected faults
# with rollback and resume, claim files, hand-off and cancellations.
# Usage: tovrin_dev_transcription_queue_test.sh TOVRIN-DEV [SCENARIO]; each
# scenario has a support folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../support/tovrin_dev_scenarios.sh"
# setUp MEDIA...: the scenario's environment and support folder, and the named generated media.
setUp() {
    local tmp="$PWD" name
    export XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    support="$tmp/support"
    lib="$support/library.sqlite"
    idx="$support/transcripts.sqlite"
    common=(--support "$support" --recognizer "script:$tmp/script.json" --locale en-US)
    mkdir "$tmp/media"
    declare -A frequency=([long]=300 [short]=500 [mid]=700) duration=([long]=12 [short]=4 [mid]=5)
    for name in "$@"; do
        ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=${frequency[$name]}:sample_rate=8000:duration=${duration[$name]}" \
            -ac 1 "$tmp/media/$name.wav" || fail fixture
    done
    cat > "$tmp/script.json" <<'JSON'
{"windows": [[{"runs": [{"text": "first words", "start": 1, "end": 2}]}],
             [{"runs": [{"text": "second part", "start": 0.5, "end": 3}]}]]}
JSON
    sidecar="$tmp/media/long.wav.transcript.json"
}

scenario_recipe() {
setUp
check recipe "transcription-v1:PocketSphinx:sidecar-4:locale-Auto" \
    "$("$dev" transcription recipe --preference Auto --locale en-US | jq -r .recipeIdentifier)"
check recipe-auto "transcription-v1:PocketSphinx:sidecar-4:locale-de-DE" \
    "$("$dev" transcription recipe --preference auto --locale de-DE | jq -r .recipeIdentifier)"
}

# A multi-window run whose first checkpoint fails, its resumption, and a fault after publication.
scenario_long() {
setUp long
local tmp="$PWD"
# A multi-window run whose first checkpoint fails leaves a partial sidecar and row.
"$dev" transcription run "$tmp/media/long.wav" "${common[@]}" --window-seconds 6 --fail-at checkpoint >/dev/null 2>"$tmp/err" &&
    fail "checkpoint fault succeeded"
check checkpoint-error "tovrin-dev: injected fault at checkpoint" "$(cat "$tmp/err")"
check partial-sidecar "partial" "$(jq -r .completion.state "$sidecar")"
check partial-row "1" "$(sqlite3 "$idx" "SELECT COUNT(*) FROM transcripts WHERE file_path = '$tmp/media/long.wav'")"
check partial-reference "$sidecar" "$(sqlite3 "$lib" "SELECT CAST(artifact_reference AS TEXT) FROM intelligence_state")"

# The next run resumes and finishes; sidecar and index agree.
out=$("$dev" transcription run "$tmp/media/long.wav" "${common[@]}" --window-seconds 6) || fail "resumed run"
check resumed-state succeeded "$(jq -r .work.state <<<"$out")"
check complete-sidecar "complete" "$(jq -r .completion.state "$sidecar")"
check asset "$(jq -r .target.assetID <<<"$out")" "$(jq -r .assetID "$sidecar")"
check segments "$(jq '.segments | length' "$sidecar")" \
    "$(sqlite3 "$idx" "SELECT COUNT(*) FROM segments WHERE file_path = '$tmp/media/long.wav'")"
check first-window "first words" "$(jq -r '.segments[0].text' "$sidecar")"
check sources "pipeline transcription-driver" \
    "$(sqlite3 "$lib" "SELECT DISTINCT source FROM intelligence_events ORDER BY source" | tr '\n' ' ' | sed 's/ $//')"

# A fault after publication puts the previous sidecar back byte for byte.
cp "$sidecar" "$tmp/saved.json"
before=$(sqlite3 "$idx" "SELECT group_concat(text, '|') FROM segments")
"$dev" transcription run "$tmp/media/long.wav" "${common[@]}" --window-seconds 20 --replace --fail-at after-publish \
    >"$tmp/out.json" 2>/dev/null && fail "after-publish fault succeeded"
cmp -s "$tmp/saved.json" "$sidecar" || fail "sidecar not restored"
check index-restored "$before" "$(sqlite3 "$idx" "SELECT group_concat(text, '|') FROM segments")"
check failed-row failed "$(sqlite3 "$lib" "SELECT state FROM intelligence_state")"
check no-recovery-failure 0 "$(jq '.recoveryFailures | length' "$tmp/out.json")"
}

# A replace checkpoints beside the complete transcript: failed or killed at a
# checkpoint, it leaves the complete sidecar and its rows as they were; the
# next replace resumes and publishes, and the checkpoint files go.
scenario_replace_checkpoints() {
setUp long mid
local tmp="$PWD" fault media
indexed() {
    sqlite3 "$idx" "SELECT completion_state, segment_count FROM transcripts WHERE file_path = '$1';
                    SELECT group_concat(text, '|') FROM (SELECT text FROM segments WHERE file_path = '$1' ORDER BY id)"
}
declare -A status=([checkpoint]=1 [checkpoint-kill]=137) file=([checkpoint]=mid [checkpoint-kill]=long)
for fault in checkpoint checkpoint-kill; do
    media="$tmp/media/${file[$fault]}.wav"
    "$dev" transcription run "$media" "${common[@]}" --window-seconds 6 >/dev/null || fail "first run of $media"
    cp "$media.transcript.json" "$tmp/complete.json"
    before=$(indexed "$media")
    check "complete-before-$fault" "complete" "$(jq -r .completion.state "$media.transcript.json")"
    "$dev" transcription run "$media" "${common[@]}" --window-seconds 3 --replace --fail-at "$fault" \
        >/dev/null 2>"$tmp/err"
    check "replace-$fault-status" "${status[$fault]}" "$?"
    [[ $fault == checkpoint ]] && check replace-checkpoint-error "tovrin-dev: injected fault at checkpoint" "$(cat "$tmp/err")"
    cmp -s "$tmp/complete.json" "$media.transcript.json" || fail "replace $fault: the complete sidecar was written over"
    check "replace-$fault-index" "$before" "$(indexed "$media")"
    check "replace-$fault-partial" "partial" \
        "$(jq -r .completion.state "$tmp/media/.${file[$fault]}.wav.transcript.replacement.json")"
done
# The killed run's item is still running; a launch defers it as interrupted, and the next replace publishes.
long="$tmp/media/long.wav"
"$dev" work mark-interrupted --db "$lib" --capability transcription --source recovery >/dev/null || fail recovery
out=$("$dev" transcription run "$long" "${common[@]}" --window-seconds 3 --replace) || fail "replace after the kill"
check replaced-state succeeded "$(jq -r .work.state <<<"$out")"
check replaced-sidecar "complete" "$(jq -r .completion.state "$sidecar")"
check replaced-rows "$(jq '.segments | length' "$sidecar")" \
    "$(sqlite3 "$idx" "SELECT COUNT(*) FROM segments WHERE file_path = '$long'")"
check checkpoint-files-removed "" "$(ls -A "$tmp/media" | grep -F .long.wav.transcript.)"
}

scenario_index_refusal() {
setUp mid
local tmp="$PWD"
# An index that refuses the finished transcript: the sidecar is put back, the
# index keeps the previous rows, and the failed re-index is reported.
mid="$tmp/media/mid.wav"
"$dev" transcription run "$mid" "${common[@]}" --window-seconds 20 >/dev/null || fail "mid run"
cp "$mid.transcript.json" "$tmp/mid-saved.json"
midRows() { sqlite3 "$idx" "SELECT group_concat(text, '|') FROM segments WHERE file_path = '$mid'"; }
midBefore=$(midRows)
"$dev" transcription run "$mid" "${common[@]}" --window-seconds 20 --replace --fail-at index-update \
    >"$tmp/out.json" 2>"$tmp/err" && fail "index-update fault succeeded"
check index-error "tovrin-dev: injected fault at index-update" "$(cat "$tmp/err")"
cmp -s "$tmp/mid-saved.json" "$mid.transcript.json" || fail "sidecar not restored after the index fault"
check index-kept "$midBefore" "$(midRows)"
check recovery-failure '["TVR-TRN-0005 cleanup"]' \
    "$(jq -c '[.recoveryFailures[] | "\(.code) \(.diagnosticContext.stage)"]' "$tmp/out.json")"
}

# A fault without a previous sidecar, then claims, hand-off and cancellations of that file.
scenario_short_and_claims() {
setUp short
local tmp="$PWD"
# Without a previous sidecar the new one and its row are removed.
"$dev" transcription run "$tmp/media/short.wav" "${common[@]}" --fail-at after-publish >/dev/null 2>&1 && fail "short fault"
[[ -e "$tmp/media/short.wav.transcript.json" ]] && fail "short sidecar left behind"
check short-row 0 "$(sqlite3 "$idx" "SELECT COUNT(*) FROM transcripts WHERE file_path = '$tmp/media/short.wav'")"

# Claims through files: hand-off, then cancelling the stale claim only releases.
"$dev" transcription enqueue "$tmp/media/short.wav" --support "$support" --priority nearline --replace >/dev/null ||
    fail enqueue
"$dev" transcription claim --support "$support" --locale en-US >"$tmp/claim.json" || fail claim
check claimed claimed "$(jq -r .result "$tmp/claim.json")"
check handoff deferred "$("$dev" transcription handoff --claim "$tmp/claim.json" --support "$support" --locale en-US | jq -r .state)"
check handoff-event "deferred|transcription-owner-handoff|ownership-handoff" \
    "$(sqlite3 "$lib" "SELECT event_kind, source, failure_code FROM intelligence_events ORDER BY event_id DESC LIMIT 1")"
"$dev" transcription cancel-claim --claim "$tmp/claim.json" --support "$support" --locale en-US >/dev/null 2>&1 &&
    fail "cancelling a stale claim succeeded"
check none none "$("$dev" transcription claim --support "$support" --locale en-US | jq -r .result)"

# A queued item is cancelled; cancelling it again changes nothing.
"$dev" transcription enqueue "$tmp/media/short.wav" --support "$support" --locale en-US >/dev/null 2>&1 || fail requeue
check cancel-queued cancelled "$("$dev" transcription cancel-queued "$tmp/media/short.wav" --support "$support" --locale en-US | jq -r .state)"
check cancel-again cancelled "$("$dev" transcription cancel-queued "$tmp/media/short.wav" --support "$support" --locale en-US | jq -r .state)"

# Not media at all.
echo text >"$tmp/media/notes.txt"
"$dev" transcription enqueue "$tmp/media/notes.txt" --support "$support" >/dev/null 2>&1 && fail "text file queued"
}

run_scenarios "${2:-}"
