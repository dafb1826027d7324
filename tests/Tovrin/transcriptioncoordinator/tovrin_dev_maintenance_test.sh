#!/bin/bash
# End to end through tovrin-dev: the sidecar listing, relink candidates,
# same-volume answers and the bookmark back-fill, then exclusions, moves and
# renames that relink, media to the Trash with its sidecar and queued work,
# and the rescan job with an unlistable folder and its Retry; checked with
# the stock sqlite3 shell, the Trash folder and jobs-history.json.
# Usage: tovrin_dev_maintenance_test.sh TOVRIN-DEV [SCENARIO]; each scenario
# starts from its own support folder (see tovrin_dev_scenarios.sh).
set -u
dev="$(realpath -- "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
# Every scenario runs in its own folder: support S, media M and O.
setUp() {
    export XDG_DATA_HOME="$PWD/xdg" XDG_CONFIG_HOME="$PWD/config"
    S="$PWD/support"
    M="$PWD/m"
    O="$PWD/o"
    mkdir -p "$S" "$M" "$O" "$XDG_DATA_HOME"
}
t() { sqlite3 -batch -noheader "$S/transcripts.sqlite" "$@"; }
l() { sqlite3 -batch -noheader "$S/library.sqlite" "$@"; }
transcribed() {  # transcribed MEDIA SIZE: media of SIZE bytes, its sidecar recording that size, and its index row
    head -c "$2" /dev/urandom > "$1"
    touch -d @1700000000 "$1"
    # Written by the shell: one launch of the tool fewer per file.
    cat > "$1.transcript.json" <<JSON
{"schemaVersion":4,"engine":"pocketsphinx","sourceURL":"$1","languageCode":"en-US","createdAt":"2024-01-01T00:00:00Z",
 "durationSeconds":2,"processingSeconds":1,"fullText":"hi there","segments":[
 {"index":0,"startSeconds":0,"durationSeconds":1,"text":"hi"},{"index":1,"startSeconds":1,"durationSeconds":1,"text":"there"}],
 "completion":{"state":"complete","finalizedThroughSeconds":2,
 "sourceRevision":{"fileSize":$2,"modifiedAt":"2023-11-14T22:13:20Z","changedAt":"2023-11-14T22:13:20Z"}}}
JSON
    "$dev" transcript index "$1" --db "$S/transcripts.sqlite" >/dev/null
}

# --- Sidecar listing: regular sidecar files only, in byte order.
# --- Back-fill: every indexed, listed media file gets a bookmark that resolves to it.
scenario_listing() {
setUp
touch "$M/Z.mov.transcript.json" "$M/notes.txt"
mkdir "$M/d.mov.transcript.json"
ln -s "$M/Z.mov.transcript.json" "$M/l.mov.transcript.json"
transcribed "$M/a.mov" 1000
check "sidecars" "[\"$M/Z.mov.transcript.json\", \"$M/a.mov.transcript.json\"]" \
    "$("$dev" transcription sidecars "$M" | field 'j')"
rm -r "$M/Z.mov.transcript.json" "$M/d.mov.transcript.json" "$M/l.mov.transcript.json" "$M/notes.txt"

# Back-fill.
transcribed "$M/b.mov" 10
out=$("$dev" transcription backfill-bookmarks "$M" --support "$S")
check "backfill written" "[\"$M/a.mov\", \"$M/b.mov\"]" "$(echo "$out" | field 'j["written"]')"
check "backfill resolves" "{\"$M/a.mov\": \"$M/a.mov\", \"$M/b.mov\": \"$M/b.mov\"}" "$(echo "$out" | field 'j["resolved"]')"
check "bookmark column" 0 "$(t "SELECT COUNT(*) FROM transcripts WHERE directory_path = '$M' AND bookmark IS NULL")"
check "backfill again writes nothing" "[]" "$("$dev" transcription backfill-bookmarks "$M" --support "$S" | field 'j["written"]')"
}

