#!/bin/bash
# The confined launches through tovrin-dev, with this user's folders in the
# scenario's folder: `launch prepare` makes exactly the root's folders and
# its preferences; `app compose --ui-testing` and `--demo-studio` build the
# whole root inside it and touch nothing outside; a corrupt confined library
# fails as an invalid configuration and composes once repaired; the
# controlled fixture engine finishes or fails on the test's marker files.
# Usage: tovrin_dev_confined_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$(readlink -f "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"
token=1B4E28BA-2FA1-4D2F-883F-0016D3CCA427
lower=1b4e28ba-2fa1-4d2f-883f-0016d3cca427

setUp() {
    unset XDG_CACHE_HOME XDG_STATE_HOME
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_RUNTIME_DIR="$PWD/run"
    export QT_QPA_PLATFORM=offscreen
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 0700 "$XDG_RUNTIME_DIR"
    root="$PWD/TovrinUITests/$lower"
    export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
}

field() {  # field FILE PYTHON-EXPRESSION-OF-d
    python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}

# Everything under the scenario's folder but the root and the script's own files.
outsideRoot() {
    find "$PWD" -mindepth 1 \( -path "$PWD/TovrinUITests" -o -path "$PWD/TovrinDemoStudio" -o -name '*.json' \
        -o -name '*.txt' -o -path "$PWD/run/*" \) -prune -o -print | sort
}

scenario_launch_prepare_makes_exactly_the_root() {
    setUp
    "$dev" launch prepare --ui-testing >out.json
    check "exit" 0 "$?"
    check "folders" "Application Support,Caches,Destination Library,Library,Outputs,Trash" \
        "$(ls "$root" | paste -sd,)"
    check "printed folders" 6 "$(field out.json "len(d['folders'])")"
    check "preferences" "$root/Application Support/com.tovrin.mac.uitests.$lower.conf" "$(field out.json "d['preferences']")"
    check "output folder" "$root/Outputs" "$(field out.json "d['outputFolder']")"
    check "four fixed folders" 4 "$(grep -c "\.mode=fixedFolder" "$root/Application Support/com.tovrin.mac.uitests.$lower.conf")"
    check "reveal off" 1 "$(grep -c "revealAfterSaving=false" "$root/Application Support/com.tovrin.mac.uitests.$lower.conf")"
    TOVRIN_UI_TEST_OUTPUT_RELATIVE_DIRECTORY=exports/today "$dev" launch prepare --ui-testing >relative.json
    check "relative output" "$root/Library/exports/today" "$(field relative.json "d['outputFolder']")"
    TOVRIN_UI_TEST_OUTPUT_RELATIVE_DIRECTORY=../up "$dev" launch prepare --ui-testing >bad.json
    check "outside output refused" "1 invalidUITestOutputDirectory" "$? $(field bad.json "d['error']")"
    check "nothing outside the root" "$PWD/config $PWD/data $PWD/home $PWD/run" "$(outsideRoot | paste -sd' ')"
}

scenario_compose_stays_inside_the_root() {
    setUp
    TOVRIN_UI_TEST_MONITORED_FOLDER_COUNT=2 TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE=controlled \
        TOVRIN_UI_TEST_SEARCH_SCOPE=transcripts "$dev" app compose --ui-testing >out.json 2>err.txt
    check "exit" 0 "$?"
    check "no failure" None "$(field out.json "d['startupFailure']")"
    check "root" "$root" "$(field out.json "d['root']")"
    check "monitored" "$root/Monitored Folders/Monitored 01,$root/Monitored Folders/Monitored 02" \
        "$(field out.json "','.join(d['monitored'])")"
    check "fixtures" "disabled UITestVisualSearchEmbeddingProvider SilentDeviceEnvironmentMonitor UITestEmbeddingProvider" \
        "$(field out.json "' '.join(d['fixtures'][k] for k in ['engine', 'imageEmbedding', 'deviceMonitor', 'textEmbedding'])")"
    check "visual search" available "$(field out.json "d['visualSearch']")"
    check "scope and folder" "transcripts $root/Library uiTesting" \
        "$(field out.json "d['state']['searchScope'], d['state']['currentFolder'], d['state']['runtimeMode']" | tr -d "(),'")"
    check "properties" "True False False" \
        "$(field out.json "d['properties']['usesUITestWindowGeometry'], d['properties']['preventsStudioClosure'], d['properties']['automaticallyPresentsGettingStarted']" | tr -d "(),'")"
    check "library in the root" yes "$([[ -f "$root/Application Support/library.sqlite" ]] && echo yes || echo no)"
    check "lease free after the quiesce" 0 \
        "$("$dev" lease acquire --dir "$root/Application Support" --owner test >/dev/null 2>&1; echo $?)"
    check "nothing outside the root" "$PWD/config $PWD/data $PWD/home $PWD/run" "$(outsideRoot | paste -sd' ')"
    check "config, data and home untouched" "" "$(find "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME" -mindepth 1)"
    check "the caches in the root" yes "$([[ -d "$root/Caches/com.tovrin.mac/timeline-thumbnails" ]] && echo yes || echo no)"
}

