#!/bin/bash
# End to end through tovrin-dev: one transcript status pass over a fixture
# folder (sidecar adoption, a partial sidecar of changed media, a sidecar the
# user deleted, media moved with mv, an orphan sidecar, a link named like a
# sidecar, settled outcomes), a second pass that changes nothing, the
# adoption of one sidecar, and passes over an index that cannot be opened or
# read; checked with the stock sqlite3 shell, the Trash folder and the journal.
# Usage: tovrin_dev_reconcile_test.sh TOVRIN-DEV [SCENARIO] (see tovrin_dev_scenarios.sh).
set -u
dev="$(realpath -- "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"
setUp() {
    unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_STATE_HOME
    export LC_ALL=C.UTF-8 XDG_DATA_HOME="$PWD/xdg"
    S="$PWD/support"
    M="$PWD/m"
    O="$PWD/o"
    mkdir -p "$S" "$M" "$O" "$XDG_DATA_HOME"
}
t() { sqlite3 -batch -noheader "$S/transcripts.sqlite" "$@"; }
wav() {  # wav FILE SECONDS: silent 16 kHz mono PCM
    python3 - "$1" "$2" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(16000)
    w.writeframes(b"\0\0" * int(16000 * float(sys.argv[2])))
PY
}
sidecar() {  # sidecar MEDIA [COMPLETION-JSON]: a two-segment transcript of 2 s beside MEDIA
    local completion="${2:-}"
    cat > "$1.transcript.json" <<JSON
{"schemaVersion":4,"engine":"pocketsphinx","sourceURL":"$1","languageCode":"en-US","createdAt":"2024-01-01T00:00:00Z",
 "durationSeconds":2,"processingSeconds":1,"fullText":"hi there","segments":[
 {"index":0,"startSeconds":0,"durationSeconds":1,"text":"hi"},{"index":1,"startSeconds":1,"durationSeconds":1,"text":"there"}]
 ${completion}}
JSON
}
rows() { t "SELECT file_path FROM transcripts ORDER BY file_path" | tr '\n' ' '; }
vectorsOf() { t "SELECT COUNT(*) FROM transcript_vector_rows r JOIN segments s ON s.id = r.segment_id WHERE s.file_path = '$1'"; }
snapshot() {  # what a pass may change: the index, the folder and the Trash
    t .dump | grep -v indexed_at
    (cd "$M" && ls -la --time-style=+%s | awk '{print $1, $5, $6, $7, $8, $9}')
    ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null
}

# --- One pass over every kind of file, then a second that changes nothing.
scenario_pass() {
setUp
for f in deleted moved orphan linked; do wav "$M/$f.wav" 2; sidecar "$M/$f.wav"; done
wav "$M/failed.wav" 1; wav "$M/silent.wav" 1
touch -d @1700000000 "$M/failed.wav" "$M/silent.wav"
# The first pass (automatic transcription off) adopts the four sidecars with bookmarks.
out=$("$dev" transcription reconcile "$M" --support "$S")
check "setup adopts" "$M/deleted.wav $M/linked.wav $M/moved.wav $M/orphan.wav " "$(rows)"
ids=$(t "SELECT id FROM segments WHERE file_path IN ('$M/deleted.wav', '$M/moved.wav') ORDER BY id" | paste -sd,)
echo "[$(for id in ${ids//,/ }; do printf '{"segmentID":%s,"vector":[1,0]},' "$id"; done | sed 's/,$//')]" |
    "$dev" transcripts vectors store --recipe r1 --db "$S/transcripts.sqlite" >/dev/null
"$dev" outcomes save "$M/failed.wav" --kind failed --db "$S/transcripts.sqlite" >/dev/null
t "INSERT INTO transcription_settled_outcomes (file_path, directory_path, kind, message, media_mtime, settled_at)
   SELECT '$M/silent.wav', directory_path, 'noAudio', NULL, media_mtime, settled_at
   FROM transcription_settled_outcomes WHERE file_path = '$M/failed.wav'"
check "outcomes stored" 2 "$(t "SELECT COUNT(*) FROM transcription_settled_outcomes")"

# What the user did meanwhile, outside the application.
rm "$M/deleted.wav.transcript.json"
mv "$M/moved.wav" "$M/renamed.wav"
rm "$M/orphan.wav"
rm "$M/linked.wav"; mv "$M/linked.wav.transcript.json" "$O/target.json"; ln -s "$O/target.json" "$M/linked.wav.transcript.json"
wav "$M/good.wav" 2; sidecar "$M/good.wav"
wav "$M/partial.wav" 2
sidecar "$M/partial.wav" ',"completion":{"state":"partial","finalizedThroughSeconds":1.5,"failureCode":"TVR-TRN-0003",
 "sourceRevision":{"fileSize":7,"modifiedAt":"2023-11-14T22:13:20Z","changedAt":"2023-11-14T22:13:20Z"}}'
wav "$M/new.wav" 1
printf 'x' > "$M/notes.txt"

