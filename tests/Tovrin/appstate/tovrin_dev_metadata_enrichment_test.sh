#!/bin/bash
# End to end through tovrin-dev: the background enrichment of a shown folder
# on the virtual clock (--clock virtual), with enrichment calls the script's
# catalogue holds and answers in hand-out order: the delay of a large
# folder, the batch sizes, the focused file first, a newer load stopping the
# old run, the selection run's de-duplication, and real media enriched.
# Usage: tovrin_dev_metadata_enrichment_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
plainEnvironment

# files DIR COUNT: empty files f000.mov ... in DIR (the catalogue probes them quickly).
files() {
    mkdir -p "$1"
    for ((i = 0; i < $2; i++)); do : > "$1/$(printf 'f%03d.mov' "$i")"; done
}
run() {
    stepsScript script.json
    "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --clock virtual --script script.json "$@"
}
# EXPR over the output lines (a list, as l) on standard input.
over() {
    python3 -c 'import json,sys; l=[json.loads(x) for x in sys.stdin]; v=eval(sys.argv[1]); print(json.dumps(v) if not isinstance(v, str) else v)' "$1"
}
load() {  # load PATH [MORE-ARGUMENTS-JSON]
    echo "{\"call\": \"loadFolder\", \"arguments\": {\"url\": \"$PWD/$1\"${2:+, $2}}}"
}
call() {  # call NAME [ARGUMENTS-JSON]
    echo "{\"call\": \"$1\", \"arguments\": ${2:-{\}}}"
}
# Enrichment of step N: its batch sizes, hand-outs and the rest, by key.
E='(lambda n: l[n].get("enrichment", {}))'

scenario_a_large_folder_waits_then_flushes_by_its_batch_size() {
    files Large 200
    local out
    out=$( { load Large; call advance '{"milliseconds": 349}'; call advance '{"milliseconds": 1}'; } | run)
    check "nothing handed out before the delay" '[[], []]' \
        "$(echo "$out" | over "[$E(0).get('handedOut', []), $E(1).get('handedOut', [])]")"
    check "enriching meanwhile" "true" "$(echo "$out" | over "l[1]['result']['isEnrichingMetadata']")"
    check "batches of max(96, ceil(200/12)) at 350 ms" '[[96, 350.0, true], [96, 350.0, true], [8, 350.0, true]]' \
        "$(echo "$out" | over "[[b['size'], b['atMilliseconds'], b['applied']] for b in $E(2)['batches']]")"
    check "first four handed out in list order" '["f000.mov", "f001.mov", "f002.mov", "f003.mov"]' \
        "$(echo "$out" | over "[p.split('/')[-1] for p in $E(2)['handedOut'][:4]]")"
    check "finished, not re-sorted under the name sort" '[false, false]' \
        "$(echo "$out" | over "[$E(2)['finished'][0]['resorted'], $E(2)['isEnrichingMetadata']]")"
}

scenario_a_small_folder_flushes_at_24_or_after_a_quarter_second() {
    files Small 30
    local out
    out=$( { call holdEnrichment; load Small; call settleEnrichment
             call releaseEnrichment '{"count": 1}'; call advance '{"milliseconds": 300}'
             call releaseEnrichment '{"count": 1}'; call releaseEnrichment; } | run)
    check "four in flight at once" "4" "$(echo "$out" | over "l[2]['result']['held']")"
    check "no timer flushes a waiting batch" '[[], []]' \
        "$(echo "$out" | over "[$E(3).get('batches', []), $E(4).get('batches', [])]")"
    check "the next result after 0.25 s flushes both" '[2]' \
        "$(echo "$out" | over "[b['size'] for b in $E(5)['batches']]")"
    check "then 24 and the rest at the finish" '[24, 4]' \
        "$(echo "$out" | over "[b['size'] for b in $E(6)['batches']]")"
    check "the run ended" "false" "$(echo "$out" | over "l[6]['result']['isEnrichingMetadata']")"
}

