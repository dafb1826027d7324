#!/bin/bash
# End to end through tovrin-dev: renames and moves of media with their
# ".transcript.json" sidecars scripted with `appstate run` over a scratch tree
# (the files on disk, the transcript index relinked as `transcript find-path`
# reads it, a failed batch leaving every file where it was), and drops
# through the real file actions whose strip ends completed or cancelled, the
# shown folder listed again when the drop touched it.
# Usage: tovrin_dev_file_mutations_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

run() {
    stepsScript script.json
    "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --no-visual-search \
        --script script.json "$@"
}
call() { echo "{\"call\": \"$1\", \"arguments\": ${2:-{\}}}"; }
wav() {  # wav FILE: one second of silence
    python3 - "$1" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(16000); w.writeframes(b"\0\0" * 16000)
PY
}
sidecar() {  # sidecar MEDIA
    cat > "$1.transcript.json" <<JSON
{"schemaVersion":4,"engine":"pocketsphinx","sourceURL":"$1","languageCode":"en-US","createdAt":"2024-01-01T00:00:00Z",
 "durationSeconds":1,"processingSeconds":1,"fullText":"hi there","segments":[
 {"index":0,"startSeconds":0,"durationSeconds":1,"text":"hi there"}]}
JSON
}
indexed() {  # indexed TEXT: the indexed paths holding TEXT
    "$dev" transcript find-path "$1" --db "$PWD/support/transcripts.sqlite" |
        python3 -c 'import json,sys; print(" ".join(sorted(r["filePath"] for r in json.load(sys.stdin))))'
}

scenario_rename_and_move_with_transcripts() {
    mkdir -p Media/Other support
    local M
    M=$(realpath Media)
    wav "$M/clip.wav"; sidecar "$M/clip.wav"
    wav "$M/b.wav"; sidecar "$M/b.wav"
    "$dev" transcription adopt "$M/clip.wav" --support "$PWD/support" > /dev/null
    check "indexed before" "$M/clip.wav" "$(indexed clip)"
    local tags="$PWD/support/user-tags.sqlite" id
    id=$("$dev" tags resolve --db "$tags" "$M/clip.wav" | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["id"])')
    printf '{"names": ["Sunset"], "targets": [{"sourceID": "%s", "extent": {"wholeFile": {}}}]}' "$id" > assign.json
    "$dev" tags edit --db "$tags" assign assign.json > /dev/null || check "tagged" 0 1
    local out
    out=$( {
        call loadFolder "{\"url\": \"$M\"}"
        call beginMediaRename '{"item": "clip.wav"}'
        call setMediaRenameDraft '{"draft": "  Holiday "}'
        call confirmMediaRename
        call renameMediaItem '{"item": "b.wav", "name": "Holiday"}'
        call editRenameAfterCollision
        call chooseDestinationAndMove '{"items": ["Holiday.wav"]}'
        call moveMediaItem "{\"item\": \"b.wav\", \"destination\": \"$M\"}"
    } | run --choose-folder "$M/Other")
    check "the sheet" "clip.wav" "$(echo "$out" | step 1 "j['renameSheet']['mediaRenameDraft']")"
    check "renamed and focused" '["Holiday.wav", "Other", "b.wav"]' "$(echo "$out" | step 3 "sorted(j['listing'])")"
    check "the focus" "$M/Holiday.wav" "$(echo "$out" | step 3 "j['selectedItemID']")"
    check "a taken name" "Holiday 2.wav" "$(echo "$out" | step 4 "j['pendingMediaRenameCollision']['suggestedName']")"
    check "back to the sheet as typed" "Holiday true" \
        "$(echo "$out" | step 5 "j['afterDelay']['renameSheet']['mediaRenameDraft'] + ' ' + str(j['afterDelay']['renameSheet']['isMediaRenamePresented']).lower()")"
    check "moved out of the listing" '["Other", "b.wav"]' "$(echo "$out" | step 6 "sorted(j['listing'])")"
    check "its own folder refused" "The destination is the current folder." "$(echo "$out" | step 7 "j['moveErrorMessage']")"
    # Related Search prepares the adopted transcript beside the moves and, with no
    # embedding model on the machine, fails in its own time: only the moves' entries count.
    check "no failure journalled" "[]" \
        "$(echo "$out" | step 7 "[e for e in j['journal'] if e['operation'] != 'index.embedding']")"
    check "on disk with the sidecar" "Holiday.wav Holiday.wav.transcript.json" "$(cd "$M/Other" && echo *)"
    check "nothing left behind" "Other b.wav b.wav.transcript.json" "$(cd "$M" && echo *)"
    check "the index follows" "$M/Other/Holiday.wav" "$(indexed Holiday)"
    check "the old path is gone" "" "$(indexed clip)"
    check "the tags follow" "$M/Other/Holiday.wav" \
        "$("$dev" tags current --db "$tags" | python3 -c 'import json,sys; print(" ".join(json.load(sys.stdin)["pathsByID"]))')"
}

