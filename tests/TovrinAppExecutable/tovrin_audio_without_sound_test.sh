#!/bin/bash
# The audio viewer in the real application with no sound device. First with
# no sound server at all: `tovrin --ui-testing` starts, `tovrin tone.mp3`
# hands it a 12 s tone and exits 0, the viewer shows "00:00 / 00:12" and the
# note that no sound output is available; Ctrl+Alt+R shows the transcript and
# Space plays: the time moves on and the transcript's current row follows it.
# Then on a private PulseAudio server that has no sink at first: the tone
# plays silently with the note, a null sink is loaded as it plays, and the
# same player takes it (the note goes, a stream from tovrin reaches the
# server) while the time keeps moving. Screenshots stay in the work folder.
# Usage: tovrin_audio_without_sound_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick, ffmpeg or pulseaudio.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg pulseaudio pactl
mkdir -p "$(dirname "$work")"
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_fresh_home "$work"
flow_short_runtime
unset PULSE_SERVER
export QT_MEDIA_BACKEND=ffmpeg
# No sound server is started for tovrin when it finds none.
export PULSE_CLIENTCONFIG="$here/../support/no_sound_server.conf"
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
media="$root/Library/Media"
tone="$media/tone.mp3"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media"
ffmpeg -loglevel error -nostdin -f lavfi -i "sine=frequency=440:duration=12" "$tone" || exit 1
# Its transcript: twelve one-second rows.
{
    printf '{"schemaVersion":4,"engine":"fixture","sourceURL":"%s","languageCode":"en-US",' "$tone"
    printf '"createdAt":"2026-01-02T03:04:05Z","durationSeconds":12,"processingSeconds":1,"fullText":"tone","segments":['
    for i in $(seq 0 11); do
        printf '%s{"index":%d,"startSeconds":%d,"durationSeconds":1,"text":"Second %d of the tone"}' \
            "$([[ $i -gt 0 ]] && echo ,)" "$i" "$i" "$i"
    done
    printf ']}'
} | "$dev" sidecar write "$tone" >/dev/null || exit 1

# Each step runs in a shell of its own: the waits below are exported to it.
export wait_sh="$here/../support/wait.sh"
# The probe texts now, one a line (several views may publish one probe).
probe_texts() { xdotool search --name "^tovrin-probe $1=" getwindowname %@ 2>/dev/null | sed "s/^tovrin-probe $1=//"; }
# The viewer's time readout shows at least SECONDS of the tone.
time_reaches() {  # SECONDS
    probe_texts viewer.time | sed -nE 's/^00:([0-9]{2}) \/ 00:12$/\1/p' | awk -v at="$1" '$1 + 0 >= at { found = 1 } END { exit !found }'
}
# Some transcript panel's current row is at least ROW: the one following the player.
row_reaches() {  # ROW
    probe_texts transcript.panel | sed -nE 's/.*current interval ([0-9]+),.*/\1/p' | awk -v at="$1" '$1 + 0 >= at { found = 1 } END { exit !found }'
}
stream_from_tovrin() { pactl list sink-inputs 2>/dev/null | grep -q 'application.process.binary = "tovrin"'; }
export -f probe_texts time_reaches row_reaches stream_from_tovrin
# A step that waits: WHAT, then the command.
waits() { printf '. "$wait_sh"; wait_for %q %s' "$1" "$2"; }


# ---- No sound server at all.
bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$tone' >open.out 2>open.err; echo \$? >open.code" \
    --probe viewer.mode=audio \
    --probe "viewer.time=00:00 / 00:12" \
    --probe viewer.audio.sound=silent \
    --run focus_window \
    --key ctrl+alt+r \
    --key space \
    --run "$(waits 'the time to reach 3 s' 'time_reaches 3')" \
    --run "$(waits 'the current row to reach 2' 'row_reaches 2')" \
    --probe viewer.audio.sound=silent \
    --shot "$work/audio-silent-playing.png" \
    --key ctrl+q -- "$app" --ui-testing >app.log 2>&1
status=$?
check "with no sound server the tone played silently, its time and transcript moving, and the instance quit" 0 "$status"
check "tovrin tone.mp3 handed the tone over and exited 0" 0 "$(cat open.code 2>/dev/null)"
[[ $status -eq 0 ]] || tail -40 app.log

# ---- A server whose sink comes later (its socket in a short temporary folder).
pulse_dir="$(mktemp -d /tmp/tovrin-flow-pulse-XXXXXX)"
HOME="$pulse_dir" PULSE_RUNTIME_PATH="$pulse_dir/run" PULSE_STATE_PATH="$pulse_dir/state" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
    --log-level=error -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" 2>pulse.err &
pulse_pid=$!
stop_pulse() { kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null; rm -rf "$pulse_dir"; }
flow_at_exit stop_pulse
. "$wait_sh"
wait_for "the sound server's socket" test -S "$pulse_dir/native"
export PULSE_SERVER="unix:$pulse_dir/native"
bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$tone' >late-open.out 2>late-open.err; echo \$? >late-open.code" \
    --probe viewer.mode=audio \
    --probe viewer.audio.sound=silent \
    --run focus_window \
    --key space \
    --run "$(waits 'the time to reach 1 s' 'time_reaches 1')" \
    --run "pactl load-module module-null-sink sink_name=tovrin_flow >/dev/null" \
    --probe viewer.audio.sound=sound \
    --run "$(waits 'a stream from tovrin on the server' stream_from_tovrin)" \
    --run "$(waits 'the time to reach 4 s' 'time_reaches 4')" \
    --shot "$work/audio-sound-arrived.png" \
    --key ctrl+q -- "$app" --ui-testing >late-app.log 2>&1
late_status=$?
check "a sink loaded while the tone played took its sound, the time moving throughout, and the instance quit" 0 "$late_status"
check "tovrin tone.mp3 handed the tone to it and exited 0" 0 "$(cat late-open.code 2>/dev/null)"
[[ $late_status -eq 0 ]] || { tail -40 late-app.log; tail -3 pulse.err; }

echo "$failures failed"
[[ $failures -eq 0 ]]
