#!/usr/bin/env bash
# Coverage-guided fuzzing of the parsers of outside input (fuzz/) with libFuzzer.
#   scripts/fuzz.sh                      lists the targets
#   scripts/fuzz.sh TARGET [SECONDS]     fuzzes one target (60 s unless given)
#   scripts/fuzz.sh all [SECONDS]        fuzzes each target in turn, SECONDS each
#   scripts/fuzz.sh --merge TARGET       replaces fuzz/corpus/TARGET by the fewest of its and the run's
#                                        inputs that cover the most edges (25 at most, FUZZ_SEEDS)
# Installs clang and libFuzzer (scripts/setup.sh --fuzz) when missing, builds
# the targets with clang in build-fuzz/ (-DTOVRIN_FUZZ=ON), and runs them with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak checking on. The seeds
# of fuzz/corpus/TARGET and fuzz/regressions/TARGET are read, never written:
# new inputs go to build-fuzz/corpus/TARGET, crashes, hangs and leaks to
# build-fuzz/findings/TARGET/, the run's log to build-fuzz/logs/TARGET.log.
# Environment: FUZZ_JOBS=N runs N workers per target (libFuzzer's -fork=N,
# default 1); FUZZ_PARALLEL=N runs N targets at once with `all`; FUZZ_MAX_LEN
# (default 8192); FUZZ_ARGS passes more libFuzzer flags.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

targets() {
    sed -n 's/^tovrin_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$root/fuzz/CMakeLists.txt"
}

if [ $# -eq 0 ]; then
    targets
    exit 0
fi

merge=0
if [ "$1" = "--merge" ]; then
    merge=1
    shift
    [ $# -eq 1 ] || { echo "usage: scripts/fuzz.sh --merge TARGET" >&2; exit 2; }
fi
target=$1
seconds=${2:-60}
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac
if [ "$target" = all ]; then
    selected=$(targets)
elif targets | grep -qx "$target"; then
    selected=$target
else
    echo "fuzz.sh: no target $target; the targets are:" >&2
    targets >&2
    exit 2
fi

bash "$root/scripts/setup.sh" --fuzz --no-build

# ccache keys on paths relative to the checkout, as in every build; its size
# is the machine's (scripts/setup.sh says why).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_FUZZ=ON
fi
executables=()
for t in $selected; do executables+=("tovrin_fuzz_$t"); done
cmake --build "$build" --target "${executables[@]}"

# Leaks fail a run, as in the suite; a finding stops it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$merge" -eq 1 ]; then
    seeds="$root/fuzz/corpus/$target"
    mkdir -p "$seeds" "$build/corpus/$target"
    chosen=$(mktemp -d)
    # The fewest inputs covering the most edges (scripts/fuzz_seeds.py; FUZZ_SEEDS of them, 25 unless set).
    python3 "$root/scripts/fuzz_seeds.py" --most "${FUZZ_SEEDS:-25}" "$build/bin/tovrin_fuzz_$target" "$chosen" \
        "$seeds" "$build/corpus/$target"
    find "$seeds" -type f -delete
    cp "$chosen"/* "$seeds"/
    rm -rf "$chosen"
    echo "$target: $(find "$seeds" -type f | wc -l) seeds, $(du -sb "$seeds" | cut -f1) bytes in fuzz/corpus/$target"
    exit 0
fi

# One run: the seeds, the run's own corpus, the findings and the summary line.
run_target() {
    local t=$1
    local corpus="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
    mkdir -p "$corpus" "$findings"
    local seeds=("$root/fuzz/corpus/$t")
    [ -d "$root/fuzz/regressions/$t" ] && seeds+=("$root/fuzz/regressions/$t")
    local extra=()
    [ -f "$root/fuzz/dictionaries/$t.dict" ] && extra+=(-dict="$root/fuzz/dictionaries/$t.dict")
    [ "${FUZZ_JOBS:-1}" -gt 1 ] && extra+=(-fork="$FUZZ_JOBS" -ignore_crashes=0)
    echo "== $t: $seconds s, log in $log"
    local result=0 began
    began=$(date +%s)
    # shellcheck disable=SC2086
    (cd "$findings" && "$build/bin/tovrin_fuzz_$t" "$corpus" "${seeds[@]}" "${extra[@]}" \
        -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-8192}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 ${FUZZ_ARGS:-}) >"$log" 2>&1 || result=1
    # Coverage at the start and the end, the speed and what was found.
    local start end runs speed found took
    took=$(($(date +%s) - began))
    start=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    end=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    echo "$t: ${took} s, ${runs:-?} runs, ${speed:-?} exec/s, coverage ${start:-?} -> ${end:-?} edges, $found findings in $findings"
    return "$result"
}

# FUZZ_PARALLEL=N runs N targets at once (with `all`); each takes one core
# (or FUZZ_JOBS).
status=0
mkdir -p "$build/logs"
running=0
for t in $selected; do
    if [ "${FUZZ_PARALLEL:-1}" -gt 1 ]; then
        run_target "$t" &
        running=$((running + 1))
        if [ "$running" -ge "$FUZZ_PARALLEL" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
    else
        run_target "$t" || status=1
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
exit "$status"
