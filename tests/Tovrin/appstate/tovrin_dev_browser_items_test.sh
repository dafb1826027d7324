#!/bin/bash
# End to end through tovrin-dev: the state's browser list over a fixture tree
# of empty and sized files (no media needed), its selection, and Visual
# Search's tag eligibility over a tag database the tag commands build.
# Usage: tovrin_dev_browser_items_test.sh TOVRIN-DEV [SCENARIO]; each
# scenario has a scratch folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# The tree: two folders, sized and empty files, names whose digits and case matter.
makeTree() {
    mkdir -p Trip/"B folder" Trip/"a folder"
    head -c 300 /dev/zero > Trip/file10.txt
    head -c 200 /dev/zero > Trip/file2.txt
    head -c 50 /dev/zero > Trip/photo.jpg
    head -c 70 /dev/zero > Trip/beach.jpg
    : > Trip/empty.txt
    : > Trip/song.mp3
    : > Trip/misc.bin
    : > Trip/A.txt
    : > Trip/a.txt
    touch -d "2024-01-01 10:00" Trip/file10.txt
    touch -d "2024-02-01 10:00" Trip/file2.txt
}

items() { "$dev" appstate items "$PWD/Trip" "$@"; }
names() { field "' '.join(j['$1'])"; }

scenario_folders_first_and_missing_values_last() {
    makeTree
    local sort direction out first
    for sort in name modifiedDate dateAdded fileSize mediaKind tags; do
        for direction in "" --reversed; do
            # Two items left as the listing gives them: no size, no date.
            out=$(items --sort "$sort" $direction --unread beach.jpg --unread misc.bin)
            first=$(echo "$out" | field "' '.join(j['items'][:2])")
            [[ "$first" == "a folder B folder" || "$first" == "B folder a folder" ]] \
                || { echo "FAIL $sort $direction: folders not first: $first"; failures=$((failures + 1)); }
            case "$sort" in
            fileSize | modifiedDate)
                check "$sort $direction: unread last" "beach.jpg misc.bin" \
                    "$(echo "$out" | field "' '.join(sorted(j['items'][-2:]))")" ;;
            esac
        done
    done
    check "largest first" "a folder B folder file10.txt file2.txt beach.jpg photo.jpg A.txt a.txt empty.txt misc.bin song.mp3" \
        "$(items --sort fileSize | names items)"
    check "smallest first, missing last" "B folder a folder song.mp3 empty.txt a.txt A.txt photo.jpg file2.txt file10.txt misc.bin beach.jpg" \
        "$(items --sort fileSize --reversed --unread beach.jpg --unread misc.bin | names items)"
    check "numbers by value, bytes breaking case ties" "a folder B folder A.txt a.txt beach.jpg empty.txt file2.txt file10.txt misc.bin photo.jpg song.mp3" \
        "$(items --sort name | names items)"
    # No library: no date added, so names decide, and names the collation
    # finds the same go by path.
    check "date added ties by path" "A.txt a.txt" "$(items --sort dateAdded | field "' '.join(n for n in j['items'] if n.lower() == 'a.txt')")"
    check "date added ties by path, reversed" "a.txt A.txt" \
        "$(items --sort dateAdded --reversed | field "' '.join(n for n in j['items'] if n.lower() == 'a.txt')")"
    check "newest first" "file2.txt file10.txt" \
        "$(items --sort modifiedDate | field "' '.join(n for n in j['items'] if n.startswith('file'))")"
    check "kinds by name" "a folder B folder song.mp3 A.txt a.txt empty.txt file2.txt file10.txt beach.jpg photo.jpg misc.bin" \
        "$(items --sort mediaKind | names items)"

    # Tagged files by tag, the untagged after them both ways.
    local beach family
    beach=$(python3 -c 'import uuid; print(str(uuid.uuid4()).upper())')
    family=$(python3 -c 'import uuid; print(str(uuid.uuid4()).upper())')
    cat > tags.json <<JSON
{"song.mp3": {"wholeFile": ["Family"], "tagIDs": ["$family"]},
 "photo.jpg": {"wholeFile": ["Beach"], "tagIDs": ["$beach"]},
 "a folder": {"wholeFile": ["Aardvark"], "tagIDs": ["$beach"]}}
JSON
    check "tags" "photo.jpg song.mp3 A.txt" "$(items --sort tags --tags tags.json | field "' '.join(j['items'][2:5])")"
    check "tags reversed" "song.mp3 photo.jpg misc.bin" \
        "$(items --sort tags --reversed --tags tags.json | field "' '.join(j['items'][2:5])")"
    check "a tag filter drops folders" "photo.jpg song.mp3" \
        "$(items --tags tags.json --tag-filter "$beach" --tag-filter "$family" | names items)"
    check "status while details are read" "Preparing Size sort" \
        "$(items --sort fileSize --enriching | field "j['sortPreparationStatus']")"
    check "no status after" "null" "$(items --sort fileSize | field "j['sortPreparationStatus']")"
}

