#!/bin/bash
# The single-instance hand-over from outside, under its own X server and a
# private XDG_RUNTIME_DIR (so parallel runs never meet): `tovrin FIRST`
# lists FIRST; a second `tovrin SECOND` exits 0 and the running window lists
# SECOND; `tovrin --transcribe-once` with only a document prints its refusal
# and exits 2 without starting anything, and with an audio file and a
# document starts one job, for the audio file; Ctrl+Q ends the first.
# Usage: tovrin_second_instance_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool, ImageMagick or ffmpeg.
set -u
app="$(readlink -f "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
for tool in Xvfb xdotool import ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_RUNTIME_DIR="$PWD/runtime"
export LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
# Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
export QT_XCB_GL_INTEGRATION=none
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" First Second
mkdir -m 0700 "$XDG_RUNTIME_DIR"
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.5 First/one.wav
echo "a note" >Second/two.txt

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# Without an instance the verb's refusal comes first, and nothing starts.
"$app" --transcribe-once Second/two.txt >refusal.out 2>refusal.err
check "a document alone is refused" 2 "$?"
check "with the text" "Tovrin received no audio or video file to transcribe." "$(cat refusal.err)"

bash "$blackbox" --probe main-window=ready --probe "browser.listing=one.wav" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$PWD/Second' >second.out 2>second.err" \
    --probe "browser.listing=two.txt" \
    --run "timeout \$(tovrin_wait_seconds) '$app' --transcribe-once '$PWD/First/one.wav' '$PWD/Second/two.txt' >third.out 2>third.err" \
    --run "wait_for --show \"cat '$XDG_DATA_HOME/Tovrin/jobs-history.json'\" 'the jobs history lists one.wav' \
        grep -qs one.wav '$XDG_DATA_HOME/Tovrin/jobs-history.json'" \
    --key ctrl+q -- "$app" "$PWD/First" >first.log 2>&1
check "the second tovrin handed its folder to the first, which listed it" 0 "$?"
check "the second exits at once with nothing printed" "" "$(cat second.out second.err 2>/dev/null)"
check "the transcription request was taken" "" "$(cat third.out third.err 2>/dev/null)"
check "one job, for the audio file alone" 1 "$(grep -o '"[^"]*one.wav' "$XDG_DATA_HOME/Tovrin/jobs-history.json" 2>/dev/null | sort -u | wc -l)"
check "the document was left out" no "$(grep -qs two.txt "$XDG_DATA_HOME/Tovrin/jobs-history.json" && echo yes || echo no)"
check "the channel's socket is gone with the instance" no "$([[ -S "$XDG_RUNTIME_DIR/tovrin/app.sock" ]] && echo yes || echo no)"

if [[ $failures -gt 0 ]]; then
    tail -30 first.log
    exit 1
fi