# The automation Moment Watch fixture replaces the store only for its four
# kinds, compared exactly; the watch is loaded and handed to the launch task.
scenario_compose_with_the_moment_watch_fixture() {
    setUp
    TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE=controlled "$dev" app compose --ui-testing >fixture.json 2>err.txt
    check "exit" 0 "$?"
    check "the fixture controller" controlled "$(field fixture.json "d['fixtures']['momentWatch']")"
    check "its watch shown at launch" B87A640D-6E03-46BE-8454-48687A5D48EA "$(field fixture.json "d['properties']['uiTestMomentWatchID']")"
    check "its watch loaded" "Small Window Watch 20" \
        "$(field fixture.json "' '.join(str(w[k]) for w in d['state']['momentWatches'] for k in ['name', 'moments'])")"
    check "no watch database" no "$([[ -e "$root/Application Support/moment-watches.sqlite" ]] && echo yes || echo no)"
    for value in Controlled many-scopes ""; do
        TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE=$value "$dev" app compose --ui-testing >store.json 2>err.txt
        check "'$value': the store-backed controller" "store None 0" \
            "$(field store.json "d['fixtures']['momentWatch'], d['properties']['uiTestMomentWatchID'], len(d['state']['momentWatches'])" | tr -d "(),'")"
    done
}

# The fixture through tovrin-dev: the builder's values and each mutation's outcome.
scenario_shell_momentwatch_fixture_prints_the_fixture() {
    setUp
    "$dev" shell momentwatch-fixture --kind playlist-navigation --root "$PWD/lib" >nav.json
    check "exit" 0 "$?"
    check "two Moments of 18 s at 0" "0.0-18.0:0 0.0-18.0:10" \
        "$(field nav.json "' '.join('%s-%s:%d' % (m['interval']['startSeconds'], m['interval']['endSeconds'], m['segmentIndex']) for m in d['moments'])")"
    check "files" "$PWD/lib/watch-alpha.mov $PWD/lib/watch-bravo.mov" "$(field nav.json "' '.join(m['file'] for m in d['moments'])")"
    check "record and summary" "b87a640d-6e03-46be-8454-48687a5d48ea 0 2 2 2" \
        "$(field nav.json "d['record']['id'], d['record']['sidebarOrder'], d['summary']['rawSegmentCount'], d['summary']['momentCount'], d['summary']['fileCount']" | tr -d "(),'")"
    check "mutations" "ok mutationUnavailable mutationUnavailable mutationUnavailable ok mutationUnavailable mutationUnavailable" \
        "$(field nav.json "' '.join(d['mutations'][k]['outcome'] for k in ['update', 'create', 'rename', 'duplicate', 'delete', 'deleteStoredRecord', 'reorder'])")"
    check "no later page" "0 0 None" "$(field nav.json "d['nextPageAdded'], d['laterPageMoments'], d['nextCursor']" | tr -d "(),'")"
    "$dev" shell momentwatch-fixture --kind controlled-save-failure --root "$PWD/lib" >failing.json
    check "the failing save waits 3 s" "mutationUnavailable True" \
        "$(field failing.json "d['mutations']['update']['outcome'], d['mutations']['update']['seconds'] >= 2.9" | tr -d "(),'")"
    "$dev" shell momentwatch-fixture --kind CONTROLLED --root "$PWD/lib" >other.json
    check "another kind leaves the store" "0 False store" "$? $(field other.json "d['fixture'], d['controller']" | tr -d "(),'")"
    "$dev" shell momentwatch-fixture --kind controlled --root "" >/dev/null 2>bad.txt
    check "a build error exits 1" 1 "$?"
}