scenario_filters_and_search() {
    makeTree
    local all="a folder B folder A.txt a.txt beach.jpg empty.txt file2.txt file10.txt misc.bin photo.jpg song.mp3"
    check "blank text shows everything" "$all" "$(items --search '   ' | names items)"
    check "an incomplete query shows nothing" "" "$(items --search 'name:' --scope folder | names items)"
    check "a word" "file2.txt file10.txt" "$(items --search file --scope folder | names items)"
    check "the all scope matches paths" "$all" "$(items --search trip | names items)"
    local out
    out=$(items --filter images --filter videos --filter audio --filter folders --filter documents)
    check "other is never admitted" "a folder B folder A.txt a.txt beach.jpg empty.txt file2.txt file10.txt photo.jpg song.mp3" \
        "$(echo "$out" | names items)"
    check "five filters" "5 Types" "$(echo "$out" | field "j['mediaFilterTitle']")"
    out=$(items --filter audio --filter images --search file --scope folder)
    check "two filters" "Images + Audio" "$(echo "$out" | field "j['mediaFilterTitle']")"
    # Qt's list of the C locale, as CI runs.
    check "the filter list" "Images, Audio" "$(echo "$out" | field "j['activeMediaFilterList']")"
    check "matches hidden by the filters" "true" "$(echo "$out" | field "j['hasMatchesHiddenByMediaFilters']")"
    check "nothing shown" "" "$(echo "$out" | names items)"
}

scenario_background_search_at_the_threshold() {
    makeTree
    local out
    out=$(items --search file --scope folder --threshold 11 --wait)
    check "searched in the background" "true" "$(echo "$out" | field "j['background']")"
    check "first the filtered listing" "11" "$(echo "$out" | field "len(j['interim'])")"
    check "then the matches" "file2.txt file10.txt" "$(echo "$out" | names published)"
    check "one more revision" "true" "$(echo "$out" | field "j['revision'] == j['interimRevision'] + 1")"
    out=$(items --search file --scope folder --threshold 12)
    check "one below the threshold: here" "false" "$(echo "$out" | field "j['background']")"
    check "one below the threshold: the matches" "file2.txt file10.txt" "$(echo "$out" | names items)"
}

# appstate run: listings, tag filters and patches on one state. A listing
# asks for its folder's tags, whose answer counts a revision when it comes:
# the patches wait for it.
scenario_listing_reloads_and_patches() {
    makeTree
    mkdir -p Other && : > Other/x.txt
    local beach
    beach=$(python3 -c 'import uuid; print(str(uuid.uuid4()).upper())')
    cat > script.json <<JSON
[{"call": "listFolder", "arguments": {"folder": "$PWD/Trip"}},
 {"assign": "folderTags", "value": {"$PWD/Trip/photo.jpg": {"wholeFile": ["Beach"], "tagIDs": ["$beach"]}}},
 {"assign": "browserTagFilter", "value": ["$beach"]},
 {"call": "sortedItems"},
 {"call": "listFolder", "arguments": {"folder": "$PWD/Trip"}},
 {"print": ["browserTagFilter"]},
 {"call": "listFolder", "arguments": {"folder": "$PWD/Other"}},
 {"print": ["browserTagFilter"]},
 {"call": "listFolder", "arguments": {"folder": "$PWD/Trip"}},
 {"assign": "searchScope", "value": "folder"},
 {"assign": "searchText", "value": "file"},
 {"call": "filteredItems"},
 {"call": "awaitFolderTags"},
 {"call": "invalidateBrowserItems"},
 {"call": "patchTranscriptStatus", "arguments": {"path": "$(realpath Trip)/file10.txt", "status": "partial"}},
 {"call": "patchTranscriptStatus", "arguments": {"path": "$(realpath Trip)/file10.txt", "status": "partial"}},
 {"call": "filteredItems"},
 {"assign": "visualSearchEnabledDirectories", "value": ["$(realpath Trip)/B folder"]},
 {"call": "patchFolderIntelligenceFlags"}]
JSON
    local out
    out=$("$dev" appstate run --script script.json --no-visual-search)
    line() { echo "$out" | sed -n "$1p"; }
    check "tag filter" '["photo.jpg"]' "$(line 4 | field "j['result']")"
    check "a reload keeps the filter" "[\"$beach\"]" "$(line 6 | field "j['properties']['browserTagFilter']")"
    check "another folder clears it" "[]" "$(line 8 | field "j['properties']['browserTagFilter']")"
    check "search" '["file2.txt", "file10.txt"]' "$(line 12 | field "j['result']")"
    local generation
    generation=$(line 14 | field "j['result']")
    check "a patch keeps the sorted list" "$generation" "$(line 15 | field "j['result']")"
    check "a patch counts one revision" "1" "$(line 15 | field "j['changes'].get('browserItemsRevision', 0)")"
    check "the same flags again: nothing" "0" "$(line 16 | field "j['changes'].get('browserItemsRevision', 0)")"
    check "the order stays" '["file2.txt", "file10.txt"]' "$(line 17 | field "j['result']")"
    check "folder flags" '{"transcription": false, "visualSearch": true}' "$(line 19 | field "j['result']['B folder']")"
    check "the other folder" '{"transcription": false, "visualSearch": false}' "$(line 19 | field "j['result']['a folder']")"
}

