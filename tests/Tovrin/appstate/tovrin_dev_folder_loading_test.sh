#!/bin/bash
# End to end through tovrin-dev: folder loads scripted with `appstate run`
# over a scratch tree: overlapping loads with held listings, a refused
# package, a vanished folder, the restoration record, the viewport memory and
# the first-observation dates of a library database.
# Usage: tovrin_dev_folder_loading_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

makeTree() {
    mkdir -p A B Home Drive Other Trip.photoslibrary
    : > A/a1.mov; : > A/a2.png; : > B/b1.mov; : > Home/h.mov; : > Drive/d.mov; : > Trip.photoslibrary/db
}

# Runs the steps (one JSON value a line on standard input) and prints the output lines.
run() {
    stepsScript script.json
    "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --script script.json "$@"
}
load() {  # load PATH [FLAGS-JSON]
    echo "{\"call\": \"loadFolder\", \"arguments\": {\"url\": \"$PWD/$1\"${2:+, $2}}}"
}

scenario_only_the_newest_of_overlapping_loads_publishes() {
    makeTree
    local out
    out=$( { load A; echo '{"call": "holdListing"}'; load A; load B; echo '{"call": "releaseListing"}'; } | run)
    check "held load waits" "null True" "$(echo "$out" | step 2 "str(j['outcome']) .replace('None', 'null') + ' ' + str(j['isLoadingFolder'])")"
    check "outcomes" '["superseded", "loaded"]' "$(echo "$out" | step 4 "[l['outcome'] for l in j['loads']]")"
    check "shown" "$PWD/B b1.mov" "$(echo "$out" | step 4 "j['currentFolder'] + ' ' + ' '.join(j['items'])")"
    check "recorded" "$PWD/B" "$(echo "$out" | step 4 "j['keys']['preferences.currentFolderPath']")"
    check "nothing journaled" "[]" "$(echo "$out" | step 4 "j['journal']")"
}

scenario_packages_and_vanished_folders() {
    makeTree
    local out
    out=$( { load A; load Trip.photoslibrary; load Gone; load Gone '"defersUnavailable": true'; } | run)
    check "package" "failed unsupportedPackage None []" \
        "$(echo "$out" | step 1 "' '.join([j['outcome'], j['folderLoadFailure']['kind'], str(j['lastErrorMessage']), json.dumps(j['journal'])])")"
    check "vanished" "failed unavailable TVR-FIL-0001" \
        "$(echo "$out" | step 2 "' '.join([j['outcome'], j['folderLoadFailure']['kind'], j['journal'][0]['code']])")"
    check "vanished message ends with its code" "True" "$(echo "$out" | step 2 "str(j['lastErrorMessage'].endswith('\n\nCode: TVR-FIL-0001'))")"
    check "deferred" "unavailable None None []" \
        "$(echo "$out" | step 3 "' '.join([j['outcome'], str(j['folderLoadFailure']), str(j['lastErrorMessage']), json.dumps(j['journal'])])")"
    check "the listing stays" "$PWD/A" "$(echo "$out" | step 3 "j['keys']['preferences.currentFolderPath']")"
}

scenario_the_restoration_record_survives_fallbacks_only() {
    makeTree
    local out key="preferences.unavailableRestorationPath.v1"
    out=$( {
        echo "{\"call\": \"recordUnavailableRestoration\", \"arguments\": {\"url\": \"$PWD/Drive\"}}"
        load Home '"restoresSelection": true, "keepsUnavailableRestoration": true'
        load Drive '"keepsUnavailableRestoration": true'
        echo "{\"call\": \"recordUnavailableRestoration\", \"arguments\": {\"url\": \"$PWD/Drive\"}}"
        load Other
    } | run)
    check "kept by a fallback" "$PWD/Drive" "$(echo "$out" | step 1 "j['keys']['$key']")"
    check "cleared by its folder" "None" "$(echo "$out" | step 2 "str(j['keys']['$key'])")"
    check "cleared by another load" "None" "$(echo "$out" | step 4 "str(j['keys']['$key'])")"
}

scenario_viewport_memory_evicts_by_storing_and_keeps_offsets_to_their_mode() {
    local i out
    for i in $(seq 0 33); do mkdir -p "F$i"; : > "F$i/x.mov"; done
    out=$( {
    for i in $(seq 0 33); do
        load "F$i"
        echo "{\"call\": \"recordBrowserViewport\", \"arguments\": {\"leadingItemID\": \"$PWD/F$i/x.mov\", \"contentOffset\": $i.5}}"
    done
    echo "{\"call\": \"savedBrowserViewport\", \"arguments\": {\"url\": \"$PWD/F20\", \"mode\": \"grid\"}}"
    echo "{\"call\": \"savedBrowserViewport\", \"arguments\": {\"url\": \"$PWD/F20\", \"mode\": \"table\"}}"
    echo "{\"call\": \"takePendingBrowserRestore\", \"arguments\": {\"url\": \"$PWD/F33\", \"mode\": \"grid\"}}"
    } | run)
    check "32 kept, the two oldest gone" "32 $PWD/F2" "$(echo "$out" | step 67 "str(len(j['viewportLRU'])) + ' ' + j['viewportLRU'][0]")"
    check "another mode has no offset" "grid None $PWD/F20/x.mov" \
        "$(echo "$out" | step 68 "' '.join([j['browserMode'], str(j['contentOffset']), j['leadingItemID']])")"
    check "its own mode has it" "20.5" "$(echo "$out" | step 69 "str(j['contentOffset'])")"
    check "a mismatched take is consumed" "None None" "$(echo "$out" | step 70 "str(j['taken']) + ' ' + str(j['pendingBrowserRestore'])")"
}

scenario_first_observation_dates_from_the_library() {
    makeTree
    "$dev" library register-file "$PWD/library.sqlite" "$PWD/A/a1.mov" --now "2024-05-06 07:08:09.000" > /dev/null \
        || { echo "FAIL register"; failures=$((failures + 1)); }
    : > A/later.mov
    local out
    # The dates arrive after the load: waited for until two items carry one.
    out=$( { load A; echo '{"call": "awaitFirstObservations", "arguments": {"count": 2}}'; } \
        | run --library "$PWD/library.sqlite")
    check "dates patched in, the file added later has none" '["a1.mov", "a2.png"]' \
        "$(echo "$out" | step 1 "sorted(j['firstObservedAt'])")"
}

scenario_malformed_steps_fail() {
    makeTree
    echo '[{"call": "loadFolder", "arguments": {}}]' > bad.json
    expectFailure "no url" 'the operation needs "url": a path' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --script bad.json
    echo "[{\"call\": \"loadFolder\", \"arguments\": {\"url\": \"$PWD/A\", \"defersUnavailable\": 1}}]" > bad.json
    expectFailure "a flag that is no boolean" '"defersUnavailable" is true or false' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --script bad.json
}

run_scenarios "${2:-}"
