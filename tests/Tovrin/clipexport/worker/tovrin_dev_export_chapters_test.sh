#!/bin/bash
# End to end through tovrin-dev export chapters, checked from outside with
# ffprobe: a merged M4A of sine parts, a movie with two sound tracks, a movie
# without sound and refused chapter lists; no ".tovrin-chapters-" folder stays.
# Usage: tovrin_dev_export_chapters_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
shift
source "$(cd "$(dirname "$0")" && pwd)/../../../support/tovrin_dev_scenarios.sh"

media() {  # media OUTPUT ffmpeg-arguments...
    local out="$1"
    shift
    ffmpeg -nostdin -loglevel error -y "$@" "$out" || { echo "FAIL ffmpeg $out"; failures=$((failures + 1)); }
}
probe() { ffprobe -v error -show_chapters -show_streams -of json "$1"; }
leftovers() { find . -name '.tovrin-chapters-*' | wc -l; }

scenario_merged_sine_parts() {
    media merged.m4a -f lavfi -i sine=frequency=440:duration=2 -f lavfi -i sine=frequency=660:duration=3 \
        -filter_complex '[0:a][1:a]concat=n=2:v=0:a=1' -c:a aac
    echo '[{"title": "Intro", "start": 0, "duration": 2}, {"title": "Outro \u00e9t\u00e9", "start": 2, "duration": 3}]' \
        > chapters.json
    local json probed
    json=$("$dev" export chapters merged.m4a --chapters chapters.json) || { echo "FAIL export"; failures=$((failures + 1)); }
    check "streams read back" '[["audio", "mp4a", true], ["data", "text", false]]' \
        "$(field '[[s["type"], s["tag"], s["enabled"]] for s in j["streams"]]' <<<"$json")"
    check "chapter track" '[false, [true, true]]' \
        "$(field '[j["chapterTrack"]["enabled"], [s["matchesBuilder"] for s in j["chapterTrack"]["samples"]]]' <<<"$json")"
    check "first sample" "0005496e74726f0000000c656e636400000100" "$(field 'j["chapterTrack"]["samples"][0]["bytes"]' <<<"$json")"
    probed=$(probe merged.m4a)
    check "ffprobe streams" '[["audio", "mp4a", 1], ["data", "text", 0]]' \
        "$(field '[[s["codec_type"], s["codec_tag_string"], s["disposition"]["default"]] for s in j["streams"]]' <<<"$probed")"
    check "ffprobe chapters" '[["Intro", 0.0, 2.0], ["Outro \u00e9t\u00e9", 2.0, 5.0]]' \
        "$(field '[[c["tags"]["title"], round(float(c["start_time"]), 3), round(float(c["end_time"]), 3)] for c in j["chapters"]]' <<<"$probed")"
    check "no folder left" 0 "$(leftovers)"
}

scenario_first_sound_track_only() {
    media talk.mp4 -f lavfi -i testsrc=size=32x32:rate=5:duration=2 -f lavfi -i sine=sample_rate=44100:duration=2 \
        -f lavfi -i sine=sample_rate=22050:duration=2 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac
    echo '[{"title": "only", "start": 0, "duration": 2}]' > chapters.json
    "$dev" export chapters talk.mp4 --chapters chapters.json > /dev/null || { echo "FAIL export"; failures=$((failures + 1)); }
    check "one audio stream and the chapter track" '[["audio", "44100"], ["data", null]]' \
        "$(field '[[s["codec_type"], s.get("sample_rate")] for s in j["streams"]]' <<<"$(probe talk.mp4)")"
    check "no folder left" 0 "$(leftovers)"
}

scenario_refusals_leave_the_file() {
    media picture.mp4 -f lavfi -i testsrc=size=32x32:rate=5:duration=1 -c:v libx264 -preset ultrafast
    media tone.m4a -f lavfi -i sine=duration=2 -c:a aac
    cp picture.mp4 picture.before
    cp tone.m4a tone.before
    echo '[{"title": "a", "start": 0, "duration": 1}]' > one.json
    echo '[{"title": "b", "start": 1, "duration": 1}, {"title": "a", "start": 0, "duration": 1}]' > backwards.json
    echo '[{"title": "a", "start": "0"}]' > malformed.json
    expectFailure "no sound" "noAudioTrack" "$dev" export chapters picture.mp4 --chapters one.json
    expectFailure "backwards" "cannotWrite: Chapter sample -22" "$dev" export chapters tone.m4a --chapters backwards.json
    expectFailure "malformed" \
        "malformed.json: each chapter is {\"title\": text, \"start\": seconds, \"duration\": seconds}" \
        "$dev" export chapters tone.m4a --chapters malformed.json
    cmp -s picture.mp4 picture.before || { echo "FAIL picture changed"; failures=$((failures + 1)); }
    cmp -s tone.m4a tone.before || { echo "FAIL tone changed"; failures=$((failures + 1)); }
    check "no folder left" 0 "$(leftovers)"
}

run_scenarios "${1:-}"
