#!/bin/bash
# End to end through tovrin-dev: whole-file transcription with a scripted
# recogniser over generated media (window plan, checkpoints, cancellation,
# resume, refusals), the time estimator and the batch outcome commands.
# Usage: tovrin_dev_transcribe_test.sh TOVRIN-DEV [SCENARIO]; each scenario
# has a folder and runtime folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"
compact() { python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True, ensure_ascii=False))'; }

# setUp [long] [video]: the scenario's runtime folder and recogniser scripts, and the named generated media.
setUp() {
local tmp="$PWD" name
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for name in "$@"; do
    case "$name" in
        long) ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=300:sample_rate=8000:duration=12" -ac 1 "$tmp/long.wav" || fail "fixture" ;;
        video) ffmpeg -nostdin -v error -f lavfi -i "testsrc=size=64x48:rate=5:duration=2" -c:v ffv1 "$tmp/video.mkv" || fail "fixture" ;;
    esac
done
cat > "$tmp/script.json" <<'JSON'
{"windows": [[{"runs": [{"text": "first words", "start": 1, "end": 2}]},
              {"runs": [{"text": "across the seam", "start": 4, "end": 5.6}]}],
             [{"runs": [{"text": "The seam, and beyond", "start": 0.5, "end": 3}]}]]}
JSON
cat > "$tmp/second.json" <<'JSON'
{"windows": [[{"runs": [{"text": "the seam, and beyond", "start": 0.5, "end": 3}]}]]}
JSON
mkdir "$tmp/cp" "$tmp/empty"
}

scenario_windows() {
setUp long
local tmp="$PWD"
out=$("$dev" transcribe --window-seconds 6 "$tmp/long.wav" --recognizer "script:$tmp/script.json" --checkpoints "$tmp/cp") || fail "transcribe"
python3 - "$out" "$tmp/cp" <<'PY' || fail "transcribe output: $out"
import json, os, sys
r, folder = json.loads(sys.argv[1]), sys.argv[2]
assert [(w["start"], round(w["end"], 2)) for w in r["windows"]] == [(0, 6), (4, 12)], r["windows"]
assert r["checkpoints"] == [os.path.join(folder, "checkpoint-001.json")]
partial = json.load(open(r["checkpoints"][0]))
c = partial["completion"]
assert (c["state"], c["finalizedThroughSeconds"], c["failureCode"]) == ("partial", 6, "TVR-TRN-0003"), c
assert partial["fullText"] == "first words across the seam"
d = r["document"]
assert d["engine"] == "PocketSphinx" and d["schemaVersion"] == 4 and d["languageCode"] == "en-US"
assert d["completion"]["state"] == "complete" and abs(d["completion"]["finalizedThroughSeconds"] - 12) < 0.01
assert "failureCode" not in d["completion"] and "revisionID" not in d["completion"]
assert d["fullText"] == "first words across the seam and beyond", d["fullText"]
assert [s["index"] for s in d["segments"]] == [0, 1, 2] and d["segments"][2]["startSeconds"] == 6
assert d["assetID"] == partial["assetID"] and d["createdAt"] == partial["createdAt"]
assert d["sourceURL"].endswith("/long.wav") and d["sourceURL"].startswith("/")
stages = [e["stage"] for e in r["events"]]
assert stages[0] == "preparing" and stages.count("extractingAudio") == 2, stages
PY
}

scenario_cancel_and_resume() {
setUp long
local tmp="$PWD"
mkdir "$tmp/quit"
expectFailure "cancel after a window" "transcription cancelled after 1 window(s)" \
    "$dev" transcribe --window-seconds 6 "$tmp/long.wav" --recognizer "script:$tmp/script.json" --checkpoints "$tmp/quit" --cancel-after-window 1
check "checkpoint kept" "checkpoint-001.json" "$(ls "$tmp/quit")"
check "no chunk left" "" "$(ls "$XDG_RUNTIME_DIR/tovrin" 2>/dev/null)"

out=$("$dev" transcribe --window-seconds 6 "$tmp/long.wav" --recognizer "script:$tmp/second.json" --resume "$tmp/quit/checkpoint-001.json") ||
    fail "resume"
python3 - "$out" "$tmp/quit/checkpoint-001.json" <<'PY' || fail "resume output: $out"
import json, sys
r, partial = json.loads(sys.argv[1]), json.load(open(sys.argv[2]))
assert [(w["start"], round(w["end"], 2)) for w in r["windows"]] == [(4, 12)], r["windows"]
d = r["document"]
assert d["fullText"] == "first words across the seam and beyond", d["fullText"]
assert d["assetID"] == partial["assetID"] and d["createdAt"] == partial["createdAt"]
assert r["checkpoints"] == []
PY
}

