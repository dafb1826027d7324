#!/bin/bash
# End to end through tovrin-dev export service: the real service and FFmpeg
# worker over media made here, a media library that does not stop, a partial
# file that cannot be removed and a failing worker, read back from the
# command's JSON, ffprobe and the jobs history file.
# Usage: tovrin_dev_export_service_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
shift
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

setUp() {  # an 8 s movie with one key frame per frame, its transcript, and an empty output folder
    mkdir -p media out
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi \
        -i sine=frequency=440:sample_rate=48000 -t 8 -c:v libx264 -g 1 -pix_fmt yuv420p -c:a aac media/talk.mov ||
        { echo "FAIL ffmpeg"; failures=$((failures + 1)); }
    sidecar_document "$PWD/media/talk.mov" one two three four > media/talk.mov.transcript.json
    sourceSidecar=$(cat media/talk.mov.transcript.json)
}

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" | xargs printf '%.1f'; }

scenario_clips_with_sidecars() {
    setUp
    local json
    json=$("$dev" export service --source media/talk.mov --ranges 1-3,4.5-6.5 --out-dir out --history jobs.json) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "files" '["talk clip 1.mov", "talk clip 1.mov.transcript.json", "talk clip.mov", "talk clip.mov.transcript.json"]' \
        "$(field 'j["files"]' <<<"$json")"
    check "job" "succeeded" "$(field 'j["job"]["state"]' <<<"$json")"
    check "job outputs" "2" "$(field 'len(j["job"]["outputs"])' <<<"$json")"
    check "note" "null" "$(field 'j["note"]' <<<"$json")"
    check "first clip" "2.0" "$(duration "out/talk clip.mov")"
    check "second clip" "2.0" "$(duration "out/talk clip 1.mov")"
    # Segments 0-2, 2-4 in 1-3 -> two; 4-6, 6-8 in 4.5-6.5 -> two, moved to the clip's start.
    check "first sidecar" '["one", "two"]' \
        "$(field '[s["text"] for s in j["segments"]]' < "out/talk clip.mov.transcript.json")"
    check "second sidecar starts" '[0.0, 1.5]' \
        "$(field '[s["startSeconds"] for s in j["segments"]]' < "out/talk clip 1.mov.transcript.json")"
    check "source sidecar untouched" "$sourceSidecar" "$(cat media/talk.mov.transcript.json)"
    check "history" "succeeded" "$(field '[r for r in j if r["kind"] == "clipExport"][0]["state"]' < jobs.json)"
}

scenario_joined_ranges() {
    setUp
    local json
    json=$("$dev" export service --source media/talk.mov --ranges 1-2,5-7 --join --out-dir out) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "files" '["talk joined.mov"]' "$(field 'j["files"]' <<<"$json")"
    check "kind" "supercut" "$(field 'j["job"]["kind"]' <<<"$json")"
    check "duration" "3.0" "$(duration "out/talk joined.mov")"
}

scenario_hung_worker_settles_at_the_deadline() {
    setUp
    local json
    json=$("$dev" export service --source media/talk.mov --ranges 1-3 --out-dir out --hang-worker \
        --cancel-after-ms 200 --deadline-ms 1000 --history jobs.json) || { echo "FAIL export"; failures=$((failures + 1)); }
    check "note" "Export cancelled. The media framework did not stop in time, so Tovrin stopped waiting for it." \
        "$(field 'j["note"]' <<<"$json")"
    check "no partial left" "[]" "$(field 'j["files"]' <<<"$json")"
    check "job" "cancelled" "$(field 'j["job"]["state"]' <<<"$json")"
    check "settled after the deadline" "True" "$(field 'str(j["cancellationSettlementMs"] >= 1000)' <<<"$json")"
    check "history" "cancelled" "$(field 'j[0]["state"]' < jobs.json)"
}

scenario_failures_carry_their_code_and_cleanup_text() {
    setUp
    local json
    json=$("$dev" export service --source media/talk.mov --ranges 1-3 --out-dir out --fail-worker) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "note" $'Export failed. The requested output could not be created.\n\nCode: TVR-EXP-0002' \
        "$(field 'j["note"]' <<<"$json")"
    check "job message" "Export failed. The requested output could not be created." \
        "$(field 'j["job"]["message"]' <<<"$json")"
    check "nothing left" "[]" "$(field 'j["files"]' <<<"$json")"
    json=$("$dev" export service --source media/talk.mov --ranges 1-3 --out-dir out --fail-worker --undeletable-partial) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "cleanup note" $'Export failed. The requested output could not be created.\n\nCode: TVR-EXP-0002 Cleanup also failed: A partial export could not be removed.' \
        "$(field 'j["note"]' <<<"$json")"
    check "the partial stays" "True" "$(field 'str(len(j["files"]) == 1 and j["files"][0].startswith(".tovrin-partial-"))' <<<"$json")"
}

run_scenarios "$@"
