#!/bin/bash
# The real tovrin from outside, under its own X server, with this user's
# folders in the scenario's folder: a folder turned on beforehand is
# transcribed while it runs; a corrupt library shows the recovery view with
# the lease free, and Try Again (Return) after the repair leaves one tovrin,
# started afresh and ready; Ctrl+Q, closing the window and SIGTERM during a
# held preparation all end it through the termination coordinator, each
# launch milestone ended at most once. Probes (TOVRIN_UI_TEST_PROBES=1) name unmapped
# windows "tovrin-probe <id>=<text>".
# Usage: tovrin_blackbox_test.sh TOVRIN-DEV [SCENARIO]; needs xvfb, xdotool
# (exit 77, skipped, without them).
set -u
dev="$(readlink -f "$1")"
app="$(dirname "$dev")/tovrin"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/flow_start.sh"
flow_requires Xvfb xdotool
source "$here/../support/wait.sh"
if [[ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]]; then
    TOVRIN_WAIT_SECONDS=$(tovrin_wait_seconds)  # before the options below
    export TOVRIN_WAIT_SECONDS
    # See ui-blackbox.sh: libxkbcommon-x11's strndup.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../support/xvfb_lsan.supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec "$here/../support/run-under-xvfb.sh" bash "$0" "$@"
fi
source "$here/../support/tovrin_dev_scenarios.sh"
source "$here/../support/probes.sh"

setUp() {
    unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME QT_QPA_PLATFORM
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" TOVRIN_UI_TEST_PROBES=1
    support="$XDG_DATA_HOME/Tovrin"
    mkdir -p "$HOME" "$support" "$PWD/Media"
}

probeAppears() {  # probeAppears ID=TEXT
    wait_for --show present_probes "probe $1" xdotool search --name "$(probe_pattern "$1")"
}

# Our own tovrin processes (this build's binary with this scenario's HOME).
ours() {
    local pid
    for pid in $(pgrep -f "^$app" || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$HOME" && echo "$pid"
    done
}

# The tovrin's shown window (the library window is titled after its folder;
# probes are never shown).
windowOf() {  # windowOf PID
    local window
    window=$(xdotool search --all --onlyvisible --pid "$1" --name '.' 2>/dev/null | head -1)
    [[ -n "$window" ]] && echo "$window"
}
shownWindow() {  # shownWindow PID
    wait_for --show present_probes "a shown window of $1" windowOf "$1" && windowOf "$1"
}

# Waits for the tovrin PID to end; 124 when it does not.
quits() {  # quits PID
    wait_for --show present_probes "tovrin $1 to quit" process_ended "$1"
}

# Presses keys in the tovrin's shown window, once it holds the keyboard
# (app.focus): a key sent before the window is made active reaches nothing.
pressInWindow() {  # pressInWindow PID KEYS
    local window
    window=$(shownWindow "$1")
    [[ -n "$window" ]] || return 1
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    wait_for --show present_probes "tovrin $1 to hold the keyboard" app_has_keyboard || return 1
    xdotool key --clearmodifiers "$2"
}

# Ends what a scenario left running: the coordinator takes SIGTERM as it
# takes Ctrl+Q, with no window that must have the keyboard first (on a
# loaded machine a Ctrl+Q pressed just after a relaunched tovrin was ready
# went unanswered); what is still there then is killed.
stopOurs() {
    local pid
    for pid in $(ours); do
        kill -TERM "$pid" 2>/dev/null
        quits "$pid" || kill -KILL "$pid" 2>/dev/null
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
    probeAppears app.startup=ready
    check "ready" 0 "$?"
    cp speech.wav Media/speech.wav
    wait_for --show "ls -la Media" "the sidecar" test -f Media/speech.wav.transcript.json
    check "sidecar" yes "$([[ -f Media/speech.wav.transcript.json ]] && echo yes || echo no)"
    wait_for --show "cat '$support/jobs-history.json'" "the job in the history" \
        grep -q '"transcription"' "$support/jobs-history.json"
    check "the job is in the history" True \
        "$(python3 -c 'import json,sys; print(any(r["kind"] == "transcription" for r in json.load(open(sys.argv[1]))))' "$support/jobs-history.json" 2>/dev/null)"
    pressInWindow "$pid" ctrl+q
    quits "$pid"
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
    probeAppears app.startup=failed:corruptLibrary
    check "failed" 0 "$?"
    probeAppears app.window=startup.recovery
    check "recovery view shown" 0 "$?"
    check "lease free while the view shows" 0 "$("$dev" lease acquire --dir "$support" --owner test >/dev/null 2>&1; echo $?)"
    rm -f "$support/library.sqlite"  # the repair
    pressInWindow "$first" Return
    quits "$first"
    check "the failed instance quit" 0 "$?"
    probeAppears app.startup=ready
    check "the new instance is ready" 0 "$?"
    check "one tovrin" 1 "$(ours | wc -l)"
    stopOurs
}

# Sends the window manager's close request (WM_DELETE_WINDOW) to the tovrin
# window: what the title bar's close button does.
closeWindow() {  # closeWindow PID
    local window
    window=$(shownWindow "$1")
    [[ -n "$window" ]] || return 1
    close_window "$window"
}

# Each launch milestone ended at most once; prints the names ended.
milestonesEnded() {  # milestonesEnded TRACE.json
    jq -r '[.[] | select(.cat == "LaunchPerformance" and .ph == "e" and (.name | IN("LaunchDelegateReady",
           "LaunchSceneReady", "LaunchFirstFrame", "LaunchFirstContent", "SystemOpenViewer")))] | group_by(.name)
           | map("\(.[0].name)=\(length)") | join(" ")' "$1"
}