scenario_selection() {
    makeTree
    local out
    out=$("$dev" appstate select "$PWD/Trip" --ids "a folder" --ids file2.txt --ids photo.jpg --focus file2.txt)
    check "in list order" '["a folder", "file2.txt", "photo.jpg"]' "$(echo "$out" | field "j['selectedItems']")"
    check "files" '["file2.txt", "photo.jpg"]' "$(echo "$out" | field "j['selectedFileItems']")"
    check "folders" "1" "$(echo "$out" | field "j['selectedFolderCount']")"
    check "focus inside keeps the set" "3" "$(echo "$out" | field "len(j['selectedItemIDs'])")"
    check "multiple" "true" "$(echo "$out" | field "j['hasMultipleSelection']")"
    out=$("$dev" appstate select "$PWD/Trip" --ids file2.txt --ids photo.jpg --focus song.mp3)
    check "focus outside replaces it" '["song.mp3"]' "$(echo "$out" | field "j['selectedItems']")"
    check "size of an empty file" "0" "$(echo "$out" | field "j['selectedItemsTotalSize']")"
    out=$("$dev" appstate select "$PWD/Trip" --ids file2.txt --ids photo.jpg)
    check "total size" "250" "$(echo "$out" | field "j['selectedItemsTotalSize']")"
}

scenario_range_tag_eligibility() {
    mkdir -p Clips
    head -c 100 /dev/zero > Clips/clip.mov
    local root db facts clip id
    root=$(realpath .)
    clip="$root/Clips/clip.mov"
    db="$root/user-tags.sqlite"
    facts="$root/volumes.json"
    printf '{"%s": {"uuid": "3F1C0000-AAAA-4BBB-8CCC-000000000001", "supportsPersistentIDs": true, "removable": false}}' "$root" > "$facts"
    id=$("$dev" tags resolve --db "$db" --volume-facts "$facts" "$clip" | field "j[0]['id']")
    cat > assign.json <<JSON
{"names": ["Sunset"], "targets": [{"sourceID": "$id", "extent": {"range": {"_0": {"startSeconds": 10, "endSeconds": 20}}}}]}
JSON
    "$dev" tags edit --db "$db" assign assign.json > /dev/null || { echo "FAIL assign"; failures=$((failures + 1)); }
    local tag
    tag=$("$dev" tags archive --db "$db" | field "j['tags'][0]['id']")
    subject() {  # subject ID SECONDS
        printf '{"subject": {"assetID": "a", "revisionID": "r", "directoryID": "d", "scopeID": "s", "candidateID": "%s", "candidateKind": "video-moment", "timestampSeconds": %s}, "path": "%s"}' "$1" "$2" "$clip"
    }
    echo "[$(subject start 10), $(subject inside 15), $(subject end 20), $(subject before 9.5)]" > candidates.json
    check "the start in, the end out" '["start", "inside"]' \
        "$("$dev" appstate tag-eligible --tags-db "$db" --scope "$root/Clips" --candidates candidates.json --tag "$tag" \
            --combination any --volume-facts "$facts" | field "[c['candidateID'] for c in j['eligible']]")"
    expectFailure "bad combination" "--combination is any or all" \
        "$dev" appstate tag-eligible --tags-db "$db" --scope "$root/Clips" --candidates candidates.json --combination most
}

scenario_bad_options() {
    makeTree
    expectFailure "sort" '--sort takes name, modifiedDate, dateAdded, fileSize, mediaKind or tags, not "size"' \
        "$dev" appstate items "$PWD/Trip" --sort size
    expectFailure "filter" '--filter takes images, videos, audio, folders or documents, not "other"' \
        "$dev" appstate items "$PWD/Trip" --filter other
    expectFailure "threshold" "--threshold must be at least 1" "$dev" appstate items "$PWD/Trip" --threshold 0
    expectFailure "folder" "$PWD/none is not a folder" "$dev" appstate items "$PWD/none"
    expectFailure "tag" '--tag-filter takes a tag UUID, not "beach"' "$dev" appstate items "$PWD/Trip" --tag-filter beach
    expectFailure "select" "appstate select needs --ids ID..." "$dev" appstate select "$PWD/Trip"
}

run_scenarios "${2:-}"
