#!/bin/bash
# Leaving each viewer and quitting from one, in the real application under
# its own X server, sounding into a private PulseAudio null sink. A clip and
# a sound file have transcripts written beside them before the launch; the
# transcript panel is shown (Ctrl+Alt+R) in the video viewer and stays shown:
# the clip plays and Escape leaves it, the sound plays and Back (Alt+Left)
# leaves it, a picture and a Markdown file are left with Back and Escape.
# A clip cut at half its length (its index first, so it opens and states
# 10 s): L seeks to 5 s, past its last picture, and the viewer stops on that
# picture with its time; Space plays it over and it ends there again. A clip
# whose sound ends a third of the way in (as phone and screen recordings
# often do) plays to its end, the time, the picture and the transcript going
# on past the sound's end; a click on the timeline after the end moves the
# playhead there and Space plays from it to the end again. A file
# of no bytes shows "Video Unavailable": F does not enter play mode (one
# Escape leaves). Then the clip again with the panel, playing, and Ctrl+Q:
# the instance exits 0 through the preparation. A second instance shows the
# panel beside the sound, plays it, turns to the clip, plays it and gets
# SIGTERM: it exits 0 the same way. Screenshots stay in the work folder.
# Usage: tovrin_leaving_viewers_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
support="$here/../support"
flow_requires Xvfb xdotool import convert ffmpeg pulseaudio
# Qt Multimedia's and Qt WebEngine's allocations live as long as the
# process. Whole stacks (the entry's ASAN_OPTIONS), so the suppressions match.
mkdir -p "$(dirname "$work")"
flow_under_xvfb "$work" qt_multimedia_lsan.supp qtwebengine_lsan.supp -- "$0" "$@"
. "$support/wait.sh"
. "$support/private-pulseaudio.sh"
flow_fresh_home "$work"
. "$support/ui-testing-root.sh"

# ---- Fixtures: a 10 s clip and an 8 s sound, each with a four-row
# transcript; a picture; a Markdown file; the clip cut at half its bytes
# (its index first, so the cut file still opens and states 10 s); 6 s of
# pictures whose sound ends at 2 s, with a four-row transcript, its last row
# from 4.5 s; no bytes.
clip="$media/clip.mp4" tone="$media/tone.m4a" cut="$media/cut.mp4" empty="$media/empty.mp4"
early="$media/early-silence.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x180:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac \
    -movflags +faststart "$clip" || exit 1
