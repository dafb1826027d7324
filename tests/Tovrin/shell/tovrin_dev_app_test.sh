#!/bin/bash
# The application's composition root through tovrin-dev, with this user's
# folders in the scenario's folder: a folder turned on after launch is
# transcribed while the root runs and its words are found; a corrupt library
# ends start-up with the lease free; the storage snapshot; the recovery
# view's pictures.
# Usage: tovrin_dev_app_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$(readlink -f "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"

setUp() {
    unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" QT_QPA_PLATFORM=offscreen
    mkdir -p "$HOME" "$PWD/Media"
}

# Whether the library in S has a folder's transcription turned on.
transcriptionOn() {
    [[ $(sqlite3 S/library.sqlite "SELECT count(*) FROM directory_capabilities
        WHERE capability_id = 'transcription' AND enabled = 1" 2>/dev/null) -ge 1 ]]
}

field() {  # field FILE PYTHON-EXPRESSION-OF-d
    python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}

scenario_transcribes_a_folder_turned_on_after_launch() {
    setUp
    sh "$here/../../support/make-speech-fixture.sh" "the quick brown fox jumps over the lazy dog" speech.wav || {
        check "speech fixture" made missing
        return
    }
    "$dev" app compose --support S --enable-transcription "$PWD/Media" --hold-until stop >out.json 2>err.txt &
    local root=$!
    wait_for --show "cat err.txt" "the folder's transcription turned on" transcriptionOn
    cp speech.wav Media/speech.wav
    wait_for --show "cat err.txt; ls -la Media" "the sidecar" test -f Media/speech.wav.transcript.json
    touch stop
    wait "$root"
    check "exit" 0 "$?"
    check "sidecar" yes "$([[ -f Media/speech.wav.transcript.json ]] && echo yes || echo no)"
    check "enabled folders" "['$PWD/Media']" "$(field out.json "d['enabledFolders']")"
    check "no failure" None "$(field out.json "d['startupFailure']")"
    check "lease held while running" True "$(field out.json "d['lease']['held']")"
    check "intervals ended" True "$(field out.json "all(i['ended'] for i in d['intervals'])")"
    check "interval order" "ApplicationInitialization,HelperIdentity,HelperHandoff,FileMutationRecovery,LibraryStoreOpen,TranscriptionConstruction,AppStateConstruction" \
        "$(field out.json "','.join(i['name'] for i in d['intervals'])")"
    check "no model, no notice" "absent []" "$(field out.json "d['visualSearch'], d['reports']" | tr -d "(),'" )"
    check "search finds the word" 1 \
        "$("$dev" search transcripts --folder "$PWD/Media" --support S fox | head -1 | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["results"]))')"
    check "the job is in the history" True \
        "$(python3 -c 'import json,sys; print(any(r["kind"] == "transcription" for r in json.load(open(sys.argv[1]))))' S/jobs-history.json)"
    check "lease free after the quiesce" 0 "$("$dev" lease acquire --dir S --owner test >/dev/null 2>&1; echo $?)"
}

scenario_a_corrupt_library_fails_with_the_lease_free() {
    setUp
    mkdir -p S && head -c 8192 /dev/urandom >S/library.sqlite
    "$dev" app compose --support S >out.json 2>/dev/null
    check "exit" 1 "$?"
    check "kind" "corruptLibrary primaryLibrary SQLite" \
        "$(field out.json "d['startupFailure']['kind'], d['startupFailure']['stage'], d['startupFailure']['nativeErrorDomain']" | tr -d "(),'")"
    check "reveal folder" "$PWD/S" "$(field out.json "d['startupFailure']['supportDirectoryURL']")"
    check "fatal report" "TVR-IDX-0001" "$(field out.json "d['reports'][-1]['code']")"
    check "lease free" 0 "$("$dev" lease acquire --dir S --owner test >/dev/null 2>&1; echo $?)"
}

scenario_a_hosted_launch_keeps_its_data_apart() {
    setUp
    "$dev" app compose --hosted >out.json 2>/dev/null
    check "exit" 0 "$?"
    check "hosted folder" yes "$(field out.json "d['lease']['supportDirectory']" | grep -q "/TovrinAppHostedTests/[0-9]*$" && echo yes || echo no)"
    check "no agent asked" False "$(field out.json "'HelperIdentity' in [i['name'] for i in d['intervals']]")"
    check "user data untouched" no "$([[ -e data/Tovrin/library.sqlite ]] && echo yes || echo no)"
}

scenario_storage_snapshot() {
    setUp
    mkdir -p S
    head -c 1000 /dev/zero >S/library.sqlite
    head -c 200 /dev/zero >S/library.sqlite-wal
    head -c 30 /dev/zero >S/image-embeddings.sqlite-shm
    head -c 5000 /dev/zero >S/user-tags.sqlite
    head -c 7000 /dev/zero >S/moment-watches.sqlite
    check "counted" 1230 "$("$dev" storage snapshot --support S | python3 -c 'import json,sys; print(json.load(sys.stdin)["intelligenceDatabaseBytes"])')"
    check "missing folder" 0 "$("$dev" storage snapshot --support nowhere | python3 -c 'import json,sys; print(json.load(sys.stdin)["intelligenceDatabaseBytes"])')"
}

scenario_recovery_view_shots() {
    setUp
    local kind
    for kind in corruptLibrary unavailableStorage incompatibleLibrary ownershipUnavailable invalidConfiguration unknown noSupportFolder; do
        "$dev" ui shot --widget "startup.recovery.$kind" --out "$kind.png" >/dev/null 2>&1
        check "shot $kind" yes "$([[ -s $kind.png ]] && echo yes || echo no)"
    done
}

run_scenarios "${2:-}"
