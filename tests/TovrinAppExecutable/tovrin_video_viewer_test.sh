#!/bin/bash
# The video viewer in the real application under its own X server: a folder
# with two clips (ffmpeg lavfi, made here); `tovrin --ui-testing` starts,
# `tovrin FILE` hands it the first clip and exits 0; the viewer shows the
# clip's first picture (the open reaches its "frame" stage while paused) with
# its duration; F enters play mode and F leaves it; Space plays (the time advances), K pauses, Right shows the
# second clip in the same viewer, Delete asks and Return moves it to the
# confined root's Trash. Then `tovrin FILE.png` turns the viewer to the
# picture, Shift+R turns it back a quarter; `tovrin FILE.m4a` turns it to
# the audio viewer with the sound's length; Alt+Left (Back on this desktop) returns to the browser, and the instance quits at once, while the
# picture's work may still run. Screenshots stay in the work folder.
# Usage: tovrin_video_viewer_test.sh TOVRIN WORKDIR; exit 77 (skipped) without
# xvfb-run, xdotool, ImageMagick or ffmpeg.
set -u
app="$(readlink -f "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
blackbox="$here/../support/ui-blackbox.sh"
for tool in xvfb-run xdotool import ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
if [[ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]]; then
    supp="$work.lsan.supp"
    cat "$here/../support/xvfb_lsan.supp" "$here/../support/qt_multimedia_lsan.supp" >"$supp"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_RUNTIME_DIR="$PWD/runtime"
export LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1 QT_MEDIA_BACKEND=ffmpeg
# Pictures are converted on the processor: through OpenGL they go through
# the software rasteriser, whose shader compiles stall under the sanitizer's
# slow unwinder for minutes.
export QT_XCB_GL_INTEGRATION=none
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
media="$root/Library/Media"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Of different lengths, so the time readout tells them apart.
for clip in a:10 b:6; do
    ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=320x180:rate=25:duration=${clip#*:}" \
        -f lavfi -i "sine=frequency=440:duration=${clip#*:}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac \
        "$media/${clip%:*}.mp4" || exit 1
done
# A still picture for the image step.
ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=320x180" -frames:v 1 "$media/c.png" || exit 1
# A sound file for the audio step.
ffmpeg -loglevel error -nostdin -f lavfi -i "sine=frequency=440:duration=8" -c:a aac "$media/d.m4a" || exit 1

# Waits (at most 60 s) for a probe whose text matches the extended regular
# expression; asked again each turn, as a search fails outright when a window
# (the sheet's) goes while it runs.
probe_matching() {
    printf 'for i in $(seq 600); do xdotool search --name "^tovrin-probe %s=%s" >/dev/null && exit 0; sleep 0.1; done; exit 1' \
        "$1" "$2"
}
# The probe's text now, into a file.
probe_text() {
    printf 'xdotool search --name "^tovrin-probe %s=" getwindowname | sed "s/^tovrin-probe %s=//" >%s' "$1" "$1" "$3"
}
# Waits for the probe's text to differ from the file's.
probe_changes() {
    printf 'for i in $(seq 300); do [ "$(xdotool search --name "^tovrin-probe %s=" getwindowname | sed "s/^tovrin-probe %s=//")" != "$(cat %s)" ] && exit 0; sleep 0.1; done; exit 1' \
        "$1" "$1" "$2"
}

# Without a window manager nobody gives the window the keyboard: the
# pointer's window has it only while the pointer stays there. Focus is set
# on the one mapped window (probes are never mapped) before keys, and again
# once the Trash sheet's window has gone.
focus_window='xdotool search --sync --onlyvisible --name . windowfocus --sync'

# Return to the sheet while it shows, then waits for FILE: which window xdotool
# lists last is not fixed, so each visible window is tried in turn (the blocked
# main window and the probes ignore the key).
confirm_until() {
    printf '%s' 'for n in $(seq 10); do for w in $(xdotool search --onlyvisible --name .); do xdotool search --name "^tovrin-probe main-window.dialog=trashConfirmation" >/dev/null || break 2; xdotool windowfocus "$w" 2>/dev/null; sleep 0.1; xdotool key Return; sleep 0.3; done; done; '
    printf 'for i in $(seq 300); do [ -e %q ] && exit 0; sleep 0.1; done; exit 1' "$1"
}

bash "$blackbox" --timeout 60 --probe app.launch=done \
    --run "'$app' '$media/a.mp4' >open.out 2>open.err; echo \$? >open.code" \
    --probe viewer.mode=video \
    --run "$(probe_matching viewer.video.open-status '.*complete.*frame.*')" \
    --run "$(probe_matching viewer.time '00:00 / 00:10')" \
    --shot "$work/video-viewer.png" \
    --run "$focus_window" \
    --probe viewer.video.play-mode=off \
    --key f \
    --probe viewer.video.play-mode=on \
    --shot "$work/video-viewer-play-mode.png" \
    --run "$focus_window" \
    --key f \
    --probe viewer.video.play-mode=off \
    --run "$(probe_text viewer.time - before-play)" \
    --key space \
    --run "$(probe_changes viewer.time before-play)" \
    --key k \
    --run "sleep 0.5; $(probe_text viewer.time - paused)" \
    --run "sleep 1; $(probe_text viewer.time - paused-later)" \
    --key Right \
    --run "$(probe_matching viewer.time '[0-9:]+ / 00:06')" \
    --probe viewer.mode=video \
    --shot "$work/video-viewer-second.png" \
    --key Delete \
    --run "$(probe_matching main-window.dialog trashConfirmation)" \
    --run "$(confirm_until "$root/Trash/b.mp4")" \
    --run "$(probe_matching main-window.dialog none)" \
    --shot "$work/video-viewer-after-trash.png" \
    --run "$focus_window" \
    --run "'$app' '$media/c.png' >open-image.out 2>open-image.err; echo \$? >open-image.code" \
    --probe viewer.mode=image \
    --probe viewer.image.rotation=0 \
    --key shift+r \
    --probe viewer.image.rotation=270 \
    --shot "$work/image-viewer.png" \
    --run "'$app' '$media/d.m4a' >open-audio.out 2>open-audio.err; echo \$? >open-audio.code" \
    --probe viewer.mode=audio \
    --run "$(probe_matching viewer.time '00:00 / 00:08')" \
    --shot "$work/audio-viewer.png" \
    --run "$focus_window" \
    --key alt+Left \
    --probe viewer.mode=browser \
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
check "tovrin FILE handed the clip over and exited 0" 0 "$(cat open.code 2>/dev/null)"
check "tovrin FILE.png handed the picture over and exited 0" 0 "$(cat open-image.code 2>/dev/null)"
check "tovrin FILE.m4a handed the sound over and exited 0" 0 "$(cat open-audio.code 2>/dev/null)"
check "K stopped the time" "$(cat paused 2>/dev/null)" "$(cat paused-later 2>/dev/null)"
check "Delete moved the second clip to the Trash" yes "$([[ -e "$root/Trash/b.mp4" ]] && echo yes || echo no)"
check "it left its folder" no "$([[ -e "$media/b.mp4" ]] && echo yes || echo no)"
check "the first clip stayed" yes "$([[ -e "$media/a.mp4" ]] && echo yes || echo no)"
if [[ $failures -gt 0 || $status -ne 0 ]]; then
    tail -40 app.log
    exit 1
fi