ffmpeg -loglevel error -nostdin -f lavfi -i sine=frequency=440:duration=8 -c:a aac "$tone" || exit 1
convert -size 320x180 xc:white -fill black -draw 'rectangle 40,40 280,140' "$media/still.png" || exit 1
printf '# Notes\n\nThe river rose overnight.\n' >"$media/notes.md"
cp "$clip" "$cut" && truncate -s $(($(stat -c %s "$clip") / 2)) "$cut" || exit 1
: >"$empty"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc=size=320x180:rate=25:duration=6 \
    -f lavfi -i sine=frequency=440:duration=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$early" || exit 1
{
    printf '{"schemaVersion":4,"engine":"fixture","sourceURL":"%s","languageCode":"en-US",' "$early"
    printf '"createdAt":"2026-01-02T03:04:05Z","durationSeconds":6,"processingSeconds":1,"fullText":"rows","segments":['
    for i in 0 1 2 3; do
        printf '%s{"index":%d,"startSeconds":%d.%d,"durationSeconds":1.5,"text":"Row %d"}' \
            "$([[ $i -gt 0 ]] && echo ,)" "$i" $((i * 3 / 2)) $((i * 15 % 10)) "$i"
    done
    printf ']}'
} | "$dev" sidecar write "$early" >/dev/null || exit 1
for pair in "$clip:10" "$tone:8"; do
    file=${pair%:*} seconds=${pair##*:}
    {
        printf '{"schemaVersion":4,"engine":"fixture","sourceURL":"%s","languageCode":"en-US",' "$file"
        printf '"createdAt":"2026-01-02T03:04:05Z","durationSeconds":%d,"processingSeconds":1,"fullText":"rows","segments":[' "$seconds"
        for i in 0 1 2 3; do
            printf '%s{"index":%d,"startSeconds":%d,"durationSeconds":2,"text":"Row %d"}' "$([[ $i -gt 0 ]] && echo ,)" "$i" $((i * 2)) "$i"
        done
        printf ']}'
    } | "$dev" sidecar write "$file" >/dev/null || exit 1
done

start_private_pulseaudio tovrin_leaving || { echo "FAIL: pulseaudio did not start: $(tail -3 pulse.err)"; exit 1; }
export PULSE_SERVER="$PRIVATE_PULSE_SERVER"

# ---- Probes (unmapped windows named "tovrin-probe ID=TEXT").
# Whether a probe named ID holds a text the extended regular expression matches.
probe_matches() {  # ID ERE
    xdotool search --name "^tovrin-probe ${1//./\\.}=($2)\$" >/dev/null 2>&1
}
# The time readout now.
shown_time() {
    xdotool search --name '^tovrin-probe viewer\.time=' getwindowname 2>/dev/null | head -n 1 | sed 's/^tovrin-probe viewer\.time=//'
}
# The readout shows something other than TEXT.
time_differs() { local now; now=$(shown_time) && [[ -n $now && $now != "$1" ]]; }
# The start of the picture on the player's surface, in milliseconds.
shown_picture() {
    xdotool search --name '^tovrin-probe viewer\.video\.picture=' getwindowname 2>/dev/null | head -n 1 |
        sed 's/^tovrin-probe viewer\.video\.picture=//'
}
# The picture shown starts at MS or later.
picture_from() { local ms; ms=$(shown_picture) && [[ $ms =~ ^[0-9]+$ ]] && ((ms >= $1)); }
# The cut clip's last picture (its pictures end just before 5 s) and its time
# are shown: a seek decodes from the clip's only key frame, and a loaded
# machine shows pictures on the way before the last one, and the picture
# before its time.
cut_clip_at_its_end() { picture_from 4000 && [[ $(shown_time) == "00:04 / 00:10" ]]; }
# The docked panel's list is on screen (only a list on screen reports rows).
panel_docked() { probe_matches transcript.panel.visible '0 [0-9]+'; }
# The early-silence clip plays on past its sound's end (2 s): the time reads
# 4 or 5 s while it plays, with a picture from 3.5 s or later on the surface.
playing_past_the_sound() {
    probe_matches viewer.video.playback playing && [[ $(shown_time) =~ ^00:0[45]\ /\ 00:06$ ]] && picture_from 3500
}
# The transcript follows it there: the panel reports its last row, from 4.5 s, current.
transcript_on_the_last_row() { probe_matches transcript.panel 'Following, current interval 3, activated -?[0-9]+'; }
# Clicks the scrubber's track PERCENT of the way along (its probe gives the
# track in window coordinates).
click_timeline() {  # PERCENT
    local track window
    track=$(probe_text viewer.video.scrubber)
    [[ $track =~ ^track=(-?[0-9]+),(-?[0-9]+),([0-9]+),([0-9]+)$ ]] || { echo "no scrubber track: '$track'" >&2; return 1; }
    window=$(library_window) || return 1
    xdotool mousemove --window "$window" $((BASH_REMATCH[1] + BASH_REMATCH[3] * $1 / 100)) \
        $((BASH_REMATCH[2] + BASH_REMATCH[4] / 2)) click 1
}
# After the click at 37% the playhead is at 2.2 s with its picture, paused,
# and stays there (the end of the file no longer takes it back).
playhead_at_the_click() {
    probe_matches viewer.video.playback paused && [[ $(shown_time) == "00:02 / 00:06" ]] && picture_from 1800 &&
        ! picture_from 2500
}
playhead_stays() { playhead_at_the_click && sleep 1 && playhead_at_the_click; }
export -f probe_matches shown_time time_differs shown_picture picture_from cut_clip_at_its_end panel_docked wait_for tovrin_wait_seconds \
    playing_past_the_sound transcript_on_the_last_row click_timeline playhead_at_the_click playhead_stays

# Without a window manager nobody gives the window the keyboard: focus is
# set on the one mapped window (focus_window of probes.sh) before keys.
# A viewer's mode shows before the menu bar has enabled Back: Alt+Left waits
# for "menus.back".

# ---- Leaving each viewer, a clip cut short, an unavailable one, Ctrl+Q.
bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$clip' >open-clip.out 2>&1; echo \$? >open-clip.code" \
    --probe viewer.mode=video \
    --run "wait_for --show present_probes 'the clip is open' probe_matches viewer.time '00:00 / 00:10'" \
    --run focus_window \
    --key ctrl+alt+r \
    --run "wait_for --show present_probes 'the panel docked beside the clip' panel_docked" \
    --key space \
    --run "wait_for --show present_probes 'the clip plays' time_differs '00:00 / 00:10'" \
    --shot "$work/video-panel.png" \
    --key Escape \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$tone' >open-tone.out 2>&1; echo \$? >open-tone.code" \
    --probe viewer.mode=audio \
    --run "wait_for --show present_probes 'the sound is open' probe_matches viewer.time '00:00 / 00:08'" \
    --run "wait_for --show present_probes 'the panel docked beside the sound' panel_docked" \
    --run focus_window \
    --key space \
    --run "wait_for --show present_probes 'the sound plays' time_differs '00:00 / 00:08'" \
    --shot "$work/audio-panel.png" \
    --probe menus.back=enabled \
    --key alt+Left \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/still.png' >open-still.out 2>&1; echo \$? >open-still.code" \
    --probe viewer.mode=image \
    --probe menus.back=enabled \
    --run focus_window \
    --key alt+Left \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/notes.md' >open-notes.out 2>&1; echo \$? >open-notes.code" \
    --probe viewer.mode=document \
    --probe viewer.document.open-status=notes.md \
    --run focus_window \
    --key Escape \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$cut' >open-cut.out 2>&1; echo \$? >open-cut.code" \
    --probe viewer.mode=video \
    --run "wait_for --show present_probes 'the cut clip is open at its stated length' probe_matches viewer.time '00:00 / 00:10'" \
    --probe viewer.video.picture=0 \
    --run focus_window \
    --key l \
    --run "wait_for --show present_probes 'the last picture and its time after the seek' cut_clip_at_its_end" \
    --run "shown_time >cut-seek-time; shown_picture >cut-seek-picture" \
    --shot "$work/cut-seek.png" \
    --key space \
    --probe viewer.video.playback=playing \
    --probe viewer.video.playback=paused \
    --run "wait_for --show present_probes 'the last picture and its time after playing' cut_clip_at_its_end" \
    --run "shown_time >cut-end-time; shown_picture >cut-end-picture" \
    --shot "$work/cut-end.png" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$early' >open-early.out 2>&1; echo \$? >open-early.code" \
    --probe viewer.mode=video \
    --run "wait_for --show present_probes 'the early-silence clip is open' probe_matches viewer.time '00:00 / 00:06'" \
    --run "wait_for --show present_probes 'the panel docked beside it' panel_docked" \
    --run focus_window \
    --key space \
    --run "wait_for --show present_probes 'the clip playing on past its sound' playing_past_the_sound" \
    --shot "$work/early-silence-past-the-sound.png" \
    --run "wait_for --show present_probes 'the transcript following past the sound' transcript_on_the_last_row" \
    --probe viewer.video.playback=paused \
    --run "wait_for --show present_probes 'the clip at its end' probe_matches viewer.time '00:06 / 00:06'" \
    --run "shown_time >early-end-time; shown_picture >early-end-picture" \
    --shot "$work/early-silence-end.png" \
    --run "click_timeline 37" \
    --run "wait_for --show present_probes 'the playhead where the timeline was clicked' playhead_stays" \
    --shot "$work/early-silence-clicked.png" \
    --run focus_window \
    --key space \
    --run "wait_for --show present_probes 'the clip playing past its sound again' playing_past_the_sound" \
    --probe viewer.video.playback=paused \
    --run "wait_for --show present_probes 'the clip at its end again' probe_matches viewer.time '00:06 / 00:06'" \
    --run "shown_time >early-again-time" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$empty' >open-empty.out 2>&1; echo \$? >open-empty.code" \
    --probe viewer.mode=video \
    --run "wait_for --show present_probes 'the open failed' probe_matches viewer.video.open-status '.*failed.*'" \
    --run focus_window \
    --key f \
    --key Escape \
    --probe viewer.mode=browser \
    --shot "$work/empty-left.png" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$clip' >open-again.out 2>&1; echo \$? >open-again.code" \
    --probe viewer.mode=video \
    --run "wait_for --show present_probes 'the panel docked again' panel_docked" \
    --run focus_window \
    --key space \
    --run "wait_for --show present_probes 'the clip plays again' time_differs '00:00 / 00:10'" \
    --key ctrl+q -- "$app" --ui-testing >app.log 2>&1
status=$?
check "every viewer was left and Ctrl+Q quit with exit 0" 0 "$status"
for opened in clip tone still notes cut early empty again; do
    check "tovrin FILE handed $opened over and exited 0" 0 "$(cat "open-$opened.code" 2>/dev/null)"
done
check "Ctrl+Q quit through the preparation" 1 "$(grep -c 'Quitting after the preparation' app.log)"
# The cut clip's pictures end just before 5 s: the seek to 5 s and the end
# of playing both stop on its last picture, and the time shows that picture's.
for moment in seek end; do
    picture_ms=$(cat "cut-$moment-picture" 2>/dev/null)
    check "after the $moment the time is the cut clip's last picture's" "00:04 / 00:10" "$(cat "cut-$moment-time" 2>/dev/null)"
    check "after the $moment the picture is its last (${picture_ms} ms)" yes \
        "$([[ $picture_ms =~ ^[0-9]+$ ]] && ((picture_ms >= 4000 && picture_ms < 5000)) && echo yes || echo no)"
done
# The early-silence clip's pictures end at 5.96 s: it ends there, after the click and again.
check "the early-silence clip played to its end" "00:06 / 00:06" "$(cat early-end-time 2>/dev/null)"
picture_ms=$(cat early-end-picture 2>/dev/null)
check "its end shows its last picture (${picture_ms} ms)" yes \
    "$([[ $picture_ms =~ ^[0-9]+$ ]] && ((picture_ms >= 5800)) && echo yes || echo no)"
check "played from the click, it reached its end again" "00:06 / 00:06" "$(cat early-again-time 2>/dev/null)"
[[ $status -eq 0 ]] || tail -40 app.log

# ---- SIGTERM beside the panel, after a change of viewer: the panel shown
# in the audio viewer (an automation run starts with it hidden again), the
# sound playing, then the clip in its place, playing; SIGTERM.
bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$tone' >open-term-tone.out 2>&1; echo \$? >open-term-tone.code" \
    --probe viewer.mode=audio \
    --probe "viewer.time=00:00 / 00:08" \
    --run focus_window \
    --key ctrl+alt+r \
    --run "wait_for --show present_probes 'the panel docked beside the sound' panel_docked" \
    --key space \
    --run "wait_for --show present_probes 'the sound plays' time_differs '00:00 / 00:08'" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$clip' >open-term-clip.out 2>&1; echo \$? >open-term-clip.code" \
    --probe viewer.mode=video \
    --run "wait_for --show present_probes 'the panel docked beside the clip' panel_docked" \
    --run focus_window \
    --key space \
    --run "wait_for --show present_probes 'the clip plays' time_differs '00:00 / 00:10'" \
    --run "kill -TERM \$(xdotool search --name '^tovrin-probe app\.launch=done' getwindowpid | head -n 1)" \
    -- "$app" --ui-testing >term.log 2>&1
term_status=$?
check "SIGTERM beside the panel after a change of viewer exited 0" 0 "$term_status"
for opened in tone clip; do
    check "tovrin FILE handed the $opened to the second instance and exited 0" 0 "$(cat "open-term-$opened.code" 2>/dev/null)"
done
check "SIGTERM quit through the preparation" 1 "$(grep -c 'Quitting after the preparation' term.log)"
[[ $term_status -eq 0 ]] || tail -40 term.log
[[ $failures -eq 0 && $status -eq 0 && $term_status -eq 0 ]]
