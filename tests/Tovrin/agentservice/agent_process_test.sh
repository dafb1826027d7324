#!/bin/bash
# The built background agent on a staged installation: tovrin-agent copied to
# <prefix>/libexec/tovrin/, the build info beside it, and the built tovrin-dev
# as <prefix>/bin/tovrin, the application the agent accepts calls from. Each
# scenario has its own home, data and runtime folders.
# Usage: agent_process_test.sh TOVRIN-DEV TOVRIN-AGENT [SCENARIO]
set -u
dev="$(readlink -f "$1")"
builtAgent="$(readlink -f "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/tovrin_dev_scenarios.sh"

setUp() {
    # The runtime folder is short: a socket path has room for 107 bytes.
    runtimeDir=$(mktemp -d /tmp/tvr.XXXXXX)
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_RUNTIME_DIR="$runtimeDir"
    export TOVRIN_LOG_STDERR=1
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
    prefix="$PWD/prefix"
    agent="$prefix/libexec/tovrin/tovrin-agent"
    app="$prefix/bin/tovrin"
    support="$XDG_DATA_HOME/Tovrin"
    socket="$XDG_RUNTIME_DIR/tovrin/com.tovrin.mac.intelligence-agent.sock"
    mkdir -p "$prefix/bin" "$prefix/libexec/tovrin" "$prefix/share/tovrin"
    cp "$builtAgent" "$agent"
    printf '{"build":"42","version":"1.0"}\n' > "$prefix/share/tovrin/build-info.json"
    # A hard link: tovrin-dev is large. Its build-tree path stays another path.
    ln "$dev" "$app" 2>/dev/null || cp "$dev" "$app"
    agents=()
    holders=()
    trap 'stopAll' EXIT
}
stopAll() {
    local pid
    for pid in "${holders[@]}" "${agents[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$runtimeDir"
}
# Starts the agent from a shell that exits at once, as a login session would;
# its pid goes into agents, its output into agent.out and agent.err.
launch() {
    (exec "$agent" >"$PWD/agent.out" 2>"$PWD/agent.err" & echo $! >"$PWD/agent.pid")
    agents+=("$(cat "$PWD/agent.pid")")
}
# One call as the installed application: the reply's JSON on standard
# output, the exit status as the function's, the error line in call.err.
call() {  # call OP [CALLER]
    local caller="${2:-$app}"
    "$caller" agent call --op "$1" --wait-for-listener --timeout "$(tovrin_wait_seconds)" --peer-exe "$agent" 2>"$PWD/call.err"
}
state() { call status | jq -r .state; }
leaseOwner() {
    if [[ ! -e "$support/intelligence-owner.lock" ]] || flock -n "$support/intelligence-owner.lock" true; then
        echo nobody
    else
        jq -r .owner "$support/intelligence-owner.lock"
    fi
}
agentHoldsLease() { [[ "$(leaseOwner)" == agent ]]; }
appTakesLease() { "$dev" lease acquire --dir "$support" --owner gui >/dev/null 2>"$PWD/lease.err"; }

scenario_serves_the_installed_application() {
    setUp
    launch
    local handshake
    handshake=$(call handshake)
    check handshake-exit 0 "$?"
    check build 42 "$(jq -r .agentBuild <<<"$handshake")"
    check digest "$(sha256sum "$agent" | cut -d' ' -f1)" "$(jq -r .agentExecutableSHA256 <<<"$handshake")"
    check socket-mode 600 "$(stat -c %a "$socket")"
    check folder-mode 700 "$(stat -c %a "$(dirname "$socket")")"
    # The agent outlived the shell that started it and keeps serving.
    check status-version 3 "$(call status | jq -r .protocolVersion)"

    # The same program from another path is not the installed application.
    local refused
    refused=$(call status "$dev")
    check other-path-refused "1|" "$?|$refused"

    # A second agent leaves the first and its socket alone.
    local before
    before=$(stat -c %i "$socket")
    "$agent" >"$PWD/second.out" 2>"$PWD/second.err"
    check second-exit 0 "$?"
    check second-err 1 "$(wc -l <"$PWD/second.err")"
    check socket-untouched "$before" "$(stat -c %i "$socket")"
    check first-still-serves 3 "$(call status | jq -r .protocolVersion)"
}

scenario_refuses_an_unsafe_installation() {
    setUp
    local startupFailure="Tovrin Intelligence Agent could not start safely."
    cp "$agent" "$prefix/bin/tovrin-agent"
    "$prefix/bin/tovrin-agent" 2>"$PWD/err"
    check outside-libexec "1|$startupFailure" "$?|$(cat "$PWD/err")"
    rm "$prefix/share/tovrin/build-info.json"
    "$agent" 2>"$PWD/err"
    check without-build-info "1|$startupFailure" "$?|$(cat "$PWD/err")"
    printf '{"build":"42","version":"1.0"}\n' > "$prefix/share/tovrin/build-info.json"
    env -u XDG_RUNTIME_DIR "$agent" 2>"$PWD/err"
    check without-runtime-folder "1|$startupFailure" "$?|$(cat "$PWD/err")"
    check no-socket absent "$([[ -e "$socket" ]] || echo absent)"
    check nothing-opened absent "$([[ -e "$support/library.sqlite" ]] || echo absent)"
}

