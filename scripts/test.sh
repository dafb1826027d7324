#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole suite. Any sanitizer report fails its test. Ends with what
# the run cost (scripts/ci-budget.sh), so every log shows the budget.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ccache_before=$(mktemp)
trap 'rm -f "$ccache_before"' EXIT
if command -v ccache >/dev/null; then ccache --print-stats >"$ccache_before" 2>/dev/null || true; fi
started=$(date +%s)
bash "$root/scripts/setup.sh" --preset ci
built=$(date +%s)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Two entries more than cores: many entries spend part of their time waiting
# (on a child process, a disk sync, a timeout under test), so on two cores
# four at a time finish the suite a fifth sooner; on more cores the extra two
# already cover the waits, and more would only slow the longest entries. One
# entry per GB of available memory at the most (a sanitized entry can take
# half a gigabyte).
cores=$(nproc)
memory_gb=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo 2>/dev/null || echo 0)
jobs=$((cores + 2))
if [ "${memory_gb:-0}" -ge 1 ] && [ "$jobs" -gt "$memory_gb" ]; then jobs=$memory_gb; fi
[ "$jobs" -ge 1 ] || jobs=1
cd "$root/build-ci"
# An entry runs a whole test binary (or a shard of one): keep a failed one's
# output whole enough to show both the failing case and GoogleTest's summary.
status=0
ctest --output-on-failure --no-tests=error -j "$jobs" \
    --test-output-size-failed 4194304 --test-output-truncation middle \
    --output-junit "$root/build-ci/Testing/ctest-junit.xml" "$@" || status=$?
finished=$(date +%s)
bash "$root/scripts/ci-budget.sh" "$root/build-ci" $((built - started)) $((finished - built)) "$ccache_before" || true
exit "$status"