# --- Relink candidates: a file moved outside the application, found by date and recorded size.
# --- Same volume.
scenario_relink_candidates() {
setUp
transcribed "$M/a.mov" 1000
transcribed "$M/b.mov" 10
mv "$M/a.mov" "$M/a-renamed.mov"
mv "$M/a.mov.transcript.json" "$tmp/a.sidecar"
cp "$tmp/a.sidecar" "$M/a.mov.transcript.json"   # the old sidecar still tells the size
head -c 999 /dev/urandom > "$M/short.mov"; touch -d @1700000000 "$M/short.mov"
out=$("$dev" transcription relink-candidates "$M/a.mov" "$M" --support "$S")
check "recorded size" 1000 "$(echo "$out" | field 'j["recordedSize"]')"
check "candidates" "[\"$M/a-renamed.mov\"]" "$(echo "$out" | field '[c["path"] for c in j["candidates"]]')"
rm "$M/a.mov.transcript.json"
out=$("$dev" transcription relink-candidates "$M/a.mov" "$M" --support "$S" --leave-out "$M/a-renamed.mov")
check "without the old sidecar the size test goes" "[\"$M/short.mov\"]" "$(echo "$out" | field '[c["path"] for c in j["candidates"]]')"
mv "$M/a-renamed.mov" "$M/a.mov"; mv "$tmp/a.sidecar" "$M/a.mov.transcript.json"; rm "$M/short.mov"

# Same volume.
check "same volume" true "$("$dev" transcription same-volume "$M/a.mov" "$O" | field 'j["sameVolume"]')"
check "missing path" false "$("$dev" transcription same-volume "$M/gone.mov" "$O" | field 'j["sameVolume"]')"
check "another volume" false "$("$dev" transcription same-volume "$M/a.mov" /proc/self | field 'j["sameVolume"]')"
}

# --- Exclude, include again, exclude: the row and its bookmark.
# --- Move into another folder: rows, segments and the exclusion follow, with a fresh bookmark.
# --- Trash: the media and its sidecar in the Trash with their .trashinfo, rows gone, a removal announced.
# Starts from a.mov indexed with its bookmark, as the listing leaves it.
scenario_move_and_trash() {
setUp
transcribed "$M/a.mov" 1000
"$dev" transcription backfill-bookmarks "$M" --support "$S" >/dev/null
check "exclude" true "$("$dev" transcription exclude "$M/a.mov" --support "$S" | field 'j["excluded"]')"
check "exclusion row" "$M/a.mov|$M" "$(t "SELECT file_path, directory_path FROM transcription_exclusions")"
check "include" false "$("$dev" transcription exclude "$M/a.mov" --include --support "$S" | field 'j["excluded"]')"
check "no exclusion row" 0 "$(t "SELECT COUNT(*) FROM transcription_exclusions")"
"$dev" transcription exclude "$M/a.mov" --support "$S" >/dev/null

# Move into another folder.
out=$("$dev" transcription move "$M/a.mov" "$O/a.mov" --support "$S" --trace-corpus)
check "moved with sidecar" true "$(echo "$out" | field 'j["sidecarMoved"]')"
check "row moved" "$O/a.mov|$O" "$(t "SELECT file_path, directory_path FROM transcripts WHERE file_path LIKE '%/a.mov'")"
check "segments moved" "2|0" "$(t "SELECT (SELECT COUNT(*) FROM segments WHERE file_path = '$O/a.mov'), (SELECT COUNT(*) FROM segments WHERE file_path = '$M/a.mov')")"
check "exclusion moved" "$O/a.mov|$O" "$(t "SELECT file_path, directory_path FROM transcription_exclusions")"
check "exclusion bookmark" "$O/a.mov" "$(echo "$out" | field 'j["exclusions"][0]["bookmarkResolvesTo"]')"
check "in-memory exclusion" "[\"$O/a.mov\"]" "$(echo "$out" | field 'j["automaticExclusionPaths"]')"
check "relink corpus change" "sidecarAdopted [\"$M\", \"$O\"]" \
    "$(echo "$out" | field 'j["corpusChanges"][0]["reason"] + " " + json.dumps(j["corpusChanges"][0]["affectedScope"])')"
# A rename inside the folder.
"$dev" transcription move "$O/a.mov" "$O/renamed.mov" --support "$S" >/dev/null
check "renamed row" 1 "$(t "SELECT COUNT(*) FROM transcripts WHERE file_path = '$O/renamed.mov'")"
check "renamed sidecar" yes "$([[ -f "$O/renamed.mov.transcript.json" ]] && echo yes)"

# Trash.
out=$("$dev" transcription trash "$O/renamed.mov" --support "$S" --trace-corpus)
check "trash failure" null "$(echo "$out" | field 'j["failure"]')"
check "sidecar in the Trash" yes "$([[ -f "$XDG_DATA_HOME/Trash/files/renamed.mov.transcript.json" && -f "$XDG_DATA_HOME/Trash/info/renamed.mov.transcript.json.trashinfo" ]] && echo yes)"
check "rows removed" "0|0" "$(t "SELECT (SELECT COUNT(*) FROM transcripts WHERE file_path = '$O/renamed.mov'), (SELECT COUNT(*) FROM segments WHERE file_path = '$O/renamed.mov')")"
check "removal announced" "transcriptRemoved [\"$O\"] settled" \
    "$(echo "$out" | field 'j["corpusChanges"][0]["reason"] + " " + json.dumps(j["corpusChanges"][0]["affectedScope"]) + " " + j["corpusChanges"][0]["phase"]')"
}

