#!/bin/bash
# The document viewer in the real application under its own X server: a
# folder with a Markdown file and a text file; `tovrin --ui-testing` starts,
# `tovrin FILE` hands it the Markdown file and exits 0; the viewer shows it
# (the open-status probe names it), Right shows the text file in the same
# viewer, Escape goes back to the browser. Screenshots stay in the work folder.
# Usage: tovrin_document_viewer_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool or ImageMagick.
set -u
app="$(readlink -f "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
if [[ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]]; then
    . "$here/../support/wait.sh"
    TOVRIN_WAIT_SECONDS=$(tovrin_wait_seconds)  # before the options below
    export TOVRIN_WAIT_SECONDS
    # Showing a document loads Qt WebEngine: its and fontconfig's allocations
    # live as long as the process. Whole stacks, so the suppressions match.
    mkdir -p "$(dirname "$work")"
    supp="$work.lsan.supp"
    cat "$here/../support/xvfb_lsan.supp" "$here/../support/qtwebengine_lsan.supp" >"$supp"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0:fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec "$here/../support/run-under-xvfb.sh" bash "$0" "$@"
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_RUNTIME_DIR="$PWD/runtime"
export LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
# Drawn on the processor: the software rasteriser's shader compiles stall
# under the sanitizer's slow unwinder.
export QT_XCB_GL_INTEGRATION=none
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
media="$root/Library/Media"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
printf '# Field Notes\n\nThe river rose overnight; the **lower path** is closed.\n\n## Next steps\n\n- Check the gauge\n' \
    >"$media/Field Notes.md"
printf 'Walk the upper trail first.\nReturn by the bridge.\n' >"$media/Plan.txt"
# The same order by name and by date, newest last.
touch -d '2024-01-01 10:00' "$media/Field Notes.md"
touch -d '2024-01-02 10:00' "$media/Plan.txt"

# Without a window manager nobody gives the window the keyboard: focus is
# set on the one mapped window (focus_window of probes.sh) before keys.
bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/Field Notes.md' >open.out 2>open.err; echo \$? >open.code" \
    --probe viewer.mode=document \
    --probe "viewer.document.open-status=Field Notes.md" \
    --shot "$work/document-viewer.png" \
    --run focus_window \
    --key Right \
    --probe "viewer.document.open-status=Plan.txt" \
    --probe viewer.mode=document \
    --shot "$work/document-viewer-second.png" \
    --run focus_window \
    --key Escape \
    --probe viewer.mode=browser \
    --shot "$work/document-viewer-back.png" \
    --run focus_window \
    --key ctrl+q -- "$app" --ui-testing >app.log 2>&1
status=$?
failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}
check "the flow ran and the instance quit" 0 "$status"
check "tovrin FILE handed the document over and exited 0" 0 "$(cat open.code 2>/dev/null)"
check "both documents stayed" yes "$([[ -e "$media/Field Notes.md" && -e "$media/Plan.txt" ]] && echo yes || echo no)"
if [[ $failures -gt 0 || $status -ne 0 ]]; then
    tail -40 app.log
    exit 1
fi
