#!/bin/bash
# End to end through tovrin-dev export moments: the entry points on the real
# service and FFmpeg worker over media made here, with the output rules of a
# transcript store in the scenario's folder, read back from the command's
# JSON, ffprobe, the sidecars and the folders.
# Usage: tovrin_dev_export_moments_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
shift
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

setUp() {  # an 8 s movie with one key frame per frame and its transcript, two tones
    mkdir -p media
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi \
        -i sine=frequency=440:sample_rate=48000 -t 8 -c:v libx264 -g 1 -pix_fmt yuv420p -c:a aac media/talk.mov ||
        { echo "FAIL ffmpeg"; failures=$((failures + 1)); }
    ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=3 -c:a aac media/first.m4a
    ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=880:duration=2 -c:a aac media/second.m4a
    sidecar_document "$PWD/media/talk.mov" one two three four > media/talk.mov.transcript.json
    sourceSidecar=$(cat media/talk.mov.transcript.json)
}

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" | xargs printf '%.1f'; }
names() { python3 -c 'import json,os,sys; print(json.dumps(sorted(os.listdir(sys.argv[1]))))' "$1"; }

scenario_separate_clips_next_to_the_source() {
    setUp
    local json
    json=$("$dev" export moments --select media/talk.mov:1-3,1-3,4.5-6.5 --db rules.sqlite --query two \
        --history jobs.json) || { echo "FAIL export"; failures=$((failures + 1)); }
    check "title" "Export Moments" "$(field 'j["title"]' <<<"$json")"
    check "magnitude" "3 Moments from 1 file · 00:06 · Original (lossless, for editing) · Per-source output rules" \
        "$(field 'j["magnitude"]' <<<"$json")"
    check "note" "null" "$(field 'j["note"]' <<<"$json")"
    check "job" "succeeded" "$(field 'j["job"]["state"]' <<<"$json")"
    check "files" '["first.m4a", "second.m4a", "talk [00.01-00.03] 1.mov", "talk [00.01-00.03] 1.mov.transcript.json", "talk [00.01-00.03].mov", "talk [00.01-00.03].mov.transcript.json", "talk [00.05-00.07].mov", "talk [00.05-00.07].mov.transcript.json", "talk.mov", "talk.mov.transcript.json"]' \
        "$(names media)"
    check "first clip" "2.0" "$(duration "media/talk [00.01-00.03].mov")"
    check "container" "True" "$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "media/talk [00.05-00.07].mov" |
        python3 -c 'import sys; print("mov" in sys.stdin.read())')"
    # Segments 0-2, 2-4 in 1-3 -> two, renumbered from 0; 4-6, 6-8 in 4.5-6.5 -> two, moved to the clip's start.
    check "first sidecar" '[[0, "one"], [1, "two"]]' \
        "$(field '[[s["index"], s["text"]] for s in j["segments"]]' < "media/talk [00.01-00.03].mov.transcript.json")"
    check "second sidecar starts" '[0.0, 1.5]' \
        "$(field '[s["startSeconds"] for s in j["segments"]]' < "media/talk [00.05-00.07].mov.transcript.json")"
    check "origin" '[1, "fast", "two"]' \
        "$(field '[len(j["origin"]), j["originContext"]["exportMode"], j["originContext"]["query"]]' < "media/talk [00.05-00.07].mov.transcript.json")"
    check "source sidecar untouched" "$sourceSidecar" "$(cat media/talk.mov.transcript.json)"
    check "history" "succeeded" "$(field '[r for r in j if r["kind"] == "clipExport"][0]["state"]' < jobs.json)"
}

scenario_web_playback_clips_without_sidecars() {
    setUp
    local json
    json=$("$dev" export moments --select media/talk.mov:1-3 --mode webPlayback --no-sidecar --db rules.sqlite) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "web playback" '["talk [00.01-00.03].mp4"]' "$(field '[o.split("/")[-1] for o in j["outputs"]]' <<<"$json")"
    check "no sidecar" "False" "$(python3 -c 'import os; print(os.path.exists("media/talk [00.01-00.03].mp4.transcript.json"))')"
}

