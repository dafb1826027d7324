#!/bin/bash
# The document viewer page of tovrin-design-demo under its own X server: the
# page opens its first sample document (the open-status probe names it once
# it shows), Delete asks for the Trash (the window's sheet probe names the
# confirmation), Return confirms it and Ctrl+Q ends the page. Without a window
# manager the sheet and the page are given the keyboard (confirm_dialog and
# focus_window of probes.sh). A screenshot stays in the work folder.
# Usage: document_viewer_page_test.sh DEMO WORKDIR; exit 77 (skipped) without
# xvfb-run, xdotool or ImageMagick.
set -u
demo="$(readlink -f "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../../support/flow_start.sh"
flow_requires Xvfb xdotool import
# The demo links Qt WebEngine: its and fontconfig's allocations live as
# long as the process. Whole stacks (the entry's ASAN_OPTIONS), so the suppressions match.
mkdir -p "$(dirname "$work")"
flow_under_xvfb "$work" qtwebengine_lsan.supp -- "$0" "$@"

rm -rf "$work"
mkdir -p "$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
export HOME="$work/home" LC_ALL=C.UTF-8
exec bash "$here/../../../support/ui-blackbox.sh" \
    --probe "design-demo.state=ready" \
    --probe "viewer.document.open-status=Field Notes.md" \
    --key Delete \
    --probe "main-window.dialog=trashConfirmation" \
    --shot "$work/screen.png" \
    --run 'wait_for --show present_probes "the Trash sheet to take Return" confirm_dialog trashConfirmation' \
    --probe "main-window.dialog=none" \
    --run focus_window \
    --key ctrl+q \
    -- "$demo" --page document-viewer --ui-testing
