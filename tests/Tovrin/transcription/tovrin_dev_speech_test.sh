#!/bin/bash
# End to end through tovrin-dev: locales, status, scripted and real
# recognition, extraction with and without cancellation, chunk repair and the
# sweep, each in a private runtime folder made for the run.
# Usage: tovrin_dev_speech_test.sh TOVRIN-DEV MAKE-SPEECH-FIXTURE [SCENARIO];
# each scenario has a runtime folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
fixture="$2"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
compact() { python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))'; }
setUp() {  # setUp [speech]: the scenario's private runtime folder, and with "speech" the spoken fixture
    export XDG_RUNTIME_DIR="$PWD/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    [[ "${1:-}" != speech ]] || sh "$fixture" "good morning everyone" "$PWD/speech.wav" || failures=$((failures + 1))
}

scenario_locales_and_models() {
setUp
local tmp="$PWD"
mkdir -p "$tmp/empty" "$tmp/partial/en-us/en-us"
check "locales" '{"installed": ["en-US"], "resolved": "en-US", "supported": ["en-US"]}' \
    "$("$dev" speech locales --locale de_DE | compact)"
expectFailure "empty root" "Transcription does not support the locale de-DE." \
    "$dev" speech locales --model-root "$tmp/empty" --locale de_DE
check "status" '{"installed": true, "localeIdentifier": "en-US"}' "$("$dev" speech status --preference auto | compact)"
check "status without a model" "null" "$("$dev" speech status --model-root "$tmp/empty" | compact)"
expectFailure "incomplete model" "The on-device speech model for en-US could not be prepared." \
    "$dev" speech prepare --model-root "$tmp/partial"
}

scenario_scripted_recognition() {
setUp speech
local tmp="$PWD"
cat > "$tmp/script.json" <<'JSON'
{"results": [{"runs": [{"text": " Hello there ", "start": 0.2, "end": 0.9}]},
             {"final": false, "runs": [{"text": "draft"}]},
             {"runs": [{"text": "again", "start": 1.0, "end": 1.4}]}],
 "consumedSeconds": 2}
JSON
scripted=$("$dev" speech recognize "$tmp/speech.wav" --offset 5 --total 20 --recognizer "script:$tmp/script.json" | compact)
length=$(soxi -D "$tmp/speech.wav")
python3 - "$scripted" "$length" <<'PY' || { echo "FAIL scripted recognize: $scripted"; failures=$((failures + 1)); }
import json, sys
r, length = json.loads(sys.argv[1]), float(sys.argv[2])
fraction = lambda p: 0.02 + (0.95 - 0.02) * min(1, p / 20)
assert r["fullText"] == "Hello there again"
assert [(s["index"], s["text"]) for s in r["segments"]] == [(0, "Hello there"), (1, "again")]
assert abs(r["segments"][0]["startSeconds"] - 5.2) < 1e-9 and abs(r["segments"][1]["startSeconds"] - 6.0) < 1e-9
assert all("confidence" not in s for s in r["segments"])
processed = [e["processedMediaSeconds"] for e in r["events"]]
assert [round(p, 6) for p in processed] == [5.0, 5.9, 6.4, round(5 + length, 6)], processed
assert all(e["stage"] == "recognizing" and abs(e["fileFraction"] - fraction(e["processedMediaSeconds"])) < 1e-9 for e in r["events"])
PY
}

scenario_real_recognition() {
setUp speech
local tmp="$PWD"
real=$("$dev" speech recognize "$tmp/speech.wav" --offset 30 --total 40 | compact)
python3 - "$real" <<'PY' || failures=$((failures + 1))
import json, sys
r = json.loads(sys.argv[1])
assert r["segments"], r
ends = [s["startSeconds"] + s["durationSeconds"] for s in r["segments"]]
assert all(30 <= s["startSeconds"] <= 40 and "confidence" not in s for s in r["segments"]), r
assert ends == sorted(ends) and ends[-1] <= 40, r
words = r["fullText"].split()
assert sum(w in words for w in ("good", "morning", "everyone")) >= 2, r
assert r["events"][0]["processedMediaSeconds"] == 30 and r["events"][-1]["fileFraction"] >= r["events"][0]["fileFraction"], r
PY
}

