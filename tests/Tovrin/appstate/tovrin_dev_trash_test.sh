#!/bin/bash
# End to end through tovrin-dev: Move to Trash scripted with `appstate run`
# over a scratch tree, with XDG_DATA_HOME a scratch folder on the same file
# system, so confirmed files land in its Trash/files with their .trashinfo
# (their ".transcript.json" sidecars after them); a file changed after the
# request stays, a batch failing part-way keeps what moved, and a folder is
# only ever shown in the file manager.
# Usage: tovrin_dev_trash_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# A tree Shown with a.mov, b.mov (and its sidecar), c.mov and the folder sub.
make_tree() {
    mkdir -p Shown/sub data
    printf a > Shown/a.mov; printf bb > Shown/b.mov; printf ccc > Shown/c.mov
    printf '{}' > Shown/b.mov.transcript.json
    export XDG_DATA_HOME="$PWD/data"
}
# run STEP...: the steps (JSON objects, one an argument) after loading Shown;
# the step lines in out.jsonl.
run() {
    local dir="$PWD/Shown"
    {
        echo "[{\"call\": \"loadFolder\", \"arguments\": {\"url\": \"$dir\"}}, {\"call\": \"settleEnrichment\"}"
        for step in "$@"; do echo ", ${step//@/$dir}"; done
        echo "]"
    } > script.json
    if ! "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --no-library \
        --script script.json > out.jsonl 2> err.txt; then
        echo "FAIL the script did not run: $(cat err.txt)"
        failures=$((failures + 1))
    fi
}
# EXPR over the result of step N (r) and the trash folder's names at the end (files, info).
at() {
    python3 -c '
import json,os,sys
lines=[json.loads(x) for x in open("out.jsonl")]
r=lines[int(sys.argv[1])]["result"]
files=sorted(os.listdir("data/Trash/files")) if os.path.isdir("data/Trash/files") else []
info=sorted(os.listdir("data/Trash/info")) if os.path.isdir("data/Trash/info") else []
v=eval(sys.argv[2]); print(json.dumps(v) if not isinstance(v, str) else v)' "$1" "$2"
}
select_one() { echo "{\"call\": \"selectSingleItem\", \"arguments\": {\"id\": \"@/$1\"}}"; }
select_many() {  # select_many FOCUS NAME...
    local ids="" focus="$1"
    shift
    for name in "$@"; do ids+="${ids:+, }\"@/$name\""; done
    echo "{\"call\": \"applyHostSelection\", \"arguments\": {\"ids\": [$ids], \"focused\": \"@/$focus\"}}"
}
call() { echo "{\"call\": \"$1\", \"arguments\": ${2:-{\}}}"; }

scenario_a_confirmed_file_and_its_sidecar_go_to_the_trash() {
    make_tree
    run "$(select_one b.mov)" "$(call canMoveToTrash '{"source": "browser"}')" \
        "$(call requestMoveToTrash '{"source": "browser"}')" "$(call confirmMoveToTrash)"
    check "offered" "true" "$(at 3 "r['answer']")"
    check "the request" '["b.mov", 2, "video", "browser"]' \
        "$(at 4 "[r['pendingTrashRequest'][k] for k in ('displayName', 'fileSize', 'mediaKind', 'source')]")"
    check "in the Trash with their records" \
        '[["b.mov", "b.mov.transcript.json"], ["b.mov.transcript.json.trashinfo", "b.mov.trashinfo"]]' "$(at 5 "[files, info]")"
    check "the original path recorded" "1" "$(grep -c "^Path=$PWD/Shown/b.mov\$" data/Trash/info/b.mov.trashinfo)"
    check "listing and selection" '[["sub", "a.mov", "c.mov"], ["c.mov"], "c.mov", null, false]' \
        "$(at 5 "[r['listing'], r['selection']['selectedItemIDs'], r['selection']['selectedItemID'], r['pendingTrashRequest'], r['isDeletingItem']]")"
    check "nothing journaled" "[]" "$(at 5 "r['journalAdded']")"
}

scenario_a_file_changed_after_the_request_stays() {
    make_tree
    run "$(select_one c.mov)" "$(call requestMoveToTrash '{"source": "browser"}')" \
        "$(call touch '{"item": "c.mov"}')" "$(call confirmMoveToTrash)"
    check "left in place" '[[], "cccchanged"]' "$(at 5 "[files, open('Shown/c.mov').read()]")"
    check "the message" '"The selected item changed before it could be moved to Trash.\n\nCode: TVR-FIL-0005"' \
        "$(at 5 "json.dumps(r['lastErrorMessage'])")"
    check "request cleared, still listed" '[null, ["sub", "a.mov", "b.mov", "c.mov"]]' \
        "$(at 5 "[r['pendingTrashRequest'], r['listing']]")"
    check "journaled" '[{"code": "TVR-FIL-0005", "nativeErrorCode": null, "nativeErrorDomain": null, "operation": "filesystem.trash"}]' \
        "$(at 5 "r['journalAdded']")"
}