# A second process holding the lease with a bare flock, until its input closes;
# its pid goes into holders. Fails when the lease is not free.
holdLease() {
    mkdir -p "$support"
    coproc HOLDER { flock -n "$support/intelligence-owner.lock" bash -c 'echo held; exec cat'; }
    holders+=("$HOLDER_PID")
    local held=""
    read -r -t "$(tovrin_wait_seconds)" -u "${HOLDER[0]}" held
    [[ "$held" == held ]]
}
releaseLease() {
    local pid=$HOLDER_PID
    eval "exec ${HOLDER[1]}>&-"
    wait "$pid" 2>/dev/null
}
noRuntime='{"activeWorkCount":0,"protocolVersion":3,"queuedWorkCount":0,"state":"unavailable"}'

scenario_hands_the_work_over() {
    setUp
    launch
    wait_for "the agent to hold the lease" agentHoldsLease
    check agent-takes-over agent "$(leaseOwner)"
    appTakesLease
    check app-refused "1|tovrin-dev: alreadyOwned" "$?|$(cat "$PWD/lease.err")"

    # Free at once: taken right after the reply, as the application does, and
    # while it is held the agent has no runtime.
    local quiesced
    quiesced=$("$app" agent call --op quiesce --timeout "$(tovrin_wait_seconds)" --peer-exe "$agent" --take-lease "$support")
    check quiesce "$noRuntime" "$(jq -cS 'del(.leaseTakenAfterReply, .statusWhileLeaseHeld)' <<<"$quiesced")"
    check lease-free-at-once true "$(jq -r .leaseTakenAfterReply <<<"$quiesced")"
    check no-runtime "$noRuntime" "$(jq -cS .statusWhileLeaseHeld <<<"$quiesced")"

    local activated
    activated=$(call activate)
    check activate-exit 0 "$?"
    check activate-runs running "$(jq -r .state <<<"$activated" | sed 's/^idle$/running/')"
    check lease-after-activate agent "$(leaseOwner)"
}

scenario_waits_while_the_application_holds_the_lease() {
    setUp
    holdLease
    check holder-took-lease 0 "$?"
    launch
    check unavailable "$noRuntime" "$(call status | jq -cS .)"
    check no-database-opened absent "$([[ -e "$support/library.sqlite" ]] || echo absent)"
    # Released: the recovery loop, trying once a second, takes over.
    releaseLease
    wait_for "the agent to hold the lease" agentHoldsLease
    check taken-over-after-release agent "$(leaseOwner)"
}

scenario_activate_fails_while_the_application_holds_the_lease() {
    setUp
    holdLease
    check holder-took-lease 0 "$?"
    launch
    call activate >/dev/null
    check activate-refused "1|tovrin-dev: remoteFailure (code 3)" "$?|$(cat "$PWD/call.err")"
    check logged "control error activate failed: IntelligenceOwnershipLeaseError.alreadyOwned" \
        "$(grep 'activate failed' "$PWD/agent.err")"
    check still-unavailable unavailable "$(state)"
    # The failed activation left the recovery loop running: released, the lease is taken.
    releaseLease
    wait_for "the agent to hold the lease" agentHoldsLease
    check taken-over-after-release agent "$(leaseOwner)"
}

# The road of a quit that comes while the application still holds the lease:
# quiesced, held, an activation refused, then released.
scenario_recovers_after_a_refused_activation() {
    setUp
    launch
    wait_for "the agent to hold the lease" agentHoldsLease
    check agent-takes-over agent "$(leaseOwner)"
    check quiesce "$noRuntime" "$(call quiesce | jq -cS .)"
    holdLease
    check holder-took-lease 0 "$?"
    call activate >/dev/null
    check activate-refused "1|tovrin-dev: remoteFailure (code 3)" "$?|$(cat "$PWD/call.err")"
    releaseLease
    wait_for "the agent to hold the lease" agentHoldsLease
    check taken-over-after-release agent "$(leaseOwner)"
    check runs running "$(state | sed 's/^idle$/running/')"
}

# tovrin-dev's own lease, held until a line arrives on its input.
scenario_a_held_lease_lasts_until_told() {
    setUp
    mkdir -p "$support"
    coproc HELD { "$dev" lease acquire --dir "$support" --owner test --hold; }
    holders+=("$HELD_PID")
    local pid=$HELD_PID line record=""
    while read -r -t "$(tovrin_wait_seconds)" -u "${HELD[0]}" line; do
        record+=$line
        [[ "$line" == "}" ]] && break
    done
    check holder-record test "$(jq -r .owner <<<"$record")"
    check held test "$(leaseOwner)"
    appTakesLease
    check app-refused-while-held "1|tovrin-dev: alreadyOwned" "$?|$(cat "$PWD/lease.err")"
    echo >&"${HELD[1]}"
    wait "$pid"
    check holder-exit 0 "$?"
    check free-after-the-line nobody "$(leaseOwner)"
    appTakesLease
    check app-takes-it-then 0 "$?"
}

agentRuns() { [[ "$(state)" != unavailable && -n "$(state)" ]]; }
visualSearchFailures() {
    "$app" journal list | jq '[.events[] | select(.code == "TVR-APP-0001" and .operation == "app.launch")] | length'
}

# No model installed (the machine as it is), then a folder where the image
# store belongs: each runtime starts without Visual Search and says so once.
scenario_runs_without_visual_search() {
    setUp
    mkdir -p "$support/image-embeddings.sqlite"
    # An empty model folder: a damaged install is reported (no folder at all is silent).
    mkdir -p "$support/models/TinyCLIP"
    launch
    wait_for --show "cat '$PWD/agent.err'" "the agent to run" agentRuns
    check runs running "$(state | sed 's/^idle$/running/')"
    check one-failure 1 "$(visualSearchFailures)"
    check quiesce 0 "$(call quiesce >/dev/null; echo $?)"
    call activate >/dev/null
    check second-runtime 2 "$(visualSearchFailures)"
}

run_scenarios "${3:-}"
