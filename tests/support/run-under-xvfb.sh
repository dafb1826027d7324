#!/bin/bash
# Runs a command against its own Xvfb server. Xvfb picks a free display
# itself (-displayfd), so parallel runs never race for a number.
#   run-under-xvfb.sh ./tovrin_widget_tests --gtest_brief=1
# TOVRIN_XVFB_SCREEN sets the screen (default 1280x800x24).
set -eu
. "$(cd "$(dirname "$0")" && pwd)/wait.sh"
# Chosen before the options below make every run look sanitized.
TOVRIN_WAIT_SECONDS=$(tovrin_wait_seconds)
export TOVRIN_WAIT_SECONDS
dir=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-xvfb-XXXXXX")
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb writes the display's number to the FIFO once it accepts clients; end
# of file without one means it failed to start.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${TOVRIN_XVFB_SCREEN:-1280x800x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
display=$(timeout "$(tovrin_wait_seconds)" head -n 1 "$dir/display" || true)
case "$display" in
'' | *[!0-9]*)
    echo "Xvfb did not start (package xvfb):" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
    ;;
esac

# libxkbcommon-x11 hands strndup a string without a terminator, which strict
# string checks report although the copy stays in bounds.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
# A caller's own suppressions (which include these) are kept: a later
# suppressions= would replace them.
case "${LSAN_OPTIONS:-}" in
*suppressions=*) ;;
*) LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/xvfb_lsan.supp" ;;
esac
DISPLAY=":$display"
QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS LSAN_OPTIONS DISPLAY QT_QPA_PLATFORM
status=0
"$@" || status=$?
exit "$status"