scenario_a_failed_move_stays_pending_and_a_retry_moves_it() {
    make_tree
    run "$(select_one a.mov)" "$(call requestMoveToTrash '{"source": "browser"}')" "$(call failNextTrash)" \
        "$(call confirmMoveToTrash)" "$(call confirmMoveToTrash)"
    check "kept for a retry" '["a.mov", "The selected item could not be moved to Trash.\n\nCode: TVR-FIL-0005", true]' \
        "$(at 5 "[r['pendingTrashRequest']['displayName'], r['lastErrorMessage'], 'a.mov' in r['listing']]")"
    check "the error's errno" '["POSIX", 5]' "$(at 5 "[r['journalAdded'][0]['nativeErrorDomain'], r['journalAdded'][0]['nativeErrorCode']]")"
    check "the retry" '[["a.mov"], null, ["sub", "b.mov", "c.mov"]]' "$(at 6 "[files, r['pendingTrashRequest'], r['listing']]")"
}

scenario_a_batch_failing_part_way_keeps_what_moved() {
    make_tree
    run "$(select_many a.mov a.mov b.mov c.mov)" "$(call canRequestBatchMoveToTrash)" \
        "$(call requestMoveToTrash '{"source": "browser"}')" "$(call failNextTrash '{"after": 1}')" \
        "$(call confirmBatchMoveToTrash)"
    check "a batch offered" "true" "$(at 3 "r['answer']")"
    check "a batch of three" '["a.mov", "b.mov", "c.mov"]' "$(at 4 "[x['displayName'] for x in r['pendingBatchTrashRequest']]")"
    check "the first moved, the rest listed" '[["a.mov"], ["sub", "b.mov", "c.mov"], ["b.mov", "c.mov"], "b.mov"]' \
        "$(at 6 "[files, r['listing'], r['selection']['selectedItemIDs'], r['selection']['selectedItemID']]")"
    check "cleared with the message" '[null, false, "One or more selected items could not be moved to Trash.\n\nCode: TVR-FIL-0005"]' \
        "$(at 6 "[r['pendingBatchTrashRequest'], r['isDeletingItem'], r['lastErrorMessage']]")"
    check "b.mov and its sidecar untouched" "yes" "$([[ -f Shown/b.mov && -f Shown/b.mov.transcript.json ]] && echo yes)"
}

scenario_a_folder_is_shown_never_trashed() {
    make_tree
    run "$(select_one sub)" "$(call canMoveToTrash '{"source": "browser"}')" \
        "$(call requestMoveToTrash '{"source": "browser"}')" "$(call showFolderTrashHandoffInFinder)" \
        "$(select_many sub sub a.mov)" "$(call requestMoveToTrash '{"source": "browser"}')" \
        "$(call moveHandoffFilesOnly)" "$(call confirmBatchMoveToTrash)"
    check "offered for the hand-off" "true" "$(at 3 "r['answer']")"
    check "a hand-off of the folder" '[["sub"], [], [null]]' \
        "$(at 4 "[[x['displayName'] for x in r['pendingFolderTrashHandoff']['folders']], r['pendingFolderTrashHandoff']['files'], [x['fileSize'] for x in r['pendingFolderTrashHandoff']['folders']]]")"
    check "shown, nothing pending" '[null, null, null]' \
        "$(at 5 "[r['pendingFolderTrashHandoff'], r['pendingTrashRequest'], r['pendingBatchTrashRequest']]")"
    check "the file manager asked" "1" "$(python3 -c '
import json; l=[json.loads(x) for x in open("out.jsonl")]
print(sum(1 for c in l[5]["serviceCalls"] if c.get("service") != "fileActions"))')"
    check "only the file" '[["a.mov"], ["sub", "b.mov", "c.mov"]]' "$(at 9 "[files, r['listing']]")"
    check "the folder stays" "yes" "$([[ -d Shown/sub ]] && echo yes)"
}

scenario_bad_arguments_fail() {
    make_tree
    echo '[{"call": "requestMoveToTrash", "arguments": {"source": "finder"}}]' > script.json
    expectFailure "unknown source" '"source" is browser, imageViewer, videoViewer, audioViewer or fileViewer' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --no-library --script script.json
}

run_scenarios "${2:-}"
