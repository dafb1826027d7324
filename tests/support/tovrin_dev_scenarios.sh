# Sourced by the tovrin-dev shell tests. A test defines its independent
# scenarios as functions scenario_<name> and ends with `run_scenarios NAME`:
# with a name only that scenario runs (CTest has one entry per scenario, see
# TovrinDevScenarios.cmake), without one every scenario runs in turn. Each
# scenario runs in a subshell in a folder of its own under $tmp, so what it
# exports or leaves behind never reaches another; it counts its own
# $failures.

# Every wait is for an event, with the shared deadline (wait_for).
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# A version manager's python3 shim (pyenv's, say) runs a dozen shell commands
# before the interpreter, a fifth of a second a call; the checks call python3
# hundreds of times, so the interpreter the shim chooses is looked up once.
if tovrin_python3=$(command python3 -c 'import sys; print(sys.executable)' 2>/dev/null) && [[ -x "$tovrin_python3" ]]; then
    python3() { "$tovrin_python3" "$@"; }
fi

# The scratch folder the scenarios' folders go in, gone when the script ends
# (a script whose scenarios leave locked or read-only files sets a stronger
# EXIT trap of its own), and the failure count every scenario starts from.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# The C.UTF-8 locale and none of the machine's XDG folders: what a script
# whose tool runs are given their folders on the command line starts from.
plainEnvironment() {
    export LC_ALL=C.UTF-8
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
}

# The steps on standard input, one JSON value a line (blank lines skipped),
# as one JSON array in FILE: the script `tovrin-dev appstate run` reads.
stepsScript() {  # stepsScript FILE < STEPS
    python3 -c 'import json,sys; print(json.dumps([json.loads(l) for l in sys.stdin if l.strip()]))' >"$1"
}

# The result of step N of `appstate run`'s output on standard input (one
# JSON line a step), through the Python expression EXPR over it as j: a
# string as it is, anything else as sorted JSON.
step() {  # step N EXPR
    python3 -c 'import json,sys; lines=[json.loads(l) for l in sys.stdin]; j=lines[int(sys.argv[1])]["result"]; v=eval(sys.argv[2]); print(json.dumps(v, sort_keys=True) if not isinstance(v, str) else v)' "$1" "$2"
}

# A failure said and counted into the scenario's $failures.
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The one comparison every script makes.
check() {  # check NAME EXPECTED ACTUAL
    [[ "$2" == "$3" ]] || fail "$1: expected [$2] got [$3]"
}

# A command that must fail with "tovrin-dev: MESSAGE" on standard error
# (standard output is dropped), given nothing to read; expectFailureReading
# leaves it this shell's standard input (`expectFailureReading ... <FILE`).
expectFailureReading() {  # expectFailureReading NAME MESSAGE command...
    local name="$1" message="$2"
    shift 2
    local err
    if err=$("$@" 2>&1 >/dev/null); then
        fail "$name: succeeded"
    else
        check "$name" "tovrin-dev: $message" "$err"
    fi
}
expectFailure() {  # expectFailure NAME MESSAGE command...
    expectFailureReading "$@" </dev/null
}

# The value of a Python expression over the JSON on standard input, as j:
# a string as it is, anything else as sorted JSON.
field() {  # field EXPR < json
    python3 -c 'import json,sys; j=json.load(sys.stdin); v=eval(sys.argv[1]); print(json.dumps(v, sort_keys=True) if not isinstance(v, str) else v)' "$1"
}

# A transcript sidecar document for MEDIA as the writer would write it, one
# two-second segment per TEXT (no quotes or backslashes in them).
sidecar_document() {  # sidecar_document MEDIA TEXT...
    local media="$1"
    shift
    local segments="" i=0
    for text in "$@"; do
        [[ -n "$segments" ]] && segments+=","
        segments+="{\"index\": $i, \"startSeconds\": $((i * 2)), \"durationSeconds\": 2, \"text\": \"$text\"}"
        i=$((i + 1))
    done
    printf '{"schemaVersion": 4, "engine": "pocketsphinx", "sourceURL": "%s", "languageCode": "en-US", "createdAt": "2025-03-01T14:05:09Z", "durationSeconds": %d, "processingSeconds": 1, "fullText": "", "assetID": "%s", "segments": [%s]}' \
        "$media" $((i * 2)) "$(basename "$media")" "$segments"
}

run_scenarios() {  # run_scenarios [NAME]
    local names total=0 s
    if [[ -n "${1:-}" ]]; then
        names=("$1")
    else
        mapfile -t names < <(declare -F | sed -n 's/^declare -f scenario_//p')
    fi
    for s in "${names[@]}"; do
        if ! declare -F "scenario_$s" >/dev/null; then
            echo "FAIL unknown scenario $s"
            total=$((total + 1))
            continue
        fi
        (
            mkdir -p "$tmp/$s" && cd "$tmp/$s" || exit 1
            "scenario_$s"
            [[ $failures == 0 ]] || echo "$s: $failures failure(s)"
            exit $((failures > 0))
        ) || total=$((total + 1))
    done
    if [[ $total != 0 ]]; then
        echo "$total scenario(s) failed"
        exit 1
    fi
    echo "all passed: ${names[*]}"
    exit 0
}
