#!/bin/bash
# Drives an application from outside under its own X server: starts it under
# xvfb-run with TOVRIN_UI_TEST_PROBES=1 (and room to spare on every disk for
# its scheduler), runs the steps in order, then waits
# for the application to exit.
#   ui-blackbox.sh [--timeout S] STEP... -- APP [ARG...]
# S is the deadline of each wait: by default the shared one of wait.sh.
# Steps:
#   --probe ID=TEXT   wait (at most S seconds) for the probe to hold TEXT
#   --type TEXT       type into the focused control (xdotool type)
#   --key KEYS        press keys in the focused window (xdotool key, e.g. ctrl+q)
#   --shot FILE.png   screenshot of the whole screen (ImageMagick import -window root)
#   --run COMMAND     run a shell command on the same display (a second process, say);
#                     a non-zero exit ends the run with that status; the helpers of
#                     wait.sh and probes.sh are at hand in it. A second process a
#                     step starts (`tovrin FILE`) is bounded the same way:
#                     timeout "$(tovrin_wait_seconds)" ... (a hand-off ends at once)
# Exit status: the application's; 124 when a wait ran out; 3 when a tool is
# missing (Debian packages xvfb, xdotool, imagemagick).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wait.sh"
. "$here/probes.sh"

if [ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]; then
    for tool in Xvfb xdotool import; do
        command -v "$tool" >/dev/null 2>&1 || { echo "ui-blackbox: $tool is missing" >&2; exit 3; }
    done
    # The deadline is chosen before the options below make every run look sanitized.
    TOVRIN_WAIT_SECONDS=$(tovrin_wait_seconds)
    export TOVRIN_WAIT_SECONDS
    # libxkbcommon-x11 hands strndup a string without a terminator, which
    # strict string checks report although the copy stays in bounds.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/xvfb_lsan.supp"
    export ASAN_OPTIONS LSAN_OPTIONS TOVRIN_BLACKBOX_INSIDE=1
    exec "$here/run-under-xvfb.sh" bash "$0" "$@"
fi

limit=$(tovrin_wait_seconds)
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
# A nearly full shared disk defers no work the flow waits for.
export TOVRIN_UI_TEST_ROOM_TO_SPARE=1
# Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
export QT_XCB_GL_INTEGRATION=${QT_XCB_GL_INTEGRATION:-none}
"$@" &
app=$!
finish() { kill "$app" 2>/dev/null || true; }
trap finish EXIT

# At hand in --run steps too (after the application started, which needs none of them).
export -f tovrin_wait_seconds wait_for process_ended probe_pattern probe_text tab_to row_point present_probes \
    visible_window library_window focus_window focus_largest_window confirm_dialog close_window stuck_report app_has_keyboard has_keyboard
# A run that ends on a deadline reports where the application stood.
stuck() {
    echo "ui-blackbox: step $((i / 2 + 1)) of $((${#steps[@]} / 2)) ran out of time ($step $value)" >&2
    stuck_report "$app" >&2
    import -window root "stuck-step-$((i / 2 + 1)).png" 2>/dev/null && echo "ui-blackbox: the screen then: $PWD/stuck-step-$((i / 2 + 1)).png" >&2
    exit 124
}

for ((i = 0; i < ${#steps[@]}; i += 2)); do
    step=${steps[i]} value=${steps[i + 1]}
    case "$step" in
        --probe)
            # Searched again until the deadline: a window that closes while
            # xdotool reads it (a viewer's probes when the viewer changes) ends
            # a search with an X error.
            TOVRIN_WAIT_SECONDS=$limit wait_for --show present_probes "probe $value" \
                xdotool search --name "$(probe_pattern "$value")" || stuck
            ;;
        --type) xdotool type --delay 20 -- "$value" ;;
        --key) xdotool key -- "$value" ;;
        --shot) import -window root "$value" ;;
        --run)
            bash -c "$value" || {
                code=$?
                echo "ui-blackbox: '$value' exited $code" >&2
                [[ $code != 124 ]] || stuck
                exit "$code"
            }
            ;;
    esac
done

status=0
step=exit value=
TOVRIN_WAIT_SECONDS=$limit wait_for --show present_probes "the application exits" process_ended "$app" || stuck
wait "$app" || status=$?
trap - EXIT
exit "$status"
