#!/bin/bash
# The real tovrin from outside, under its own X server, with this user's
# folders in the scenario's folder: a folder turned on beforehand is
# transcribed while it runs; a corrupt library shows the recovery view with
# the lease free, and Try Again (Return) after the repair leaves one tovrin,
# started afresh and ready. Probes (TOVRIN_UI_TEST_PROBES=1) name unmapped
# windows "tovrin-probe <id>=<text>".
# Usage: tovrin_blackbox_test.sh TOVRIN-DEV [SCENARIO]; needs xvfb, xdotool
# (exit 77, skipped, without them).
set -u
dev="$(readlink -f "$1")"
app="$(dirname "$dev")/tovrin"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
if [[ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]]; then
    # See ui-blackbox.sh: libxkbcommon-x11's strndup.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../support/xvfb_lsan.supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi
source "$here/../support/tovrin_dev_scenarios.sh"

setUp() {
    unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME QT_QPA_PLATFORM
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" TOVRIN_UI_TEST_PROBES=1
    support="$XDG_DATA_HOME/Tovrin"
    mkdir -p "$HOME" "$support" "$PWD/Media"
}

probeAppears() {  # probeAppears ID=TEXT [SECONDS]
    local pattern
    pattern="^tovrin-probe $(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$"
    timeout "${2:-30}" xdotool search --sync --name "$pattern" >/dev/null 2>&1
}

# Our own tovrin processes (this build's binary with this scenario's HOME).
ours() {
    local pid
    for pid in $(pgrep -f "^$app" || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$HOME" && echo "$pid"
    done
}

# Presses keys in the tovrin's shown window (the library window is titled
# after its folder; probes are never shown).
pressInWindow() {  # pressInWindow PID KEYS
    local window
    window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$1" --name '.' 2>/dev/null | head -1)
    [[ -n "$window" ]] || return 1
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers "$2"
}

stopOurs() {
    local pid
    for pid in $(ours); do
        pressInWindow "$pid" ctrl+q || true
        timeout 20 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null
    done
}

scenario_a_monitored_folder_is_transcribed_while_it_runs() {
    setUp
    sh "$here/../support/make-speech-fixture.sh" "the quick brown fox jumps over the lazy dog" speech.wav || {
        check "speech fixture" made missing
        return
    }
    "$dev" transcription folder-setting "$PWD/Media" on --support "$support" >/dev/null
    "$app" >app.log 2>&1 &
    local pid=$!
    probeAppears app.startup=ready 60
    check "ready" 0 "$?"
    cp speech.wav Media/speech.wav
    for _ in $(seq 1 120); do [[ -f Media/speech.wav.transcript.json ]] && break; sleep 0.5; done
    check "sidecar" yes "$([[ -f Media/speech.wav.transcript.json ]] && echo yes || echo no)"
    for _ in $(seq 1 40); do
        grep -q '"transcription"' "$support/jobs-history.json" 2>/dev/null && break
        sleep 0.5
    done
    check "the job is in the history" True \
        "$(python3 -c 'import json,sys; print(any(r["kind"] == "transcription" for r in json.load(open(sys.argv[1]))))' "$support/jobs-history.json" 2>/dev/null)"
    pressInWindow "$pid" ctrl+q
    timeout 30 tail --pid="$pid" -f /dev/null
    check "quits" 0 "$?"
    wait "$pid"
    check "exit status" 0 "$?"
    check "lease free after quitting" 0 "$("$dev" lease acquire --dir "$support" --owner test >/dev/null 2>&1; echo $?)"
    stopOurs
}

scenario_try_again_after_a_repair_leaves_one_ready_tovrin() {
    setUp
    head -c 8192 /dev/urandom >"$support/library.sqlite"
    "$app" >app.log 2>&1 &
    local first=$!
    probeAppears app.startup=failed:corruptLibrary 60
    check "failed" 0 "$?"
    probeAppears app.window=startup.recovery 5
    check "recovery view shown" 0 "$?"
    check "lease free while the view shows" 0 "$("$dev" lease acquire --dir "$support" --owner test >/dev/null 2>&1; echo $?)"
    rm -f "$support/library.sqlite"  # the repair
    pressInWindow "$first" Return
    timeout 30 tail --pid="$first" -f /dev/null
    check "the failed instance quit" 0 "$?"
    probeAppears app.startup=ready 60
    check "the new instance is ready" 0 "$?"
    check "one tovrin" 1 "$(ours | wc -l)"
    stopOurs
}

run_scenarios "${2:-}"
