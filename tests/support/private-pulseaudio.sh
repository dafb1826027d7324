# A private PulseAudio server with one null sink, for whole-application
# scripts that play sound: its socket in a short temporary folder (a socket
# path is limited in length), stopped when the script exits.
#   . tests/support/wait.sh
#   . tests/support/private-pulseaudio.sh
#   start_private_pulseaudio tovrin_flow || echo "no server: $(tail -3 pulse.err)"
#   PULSE_SERVER="$PRIVATE_PULSE_SERVER" tovrin ...
# start_private_pulseaudio SINK answers 0 once the server takes clients;
# the server's errors go to pulse.err in the current folder.

start_private_pulseaudio() {  # SINK
    PRIVATE_PULSE_DIR="$(mktemp -d /tmp/tovrin-flow-pulse-XXXXXX)"
    HOME="$PRIVATE_PULSE_DIR" PULSE_RUNTIME_PATH="$PRIVATE_PULSE_DIR/run" PULSE_STATE_PATH="$PRIVATE_PULSE_DIR/state" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
        --log-level=error -L "module-null-sink sink_name=$1" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$PRIVATE_PULSE_DIR/native" 2>pulse.err &
    PRIVATE_PULSE_PID=$!
    PRIVATE_PULSE_SERVER="unix:$PRIVATE_PULSE_DIR/native"
    if declare -F flow_at_exit >/dev/null; then flow_at_exit stop_private_pulseaudio; else trap stop_private_pulseaudio EXIT; fi
    # Up once its socket is there; a server that ended will not make one.
    wait_for "the private PulseAudio server" eval "[[ -S $PRIVATE_PULSE_DIR/native ]] || ! kill -0 $PRIVATE_PULSE_PID"
    [[ -S $PRIVATE_PULSE_DIR/native ]]
}

stop_private_pulseaudio() {
    [[ -n "${PRIVATE_PULSE_PID:-}" ]] && kill "$PRIVATE_PULSE_PID" 2>/dev/null && wait "$PRIVATE_PULSE_PID" 2>/dev/null
    [[ -n "${PRIVATE_PULSE_DIR:-}" ]] && rm -rf "$PRIVATE_PULSE_DIR"
    PRIVATE_PULSE_PID= PRIVATE_PULSE_DIR=
}
