#!/bin/bash
# Drives an application from outside under its own X server: starts it under
# xvfb-run with TOVRIN_UI_TEST_PROBES=1, runs the steps in order, then waits
# for the application to exit.
#   ui-blackbox.sh [--timeout S] STEP... -- APP [ARG...]
# Steps:
#   --probe ID=TEXT   wait (at most S seconds) for the probe to hold TEXT
#   --type TEXT       type into the focused control (xdotool type)
#   --key KEYS        press keys in the focused window (xdotool key, e.g. ctrl+q)
#   --shot FILE.png   screenshot of the whole screen (ImageMagick import -window root)
#   --run COMMAND     run a shell command on the same display (a second process, say);
#                     a non-zero exit ends the run with that status
# Exit status: the application's; 124 when a wait ran out; 3 when a tool is
# missing (Debian packages xvfb, xdotool, imagemagick).
set -euo pipefail

if [ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]; then
    for tool in Xvfb xdotool import; do
        command -v "$tool" >/dev/null 2>&1 || { echo "ui-blackbox: $tool is missing" >&2; exit 3; }
    done
    # libxkbcommon-x11 hands strndup a string without a terminator, which
    # strict string checks report although the copy stays in bounds.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/xvfb_lsan.supp"
    export ASAN_OPTIONS LSAN_OPTIONS TOVRIN_BLACKBOX_INSIDE=1
    exec "$(cd "$(dirname "$0")" && pwd)/run-under-xvfb.sh" bash "$0" "$@"
fi

limit=30
if [ "${1:-}" = --timeout ]; then
    limit=$2
    shift 2
fi
steps=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case "$1" in
        --probe|--type|--key|--shot|--run) [ $# -ge 2 ] || { echo "ui-blackbox: $1 needs a value" >&2; exit 2; } ;;
        *) echo "ui-blackbox: unknown step $1" >&2; exit 2 ;;
    esac
    steps+=("$1" "$2")
    shift 2
done
[ "${1:-}" = -- ] && [ $# -ge 2 ] || { echo "ui-blackbox: -- APP is missing" >&2; exit 2; }
shift

unset QT_QPA_PLATFORM
export TOVRIN_UI_TEST_PROBES=1
# Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
export QT_XCB_GL_INTEGRATION=${QT_XCB_GL_INTEGRATION:-none}
"$@" &
app=$!
finish() { kill "$app" 2>/dev/null || true; }
trap finish EXIT

# The regular expression that names exactly one probe state.
probe_pattern() {
    printf '^tovrin-probe %s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')"
}

for ((i = 0; i < ${#steps[@]}; i += 2)); do
    step=${steps[i]} value=${steps[i + 1]}
    case "$step" in
        --probe)
            # Searched again until the limit: a window that closes while xdotool
            # reads it (a viewer's probes when the viewer changes) ends a search
            # with an X error.
            deadline=$((SECONDS + limit))
            until xdotool search --name "$(probe_pattern "$value")" >/dev/null 2>&1; do
                if ((SECONDS >= deadline)); then
                    echo "ui-blackbox: probe $value did not appear within ${limit}s" >&2
                    exit 124
                fi
                sleep 0.1
            done
            ;;
        --type) xdotool type --delay 20 -- "$value" ;;
        --key) xdotool key -- "$value" ;;
        --shot) import -window root "$value" ;;
        --run) bash -c "$value" || { code=$?; echo "ui-blackbox: '$value' exited $code" >&2; exit "$code"; } ;;
    esac
done

status=0
timeout "$limit" tail --pid="$app" -f /dev/null || { echo "ui-blackbox: the application did not exit" >&2; exit 124; }
wait "$app" || status=$?
trap - EXIT
exit "$status"
