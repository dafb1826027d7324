#!/bin/bash
# End to end through tovrin-dev: write, load, validate, revise, export and
# status of a sidecar in a scratch folder, and the refusals checked from a shell.
# Usage: tovrin_dev_transcript_test.sh TOVRIN-DEV [SCENARIO]; each scenario
# has a scratch folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

# One top-level member of tovrin-dev's pretty JSON, without quotes.
field() { grep -o "^  \"$1\": [^,]*" | head -1 | sed -E "s/^  \"$1\": \"?//; s/\"?\$//"; }

setUp() {  # the document of clip.mov in the scenario's folder, and with "written" its sidecar
media="$PWD/clip.mov"
sidecar="$PWD/clip.mov.transcript.json"
cat > "$PWD/doc.json" <<'JSON'
{"schemaVersion": 4, "engine": "whisper.cpp", "sourceURL": "/Media/a/clip.mov", "languageCode": "en-US",
 "createdAt": "2025-03-01T14:05:09.900Z", "durationSeconds": 60, "processingSeconds": 2,
 "fullText": "a < b", "unknownKey": {"x": 1},
 "segments": [{"index": 0, "startSeconds": 0, "durationSeconds": 1.5, "confidence": null, "text": "a < b"},
              {"index": 1, "startSeconds": 2, "durationSeconds": 1, "text": "  \n "}]}
JSON
[[ "${1:-}" != written ]] || "$dev" sidecar write "$media" < "$PWD/doc.json" > /dev/null || { echo "FAIL write"; failures=$((failures + 1)); }
}

scenario_round_trip() {
setUp
local tmp="$PWD"
check "path" "$tmp/clip.mov.transcript.json" "$("$dev" sidecar path "$media" | field sidecar)"
"$dev" sidecar write "$media" < "$tmp/doc.json" > /dev/null || { echo "FAIL write"; failures=$((failures + 1)); }
grep -q 'null' "$sidecar" && { echo "FAIL sidecar holds null"; failures=$((failures + 1)); }
grep -q 'unknownKey' "$sidecar" && { echo "FAIL unknown key kept"; failures=$((failures + 1)); }
grep -q '\\/' "$sidecar" && { echo "FAIL escaped slash"; failures=$((failures + 1)); }
check "whole-second date" '  "createdAt": "2025-03-01T14:05:09Z",' "$(grep createdAt "$sidecar")"
check "sorted keys" "createdAt durationSeconds engine fullText languageCode processingSeconds schemaVersion segments sourceURL" \
    "$(grep -E '^  "' "$sidecar" | sed -E 's/^  "([^"]+)".*/\1/' | tr '\n' ' ' | sed 's/ $//')"
check "load" "whisper.cpp" "$("$dev" sidecar load "$media" | field engine)"
check "validate" "true" "$("$dev" sidecar validate "$sidecar" | field valid)"
check "revision" "5" "$(printf 'hello' > "$media"; "$dev" sidecar revision "$media" | field fileSize)"
check "status" "2 segments • en-US" "$("$dev" transcript status "$media" | field label)"
check "status none" "Not transcribed" "$("$dev" transcript status "$tmp/other.mov" | field label)"
check "srt" "$(printf '1\n00:00:00,000 --> 00:00:01,500\na < b\n\n2\n00:00:02,000 --> 00:00:03,000\n_')" "$("$dev" transcript export --format srt "$media"; printf _)"
"$dev" transcript export --format vtt "$media" -o "$tmp/out.vtt" > /dev/null
check "vtt" "$(printf 'WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.500\na &lt; b\n_')" "$(cat "$tmp/out.vtt"; printf _)"
check "json export" "$(cat "$sidecar")" "$("$dev" transcript export --format json "$media")"
}

# Refused writes leave the sidecar byte for byte the same.
scenario_refused_writes() {
setUp written
local tmp="$PWD"
before=$(md5sum "$sidecar")
sed 's/"durationSeconds": 60/"durationSeconds": -1/' "$tmp/doc.json" > "$tmp/bad.json"
expectFailureReading "invalid write" "The transcript completion metadata is invalid." "$dev" sidecar write "$media" < "$tmp/bad.json"
if "$dev" sidecar write "$media" <<< '{"schemaVersion": 4' > /dev/null 2>&1; then echo "FAIL malformed write succeeded"; failures=$((failures + 1)); fi
check "unchanged" "$before" "$(md5sum "$sidecar")"
}

# Oversized, linked, folder and FIFO sidecars: refused without reading or blocking.
scenario_refused_reads() {
setUp written
local tmp="$PWD"
truncate -s 67108865 "$tmp/big.mov.transcript.json"
expectFailure "too large" "The transcript sidecar is too large to open safely (67108865 bytes; maximum 67108864 bytes)." \
    "$dev" sidecar load "$tmp/big.mov"
ln -s "$sidecar" "$tmp/link.mov.transcript.json"
expectFailure "link" "A transcript sidecar cannot be a symbolic link." "$dev" sidecar load "$tmp/link.mov"
mkdir "$tmp/dir.mov.transcript.json"
expectFailure "folder" "The transcript sidecar is not a regular file." "$dev" sidecar load "$tmp/dir.mov"
mkfifo "$tmp/fifo.mov.transcript.json"
# The bound only turns a hang on the FIFO into a failure; a loaded machine may take seconds to start the driver.
expectFailure "fifo" "The transcript sidecar is not a regular file." timeout "$(tovrin_wait_seconds)" "$dev" sidecar validate "$tmp/fifo.mov.transcript.json"
expectFailure "missing" "No such file or directory" "$dev" sidecar load "$tmp/absent.mov"
expectFailure "revision of a link" "No such file or directory" "$dev" sidecar revision "$tmp/link.mov.transcript.json"
}

run_scenarios "${2:-}"