# PCM WAV as ffmpeg and sox write it, mono and not, 8 to 24 bits, goes
# through the real recogniser; the speech survives ffmpeg's conversion.
scenario_pcm_wav_recognition() {
setUp speech
local tmp="$PWD" wav out
ffmpeg -nostdin -v error -y -i "$tmp/speech.wav" -ar 16000 -ac 1 "$tmp/ffmpeg.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=2" -ar 16000 -ac 1 "$tmp/tone.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=2" -ar 44100 -ac 2 -c:a pcm_u8 "$tmp/u8.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=2" -ar 48000 -ac 6 -c:a pcm_s24le "$tmp/s24.wav"
sox -n -r 16000 -c 1 -b 16 "$tmp/sox.wav" synth 2 sine 440
for wav in ffmpeg tone u8 s24 sox; do
    if ! out=$("$dev" speech recognize "$tmp/$wav.wav" --total 2 2>&1); then
        echo "FAIL recognize $wav.wav: $out"
        failures=$((failures + 1))
        continue
    fi
    python3 - "$wav" "$out" <<'PY' || { echo "FAIL recognize $wav.wav: $out"; failures=$((failures + 1)); }
import json, sys
name, r = sys.argv[1], json.loads(sys.argv[2])
assert isinstance(r["segments"], list) and r["events"], r
if name == "ffmpeg":
    words = r["fullText"].split()
    assert sum(w in words for w in ("good", "morning", "everyone")) >= 2, r
PY
done
}

scenario_extraction() {
setUp speech
local tmp="$PWD"
chunk=$("$dev" speech extract "$tmp/speech.wav" --start 0.5 --end 1.5 | python3 -c 'import json,sys; print(json.load(sys.stdin)["path"])')
case "$chunk" in
    "$XDG_RUNTIME_DIR"/tovrin/tovrin-transcription-*.m4a) ;;
    *) echo "FAIL extract path: $chunk"; failures=$((failures + 1)) ;;
esac
frames=$(ffmpeg -v quiet -i "$chunk" -f s16le -ac 1 -ar 16000 - | wc -c)
python3 -c "import sys; n=$frames/2; sys.exit(0 if abs(n-16000) <= 1024 else 1)" || { echo "FAIL extract length $frames"; failures=$((failures + 1)); }
rm -f "$chunk"
"$dev" speech extract "$tmp/speech.wav" --start 0 --end 2 --cancel-after 0 >/dev/null 2>&1 && { echo "FAIL cancel succeeded"; failures=$((failures + 1)); }
check "cancel leaves nothing" "" "$(ls "$XDG_RUNTIME_DIR/tovrin")"
}

# A chunk cut inside its last second is repaired; one cut in half is not.
scenario_chunk_repair() {
setUp speech
local tmp="$PWD"
ffmpeg -v quiet -y -i "$tmp/speech.wav" -c:a aac -b:a 64k -movflags +faststart "$tmp/chunk.m4a"
size=$(stat -c %s "$tmp/chunk.m4a")
head -c $((size - 2000)) "$tmp/chunk.m4a" > "$tmp/tail.m4a"
head -c $((size / 2)) "$tmp/chunk.m4a" > "$tmp/half.m4a"
# The scripted recogniser reads the whole file, so damage fails it as it would the decoder.
echo '{"results": [{"runs": [{"text": "rescued", "start": 0.1, "end": 0.5}]}], "readAudio": true}' > "$tmp/reader.json"
log=$(TOVRIN_LOG_STDERR=1 "$dev" speech recognize-chunk "$tmp/tail.m4a" --offset 60 --total 90 --recognizer "script:$tmp/reader.json" 2>&1 >/dev/null)
case "$log" in
    *"Recovered transcription chunk at 60.000000s with a short audio tail of "*) ;;
    *) echo "FAIL repair not logged: $log"; failures=$((failures + 1)) ;;
esac
"$dev" speech recognize-chunk "$tmp/half.m4a" --offset 60 --total 90 --recognizer "script:$tmp/reader.json" >/dev/null 2>&1 && { echo "FAIL half chunk succeeded"; failures=$((failures + 1)); }
check "no repaired files left" "" "$(ls -A "$XDG_RUNTIME_DIR/tovrin" 2>/dev/null)"
}

scenario_sweep() {
setUp
mkdir -m 700 "$XDG_RUNTIME_DIR/tovrin"   # as the tool makes it
touch -d '2 days ago' "$XDG_RUNTIME_DIR/tovrin/tovrin-transcription-OLD.m4a"
touch "$XDG_RUNTIME_DIR/tovrin/tovrin-transcription-NEW.m4a"
check "sweep" "[\"$XDG_RUNTIME_DIR/tovrin/tovrin-transcription-OLD.m4a\"]" \
    "$("$dev" speech sweep | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["removed"]))')"
check "sweep later" "[\"$XDG_RUNTIME_DIR/tovrin/tovrin-transcription-NEW.m4a\"]" \
    "$("$dev" speech sweep --now $(( $(date +%s) + 90000 )) | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["removed"]))')"
}

run_scenarios "${3:-}"