quitsThroughTheCoordinator() {  # quitsThroughTheCoordinator ROAD ACTION
    setUp
    export TOVRIN_LOG_STDERR=1 TOVRIN_TRACE="$PWD/t.json"
    "$app" >app.log 2>&1 &
    local pid=$!
    probeAppears app.launch=done
    check "launched" 0 "$?"
    "$2" "$pid"
    quits "$pid"
    check "quits" 0 "$?"
    wait "$pid"
    check "exit status" 0 "$?"
    check "one request by $1" 1 "$(grep -c "Quit requested ($1): later" app.log)"
    check "after the preparation" 1 "$(grep -c 'Quitting after the preparation' app.log)"
    unset TOVRIN_LOG_STDERR TOVRIN_TRACE
    check "lease free after quitting" 0 "$("$dev" lease acquire --dir "$support" --owner test >/dev/null 2>&1; echo $?)"
}

pressQuit() { pressInWindow "$1" ctrl+q; }

scenario_ctrl_q_quits_through_the_coordinator() {
    quitsThroughTheCoordinator quitCommand pressQuit
    # A plain launch: the viewer's milestone stays open, none ends twice.
    check "milestones" "LaunchDelegateReady=1 LaunchFirstContent=1 LaunchFirstFrame=1 LaunchSceneReady=1" \
        "$(milestonesEnded t.json)"
    stopOurs
}

scenario_closing_the_window_quits_through_the_coordinator() {
    quitsThroughTheCoordinator lastWindowClosed closeWindow
    stopOurs
}

