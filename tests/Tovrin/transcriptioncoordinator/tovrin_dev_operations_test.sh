#!/bin/bash
# End to end through tovrin-dev: a folder's transcription setting (the
# library row, a store that cannot record), the index rebuild job (what the
# index holds afterwards, its job record, a second rebuild and a user rescan
# in its way, a folder turned off meanwhile), the rescan of a folder reached
# through a link, turning a folder off with its transcripts deleted (the
# Trash, the rows, refusals, a held move, no store, a cancelled wait),
# forgetting the capability, and the transcript panel's segments; checked
# with the stock sqlite3 shell, the Trash folder, jobs-history.json and the
# journal. Usage: tovrin_dev_operations_test.sh TOVRIN-DEV [SCENARIO]; each
# scenario starts from its own folder (see tovrin_dev_scenarios.sh).
set -u
dev="$(realpath -- "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"
trap 'chattr -R -i "$tmp" 2>/dev/null; chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
setUp() {
    unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_STATE_HOME
    export LC_ALL=C.UTF-8 XDG_DATA_HOME="$PWD/xdg"
    S="$PWD/support"
    M="$PWD/m"
    mkdir -p "$S" "$M" "$XDG_DATA_HOME"
}
t() { sqlite3 -batch -noheader "$S/transcripts.sqlite" "$@"; }
l() { sqlite3 -batch -noheader "$S/library.sqlite" "$@"; }
sidecar() {  # sidecar MEDIA [TEXT]: a two-segment transcript beside MEDIA (made too when missing)
    [[ -e "$1" ]] || head -c 64 /dev/urandom > "$1"
    sidecar_document "$1" "${2:-hi}" there > "$1.transcript.json"
}
indexed() {  # indexed MEDIA [TEXT]: a sidecar and its index row
    sidecar "$@"
    "$dev" transcript index "$1" --db "$S/transcripts.sqlite" >/dev/null
}
rows() { t "SELECT file_path FROM transcripts ORDER BY file_path" | tr '\n' ' '; }
journalCount() { "$dev" journal list | field "len([e for e in j['events'] if '$1' in json.dumps(e)])"; }
# Makes FILE refuse writes, also for root: immutable where the file system allows it, else read-only.
refuseWrites() {
    if [[ $(id -u) == 0 ]]; then
        chattr +i "$1" 2>/dev/null && return 0
        return 1
    fi
    chmod 444 "$1"
}
allowWrites() { chattr -i "$1" 2>/dev/null; chmod 644 "$1"; }

# --- On with given items and without, the row as the library keeps it, off; a library that cannot record.
scenario_folder_setting() {
setUp
head -c 64 /dev/urandom > "$M/new.mov"
sidecar "$M/old.mov"
echo "[\"$M/old.mov\"]" > items.json
out=$("$dev" transcription folder-setting "$M" on --support "$S" --items items.json --trace-corpus)
check "on: saved" "true [\"$M\"]" "$(echo "$out" | field 'json.dumps(j["saved"]) + " " + json.dumps(j["enabledDirectories"])')"
check "on: the given item reconciled, the other not listed" "{\"$M/old.mov\": \"transcribed\"}" \
    "$(echo "$out" | field '{k: v["status"] for k, v in j["statuses"].items()}')"
check "on: announced after the pass" "sidecarAdopted directoryEligibilityChanged" \
    "$(echo "$out" | field '" ".join(c["reason"] for c in j["corpusChanges"])')"
check "row" "1|1|" "$(l "SELECT enabled, configuration_version, configuration_json FROM directory_capabilities WHERE capability_id = 'transcription'")"
check "folder bookmark" 1 "$(l "SELECT COUNT(*) FROM monitored_directories WHERE canonical_path = '$M' AND bookmark IS NOT NULL")"
# Without items the folder is listed: the new file is queued, with the folder's job.
out=$("$dev" transcription folder-setting "$M" on --support "$S")
check "listed: queued" "[\"$M/new.mov\"]" "$(echo "$out" | field 'j["queued"]')"
check "listed: the folder job" "running Transcribe m" "$(echo "$out" | field 'j["activity"]["controlState"] + " " + j["activity"]["job"]["title"]')"
# On conflict only enabled and updated_at change.
l "UPDATE directory_capabilities SET configuration_version = 5, configuration_json = '{}', updated_at = '2000-01-01 00:00:00.000'"
out=$("$dev" transcription folder-setting "$M" off --support "$S" --trace-corpus)
check "off" "true [] directoryEligibilityChanged" "$(echo "$out" | field 'json.dumps(j["saved"]) + " " + json.dumps(j["enabledDirectories"]) + " " + j["corpusChanges"][-1]["reason"]')"
check "off: the row" "0|5|{}|1" "$(l "SELECT enabled, configuration_version, configuration_json, updated_at > '2000-01-01 00:00:00.000' FROM directory_capabilities")"
# A store that cannot record: reported, exit 1, nothing changed (the folder stays off).
if refuseWrites "$S/library.sqlite"; then
    out=$("$dev" transcription folder-setting "$M" on --support "$S" --trace-corpus); rc=$?
    allowWrites "$S/library.sqlite"
    check "refused: exit" 1 "$rc"
    check "refused: reported" "false [] [] The transcription folder setting could not be saved.

Code: TVR-IDX-0002" "$(echo "$out" | field 'json.dumps(j["saved"]) + " " + json.dumps(j["enabledDirectories"]) + " " + json.dumps(j["corpusChanges"]) + " " + j["storeErrorMessage"]')"
    check "refused: journal" 1 "$(journalCount TVR-IDX-0002)"
    check "refused: the row" 0 "$(l "SELECT enabled FROM directory_capabilities")"
else
    echo "note: no way to make the library read-only here; the refusal is covered in-process"
fi
}

