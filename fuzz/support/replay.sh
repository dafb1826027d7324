#!/usr/bin/env bash
# The corpus replay of the suite: each fuzz target's replay executable over
# every file of fuzz/corpus/TARGET and fuzz/regressions/TARGET.
#   replay.sh FUZZ_DIR BIN_DIR TARGET...
# Fails when a target has no corpus or any replay fails.
set -uo pipefail
fuzz=$1
bin=$2
shift 2
status=0
for target in "$@"; do
    inputs=("$fuzz/corpus/$target")
    if [ ! -d "$fuzz/corpus/$target" ] || [ -z "$(ls -A "$fuzz/corpus/$target")" ]; then
        echo "$target: no seed corpus in $fuzz/corpus/$target" >&2
        status=1
        continue
    fi
    [ -d "$fuzz/regressions/$target" ] && inputs+=("$fuzz/regressions/$target")
    log=$(mktemp)
    started=$(date +%s%N)
    if "$bin/tovrin_fuzz_$target" "${inputs[@]}" >"$log" 2>&1; then
        echo "$target: $(tail -n 1 "$log") in $(( ($(date +%s%N) - started) / 1000000 )) ms"
    else
        # The failing input is the last one named before the report.
        echo "$target: FAILED" >&2
        grep -v '^replaying ' "$log" | tail -n 60 >&2
        grep '^replaying ' "$log" | tail -n 1 >&2
        status=1
    fi
    rm -f "$log"
done
exit "$status"