scenario_sigterm_during_a_held_preparation_exits_within_the_time_out() {
    setUp
    export TOVRIN_LOG_STDERR=1 TOVRIN_UI_TEST_HOLD_TERMINATION=1 TOVRIN_UI_TEST_TERMINATION_TIMEOUT_MS=2000
    "$app" >app.log 2>&1 &
    local pid=$!
    probeAppears app.launch=done
    check "launched" 0 "$?"
    local started
    started=$(date +%s%3N)
    kill -TERM "$pid"
    # A second signal once the first is taken, during the held run, changes nothing.
    wait_for --show "cat app.log" "the first quit request" grep -q 'Quit requested (signal): later' app.log
    kill -TERM "$pid"
    quits "$pid"
    check "quits" 0 "$?"
    wait "$pid"
    check "exit status" 0 "$?"
    # The hold lasts until the time-out (2 s); the wait's deadline is the bound above.
    local held=$(($(date +%s%3N) - started))
    check "not before the time-out" yes "$([[ $held -ge 2000 ]] && echo yes || echo "no: $held ms")"
    check "one reply, after the time-out" 1 "$(grep -c 'Quitting after the time-out' app.log)"
    check "two requests" 2 "$(grep -c 'Quit requested (signal): later' app.log)"
    unset TOVRIN_LOG_STDERR TOVRIN_UI_TEST_HOLD_TERMINATION TOVRIN_UI_TEST_TERMINATION_TIMEOUT_MS
    stopOurs
}

# `tovrin --ui-testing` with a root and token: ready at the content size asked
# for (below the minimum and unparsable ones take the rule's), the monitored
# fixture folders in the root's library, the fixed output folders and reveal
# off in its preferences, nothing written outside the root; a corrupt
# confined library is an invalid configuration, and Try Again after the
# repair leaves one ready tovrin.
scenario_ui_testing_stays_inside_its_root() {
    setUp
    local token=1B4E28BA-2FA1-4D2F-883F-0016D3CCA427
    local root="$PWD/TovrinUITests/1b4e28ba-2fa1-4d2f-883f-0016d3cca427"
    export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token" TOVRIN_UI_TEST_MONITORED_FOLDER_COUNT=2
    touch marker
    sleep 1  # whole-second file times: what the run writes is newer than the marker
    TOVRIN_UI_TEST_WINDOW_WIDTH=900 TOVRIN_UI_TEST_WINDOW_HEIGHT=600 "$app" --ui-testing >app.log 2>&1 &
    local pid=$!
    probeAppears app.launch=done
    check "ready" 0 "$?"
    local window geometry
    window=$(shownWindow "$pid")
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
    check "content size" 900x600 "$geometry"
    local prefs="$root/Application Support/com.tovrin.mac.uitests.1b4e28ba-2fa1-4d2f-883f-0016d3cca427.conf"
    check "fixed output folders" 4 "$(grep -c "\.path=$root/Outputs" "$prefs")"
    check "reveal off" 1 "$(grep -c 'revealAfterSaving=false' "$prefs")"
    if command -v sqlite3 >/dev/null 2>&1; then
        monitoredListed() {
            [[ $(sqlite3 "$root/Application Support/library.sqlite" ".dump" 2>/dev/null | grep -c "Monitored 0[12]") -ge 2 ]]
        }
        wait_for "both monitored fixture folders in the library" monitoredListed
        check "monitored fixture folders in the library" 0 "$?"
    fi
    pressInWindow "$pid" ctrl+q
    quits "$pid"
    check "quits" 0 "$?"
    # The sound server's client (Qt Multimedia's) keeps its runtime link in
    # $XDG_CONFIG_HOME/pulse without XDG_RUNTIME_DIR: not the application's.
    check "nothing written outside the root" "" \
        "$(find "$PWD" -newer marker -not -path "$PWD/TovrinUITests*" -not -name app.log -not -path "$PWD" \
            -not -path "$XDG_CONFIG_HOME" -not -path "$XDG_CONFIG_HOME/pulse*" \
            -not -path "$HOME" -not -path "$HOME/.cache" -not -path "$HOME/.cache/fontconfig*" -not -path "$HOME/.cache/mesa_shader_cache*" \
            | head -5)"

    # Below the minimum and unparsable: the rule's size (720 x 420 at least).
    TOVRIN_UI_TEST_WINDOW_WIDTH=100 TOVRIN_UI_TEST_WINDOW_HEIGHT=tall "$app" --ui-testing >small.log 2>&1 &
    pid=$!
    probeAppears app.launch=done
    geometry=$(xdotool getwindowgeometry "$(shownWindow "$pid")" 2>/dev/null | sed -n 's/.*Geometry: //p')
    check "a small and an unparsable size" 720x800 "$geometry"
    pressInWindow "$pid" ctrl+q
    quits "$pid"

    head -c 8192 /dev/urandom >"$root/Application Support/library.sqlite"
    "$app" --ui-testing >failed.log 2>&1 &
    local first=$!
    probeAppears app.startup=failed:invalidConfiguration
    check "a corrupt confined library" 0 "$?"
    rm -f "$root/Application Support/library.sqlite"  # the repair
    pressInWindow "$first" Return
    quits "$first"
    check "the failed instance quit" 0 "$?"
    probeAppears app.startup=ready
    check "Try Again starts afresh" 0 "$?"
    check "one tovrin" 1 "$(ours | wc -l)"
    stopOurs
}

