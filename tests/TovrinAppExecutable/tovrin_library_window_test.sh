#!/bin/bash
# The library window from outside, each start under its own X server
# (ui-blackbox.sh), with a temporary HOME and XDG folders: `tovrin FOLDER`
# lists the folder's three files, shows Getting Started in front of it once
# (recorded in the preferences), draws a window that is not blank (the
# screenshot stays in the test's folder) and quits with Ctrl+Q, pressed in
# Getting Started, through the termination coordinator, exit 0; a
# start without arguments shows the same folder again, without Getting
# Started; an empty folder shows
# the Empty Folder state; with that folder
# deleted it shows the home folder, keeps no record of the folder and
# journals the failed load.
# Usage: tovrin_library_window_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool, ImageMagick or ffmpeg.
set -u
app="$(readlink -f "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
wait_sh="$here/../support/wait.sh"
. "$here/../support/flow_start.sh"
flow_requires Xvfb xdotool import identify ffmpeg
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" Media
echo "kept at home" >"$HOME/home-marker.txt"
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.5 Media/tone.wav
echo "a note" >Media/notes.txt
ffmpeg -loglevel error -f lavfi -i color=c=teal:s=32x32 -frames:v 1 Media/square.png

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# Ctrl+Q once a window holds the keyboard (app.focus): the library window
# takes it at its first frame, and a key sent before reaches no window.
quit=(--run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard" --key ctrl+q)
# The given folder, its listing, Getting Started in front, a picture and Ctrl+Q.
preferences="$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
helpShown="xdotool search --onlyvisible --name '^Tovrin Help\$' >/dev/null"
bash "$blackbox" --probe main-window=ready --probe "browser.listing=notes.txt/square.png/tone.wav" \
    --run ". '$wait_sh'; wait_for 'Getting Started has the keyboard' sh -c 'xdotool getwindowfocus getwindowname | grep -qx \"Tovrin Help\"'" \
    --shot library-window.png "${quit[@]}" -- "$app" "$PWD/Media" >first.log 2>&1
check "first start lists the folder, shows Getting Started in front and quits with Ctrl+Q" 0 "$?"
check "the quit went through the coordinator" 1 "$(grep -c 'Quitting after the preparation' first.log)"
check "Getting Started is recorded as presented" 1 \
    "$(grep -cx 'preferences.help.getting-started.presented.v1=true' "$preferences" 2>/dev/null)"
colours=$(identify -format '%k' library-window.png 2>/dev/null || echo 0)
check "the picture is not blank" yes "$([[ "$colours" -gt 8 ]] && echo yes || echo no)"

# No argument: the folder of the last run, and no Getting Started.
bash "$blackbox" --probe main-window=ready --probe "browser.listing=notes.txt/square.png/tone.wav" \
    --run "! $helpShown" "${quit[@]}" -- "$app" >second.log 2>&1
check "second start restores the folder without Getting Started" 0 "$?"

# The folder gone: home, and nothing of the folder kept.
rm -rf Media
bash "$blackbox" --probe main-window=ready --probe "browser.listing=home-marker.txt" \
    "${quit[@]}" -- "$app" >third.log 2>&1
check "a deleted folder falls back to home" 0 "$?"
check "no record of the deleted folder" no \
    "$(grep -rqs unavailableRestorationPath "$XDG_CONFIG_HOME" && echo yes || echo no)"
check "the failure is reported" yes \
    "$(grep -qs '"filesystem.folder-load"' "$XDG_DATA_HOME/Tovrin/Diagnostics/recent-issues.json" && echo yes || echo no)"

# An empty folder: the browser column explains it.
mkdir -p Empty
bash "$blackbox" --probe main-window=ready --probe "browser.content=emptyFolder" \
    "${quit[@]}" -- "$app" "$PWD/Empty" >empty.log 2>&1
check "an empty folder shows the Empty Folder state" 0 "$?"

if [[ $failures -gt 0 ]]; then
    for log in first.log second.log third.log empty.log; do echo "== $log"; tail -20 "$log"; done
    exit 1
fi