scenario_folder_rules_and_the_chooser() {
    setUp
    mkdir -p chosen
    "$dev" rules save --db rules.sqlite --folder "$(realpath media)" --type clip --mode fixedFolder \
        --destination "$PWD/exports" > /dev/null || { echo "FAIL rules"; failures=$((failures + 1)); }
    local json
    json=$("$dev" export moments --select media/talk.mov:1-2 --db rules.sqlite) || { echo "FAIL export"; failures=$((failures + 1)); }
    check "fixed folder" '["talk [00.01-00.02].mov", "talk [00.01-00.02].mov.transcript.json"]' "$(names exports)"
    json=$("$dev" export moments --select media/talk.mov:1-2 --select media/first.m4a:0-1 --db rules.sqlite \
        --choose-folder chosen) || { echo "FAIL export"; failures=$((failures + 1)); }
    check "asked once" '["Choose where to save the selected Moments."]' "$(field 'j["chooserMessages"]' <<<"$json")"
    check "magnitude" "Choose destination" "$(field 'j["magnitude"].split(" · ")[-1]' <<<"$json")"
    check "chosen folder" '["first [00.00-00.01].m4a", "talk [00.01-00.02].mov", "talk [00.01-00.02].mov.transcript.json"]' \
        "$(names chosen)"
    "$dev" export moments --select media/talk.mov:1-2 --db rules.sqlite --dismiss > dismissed.json &&
        { echo "FAIL a dismissed chooser exits 0"; failures=$((failures + 1)); }
    check "dismissed" "cancelled" "$(field 'j["job"]["state"]' < dismissed.json)"
    "$dev" export moments --select media/talk.mov:1-2 --no-store > unavailable.json &&
        { echo "FAIL unreadable rules exit 0"; failures=$((failures + 1)); }
    check "rules unavailable" "failed" "$(field 'j["job"]["state"]' < unavailable.json)"
    check "nothing partial" "[]" "$(field '[n for n in __import__("os").listdir("media") if n.startswith(".tovrin-partial-")]' <<<"{}")"
}

# A source named with 115 two-byte characters (234 bytes): the clip's name
# leaves room for its sidecar and the sidecar's temporary, so the clip keeps
# its transcript.
scenario_long_named_source_keeps_its_transcript() {
    setUp
    local name json clip
    name="$(python3 -c 'print("\u00e9" * 115)').mp4"
    cp media/talk.mov "media/$name"
    sidecar_document "$PWD/media/$name" one two three > "media/$name.transcript.json"
    json=$("$dev" export moments --select "media/$name:2-4" --mode fast --db rules.sqlite) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "job" "succeeded" "$(field 'j["job"]["state"]' <<<"$json")"
    check "note" "null" "$(field 'j["note"]' <<<"$json")"
    clip=$(field 'j["outputs"][0]' <<<"$json")
    check "clip sidecar" '["two"]' "$(field '[s["text"] for s in j["segments"]]' < "$clip.transcript.json")"
    check "longest name" "true" "$(field 'max(len(n.encode()) for n in __import__("os").listdir("media")) <= 255' <<<"{}")"
}

scenario_refusals() {
    setUp
    local json
    json=$("$dev" export moments --select media/talk.mov:1-2 --db rules.sqlite --again) ||
        { echo "FAIL export"; failures=$((failures + 1)); }
    check "second call refused" "Another Moment export is already running. Open Jobs to view or cancel it." \
        "$(field 'j["refusal"]' <<<"$json")"
    check "first succeeded" "succeeded" "$(field 'j["job"]["state"]' <<<"$json")"
    "$dev" export moments --db rules.sqlite > empty.json && { echo "FAIL an empty selection exits 0"; failures=$((failures + 1)); }
    check "empty" "Select at least one Moment or media file to export." "$(field 'j["note"]' < empty.json)"
    check "no job" "null" "$(field 'j["job"]' < empty.json)"
}

scenario_merged_outputs() {
    setUp
    local json
    json=$("$dev" export moments --whole media/first.m4a:3 --whole media/second.m4a:2 --merged --mode webPlayback \
        --db rules.sqlite) || { echo "FAIL merge audio"; failures=$((failures + 1)); }
    check "audio title" "Merge Audio" "$(field 'j["title"]' <<<"$json")"
    check "audio magnitude" "2 audio files from 2 files · 00:05 · Web Playback · Re-encode · Configured output rules" \
        "$(field 'j["magnitude"]' <<<"$json")"
    local audio
    audio=$(field 'j["outputs"][0]' <<<"$json")
    check "m4a" "m4a" "${audio##*.}"
    check "chapters" '["first", "second"]' \
        "$(ffprobe -v error -show_chapters -of json "$audio" | field '[c["tags"]["title"] for c in j["chapters"]]')"
    check "no transcript note" "True" "$(field 'str("No inherited transcript was created because" in j["note"])' <<<"$json")"
    json=$("$dev" export moments --select media/talk.mov:1-2,5-6 --merged --mode webPlayback --db rules.sqlite) ||
        { echo "FAIL merge video"; failures=$((failures + 1)); }
    check "video title" "Merge Moments" "$(field 'j["title"]' <<<"$json")"
    local video
    video=$(field 'j["outputs"][0]' <<<"$json")
    check "mp4" "mp4" "${video##*.}"
    check "video length" "2.0" "$(duration "$video")"
    check "merged sidecar" "True" "$(python3 -c 'import os,sys; print(os.path.exists(sys.argv[1] + ".transcript.json"))' "$video")"
    check "nothing partial" "[]" "$(field '[n for n in __import__("os").listdir("media") if n.startswith(".tovrin-partial-")]' <<<"{}")"
}

run_scenarios "$@"
