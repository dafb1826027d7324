# Waiting in whole-application scripts: every wait is for an event, with one
# generous deadline, so a slow or loaded machine only makes a run longer.
#   . tests/support/wait.sh
#   wait_for "the job lists b.m4a" grep -qs b.m4a "$history"
#   wait_for --show "cat '$history'" "the job lists b.m4a" grep -qs b.m4a "$history"
#   wait_for "tovrin quits" process_ended "$pid"
# wait_for retries COMMAND until it succeeds and answers 0, or answers 124
# once the deadline passes, after printing what it waited for and what
# --show printed then (CMD runs in a subshell, so this shell's functions
# serve). The deadline is TOVRIN_WAIT_SECONDS (default 60 s, 180 s under the
# sanitizers, which slow a process several times over).

tovrin_wait_seconds() {
    if [[ -n "${TOVRIN_WAIT_SECONDS:-}" ]]; then
        echo "$TOVRIN_WAIT_SECONDS"
    elif [[ -n "${ASAN_OPTIONS:-}" || -n "${UBSAN_OPTIONS:-}" ]]; then
        echo 180
    else
        echo 60
    fi
}

wait_for() {
    local show=
    if [[ "${1:-}" == --show ]]; then
        show=$2
        shift 2
    fi
    local what=$1
    shift
    local deadline=$((SECONDS + $(tovrin_wait_seconds)))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            echo "wait: $what: not seen within $(tovrin_wait_seconds)s" >&2
            [[ -z "$show" ]] || { echo "wait: saw:" >&2; (eval "$show") >&2 2>&1 || true; }
            return 124
        fi
        sleep 0.1
    done
    return 0
}

# Whether process PID has ended (a child of this shell once it is reaped,
# which bash does as it waits for its other children).
process_ended() { ! kill -0 "$1" 2>/dev/null; }