scenario_refusals() {
setUp long video
local tmp="$PWD"
printf 'not json' > "$tmp/broken.json"
if err=$("$dev" transcribe --window-seconds 6 "$tmp/long.wav" --recognizer "script:$tmp/script.json" --resume "$tmp/broken.json" 2>&1 >/dev/null); then
    fail "broken resume accepted"
elif [[ "$err" != "tovrin-dev: $tmp/broken.json is not a transcript document: "* ]]; then
    fail "broken resume: $err"
fi
expectFailure "no audio" "This file has no audio track." "$dev" transcribe "$tmp/video.mkv" --recognizer "script:$tmp/script.json"
expectFailure "locale" "Transcription does not support the locale de-DE." \
    "$dev" transcribe --window-seconds 6 "$tmp/long.wav" --recognizer "script:$tmp/script.json" --locale de_DE --model-root "$tmp/empty"
}

scenario_estimates() {
setUp
local tmp="$PWD"
check "seeded estimate" '{"confidence": "seeded", "displayText": "About 1–2 min", "lowerBoundSeconds": 45.0, "upperBoundSeconds": 90.0}' \
    "$("$dev" eta estimate --media 3600 --speed 60 | compact)"
check "measured estimate" '{"confidence": "measured", "displayText": "About 1 min", "lowerBoundSeconds": 15.0, "upperBoundSeconds": 22.5}' \
    "$("$dev" eta estimate --media 3600 --done 0.5 --speed 60 \
        --estimator '{"successfulSampleCount":5,"realtimeMultiplier":100,"smoothingFactor":0.25}' | compact)"
check "zero multiplier" "null" \
    "$("$dev" eta estimate --media 3600 --estimator '{"successfulSampleCount":2,"realtimeMultiplier":0,"smoothingFactor":0.25}' | compact)"
check "no media" "null" "$("$dev" eta estimate --media 0 | compact)"
check "sample" '{"realtimeMultiplier": 70.0, "smoothingFactor": 0.25, "successfulSampleCount": 2}' \
    "$("$dev" eta sample --media 1000 --processing 10 --speed 60 \
        --estimator '{"successfulSampleCount":1,"realtimeMultiplier":60,"smoothingFactor":0.25}' | compact)"
expectFailure "sample without estimator" "--estimator is required" "$dev" eta sample --media 1 --processing 1
}

scenario_outcomes() {
setUp
local tmp="$PWD"
cat > "$tmp/outcomes.json" <<'JSON'
[{"id": "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427", "displayName": "a.mov", "state": "succeeded"},
 {"id": "2B4E28BA-2FA1-4D2F-883F-0016D3CCA427", "displayName": "b.mp3", "state": "succeeded", "message": null},
 {"id": "3B4E28BA-2FA1-4D2F-883F-0016D3CCA427", "displayName": "c.wav", "state": "failed", "message": "boom"}]
JSON
check "summary" '{"summaryText": "Completed: a.mov, b.mp3 · 1 failed."}' \
    "$("$dev" outcomes summary "$tmp/outcomes.json" --total 3 | compact)"
printf '[{"id": "x", "displayName": "a", "state": "done"}]' > "$tmp/bad-outcomes.json"
if "$dev" outcomes summary "$tmp/bad-outcomes.json" --total 1 >/dev/null 2>&1; then fail "bad outcome accepted"; fi
printf '[{"id": "a", "estimatedWorkSeconds": 10, "completionFraction": 0.5}, {"id": "b", "completionFraction": 1}]' > "$tmp/items.json"
check "fraction" '{"overallFraction": 0.75}' "$("$dev" outcomes fraction "$tmp/items.json" | compact)"
printf '[]' > "$tmp/none.json"
check "empty fraction" '{"overallFraction": null}' "$("$dev" outcomes fraction "$tmp/none.json" | compact)"
}

run_scenarios "${2:-}"
