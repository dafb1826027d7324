#!/usr/bin/env bash
# scripts/run.sh as the README tells a new user to run it, over a stand-in
# set-up and a stand-in tovrin: --help prints the usage and builds nothing;
# no argument and a FOLDER (with more arguments) build through the set-up and
# reach tovrin unchanged.
#   run_script_usage_test.sh SOURCE_ROOT
set -u
source_root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-run-usage-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_root/scripts/run.sh" "$work/scripts/run.sh"
cat >"$work/scripts/setup.sh" <<'EOF'
#!/usr/bin/env bash
root=$(cd "$(dirname "$0")/.." && pwd)
echo "$*" >>"$root/setup-calls"
mkdir -p "$root/build/bin"
printf '#!/usr/bin/env bash\nfor a in "$@"; do printf "%%s|" "$a"; done >"%s/tovrin-arguments"\n' "$root" >"$root/build/bin/tovrin"
chmod +x "$root/build/bin/tovrin"
EOF

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for flag in --help -h; do
    output=$(bash "$work/scripts/run.sh" "$flag" 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "run.sh $flag exited $status"
    case "$output" in
    "usage: scripts/run.sh [FOLDER]"*) ;;
    *) fail "run.sh $flag printed: $output" ;;
    esac
    [ ! -e "$work/setup-calls" ] || fail "run.sh $flag ran the set-up: $(cat "$work/setup-calls")"
done

bash "$work/scripts/run.sh" || fail "run.sh without arguments exited $?"
[ "$(cat "$work/tovrin-arguments" 2>/dev/null)" = "" ] || fail "tovrin got: $(cat "$work/tovrin-arguments")"
rm -f "$work/tovrin-arguments"
bash "$work/scripts/run.sh" "/media/My Clips" --ui-testing || fail "run.sh FOLDER exited $?"
[ "$(cat "$work/tovrin-arguments" 2>/dev/null)" = "/media/My Clips|--ui-testing|" ] ||
    fail "tovrin got: $(cat "$work/tovrin-arguments" 2>/dev/null)"
[ "$(cat "$work/setup-calls")" = $'--preset dev --app-only\n--preset dev --app-only' ] ||
    fail "the set-up was called as: $(cat "$work/setup-calls")"

[ "$failures" -eq 0 ]