out=$("$dev" transcription reconcile "$M" --support "$S" --enable --trace-corpus)
check "pass result" true "$(echo "$out" | field 'j["result"]')"
status() { echo "$out" | field "j['statuses'].get('$1', {}).get('status')"; }
check "adopted" transcribed "$(status "$M/good.wav")"
check "relinked media" transcribed "$(status "$M/renamed.wav")"
check "settled failure" failed "$(status "$M/failed.wav")"
check "settled failure text" "Transcription failed." "$(echo "$out" | field "j['statuses']['$M/failed.wav']['message']")"
check "settled without audio" noAudio "$(status "$M/silent.wav")"
check "queued" "[\"$M/deleted.wav\", \"$M/new.wav\", \"$M/partial.wav\"]" "$(echo "$out" | field 'j["enqueued"]')"
check "relinked" "{\"$M/moved.wav\": \"$M/renamed.wav\"}" "$(echo "$out" | field 'j["relinked"]')"
check "kept" "[]" "$(echo "$out" | field 'j["kept"]')"
check "no store error" null "$(echo "$out" | field 'j["storeErrorMessage"]')"
check "rows" "$M/good.wav $M/linked.wav $M/renamed.wav " "$(rows)"
check "deleted sidecar: its vectors gone" 0 "$(vectorsOf "$M/deleted.wav")"
check "vectors left" 2 "$(t "SELECT COUNT(*) FROM transcript_vector_rows")"
check "relinked row keeps its vectors" 2 "$(vectorsOf "$M/renamed.wav")"
check "deleted sidecar: no segments" 0 "$(t "SELECT COUNT(*) FROM segments WHERE file_path = '$M/deleted.wav'")"
check "sidecar followed the media" "yes no" \
    "$([[ -f "$M/renamed.wav.transcript.json" ]] && echo yes || echo no) $([[ -e "$M/moved.wav.transcript.json" ]] && echo yes || echo no)"
check "partial sidecar left alone" yes "$([[ -f "$M/partial.wav.transcript.json" ]] && echo yes || echo no)"
check "orphan sidecar in the Trash" "orphan.wav.transcript.json" "$(ls "$XDG_DATA_HOME/Trash/files")"
check "its trashinfo" yes "$([[ -f "$XDG_DATA_HOME/Trash/info/orphan.wav.transcript.json.trashinfo" ]] && echo yes || echo no)"
check "the link is untouched" "$O/target.json" "$(readlink "$M/linked.wav.transcript.json")"
check "outcomes kept" 2 "$(t "SELECT COUNT(*) FROM transcription_settled_outcomes")"
check "corpus changes" '["sidecarAdopted", "transcriptRemoved", "sidecarAdopted", "transcriptRemoved"]' \
    "$(echo "$out" | field '[c["reason"] for c in j["corpusChanges"]]')"

before=$(snapshot)
again=$("$dev" transcription reconcile "$M" --support "$S" --enable --trace-corpus)
check "second pass result" true "$(echo "$again" | field 'j["result"]')"
check "second pass: same statuses" "$(echo "$out" | field 'j["statuses"]')" "$(echo "$again" | field 'j["statuses"]')"
check "second pass: no corpus change" "[]" "$(echo "$again" | field 'j["corpusChanges"]')"
check "second pass: nothing changed on disk or in the index" "$before" "$(snapshot)"
}

# --- Adopting one sidecar, or nothing.
scenario_adopt() {
setUp
wav "$M/a.wav" 2; sidecar "$M/a.wav"
wav "$M/b.wav" 2; printf '{ not json' > "$M/b.wav.transcript.json"
out=$("$dev" transcription adopt "$M/a.wav" --support "$S")
check "adopted summary" "$M/a.wav $M 2 complete" \
    "$(echo "$out" | field '" ".join([j["adopted"]["filePath"], j["adopted"]["directoryPath"], str(j["adopted"]["segmentCount"]), j["adopted"]["completionState"]])')"
check "its row" "$M/a.wav " "$(rows)"
out=$("$dev" transcription adopt "$M/b.wav" --support "$S")
check "not a transcript: null" null "$(echo "$out" | field 'j["adopted"]')"
check "not a failure" null "$(echo "$out" | field 'j["storeErrorMessage"]')"
}

# --- An index that cannot be opened is reported once and stops the pass.
scenario_unopenable_store() {
setUp
wav "$M/a.wav" 1
printf 'this is not a database, only some bytes that sqlite refuses to open as one' > "$S/transcripts.sqlite"
out=$("$dev" transcription reconcile "$M" --support "$S" --enable)
check "exit status" 1 "$?"
check "reason" "the transcript index could not be opened" "$(echo "$out" | field 'j["reason"]')"
check "shown" "The transcript index could not be opened.

Code: TVR-IDX-0001" "$(echo "$out" | field 'j["storeErrorMessage"]')"
check "nothing queued" "[]" "$(echo "$out" | field 'j["enqueued"]')"
check "journal" 1 "$("$dev" journal list | field 'len([e for e in j["events"] if "TVR-IDX-0001" in json.dumps(e)])')"
}

# --- Rows that cannot be read leave every status as it was.
scenario_unreadable_rows() {
setUp
wav "$M/a.wav" 1; sidecar "$M/a.wav"
"$dev" transcription reconcile "$M" --support "$S" >/dev/null
t "DROP TABLE transcription_settled_outcomes"
out=$("$dev" transcription reconcile "$M" --support "$S" --enable)
check "exit status" 1 "$?"
check "reason" "the folder's index rows could not be read" "$(echo "$out" | field 'j["reason"]')"
check "shown" "Transcript status could not be read from the derived index.

Code: TVR-IDX-0002" "$(echo "$out" | field 'j["storeErrorMessage"]')"
check "no status set" none "$(echo "$out" | field "j['statuses']['$M/a.wav']['status']")"
check "nothing queued" "[]" "$(echo "$out" | field 'j["enqueued"]')"
}

run_scenarios "${2:-}"
