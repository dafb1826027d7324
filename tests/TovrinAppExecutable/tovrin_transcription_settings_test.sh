#!/bin/bash
# The transcription settings page from outside, under its own X server
# (ui-blackbox.sh): `tovrin FOLDER` with FOLDER a transcription folder of the
# private data folder (turned on beforehand with tovrin-dev); Ctrl+, opens the
# settings window on Intelligence (no panel stored yet), whose page reports its figures loaded and lists the
# folder (screenshot); Ctrl+W closes the window, Ctrl+Q quits.
# Usage: tovrin_transcription_settings_test.sh TOVRIN TOVRIN_DEV WORKDIR;
# exit 77 (skipped) without xvfb-run, xdotool or ImageMagick.
set -u
app="$(readlink -f "$1")"
dev="$(readlink -f "$2")"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
for tool in Xvfb xdotool import identify; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
export QT_XCB_GL_INTEGRATION=none
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME/Tovrin" "Field Notes"
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
echo "a note" >"Field Notes/notes.txt"
folder="$(readlink -f "Field Notes")"
"$dev" settings transcription-admin op setTranscriptionEnabled "$folder" true --support "$XDG_DATA_HOME/Tovrin" \
    >enable.json 2>enable.log || { echo "FAIL: turning transcription on"; cat enable.log; exit 1; }

settings_gone='! xdotool search --onlyvisible --name "^Intelligence$" >/dev/null 2>&1'
bash "$blackbox" --probe main-window=ready --key ctrl+comma \
    --probe settings.transcription=loaded --probe "settings.transcription.folders=Field Notes" --shot settings.png \
    --run 'w=$(xdotool search --onlyvisible --name "^Intelligence$" | head -1); xdotool windowfocus --sync "$w"' \
    --key ctrl+w --run ". '$here/../support/wait.sh'; wait_for 'the settings window closes' sh -c '$settings_gone'" \
    --run 'w=$(xdotool search --onlyvisible --classname tovrin | head -1); xdotool windowfocus --sync "$w"' \
    --key ctrl+q -- "$app" "$folder" >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the settings run exited $status"
    tail -30 app.log
    exit 1
fi
colours=$(identify -format '%k' settings.png 2>/dev/null || echo 0)
if [[ "$colours" -le 8 ]]; then
    echo "FAIL: the settings picture is blank"
    exit 1
fi
echo "ok: Ctrl+, shows the loaded page listing the folder, Ctrl+W closes it, Ctrl+Q quits"
