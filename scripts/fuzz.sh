#!/usr/bin/env bash
# Coverage-guided fuzzing of the parsers of outside input (fuzz/) with libFuzzer.
#   scripts/fuzz.sh                      lists the targets
#   scripts/fuzz.sh TARGET [SECONDS]     fuzzes one target (60 s unless given)
#   scripts/fuzz.sh all [SECONDS]        fuzzes each target in turn, SECONDS each
#   scripts/fuzz.sh --merge TARGET       folds build-fuzz/corpus/TARGET into fuzz/corpus/TARGET, minimised
# Installs clang and libFuzzer (scripts/setup.sh --fuzz) when missing, builds
# the targets with clang in build-fuzz/ (-DTOVRIN_FUZZ=ON), and runs them with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak checking on. The seeds
# of fuzz/corpus/TARGET and fuzz/regressions/TARGET are read, never written:
# new inputs go to build-fuzz/corpus/TARGET, crashes, hangs and leaks to
# build-fuzz/findings/TARGET/, the run's log to build-fuzz/logs/TARGET.log.
# Environment: FUZZ_JOBS=N runs N workers (libFuzzer's -fork=N, default 1);
# FUZZ_MAX_LEN (default 8192); FUZZ_ARGS passes more libFuzzer flags.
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

# ccache keys on paths relative to the checkout, as in every build.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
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
    merged=$(mktemp -d)
    "$build/bin/tovrin_fuzz_$target" -merge=1 -max_len="${FUZZ_MAX_LEN:-8192}" "$merged" "$seeds" "$build/corpus/$target"
    find "$seeds" -type f -delete
    # Files are named by their SHA-1, as libFuzzer names them.
    cp "$merged"/* "$seeds"/
    rm -rf "$merged"
    echo "$target: $(find "$seeds" -type f | wc -l) seeds, $(du -sk "$seeds" | cut -f1) KB in fuzz/corpus/$target"
    exit 0
fi

status=0
mkdir -p "$build/logs"
for t in $selected; do
    corpus="$build/corpus/$t"
    findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    seeds=("$root/fuzz/corpus/$t")
    [ -d "$root/fuzz/regressions/$t" ] && seeds+=("$root/fuzz/regressions/$t")
    log="$build/logs/$t.log"
    dictionary=()
    [ -f "$root/fuzz/dictionaries/$t.dict" ] && dictionary=(-dict="$root/fuzz/dictionaries/$t.dict")
    parallel=()
    [ "${FUZZ_JOBS:-1}" -gt 1 ] && parallel=(-fork="$FUZZ_JOBS" -ignore_crashes=0)
    echo "== $t: $seconds s, log in $log"
    # shellcheck disable=SC2086
    (cd "$findings" && "$build/bin/tovrin_fuzz_$t" "$corpus" "${seeds[@]}" "${dictionary[@]}" "${parallel[@]}" \
        -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-8192}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 ${FUZZ_ARGS:-}) >"$log" 2>&1 || status=1
    # Coverage at the start and the end, the speed and what was found.
    start=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    end=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    speed=$(grep -o 'stat::average_exec_per_sec: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    echo "$t: ${seconds} s, ${runs:-?} runs, ${speed:-?} exec/s, coverage ${start:-?} -> ${end:-?} edges, $found findings in $findings"
done
exit "$status"
