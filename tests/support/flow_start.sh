# Sourced by the whole-application flows. flow_requires skips the flow (exit
# 77) when a tool it drives is missing; flow_fresh_home makes WORKDIR the
# flow's empty working folder and its home, with none of the machine's XDG
# folders, so a run reads and writes only what it made; flow_under_xvfb
# runs a flow on its own X server with more leak suppressions;
# flow_short_runtime gives it a private runtime folder of its own, and
# flow_at_exit adds a command to what the script runs when it exits.
#   set -u
#   . "$(dirname "$0")/../support/flow_start.sh"
#   flow_begin "$@"
#   flow_requires Xvfb xdotool import
# Reads the flow's arguments, APP [TOVRIN-DEV] WORKDIR, into app, dev (beside
# app when not given) and work; here is the script's folder, blackbox and
# wait_sh the helpers beside it, and flow_checks.sh's check and json_field
# are defined.
flow_begin() {  # flow_begin "$@"
    app="$(readlink -f "$1")"
    if [[ $# -ge 3 ]]; then
        dev="$(readlink -f "$2")"
    else
        dev="$(dirname "$app")/tovrin-dev"
    fi
    work="${!#}"
    here="$(cd "$(dirname "$0")" && pwd)"
    blackbox="$here/../support/ui-blackbox.sh"
    wait_sh="$here/../support/wait.sh"
    . "$here/../support/flow_checks.sh"
}

flow_requires() {  # flow_requires TOOL...
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
    done
}

flow_fresh_home() {  # flow_fresh_home WORKDIR
    rm -rf "$1"
    mkdir -p "$1"
    cd "$1" || exit 1
    unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
    # Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
    export QT_XCB_GL_INTEGRATION=none
}

# Runs COMMAND when the script exits, after what was registered before it
# (a plain `trap ... EXIT` would take their place).
flow_at_exit() {  # flow_at_exit COMMAND
    local command=$1
    eval "set -- $(trap -p EXIT)"  # trap -- 'BEFORE' EXIT, or nothing
    trap "${3:+$3; }$command" EXIT
}

# A private XDG_RUNTIME_DIR (0700) for the single-instance channel's socket,
# under /tmp: a socket's path has a limit that a folder deep in a build tree
# passes. Removed when the script exits.
flow_short_runtime() {
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/tovrin-rt.XXXXXX) || exit 1
    export XDG_RUNTIME_DIR
    flow_at_exit "rm -rf '$XDG_RUNTIME_DIR'"
}

# Runs the flow again under its own X server, as ui-blackbox.sh would make
# it, with the X server's leak suppressions and the named files' of
# tests/support beside them (ui-blackbox.sh inside then starts no second
# server); returns at once inside. Before flow_fresh_home, which empties
# WORKDIR (the joined suppressions lie beside it):
#   flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_under_xvfb() {  # flow_under_xvfb WORKDIR [SUPP...] -- SCRIPT [ARG...]
    [[ "${TOVRIN_BLACKBOX_INSIDE:-}" == 1 ]] && return 0
    local support supp
    support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    supp="$1.lsan.supp"
    shift
    cat "$support/xvfb_lsan.supp" >"$supp" || exit 1
    while [[ $# -gt 0 && $1 != -- ]]; do
        cat "$support/$1" >>"$supp" || exit 1
        shift
    done
    shift
    . "$support/wait.sh"
    TOVRIN_WAIT_SECONDS=$(tovrin_wait_seconds)  # before the options below make every run look sanitized
    export TOVRIN_WAIT_SECONDS
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec "$support/run-under-xvfb.sh" bash "$@"
}
