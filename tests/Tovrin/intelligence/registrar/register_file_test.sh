#!/bin/bash
# `tovrin-dev library register-file` on real folders: the printed target, the
# registrar's refusal, and what SQL then shows of the folder.
# Usage: register_file_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$(readlink -f "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../support/tovrin_dev_scenarios.sh"

setUp() {
    root="$(readlink -f "$PWD")"
    db="$root/library.sqlite"
    mkdir -p "$root/Media" "$root/Desktop"
    printf '{"%s": {"uuid": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "supportsPersistentIDs": true, "removable": false}}' "$root" > "$root/volumes.json"
    printf 'audio' > "$root/Media/Interview.m4a"
    printf 'video' > "$root/Media/Walk.mov"
}
register() { "$dev" library register-file "$db" "$1" --volume-facts "$root/volumes.json" >"$root/out" 2>"$root/err"; rc=$?; }
q() { sqlite3 "$db" "$1"; }

scenario_registers_a_linked_file() {
    setUp
    ln -s "$root/Media/Interview.m4a" "$root/Desktop/Shortcut.m4a"
    register "$root/Desktop/Shortcut.m4a"
    check exit 0 "$rc"
    check canonical-path "$root/Media/Interview.m4a" "$(field 'j["canonicalPath"]' <"$root/out")"
    check asset "$(q "SELECT asset_id || '|' || current_revision_id FROM assets a JOIN asset_locations l USING (asset_id) WHERE l.canonical_path = '$root/Media/Interview.m4a'")" \
        "$(field 'j["assetID"] + "|" + j["revisionID"]' <"$root/out")"
    check monitored "$root/Media" "$(q 'SELECT canonical_path FROM monitored_directories')"
    check census-applied 2 "$(q "SELECT COUNT(*) FROM asset_locations WHERE availability = 'available'")"
}

scenario_refuses_a_missing_file_after_registering_its_folder() {
    setUp
    register "$root/Media/./Gone.m4a"
    check exit 1 "$rc"
    check out "" "$(cat "$root/out")"
    check message "tovrin-dev: The selected file is unavailable or unsupported: $root/Media/Gone.m4a" "$(cat "$root/err")"
    check monitored "$root/Media" "$(q 'SELECT canonical_path FROM monitored_directories')"
    check census-applied "$root/Media/Interview.m4a;$root/Media/Walk.mov" "$(q "SELECT group_concat(canonical_path, ';') FROM (SELECT canonical_path FROM asset_locations ORDER BY 1)")"
}

run_scenarios "${2:-}"