# --- Trash clean-up: queued work, and a sidecar that cannot go.
scenario_trash_cleanup() {
setUp
# A queued file: its durable work is cancelled by the clean-up.
head -c 100 /dev/urandom > "$M/queued.mov"
out=$("$dev" transcription trash "$M/queued.mov" --support "$S" --queued)
check "queued first" true "$(echo "$out" | field 'j["queuedFirst"]')"
check "queued work cancelled" "cancelled" "$(l "SELECT state FROM intelligence_state WHERE capability_id = 'transcription'")"
check "queued then cancelled" "queued cancelled" "$(l "SELECT group_concat(event_kind, ' ') FROM (SELECT event_kind FROM intelligence_events WHERE event_kind IN ('queued', 'cancelled') ORDER BY event_id)")"
# A sidecar that is a folder: the Trash clean-up reports it and keeps the row.
transcribed "$M/c.mov" 5
rm "$M/c.mov.transcript.json"; mkdir "$M/c.mov.transcript.json"
out=$("$dev" transcription trash "$M/c.mov" --support "$S")
check "cleanup failure" "TVR-FIL-0005 Transcript Cleanup Needs Attention" "$(echo "$out" | field 'j["failure"]["code"] + " " + j["failure"]["presentation"]["title"]')"
check "row kept" 1 "$(t "SELECT COUNT(*) FROM transcripts WHERE file_path = '$M/c.mov'")"
}

# --- Rescan: an unreadable and a removed folder, then the Retry.
scenario_rescan() {
setUp
R="$PWD/r"
mkdir -p "$R/archive" "$R/Music" "$R/Zebra" "$R/Locked"
chmod 000 "$R/Locked"
out=$("$dev" coordinator rescan --support "$S" --enable "$R/archive" --enable "$R/Music" --enable "$R/Zebra")
check "rescan succeeded" "succeeded|Reconciled 3 enabled folders. Newly queued transcriptions continue as separate Jobs." \
    "$(echo "$out" | field 'j["jobs"][-1]["state"] + "|" + j["jobs"][-1]["message"]')"
check "rescan title and magnitude" "Rescan Transcription Folders|3 enabled folders" \
    "$(python3 -c 'import json,sys; r=[x for x in json.load(open(sys.argv[1])) if x["kind"]=="rescan"][-1]; print(r["title"]+"|"+r["magnitude"])' "$S/jobs-history.json")"
rmdir "$R/Zebra"
locked=() unlisted=1 listed=2
if [[ $(id -u) != 0 ]]; then   # root reads a folder of mode 000
    locked=(--enable "$R/Locked") unlisted=2
fi
out=$("$dev" coordinator rescan --support "$S" --enable "$R/archive" --enable "$R/Music" --enable "$R/Zebra" "${locked[@]}" --at settled:retry)
history=$(python3 -c 'import json,sys; print(json.dumps([x for x in json.load(open(sys.argv[1])) if x["kind"]=="rescan"]))' "$S/jobs-history.json")
folders() { [[ $1 == 1 ]] && echo "1 folder" || echo "$1 folders"; }
others() { [[ $1 == 1 ]] && echo "1 other folder" || echo "$1 other folders"; }
check "retried job failed" "failed|Rescan could not reconcile $(folders $unlisted). Reconciled $(others $listed).|Reconnect or unlock unavailable folders, then choose Retry.|TVR-FIL-0001|$unlisted" \
    "$(echo "$history" | field '"|".join([j[0]["state"], j[0]["message"], j[0]["recoverySuggestion"], j[0]["failure"]["code"], str(j[0]["failure"]["diagnosticContext"]["itemCount"])])')"
check "the retry replaced the failed job" 2 "$(echo "$history" | field 'len(j)')"
retriedID=$(echo "$out" | field 'j["retriedJob"]')
check "the Retry made a new job" "yes no" "$([[ $retriedID == ????????-* ]] && echo yes) $(echo "$history" | grep -q "$retriedID" && echo yes || echo no)"
check "the retried job can be retried again" true "$(echo "$history" | field 'j[0]["capabilities"]["canRetry"]')"
chmod 700 "$R/Locked"
out=$("$dev" coordinator rescan --support "$S" --folder "$R/Music" --enable "$R/Music")
check "single folder rescan" "Rescan Music|1 enabled folder|succeeded" "$(echo "$out" | field 'j["jobs"][0]["title"] + "|" + j["jobs"][0]["magnitude"] + "|" + j["jobs"][0]["state"]')"
out=$("$dev" coordinator rescan --support "$S" --folder "$R/Zebra" --enable "$R/Zebra")
check "one folder that cannot be reconciled" "Rescan could not reconcile 1 folder. No enabled folders were reconciled." "$(echo "$out" | field 'j["jobs"][0]["message"]')"
jobs=$(echo "$out" | field 'len(j["jobs"])')
out=$("$dev" coordinator rescan --support "$S" --folder "$R/archive")
check "a folder that is not enabled gets no job" "$jobs" "$(echo "$out" | field 'len(j["jobs"])')"
}