scenario_a_failed_batch_moves_nothing() {
    mkdir -p Media/Other
    local M
    M=$(realpath Media)
    for f in a.mov b.mov; do echo x > "$M/$f"; done
    echo '{}' > "$M/a.mov.transcript.json"
    echo y > "$M/Other/b.mov"
    local out
    out=$( {
        call loadFolder "{\"url\": \"$M\"}"
        call moveMediaItems "{\"items\": [\"a.mov\", \"b.mov\"], \"destination\": \"$M/Other\"}"
    } | run)
    check "the batch's text" "The selected media and transcripts could not be moved safely.

Code: TVR-FIL-0004" "$(echo "$out" | step 1 "j['moveErrorMessage']")"
    check "journalled once" '[{"code": "TVR-FIL-0004", "operation": "filesystem.move"}]' "$(echo "$out" | step 1 "j['journal']")"
    check "every file where it was" "Other a.mov a.mov.transcript.json b.mov" "$(cd "$M" && echo *)"
    check "the destination untouched" "y" "$(cat "$M/Other/b.mov")"
}

scenario_drops_with_progress() {
    mkdir -p Media/Sub Elsewhere Third
    local M E
    M=$(realpath Media)
    E=$(realpath Elsewhere)
    for f in a.mov b.mov c.mov; do echo x > "$M/$f"; done
    echo '{}' > "$M/a.mov.transcript.json"
    echo z > "$E/z.mov"
    local out
    out=$( {
        call loadFolder "{\"url\": \"$M\"}"
        call transferDroppedItems "{\"urls\": [\"$M/a.mov\", \"$M/b.mov\", \"$M/c.mov\"], \"destination\": \"$M/Sub\", \"operation\": \"move\"}"
        call transferDroppedItems "{\"urls\": [\"$E/z.mov\"], \"destination\": \"$PWD/Third\", \"operation\": \"copy\"}"
        call transferDroppedItems "{\"urls\": [\"$E/z.mov\"], \"destination\": \"$M/Sub\", \"operation\": \"copy\", \"cancel\": true}"
    } | run --real-file-actions)
    check "moved" "true completed true" \
        "$(echo "$out" | step 1 "' '.join([str(j['answer']).lower(), j['progress'][-1]['phase'], str(j['reloaded']).lower()])")"
    check "the shown folder follows" '["Sub"]' "$(echo "$out" | step 1 "j['listing']")"
    check "with the sidecar" "a.mov a.mov.transcript.json b.mov c.mov" "$(cd "$M/Sub" && echo *)"
    check "a copy elsewhere reloads nothing" "completed false" \
        "$(echo "$out" | step 2 "j['progress'][-1]['phase'] + ' ' + str(j['reloaded']).lower()")"
    check "a cancel ends quietly" "true" \
        "$(echo "$out" | step 3 "j['progress'][-1]['phase'] in ('cancelled', 'completed') and j['moveErrorMessage'] is None")"
}

run_scenarios "${2:-}"