scenario_the_focused_file_is_enriched_first() {
    files Some 10
    files Other 1
    local out pick="{\"call\": \"updateBrowserSelection\", \"arguments\": {\"clicked\": \"$PWD/Some/f007.mov\", \"ordered\": [\"$PWD/Some/f007.mov\"]}}"
    # The folder's remembered selection focuses f007 when it is shown again.
    out=$( { load Some; call settleEnrichment; echo "$pick"; load Other; call settleEnrichment
             call holdEnrichment; load Some '"restoresSelection": true'; call settleEnrichment; } | run)
    check "focus" "$PWD/Some/f007.mov" "$(echo "$out" | over "l[6]['result']['selectedItemID']")"
    check "hand-out order" '["f007.mov", "f000.mov", "f001.mov", "f002.mov"]' \
        "$(echo "$out" | over "[p.split('/')[-1] for p in $E(6)['handedOut']]")"
    check "four held" "4" "$(echo "$out" | over "l[7]['result']['held']")"
}

scenario_a_newer_load_stops_the_old_run() {
    files Large 200
    files Small 5
    local out
    out=$( { call holdEnrichment; load Large; call advance '{"milliseconds": 350}'; load Small
             call releaseEnrichment '{"count": 1}'; call releaseEnrichment; } | run)
    check "old run handed out four" "4" "$(echo "$out" | over "len($E(2)['handedOut'])")"
    check "its next finished child ends it, handing out nothing more" '[[], []]' \
        "$(echo "$out" | over "[$E(4).get('handedOut', []), $E(4).get('batches', [])]")"
    check "only the new listing's batch, applied" '[[5, true]]' \
        "$(echo "$out" | over "[[b['size'], b['applied']] for b in $E(5)['batches']]")"
    check "no batch of the old run at all" "1" \
        "$(echo "$out" | over "len(set(b['generation'] for s in l for b in s.get('enrichment', {}).get('batches', [])))")"
}

scenario_the_selection_run_is_deduplicated_across_requests() {
    files Some 10
    local out pick="{\"call\": \"updateBrowserSelection\", \"arguments\": {\"clicked\": \"$PWD/Some/f004.mov\", \"ordered\": [\"$PWD/Some/f004.mov\"]}}"
    out=$( { call holdEnrichment; load Some; call settleEnrichment; echo "$pick"
             call prioritizeSelectedEnrichment '{"limit": 24, "wait": false}'; call settleEnrichment
             call prioritizeSelectedEnrichment '{"limit": 24, "wait": false}'; call settleEnrichment
             call releaseEnrichment; } | run)
    check "first request takes the file" '["f004.mov"]' \
        "$(echo "$out" | over "[p.split('/')[-1] for p in l[4]['result']['taken']]")"
    check "handed out once" '[["f004.mov"], []]' \
        "$(echo "$out" | over "[[p.split('/')[-1] for p in $E(n).get('handedOut', [])] for n in (4, 6)]")"
    check "both runs done after the release" "false" "$(echo "$out" | over "l[8]['result']['isEnrichingMetadata']")"
}

scenario_real_media_come_back_with_durations_and_sizes() {
    command -v ffmpeg >/dev/null || { echo "SKIP no ffmpeg"; return; }
    mkdir -p Media
    ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1.5 -c:a aac Media/tone.m4a
    ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -pix_fmt yuv420p Media/clip.mp4
    local out
    out=$( { load Media; call settleEnrichment; } | run)
    check "durations and sizes" '[["clip.mp4", 2.0, true], ["tone.m4a", 1.5, true]]' \
        "$(echo "$out" | over "sorted([[i['name'], round(i['durationSeconds'] or 0, 1), (i['fileSize'] or 0) > 0] for i in l[1]['result']['enriched']])")"
}

scenario_bad_steps_fail() {
    files Some 1
    echo '[{"call": "advance", "arguments": {"milliseconds": -1}}]' > bad.json
    expectFailure "negative advance" '"milliseconds" is a duration, not negative' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --clock virtual --script bad.json
    echo '[{"call": "advance", "arguments": {"milliseconds": 1}}]' > bad.json
    expectFailure "advance on the real clock" 'advance needs --clock virtual' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --script bad.json
    expectFailure "unknown clock" '--clock takes real or virtual, not "fast"' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --clock fast --script bad.json
    echo '[{"call": "noSuchOperation"}]' > bad.json
    expectFailure "unknown op" 'step 0: no operation "noSuchOperation"' \
        "$dev" appstate run --config-dir "$PWD/config" --support-dir "$PWD/support" --clock virtual --script bad.json
}

run_scenarios "${2:-}"
