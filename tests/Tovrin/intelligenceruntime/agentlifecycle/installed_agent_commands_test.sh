#!/bin/bash
# The install-time commands of the application executable on a staged
# installation: the built tovrin as <prefix>/bin/tovrin, the built tovrin-dev
# standing in for the agent as <prefix>/libexec/tovrin/tovrin-agent (serving
# the protocol with `agent serve --installed`), the build info and the login
# item's template, with this user's folders in the scenario's folder. The
# autostart entry, the agent (through `tovrin-dev agent call`) and the lease
# file show what each command did.
# Usage: installed_agent_commands_test.sh TOVRIN-DEV [SCENARIO]; each scenario
# has a folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$(readlink -f "$1")"
app="$(dirname "$dev")/tovrin"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../support/tovrin_dev_scenarios.sh"

settleFlag=--release-settle-background-agent
disableFlag=--install-disable-background-intelligence
attemptPassed='Installed handoff attempt: {"attempt":1,"result":"passed","stage":"replacement-startup"}'

# The scenario's folders and installation paths.
setUp() {
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_RUNTIME_DIR="$PWD/run"
    mkdir -p "$HOME" "$XDG_DATA_HOME/Tovrin" && mkdir -m 700 "$XDG_RUNTIME_DIR"
    prefix="$PWD/prefix"
    agent="$prefix/libexec/tovrin/tovrin-agent"
    template="$prefix/share/tovrin/autostart/com.tovrin.mac.intelligence-agent.desktop"
    entry="$XDG_CONFIG_HOME/autostart/com.tovrin.mac.intelligence-agent.desktop"
    lease="$XDG_DATA_HOME/Tovrin/intelligence-owner.lock"
    # Every agent the scenario started, in a session of its own or not, is
    # ended with the scenario's subshell, whether it passed or not.
    trap '"$dev" agent sweep --prefix "$prefix" >/dev/null 2>&1' EXIT
    trap 'exit 143' TERM
}
# A hard link where possible: the stand-in agent is large.
place() { rm -f "$2" && { ln "$1" "$2" 2>/dev/null || cp "$1" "$2"; }; }
# install BUILD [SERVE-ARGUMENTS...]: the build's files over whatever is there;
# an agent already running keeps its old file, now "(deleted)". Without
# serve arguments the agent reports the installed build and its own digest.
install() {
    local build="$1"
    shift
    local serve=("$@")
    [[ ${#serve[@]} == 0 ]] && serve=(--installed)
    mkdir -p "$prefix/bin" "$prefix/libexec/tovrin" "$(dirname "$template")"
    printf '{"build":"%s","version":"1.0"}\n' "$build" > "$prefix/share/tovrin/build-info.json"
    place "$dev" "$agent"
    place "$app" "$prefix/bin/tovrin"
    printf '[Desktop Entry]\nType=Application\nName=Tovrin Background Intelligence\nExec="%s" agent serve %s --ad-hoc --peer-exe "%s" --peer-exe "%s" --lease-dir "%s"\nNoDisplay=true\nX-Tovrin-Label=com.tovrin.mac.intelligence-agent\n' \
        "$agent" "${serve[*]}" "$prefix/bin/tovrin" "$dev" "$XDG_DATA_HOME/Tovrin" > "$template"
}
# One call to the running agent; the connect waits (the shared deadline) for one that is starting.
call() {  # call OP -> the reply's JSON, or nothing
    "$dev" agent call --op "$1" --wait-for-listener --timeout "$(tovrin_wait_seconds)" --ad-hoc --peer-exe "$agent" 2>/dev/null
}
agentBuild() { call handshake | jq -r .agentBuild; }
agentState() { call status | jq -r .state; }
# The installation's running agents, as `tovrin-dev agent sweep --dry-run`
# would list them; one find, as a process per /proc entry takes a minute on a
# loaded machine.
agentPids() {
    find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname "$agent" -o -lname "$agent (deleted)" \) -printf '%h\n' 2>/dev/null |
        sed 's|^/proc/||' | sort -n | tr '\n' ' ' | sed 's/ $//'
}
# Who holds the ownership lease, as a second process finds it.
leaseOwner() {
    if [[ ! -e "$lease" ]] || flock -n "$lease" true; then echo nobody; else jq -r .owner "$lease"; fi
}
# runs COMMAND ARGUMENTS...: the application with its output in out, err and rc.
runs() {
    "$prefix/bin/tovrin" "$@" >"$PWD/out" 2>"$PWD/err"
    rc=$?
    out=$(cat "$PWD/out")
    err=$(cat "$PWD/err")
    lines=$(wc -l <"$PWD/out")
}
# Waits for processes that are not our children to be gone.
gone() {  # gone "PID..." -> "gone" or "running"
    local pid
    for pid in $1; do
        wait_for "agent $pid to end" process_ended "$pid" || { echo running; return; }
    done
    echo gone
}
# runsUntilKilled COMMAND...: the application, output in out and err, killed
# once it serves its single-instance channel (past its arguments) or when it
# has ended by itself; its exit status (137 when killed).
runsUntilKilled() {
    rm -f "$XDG_RUNTIME_DIR/tovrin/app.sock"
    QT_QPA_PLATFORM=offscreen "$@" >"$PWD/out" 2>"$PWD/err" &
    local pid=$!
    channelOrEnd() { [[ -S "$XDG_RUNTIME_DIR/tovrin/app.sock" ]] || process_ended "$pid"; }
    wait_for --show "cat '$PWD/err'" "the application to start" channelOrEnd
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
register() {
    "$dev" agent login-item register --prefix "$prefix" >/dev/null || fail register
    [[ -n "$(agentBuild)" ]] || fail "the registered agent does not answer"
}

# The registered agent is this build: verified, activated, nothing re-registered.
scenario_current() {
    setUp
    install 42
    register
    local before
    before=$(agentPids)
    runs "$settleFlag"
    check exit 0 "$rc"
    check report '{"currentBuild":"42","expectedBuild":"42","previousBuild":"42","status":"already-current"}' "$out"
    check one-line 1 "$lines"
    check attempts "$attemptPassed" "$err"
    check same-agent "$before" "$(agentPids)"
    check activated running "$(agentState)"
    check lease agent "$(leaseOwner)"
    check entry present "$([[ -f "$entry" ]] && echo present)"
}

# An update over a running agent of the previous build: that agent is ended
# and the new one verified and activated.
scenario_older_build() {
    setUp
    install 41
    register
    check old-build 41 "$(agentBuild)"
    local old
    old=$(agentPids)
    install 42
    runs "$settleFlag"
    check exit 0 "$rc"
    check report '{"currentBuild":"42","expectedBuild":"42","previousBuild":"41","status":"refreshed"}' "$out"
    check attempts "$attemptPassed" "$err"
    check old-agent gone "$(gone "$old")"
    check new-build 42 "$(agentBuild)"
    check activated running "$(agentState)"
    check lease agent "$(leaseOwner)"
}

# The login item is there but its agent is not running: asked in vain until
# the 14 s request timeout, then re-registered.
scenario_not_running() {
    setUp
    install 42
    register
    "$dev" agent sweep --prefix "$prefix" >/dev/null
    check ended "" "$(agentPids)"
    runs "$settleFlag"
    check exit 0 "$rc"
    check report '{"currentBuild":"42","expectedBuild":"42","status":"refreshed"}' "$out"
    check attempts 'Installed handoff attempt: {"attempt":1,"result":"failed","reason":"startup-request-timeout","stage":"previous-registration"}'$'\n'"$attemptPassed" "$err"
    check activated running "$(agentState)"
}

# The registered agent holds every request without answering.
scenario_never_answers() {
    setUp
    install 42
    mkdir -p "$(dirname "$entry")" && cp "$template" "$entry"
    coproc SILENT { exec "$agent" agent serve --installed --never-reply --ad-hoc --peer-exe "$prefix/bin/tovrin" --peer-exe "$dev" 2>/dev/null; }
    local silent=$SILENT_PID listening
    # It says where it listens once it does.
    read -r -t "$(tovrin_wait_seconds)" -u "${SILENT[0]}" listening
    check silent-agent-listening "{" "$listening"
    runs "$settleFlag"
    check exit 0 "$rc"
    check report '{"currentBuild":"42","expectedBuild":"42","status":"refreshed"}' "$out"
    check attempts 'Installed handoff attempt: {"attempt":1,"result":"failed","reason":"startup-request-timeout","stage":"previous-registration"}'$'\n'"$attemptPassed" "$err"
    # Ended by the re-registration: on SIGTERM, or killed after the grace period.
    wait "$silent"
    local status=$?
    check silent-agent-ended ended "$([[ $status == 0 || $status == 137 ]] && echo ended)"
    check activated running "$(agentState)"
}

# The agent the login item starts is not the build that was installed.
scenario_replacement_other_build() {
    setUp
    install 42 --build 99 --sha256 "$("$dev" identity sha256 --file "$dev" | jq -r .sha256)"
    register
    runs "$settleFlag"
    check exit 1 "$rc"
    check no-report "" "$out"
    check failure 'Installed handoff attempt: {"attempt":1,"result":"failed","reason":"non-retryable","stage":"replacement-startup"}'$'\n''Installed background-agent handoff failed: serviceDidNotRefresh' "$err"
    check not-activated idle "$(agentState)"
}

# Nothing registered: both commands answer without starting or asking an agent.
scenario_not_enabled() {
    setUp
    install 42
    runs "$settleFlag"
    check settle-exit 0 "$rc"
    check settle-report '{"expectedBuild":"42","status":"not-enabled"}' "$out"
    check settle-err "" "$err"
    runs "$disableFlag"
    check disable-exit 0 "$rc"
    check disable-report '{"status":"already-disabled"}' "$out"
    check no-agent "" "$(agentPids)"
    check no-entry absent "$([[ -e "$entry" ]] || echo absent)"
}

# Disabling: refused while the agent keeps working, done once it lets go.
scenario_disable() {
    setUp
    install 42 --installed --quiesce-state paused
    register
    runs "$disableFlag"
    check refused-exit 1 "$rc"
    check refused-report "" "$out"
    check refused-err "Background Intelligence could not be disabled for installation: agentDidNotQuiesce" "$err"
    check still-registered present "$([[ -f "$entry" ]] && echo present)"
    check still-running paused "$(agentState)"

    "$dev" agent sweep --prefix "$prefix" >/dev/null
    install 42
    register
    call activate >/dev/null
    check working agent "$(leaseOwner)"
    runs "$disableFlag"
    check exit 0 "$rc"
    check report '{"previousBuild":"42","status":"disabled"}' "$out"
    check one-line 1 "$lines"
    check removed absent "$([[ -e "$entry" ]] || echo absent)"
    check no-agent "" "$(agentPids)"
    check lease nobody "$(leaseOwner)"
}

# Anything but the flag alone after the executable: the usage line and exit 2,
# or, without the flag, the application as before.
scenario_wrong_arguments() {
    setUp
    install 42
    local settleUsage="The installed-agent handoff accepts no additional arguments."
    local disableUsage="The background-intelligence disable command accepts no additional arguments."
    runs "$settleFlag" "$settleFlag"
    check twice "2|$settleUsage|" "$rc|$err|$out"
    runs --verbose "$settleFlag"
    check after-another "2|$settleUsage|" "$rc|$err|$out"
    runs "$disableFlag" --verbose
    check before-another "2|$disableUsage|" "$rc|$err|$out"
    runs "$settleFlag" "$disableFlag"
    check both-disable-first "2|$disableUsage|" "$rc|$err|$out"
    # Only as the executable's own name, or no flag at all: not asked for, so
    # the application itself starts (still running when it is killed).
    runsUntilKilled bash -c 'exec -a "$0" "$1"' "$settleFlag" "$prefix/bin/tovrin"
    check as-argv0 "137|" "$?|$(grep -e "$settleUsage" -e "$disableUsage" "$PWD/err")"
    runsUntilKilled "$prefix/bin/tovrin"
    check no-flag "137|" "$?|$(grep -e "$settleUsage" -e "$disableUsage" "$PWD/err")"
    check nothing-started "" "$(agentPids)"
    check nothing-registered absent "$([[ -e "$entry" ]] || echo absent)"
}

# The login item from tovrin-dev: register starts an agent in a session of
# its own that outlives its starter; the hand-off takes the lease as gui; the
# activation at exit hands it back; unregister ends the agent.
scenario_login_item() {
    setUp
    check no-template '3 notFound' "$("$dev" agent login-item status --prefix "$PWD/elsewhere" | jq -r '"\(.rawStatus) \(.status)"')"
    install 42
    check before '0 notRegistered' "$("$dev" agent login-item status --prefix "$prefix" | jq -r '"\(.rawStatus) \(.status)"')"
    check register '1 enabled' "$("$dev" agent login-item register --prefix "$prefix" | jq -r '"\(.rawStatus) \(.status)"')"
    check serving 42 "$(agentBuild)"
    local pid
    pid=$(agentPids)
    check own-session "$pid" "$(ps -o sid= -p "$pid" | tr -d ' ')"
    check outlived-its-starter idle "$(agentState)"
    check listed com.tovrin.mac.intelligence-agent "$("$dev" agent sweep --dry-run --prefix "$prefix" | jq -r '.stale[0].signingIdentifier')"

    local handoff
    handoff=$("$dev" agent handoff --prefix "$prefix")
    check handoff 'done gui false' "$(jq -r '"\(.handoff) \(.lease.owner) \(.waitedForLease)"' <<<"$handoff")"
    check quiesced unavailable "$(agentState)"
    local activation
    activation=$("$dev" agent activate-at-exit --prefix "$prefix")
    check activate 'true done' "$(jq -r '"\(.loginItemEnabled) \(.activation)"' <<<"$activation")"
    check running running "$(agentState)"
    check lease agent "$(leaseOwner)"

    check unregister '0 notRegistered' "$("$dev" agent login-item unregister --prefix "$prefix" | jq -r '"\(.rawStatus) \(.status)"')"
    check agent-ended gone "$(gone "$pid")"
    check nothing-to-sweep '[] []' "$("$dev" agent sweep --prefix "$prefix" | jq -c '.stale, .signals' | tr '\n' ' ' | sed 's/ $//')"
}

run_scenarios "${2:-}"
