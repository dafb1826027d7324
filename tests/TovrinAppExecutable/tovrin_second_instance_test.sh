#!/bin/bash
# The single-instance hand-over from outside, under its own X server and a
# private XDG_RUNTIME_DIR (so parallel runs never meet): `tovrin FIRST`
# lists FIRST; a second `tovrin SECOND` exits 0 and the running window lists
# SECOND; `tovrin --transcribe-once` with only a document prints its refusal
# and exits 2 without starting anything, and with an audio file and a
# document starts one job, for the audio file; Ctrl+Q ends the first.
# Then the second started while the first is still starting: as soon as the
# first holds the channel, and while the first waits for the ownership lease
# (another process holds it here): the second exits 0 at once, never waiting
# for the lease, and the first lists SECOND once it is ready; a
# `--transcribe-once` sent meanwhile is answered, and its job runs, once the
# first is ready; when the first's start then fails (a damaged library),
# the waiting request gets the failure as its refusal and the first shows
# the recovery view, serving nothing.
# Usage: tovrin_second_instance_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool, ImageMagick, ffmpeg or flock.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
. "$wait_sh"
flow_requires Xvfb xdotool import ffmpeg flock

flow_fresh_home "$work"
flow_short_runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" First Second Later
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.5 First/one.wav
cp First/one.wav Later/three.wav
echo "a note" >Second/two.txt


# Without an instance the verb's refusal comes first, and nothing starts.
"$app" --transcribe-once Second/two.txt >refusal.out 2>refusal.err
check "a document alone is refused" 2 "$?"
check "with the text" "Tovrin received no audio or video file to transcribe." "$(cat refusal.err)"

