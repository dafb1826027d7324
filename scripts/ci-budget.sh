#!/usr/bin/env bash
# Prints what a run cost, so every CI log shows the budget: the build and test
# wall times, the ccache hit rate, where the build spent its time, and the
# slowest CTest entries.
#   scripts/ci-budget.sh BUILD_DIR BUILD_SECONDS TEST_SECONDS [CCACHE_STATS_BEFORE]
# scripts/test.sh calls it after the suite; the entry times come from the
# JUnit file ctest wrote there (--output-junit), the cache figures from the
# difference to `ccache --print-stats` taken before the build.
set -euo pipefail
builddir=$1
build_seconds=$2
test_seconds=$3
ccache_before=${4:-/dev/null}

echo "== CI budget ($(nproc) cores)"
printf 'build (setup, configure, compile, link): %6ds\n' "$build_seconds"
printf 'tests (ctest):                           %6ds\n' "$test_seconds"
if command -v ccache >/dev/null; then
    ccache --print-stats 2>/dev/null | awk -F'\t' -v before="$ccache_before" '
        BEGIN { while ((getline line < before) > 0) { split(line, f, "\t"); old[f[1]] = f[2] } }
        $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 - old[$1] }
        $1 == "cache_miss" { misses += $2 - old[$1] }
        END { if (hits + misses > 0) printf "ccache this run: %d hits, %d misses (%.0f%% hit)\n", hits, misses, 100 * hits / (hits + misses) }'
fi

python3 - "$builddir" <<'EOF'
import os, sys, xml.etree.ElementTree as ET

builddir = sys.argv[1]

# .ninja_log appends every run; keep the latest entry of each output, then
# count each build step once (a step with several outputs has one hash).
log = os.path.join(builddir, ".ninja_log")
if os.path.exists(log):
    latest = {}
    with open(log) as f:
        for line in f:
            if line.startswith("#"):
                continue
            start, end, _, out, digest = line.rstrip("\n").split("\t")
            latest[out] = (int(start), int(end), digest)
    steps = {}
    for out, (start, end, digest) in latest.items():
        steps.setdefault((start, end, digest), out)
    kinds = {}
    for (start, end, _), out in steps.items():
        if out.endswith(".o"):
            kind = "compile"
        elif out.endswith((".so", ".a")) or out.startswith(("bin/", "libexec/")):
            kind = "link"
        else:
            kind = "other"
        n, total = kinds.get(kind, (0, 0.0))
        kinds[kind] = (n + 1, total + (end - start) / 1000)
    print("build steps (each step's wall time, summed over parallel jobs; latest build of each output):")
    for kind in ("compile", "link", "other"):
        if kind in kinds:
            n, total = kinds[kind]
            print(f"  {kind:8} {n:5d} steps {total:9.0f}s")

junit = os.path.join(builddir, "Testing", "ctest-junit.xml")
if not os.path.exists(junit):
    print(f"no {junit}; no entry times")
    sys.exit(0)
cases = []
for case in ET.parse(junit).getroot().iter("testcase"):
    status = case.get("status", "")
    if case.find("failure") is not None:
        status = "failed"
    cases.append((float(case.get("time", "0")), case.get("name"), status))
total = sum(t for t, _, _ in cases)
print(f"ctest entries: {len(cases)}, their own times add up to {total:.0f}s")
print("20 slowest entries:")
for t, name, status in sorted(cases, reverse=True)[:20]:
    print(f"  {t:8.1f}s  {name}" + (f"  ({status})" if status not in ("run", "") else ""))
EOF