# The Drag Probe of UI testing: its window and payloads only when asked for
# exactly; a press-move-release from its source onto its destination appends
# the drag's lines, in order, to a log left by an earlier run.
scenario_ui_testing_drag_probe_logs_a_drag() {
    setUp
    local token=1B4E28BA-2FA1-4D2F-883F-0016D3CCA427
    local root="$PWD/TovrinUITests/1b4e28ba-2fa1-4d2f-883f-0016d3cca427"
    export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
    TOVRIN_UI_TEST_DRAG_PROBE=Enabled "$app" --ui-testing >plain.log 2>&1 &
    local pid=$!
    probeAppears app.launch=done
    check "mis-capitalised: no probe" "no no" \
        "$([[ -e "$root/Drag Probe" ]] && echo yes || echo no) $(xdotool search --name '^Drag Probe$' >/dev/null && echo yes || echo no)"
    kill -TERM "$pid"
    quits "$pid"

    printf 'earlier run\n' >"$root/Drag Diagnostics/drag-events.log"
    TOVRIN_UI_TEST_DRAG_PROBE=enabled "$app" --ui-testing >app.log 2>&1 &
    pid=$!
    probeAppears drag-probe=shown
    check "shown" 0 "$?"
    check "payloads" "18 18 18" "$(cd "$root/Drag Probe" && stat -c %s probe-simple.txt probe-row-0.txt probe-row-1.txt | paste -sd' ')"
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name '^Drag Probe$' | head -1)")"
    check "window size" 420x430 "${WIDTH}x$HEIGHT"
    # The source's middle below its caption, then down the stack to the destination's.
    xdotool mousemove $((X + 200)) $((Y + 76)) mousedown 1
    local dy
    for dy in 2 4 7 20 60 110 160 200 210; do
        xdotool mousemove $((X + 200)) $((Y + 76 + dy))
        sleep 0.1
    done
    xdotool mouseup 1
    wait_for --show "cat '$root/Drag Diagnostics/drag-events.log'" "the drag's end in the log" \
        grep -qs session-ended "$root/Drag Diagnostics/drag-events.log"
    check "the drag's lines after the earlier run's" \
        "earlier run|probe-source-mouse-down|probe-source-drag-began|probe-source-session-began|probe-entered urls=1 mask=2|probe-prepared urls=1|probe-performed urls=1|probe-source-session-ended operation=2" \
        "$(paste -sd'|' "$root/Drag Diagnostics/drag-events.log")"
    check "every line ends with a line feed" "" "$(tail -c 1 "$root/Drag Diagnostics/drag-events.log" | tr -d '\n')"
    import -window root drag-probe.png 2>/dev/null || true
    kill -TERM "$pid"
    quits "$pid"
    check "quits" 0 "$?"
}

run_scenarios "${2:-}"