scenario_demo_studio_compose_presents_its_library() {
    setUp
    unset TOVRIN_UI_TEST_ROOT TOVRIN_UI_TEST_TOKEN
    demo="$PWD/TovrinDemoStudio/$lower"
    TOVRIN_DEMO_STUDIO_ROOT="$demo" TOVRIN_DEMO_STUDIO_TOKEN="$token" TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE=1 \
        "$dev" app compose --demo-studio >out.json 2>err.txt
    check "exit" 0 "$?"
    check "demo properties" "True True $demo/Library" \
        "$(field out.json "d['properties']['preventsStudioClosure'], d['properties']['preparesIntelligenceForTermination'], d['properties']['demoStudioInitialURL']" | tr -d "(),'")"
    check "read-only source: the disabled engine" disabled "$(field out.json "d['fixtures']['engine']")"
    check "production text embedding" production "$(field out.json "d['fixtures']['textEmbedding']")"
    check "nothing outside the root" "$PWD/config $PWD/data $PWD/home $PWD/run" "$(outsideRoot | paste -sd' ')"
}

scenario_a_corrupt_confined_library_is_an_invalid_configuration_until_repaired() {
    setUp
    mkdir -p "$root/Application Support"
    head -c 8192 /dev/urandom >"$root/Application Support/library.sqlite"
    "$dev" app compose --ui-testing >out.json 2>/dev/null
    check "exit" 1 "$?"
    check "kind and stage" "invalidConfiguration launchConfiguration" \
        "$(field out.json "d['startupFailure']['kind'], d['startupFailure']['stage']" | tr -d "(),'")"
    check "lease free" 0 "$("$dev" lease acquire --dir "$root/Application Support" --owner test >/dev/null 2>&1; echo $?)"
    rm -f "$root/Application Support/library.sqlite"
    "$dev" app compose --ui-testing >again.json 2>/dev/null
    check "composes once repaired" "0 None" "$? $(field again.json "d['startupFailure']")"
}

# A held lease and a damaged Visual Search database are fatal in a confined
# launch; no model folder at all only leaves Visual Search out, unreported.
scenario_a_held_lease_and_a_damaged_image_store_are_invalid_configurations() {
    setUp
    "$dev" launch prepare --ui-testing >/dev/null
    mkfifo hold
    "$dev" lease acquire --dir "$root/Application Support" --owner test --hold <hold >/dev/null 2>&1 &
    local holder=$!
    exec 3>hold
    local lock="$root/Application Support/intelligence-owner.lock"
    leaseHeld() { [[ -f "$lock" ]] && ! flock -n "$lock" true; }
    wait_for "the lease held" leaseHeld
    "$dev" app compose --ui-testing >held.json 2>/dev/null
    check "held lease" "1 invalidConfiguration launchConfiguration" \
        "$? $(field held.json "d['startupFailure']['kind'], d['startupFailure']['stage']" | tr -d "(),'")"
    echo >&3
    exec 3>&-
    wait "$holder"

    "$dev" app compose --ui-testing >plain.json 2>/dev/null
    check "no model: no Visual Search, no report" "0 absent 0" \
        "$? $(field plain.json "d['fixtures']['imageEmbedding'], len(d['reports'])" | tr -d "(),'")"
    head -c 8192 /dev/urandom >"$root/Application Support/image-embeddings.sqlite"
    TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE=controlled "$dev" app compose --ui-testing >damaged.json 2>/dev/null
    check "damaged image store" "1 invalidConfiguration" "$? $(field damaged.json "d['startupFailure']['kind']")"
}

scenario_the_controlled_engine_follows_the_markers() {
    setUp
    mkdir -p media
    echo x >media/clip.mov
    "$dev" fixtures transcribe --root R --engine controlled media/clip.mov >released.json &
    local run=$!
    wait_for "the started marker" test -f "R/Transcription Controls/started-clip.mov"
    check "started marker" yes "$([[ -f "R/Transcription Controls/started-clip.mov" ]] && echo yes || echo no)"
    touch "R/Transcription Controls/release-clip.mov"
    wait "$run"
    check "released" "0 Deterministic UI test transcript" "$? $(field released.json "d['result']['fullText']")"
    check "one preparing event" "preparing" "$(field released.json "','.join(e['stage'] for e in d['events'])")"

    "$dev" fixtures transcribe --root R --engine controlled media/other.mov >failed.json &
    run=$!
    wait_for "the started marker" test -f "R/Transcription Controls/started-other.mov"
    printf 'Disk vanished' >"R/Transcription Controls/failure-other.mov"
    touch "R/Transcription Controls/release-other.mov"
    wait "$run"
    check "failure wins" "1 Disk vanished" "$? $(field failed.json "d['error']['message']")"

    "$dev" fixtures transcribe --root R --engine partial media/clip.mov >partial.json
    check "partial" "1 engine 1 partial" \
        "$? $(field partial.json "d['error']['kind'], len(d['checkpoints']), d['checkpoints'][0]['completion']['state']" | tr -d "(),'")"
}

run_scenarios "${2:-}"