# --- Excluding the file being transcribed during a run skips it.
speechRun() {  # speechRun FOLDER: FOLDER/Media/speech.wav and FOLDER/script.json, in a private runtime folder
    setUp
    mkdir -p "$1/Media"
    export XDG_RUNTIME_DIR="$PWD/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    echo '{"windows": [[{"runs": [{"text": "the quick brown fox", "start": 0.3, "end": 1.5}]}]]}' > "$1/script.json"
    sh "$here/../../support/make-speech-fixture.sh" "the quick brown fox" "$1/Media/speech.wav" && return
    echo "FAIL speech fixture"
    failures=$((failures + 1))
    return 1
}
scenario_exclude_running() {
E="$PWD/exclude-run"
if speechRun "$E"; then
    # The result is held back until the exclusion has stopped the recognition.
    echo '{"resultDelaySeconds": 600, "windows": [[{"runs": [{"text": "the quick brown fox", "start": 0.3, "end": 1.5}]}]]}' > "$E/script.json"
    out=$("$dev" coordinator run --support "$E/support" --config "$E/config" --enable "$E/Media" \
        --recognizer "script:$E/script.json" --locale en-US --timeout "$(tovrin_wait_seconds)" --at transcribing:exclude 2>"$E/err")
    check "excluded while running: skipped" "skipped" "$(echo "$out" | field '",".join(o["state"] for r in j["jobs"] for o in r.get("transcriptionOutcomes", []))')"
    check "excluded while running: no sidecar" no "$([[ -e "$E/Media/speech.wav.transcript.json" ]] && echo yes || echo no)"
    check "excluded while running: the row" "$E/Media/speech.wav" \
        "$(sqlite3 -batch -noheader "$E/support/transcripts.sqlite" "SELECT file_path FROM transcription_exclusions")"
fi
}
# The same through the controls' form, naming the media.
scenario_exclude_named() {
F="$PWD/exclude-named"
if speechRun "$F"; then
    out=$("$dev" coordinator run --support "$F/support" --config "$F/config" --enable "$F/Media" \
        --recognizer "script:$F/script.json" --locale en-US --timeout "$(tovrin_wait_seconds)" \
        --at "first-progress:exclude:$F/Media/speech.wav" 2>"$F/err")
    check "excluded by name at first progress: skipped" "skipped" "$(echo "$out" | field '",".join(o["state"] for r in j["jobs"] for o in r.get("transcriptionOutcomes", []))')"
    check "excluded by name at first progress: no sidecar" no "$([[ -e "$F/Media/speech.wav.transcript.json" ]] && echo yes || echo no)"
    check "excluded by name at first progress: the row" "$F/Media/speech.wav" \
        "$(sqlite3 -batch -noheader "$F/support/transcripts.sqlite" "SELECT file_path FROM transcription_exclusions")"
fi
}

run_scenarios "${2:-}"