# Ctrl+Q once a window holds the keyboard (app.focus): the library window
# takes it at its first frame, and a key sent before reaches no window.
quit=(--run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard" --key ctrl+q)
bash "$blackbox" --probe main-window=ready --probe "browser.listing=one.wav" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$PWD/Second' >second.out 2>second.err" \
    --probe "browser.listing=two.txt" \
    --run "timeout \$(tovrin_wait_seconds) '$app' --transcribe-once '$PWD/First/one.wav' '$PWD/Second/two.txt' >third.out 2>third.err" \
    --run "wait_for --show \"cat '$XDG_DATA_HOME/Tovrin/jobs-history.json'\" 'the jobs history lists one.wav' \
        grep -qs one.wav '$XDG_DATA_HOME/Tovrin/jobs-history.json'" \
    "${quit[@]}" -- "$app" "$PWD/First" >first.log 2>&1
check "the second tovrin handed its folder to the first, which listed it" 0 "$?"
check "the second exits at once with nothing printed" "" "$(cat second.out second.err 2>/dev/null)"
check "the transcription request was taken" "" "$(cat third.out third.err 2>/dev/null)"
check "one job, for the audio file alone" 1 "$(grep -o '"[^"]*one.wav' "$XDG_DATA_HOME/Tovrin/jobs-history.json" 2>/dev/null | sort -u | wc -l)"
check "the document was left out" no "$(grep -qs two.txt "$XDG_DATA_HOME/Tovrin/jobs-history.json" && echo yes || echo no)"
check "the channel's socket is gone with the instance" no "$([[ -S "$XDG_RUNTIME_DIR/tovrin/app.sock" ]] && echo yes || echo no)"


# The first's start held at the ownership lease: another process holds the
# lease file until the run releases it (touching lease.release).
support="$XDG_DATA_HOME/Tovrin"
mkdir -p "$support"
holdLease() {
    rm -f lease.held lease.release
    flock "$support/intelligence-owner.lock" bash -c \
        ". '$wait_sh'; touch lease.held; wait_for 'the run releases the lease' test -e lease.release" &
    holder=$!
    wait_for "the lease is held" test -e lease.held
}
# Steps: the first waits for the lease (it says so before it waits).
atLeaseWait=". '$wait_sh'; wait_for 'the first waits for the lease' grep -q 'for the ownership lease' '$PWD/LOG'"
# The second, bounded by the shared deadline: a second that waits for the lease never ends by itself.
second="timeout \$(. '$wait_sh'; tovrin_wait_seconds) '$app'"

# As soon as the first holds the channel, before anything of its start.
bash "$blackbox" \
    --run ". '$wait_sh'; wait_for 'the first holds the channel' test -S '$XDG_RUNTIME_DIR/tovrin/app.sock'
           $second '$PWD/Second' >early.out 2>&1" \
    --probe "browser.listing=two.txt" "${quit[@]}" -- "$app" "$PWD/First" >early.log 2>&1
check "a second tovrin as soon as the first holds the channel is handed over and its folder listed" 0 "$?"
check "that second printed nothing" "" "$(cat early.out 2>/dev/null)"

# While the first waits for the ownership lease.
holdLease
bash "$blackbox" \
    --run "${atLeaseWait/LOG/waiting.log}; $second '$PWD/Second' >waiting.out 2>&1" \
    --run "test -e lease.held && ! test -e lease.release" \
    --run "($second --transcribe-once '$PWD/Later/three.wav' >waiting-transcribe.out 2>&1; echo \$? >waiting-transcribe.rc) &
           . '$wait_sh'; wait_for 'the first keeps the request' grep -q 'request (transcribeOnce) is kept' '$PWD/waiting.log' &&
           touch lease.release" \
    --probe "browser.listing=two.txt" \
    --run ". '$wait_sh'; wait_for 'the transcription request is answered' test -s waiting-transcribe.rc" \
    --run ". '$wait_sh'; wait_for 'the job lists three.wav' grep -qs three.wav '$support/jobs-history.json'" \
    "${quit[@]}" -- "$app" "$PWD/First" >waiting.log 2>&1
check "a second tovrin while the first waits for the lease exits 0 before the lease is free, and its folder is listed" 0 "$?"
wait "$holder"
check "that second printed nothing" "" "$(cat waiting.out 2>/dev/null)"
check "the transcription request sent meanwhile was taken" "0:" \
    "$(cat waiting-transcribe.rc 2>/dev/null):$(cat waiting-transcribe.out 2>/dev/null)"
check "the first started once, without the lease failure" no \
    "$(grep -qs 'TVR-APP-0002\|ownershipUnavailable' waiting.log && echo yes || echo no)"

# A start that fails after the request came: the waiting request is refused
# with the failure, and the recovery view serves nothing.
head -c 8192 /dev/urandom >"$support/library.sqlite"
holdLease
bash "$blackbox" \
    --run "${atLeaseWait/LOG/failing.log}; $second '$PWD/Second' >failing.out 2>&1" \
    --run "($second --transcribe-once '$PWD/Later/three.wav' >failing-transcribe.out 2>failing-transcribe.err;
            echo \$? >failing-transcribe.rc) &
           . '$wait_sh'; wait_for 'the first keeps the request' grep -q 'request (transcribeOnce) is kept' '$PWD/failing.log' &&
           touch lease.release" \
    --probe app.startup=failed:corruptLibrary \
    --run ". '$wait_sh'; wait_for 'the transcription request is answered' test -s failing-transcribe.rc" \
    --run ". '$wait_sh'; wait_for 'the channel is given up' test ! -e '$XDG_RUNTIME_DIR/tovrin/app.sock'" \
    --run focus_window \
    "${quit[@]}" -- "$app" "$PWD/First" >failing.log 2>&1
check "the first shows the recovery view and quits" 0 "$?"
wait "$holder"
check "the second acknowledged before the failure exited 0" "" "$(cat failing.out 2>/dev/null)"
check "the waiting request was refused" 2 "$(cat failing-transcribe.rc 2>/dev/null)"
check "with the failure's words" yes \
    "$(grep -qsF "Library Needs Attention: Tovrin could not safely open its local library database." \
        failing-transcribe.err && echo yes || echo no)"
check "the acknowledged folder is logged as not opened" 1 \
    "$(grep -c "Not opened, since Tovrin did not start: $PWD/Second" failing.log)"

if [[ $failures -gt 0 ]]; then
    for log in first.log early.log waiting.log failing.log; do echo "== $log"; tail -30 "$log"; done
    exit 1
fi