# --- Rebuild: exactly the enabled folders' valid sidecars, vectors cleared, the job as the history keeps it,
# --- a second rebuild in its way; then a user rescan in its way, and a folder turned off while it runs.
scenario_rebuild() {
setUp
A="$PWD/Alpha" B="$PWD/Beta"
mkdir -p "$A" "$B"
sidecar "$A/one.mov"; sidecar "$A/two.mov"; sidecar "$B/three.mov"; sidecar "$M/once.mov"
# A first rebuild over all three folders indexes every sidecar.
"$dev" coordinator rebuild-index --support "$S" --enable "$A" --enable "$B" --enable "$M" >/dev/null
check "first rebuild" "$A/one.mov $A/two.mov $B/three.mov $M/once.mov " "$(rows)"
head -c 64 /dev/urandom > "$A/broken.mov"; echo '{not json' > "$A/broken.mov.transcript.json"
segment=$(t "SELECT id FROM segments LIMIT 1")
echo "[{\"segmentID\": $segment, \"vector\": [1, 0, 0, 0]}]" | "$dev" transcripts vectors store --recipe r --db "$S/transcripts.sqlite" >/dev/null
t "INSERT INTO transcript_vector_skips (segment_id, recipe_identifier) SELECT id, 'r' FROM segments"
busy="Transcript index maintenance is already running. Open Jobs to review its progress."
out=$("$dev" coordinator rebuild-index --support "$S" --enable "$A" --enable "$B" --at scanning#1:rebuild --trace-corpus); rc=$?
check "rebuilt, a second rebuild refused" "1 None|$busy" "$rc $(echo "$out" | field 'str(j["error"]) + "|" + j["attempts"][0]["error"]')"
check "rows" "$A/one.mov $A/two.mov $B/three.mov " "$(rows)"
check "vectors and their bookkeeping" "0|0|0" "$(t "SELECT (SELECT COUNT(*) FROM transcript_vector_state), (SELECT COUNT(*) FROM transcript_vector_skips), (SELECT COUNT(*) FROM transcript_vector_rows)")"
check "phases" '["Preparing rebuild\u2026", "Deleting derived search data\u2026", "Scanning 1 of 2: Alpha", "Scanning 2 of 2: Beta"]' \
    "$(echo "$out" | field 'j["phases"]')"
check "corpus changes" "rebuilding settled" "$(echo "$out" | field '" ".join(c["phase"] for c in j["corpusChanges"])')"
check "history" "2|indexing|Rebuild Transcript Search|2 enabled folders|succeeded|Rebuilt transcript search from saved transcripts in 2 enabled folders." \
    "$(python3 -c 'import json,sys; r=[x for x in json.load(open(sys.argv[1])) if x["title"]=="Rebuild Transcript Search"]; print("|".join([str(len(r)), r[0]["kind"], r[0]["title"], r[0]["magnitude"], r[0]["state"], r[0]["message"]]))' "$S/jobs-history.json")"
check "an invalid sidecar is no failure" 0 "$(journalCount TVR-TRN-0005)"

out=$("$dev" coordinator rebuild-index --support "$S" --enable "$A" --while-rescanning); rc=$?
check "while a rescan runs" "1|$busy|0" "$rc|$(echo "$out" | field 'j["error"] + "|" + str(len(j["phases"])) ')"
out=$("$dev" coordinator rebuild-index --support "$S" --enable "$A" --enable "$B" --at "scanning#1:disable:$B")
check "a folder turned off meanwhile shows its phase" "Scanning 2 of 2: Beta" "$(echo "$out" | field 'j["phases"][-1]')"
check "and is not indexed again" "$A/one.mov $A/two.mov " "$(rows)"
}

# --- The single-folder rescan titles a folder reached through a link by the link's name.
scenario_rescan_link() {
setUp
ln -s "$M" "$PWD/Interviews"
out=$("$dev" coordinator rescan --support "$S" --enable "$M" --folder "$PWD/Interviews")
check "title" "Rescan Interviews|1 enabled folder|succeeded" "$(echo "$out" | field 'j["jobs"][0]["title"] + "|" + j["jobs"][0]["magnitude"] + "|" + j["jobs"][0]["state"]')"
out=$("$dev" coordinator rescan --support "$S" --folder "$PWD/Interviews")
check "not enabled: no job" 1 "$(echo "$out" | field 'len(j["jobs"])')"
}

# --- Cleanup: the inventory, then the sidecars in the Trash, the rows gone, the folder off, and a
# --- sidecar the Trash refuses (its Trash record's name would pass the file system's limit).
scenario_cleanup() {
setUp
long=$(printf 'r%.0s' $(seq 232)).mov
for name in both.mov sidecar-only.mov row-only.mov "$long"; do sidecar "$M/$name"; done
# Turning on adopts the four sidecars; then one sidecar goes, its row stays, and one row goes.
"$dev" transcription folder-setting "$M" on --support "$S" >/dev/null
rm "$M/row-only.mov.transcript.json"; t "DELETE FROM transcripts WHERE file_path = '$M/sidecar-only.mov'"
out=$("$dev" transcription inventory "$M" --support "$S")
check "inventory" "[\"$M/both.mov\", \"$M/row-only.mov\", \"$M/$long\"] [\"$M/both.mov\", \"$M/$long\", \"$M/sidecar-only.mov\"] 0 False" \
    "$(echo "$out" | field 'json.dumps(j["indexedMediaPaths"]) + " " + json.dumps(sorted(j["sidecarsByMediaPath"])) + " " + str(j["queuedCount"]) + " " + str(j["hasActiveTranscription"])')"
out=$("$dev" transcription cleanup "$M" --support "$S" --trace-corpus); rc=$?
check "cleanup: exit with a failure" 1 "$rc"
check "cleanup: counts" "3 3 2 1 2" "$(echo "$out" | field '" ".join(str(j[k]) for k in ["discoveredSidecars", "discoveredIndexRows", "trashedSidecars", "alreadyMissingSidecars", "removedIndexRows"])')"
check "cleanup: the refused sidecar" "trash|$M/$long|A transcript sidecar could not be moved to Trash.

Code: TVR-FIL-0005" "$(echo "$out" | field '"|".join([j["failures"][0]["stage"], j["failures"][0]["path"], j["failures"][0]["message"]]) if len(j["failures"]) == 1 else j["failures"]')"
for name in both.mov sidecar-only.mov; do
    check "in the Trash: $name" yes "$([[ -f "$XDG_DATA_HOME/Trash/files/$name.transcript.json" && -f "$XDG_DATA_HOME/Trash/info/$name.transcript.json.trashinfo" && ! -e "$M/$name.transcript.json" ]] && echo yes)"
done
check "the refused one stays, with its row" "yes $M/$long " "$([[ -f "$M/$long.transcript.json" ]] && echo yes) $(rows)"
check "turned off" "0 []" "$(l "SELECT enabled FROM directory_capabilities") $(echo "$out" | field 'j["enabledDirectories"]')"
check "one removal announced" "transcriptRemoved" "$(echo "$out" | field '" ".join(c["reason"] for c in j["corpusChanges"])')"
check "reported" 1 "$(journalCount TVR-FIL-0005)"
}

# --- Cleanups that stop: a move settling in the folder, a cancelled wait for the folder's running
# --- transcription, no transcript index; then forgetting the capability.
scenario_cleanup_stops() {
setUp
echo '[]' > empty.json
sidecar "$M/again.mov"
"$dev" transcription folder-setting "$M" on --support "$S" >/dev/null
out=$("$dev" transcription cleanup "$M" --support "$S" --hold-move)
check "held move" "configuration|A file move is still settling in this folder. Try again when it finishes.|[\"$M\"]" \
    "$(echo "$out" | field 'j["failures"][0]["stage"] + "|" + j["failures"][0]["message"] + "|" + json.dumps(j["enabledDirectories"])')"
check "forget while enabled" true "$("$dev" transcription forget-capability "$M" --support "$S" | field 'json.dumps(j["capabilityRecorded"])')"
# The folder's transcription runs and never ends: the cancellation ends the wait.
out=$("$dev" transcription cleanup "$M" --support "$S" --active "$M/again.mov" --cancel-after-ms 300 --trace-corpus)
check "cancelled wait" "cancellation|Transcript cleanup was cancelled while waiting for the active transcription to finish.|0|transcriptRemoved" \
    "$(echo "$out" | field '"|".join([j["failures"][0]["stage"], j["failures"][0]["message"], str(j["trashedSidecars"]), j["corpusChanges"][-1]["reason"]])')"
check "cancelled wait: kept, turned off" "yes 0 1" "$([[ -f "$M/again.mov.transcript.json" ]] && echo yes) $(l "SELECT enabled FROM directory_capabilities") $(t "SELECT COUNT(*) FROM transcripts")"
# No index: stopped before turning anything off.
"$dev" transcription folder-setting "$M" on --support "$S" --items empty.json >/dev/null
mv "$S/transcripts.sqlite" "$S/kept.sqlite"; mkdir "$S/transcripts.sqlite"
out=$("$dev" transcription cleanup "$M" --support "$S")
check "no store" "discovery|The transcript index is unavailable for cleanup.

Code: TVR-IDX-0001|1" "$(echo "$out" | field 'j["failures"][0]["stage"] + "|" + j["failures"][0]["message"]')|$(l "SELECT enabled FROM directory_capabilities")"
rmdir "$S/transcripts.sqlite"; mv "$S/kept.sqlite" "$S/transcripts.sqlite"
# Once off, the capability row alone goes.
"$dev" transcription folder-setting "$M" off --support "$S" >/dev/null
check "forget" "false 1 1" "$("$dev" transcription forget-capability "$M" --support "$S" | field 'json.dumps(j["capabilityRecorded"])') $(l "SELECT COUNT(*) FROM monitored_directories") $(t "SELECT COUNT(*) FROM transcripts")"
}

# --- Segments: the index's, else the sidecar's, else none.
scenario_segments() {
setUp
indexed "$M/both.mov" index; sidecar "$M/both.mov" sidecar
sidecar "$M/sidecar-only.mov" sidecar
head -c 64 /dev/urandom > "$M/none.mov"
ln -s "$M/sidecar-only.mov.transcript.json" "$M/linked.mov.transcript.json"; head -c 64 /dev/urandom > "$M/linked.mov"
seg() { "$dev" transcription segments "$1" --support "$S" | field '" ".join(s["text"] for s in j["segments"])'; }
check "from the index" "index there" "$(seg "$M/both.mov")"
check "from the sidecar" "sidecar there" "$(seg "$M/sidecar-only.mov")"
check "neither" "" "$(seg "$M/none.mov")"
check "a linked sidecar is not read" "" "$(seg "$M/linked.mov")"
}

run_scenarios "${2:-}"
