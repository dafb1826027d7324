#!/bin/bash
# The video viewer in the real application under its own X server: a folder
# with two clips (ffmpeg lavfi, made here); `tovrin --ui-testing` starts,
# `tovrin FILE` hands it the first clip and exits 0; the viewer shows the
# clip's first picture (the open reaches its "frame" stage while paused) with
# its duration; F enters play mode and F leaves it; Space plays (the time advances), K pauses, Right shows the
# second clip in the same viewer, Delete asks and Return moves it to the
# confined root's Trash. Then `tovrin FILE.png` turns the viewer to a
# picture of rendered text whose words Live Text finds (the probe
# "livetext.words"), Shift+R turns it back a quarter; `tovrin FILE.m4a`
# turns it to the audio viewer with the sound's length; Alt+Left (Back on
# this desktop) returns to the browser. Last, a 30 s talk whose sixty-row transcript was
# written beside it before the launch: `tovrin TALK` opens it, Ctrl+Alt+R
# shows its transcript (the one panel on screen, the only one with probes), Space plays and the playing row stays in view as the
# list scrolls on; a wheel over the list pauses following and the rows stop
# moving; a click on a row's time plays from it, Down then Return play the
# next row, and following is back on. Find: Ctrl+F (the menu's Find) puts the
# keyboard in the panel's find field once its probe says so; typing a row's
# number and Return leave that row alone with Matches only (Tab to the box,
# Space); back in the field (Shift+Tab) Escape clears the search and all
# sixty rows show again. Export: a second Escape gives the rows the
# keyboard, Ctrl+A selects all sixty and Ctrl+E exports them with the default
# options (0.5 s padding, a sidecar per clip): the touching rows make one
# range, its padding clamped to the talk's 0 to 30 s, so the confined root's
# Outputs gets one clip named for 00.00-00.30, about 30 s long, whose sidecar
# is valid with the sixty rows. The instance quits at once, while the
# picture's work may still run. Screenshots stay in the work folder.
# Usage: tovrin_video_viewer_test.sh TOVRIN WORKDIR; exit 77 (skipped) without
# xvfb-run, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import convert ffmpeg ffprobe
. "$here/../support/wait.sh"
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
# Pictures are converted on the processor (flow_fresh_home): through OpenGL
# they go through the software rasteriser, whose shader compiles stall under
# the sanitizer's slow unwinder for minutes.
flow_fresh_home "$work"
flow_short_runtime
export QT_MEDIA_BACKEND=ffmpeg
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
media="$root/Library/Media"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media"
# Of different lengths, so the time readout tells them apart.
for clip in a:10 b:6; do
    ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=320x180:rate=25:duration=${clip#*:}" \
        -f lavfi -i "sine=frequency=440:duration=${clip#*:}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac \
        "$media/${clip%:*}.mp4" || exit 1
done
# A still picture of rendered text for the image step: Live Text reads its three words.
convert -size 800x200 xc:white -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -fill black -pointsize 48 -annotate +20+120 "Harbour Street Lights" "$media/c.png" || exit 1
# A sound file for the audio step.
ffmpeg -loglevel error -nostdin -f lavfi -i "sine=frequency=440:duration=8" -c:a aac "$media/d.m4a" || exit 1
# The talk, in a folder of its own so the clips' order stays as it is, and
# its transcript: sixty half-second rows, more than the panel shows.
talks="$root/Library/Talks"
talk="$talks/talk.mp4"
mkdir -p "$talks"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 \
    -f lavfi -i sine=frequency=440:duration=30 -shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac \
    "$talk" || exit 1
{
    printf '{"schemaVersion":4,"engine":"fixture","sourceURL":"%s","languageCode":"en-US",' "$talk"
    printf '"createdAt":"2026-01-02T03:04:05Z","durationSeconds":30,"processingSeconds":1,"fullText":"talk","segments":['
    for i in $(seq 0 59); do
        printf '%s{"index":%d,"startSeconds":%d.%d,"durationSeconds":0.5,"text":"Row %d of the talk"}' \
            "$([[ $i -gt 0 ]] && echo ,)" "$i" $((i / 2)) $((i % 2 * 5)) "$i"
    done
    printf ']}'
} | "$dev" sidecar write "$talk" >/dev/null || exit 1

# ---- Sound: the instances below have no audio device (a server that is not
# there; PulseAudio would otherwise be started for them): with sound the
# transcript steps' timing went unsteady. The sound step at the end runs in
# an instance of its own on a private server.
export PULSE_SERVER="unix:$PWD/no-sound-server"
# ---- end of sound

# The steps' helpers, exported: each step runs in a shell of its own. Every
# wait is wait_for's, with the shared deadline (wait.sh; probes.sh for
# present_probes and focus_window, which ui-blackbox.sh hands the steps).
# Waits for a probe whose text matches the extended regular expression; asked
# again each turn, as a search fails outright when a window (the sheet's) goes
# while it runs.
probe_matching() {  # ID ERE
    wait_for --show present_probes "probe $1 matching $2" xdotool search --name "^tovrin-probe $1=$2"
}
# The probe's text now, into a file.
probe_to_file() {  # ID FILE
    xdotool search --name "^tovrin-probe $1=" getwindowname | sed "s/^tovrin-probe $1=//" >"$2"
}
# Whether the time reads the same twice a second apart before the clip's end
# (where a clip left playing would stop too). The readings stay in "paused"
# and "paused-later" for the check.
time_still() {
    probe_to_file viewer.time paused && sleep 1 && probe_to_file viewer.time paused-later &&
        cmp -s paused paused-later && ! grep -q "^00:10 / 00:10$" paused
}
# Waits for the time to hold still: the pause may land late on a loaded machine.
time_holds_still() {
    wait_for --show "cat paused paused-later" "the time to hold still for a second" time_still
}
# Whether the probe's text differs from the file's; waits for it.
probe_differs() {  # ID FILE
    [[ "$(xdotool search --name "^tovrin-probe $1=" getwindowname 2>/dev/null | sed "s/^tovrin-probe $1=//")" != "$(cat "$2")" ]]
}
probe_changes() {  # ID FILE
    wait_for --show "present_probes; echo was: \$(cat '$2')" "probe $1 to change" probe_differs "$1" "$2"
}

# Without a window manager nobody gives the window the keyboard: the
# pointer's window has it only while the pointer stays there. Focus is set
# on the library window (focus_window) before keys, and again once the
# Trash sheet's window has gone.

# Confirms the Trash sheet (confirm_dialog), then waits for FILE.
confirm_until() {  # FILE
    wait_for --show present_probes "the Trash sheet to take Return" confirm_dialog trashConfirmation &&
        wait_for --show "ls -la '$(dirname "$1")'" "$1 to appear" test -e "$1"
}
export -f probe_matching probe_to_file time_still time_holds_still probe_differs probe_changes confirm_until

# The transcript panel's probes. The window holds three panels (the docked
# one, play mode's hidden one and the browser's), but only a panel on screen
# publishes its probes: with the docked one shown there is one set, which
# one_transcript_panel checks. Exported, as each step runs in a shell of its own.
# The distinct texts of the probes named ID that match the extended regular expression.
probe_texts() {  # ID ERE
    local names
    names=$(xdotool search --name "^tovrin-probe ${1//./\\.}=($2)\$" getwindowname 2>/dev/null) || return 0
    printf '%s\n' "$names" | sed "s/^tovrin-probe ${1//./\\.}=//" | sort -u
}
# Exactly one transcript panel's rows probe, under any name a panel's may take.
one_transcript_panel() {
    local names
    names=$(xdotool search --name '^tovrin-probe transcript\.panel\.rows(#[0-9]+)?=' getwindowname 2>/dev/null)
    [[ $(printf '%s\n' "$names" | grep -c .) == 1 ]] || { echo "transcript panels' rows probes: $names" >&2; return 1; }
}
# The whole seconds the viewer's time readout shows.
shown_seconds() {
    local t
    t=$(probe_texts viewer.time '[0-9]+:[0-9]+ / 00:30' | head -n 1)
    [[ $t =~ ^([0-9]+):([0-9]+)\  ]] || return 1
    echo $((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}))
}
# The playing row both panels report (they follow the same player).
playing_row() {
    probe_texts transcript.panel '(Following|Paused), current interval [0-9]+, activated -?[0-9]+' |
        sed -E 's/.*interval ([0-9]+),.*/\1/' | sort -u | head -n 1
}
# The first and last rows at least 90% on screen: only the docked list has any.
rows_on_screen() { probe_texts transcript.panel.visible '[0-9]+ [0-9]+'; }
# A point of the docked transcript list, x from the list's left edge: with
# the inspector hidden the panel is the window's last 300 points, its list
# from below its header to above the transport.
list_point() {  # X
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool search --onlyvisible --name . getwindowgeometry --shell | head -n 6)"
    echo $((X + WIDTH - 300 + $1)) $((Y + HEIGHT * 2 / 5))
}
# While it plays, the row holding the time shown is the panel's current row;
# it stays on screen and reaches rows below the first screenful, so the list
# scrolled. Waits for five such readings, the last past the first screenful.
# A reading whose row does not hold the time shown counts for nothing: on a
# loaded machine the readout falls seconds behind the panel.
follows_playback() {  # FILE holding the rows on screen before playing
    local first_screen last="none" mismatch="none" t1 t2 row rows inside=0
    local deadline=$((SECONDS + $(tovrin_wait_seconds)))
    first_screen=$(cut -d' ' -f2 "$1")
    while ((SECONDS < deadline)); do
        t1=$(shown_seconds) && row=$(playing_row) && rows=$(rows_on_screen) && t2=$(shown_seconds) || {
            sleep 0.1
            continue
        }
        if [[ $row =~ ^[0-9]+$ && $rows =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
            # Half-second rows: between t1 and t2 + 1 seconds the rows 2 t1 - 1 to 2 t2 + 1
            # play; the readout may lag the panel by a second.
            if ((row < 2 * t1 - 3 || row > 2 * t2 + 3)); then
                mismatch="row $row current while ${t1}s to ${t2}s were shown"
            elif ((BASH_REMATCH[1] <= row && row <= BASH_REMATCH[2])); then
                inside=$((inside + 1))
                if ((inside >= 5 && row > first_screen && BASH_REMATCH[1] > 0)); then
                    echo "row $row playing at ${t2}s, rows $rows on screen"
                    return 0
                fi
            fi
        fi
        last="row $row, rows $rows"
        sleep 0.1
    done
    echo "the playing row never stayed on screen past row $first_screen (last: $last; last mismatch: $mismatch)" >&2
    return 1
}
# Waits for the playing row to change N times.
row_changes() {  # N
    local n=$1 last now deadline=$((SECONDS + $(tovrin_wait_seconds)))
    last=$(playing_row)
    while ((SECONDS < deadline)); do
        now=$(playing_row)
        if [[ -n $now && $now != "$last" ]]; then
            last=$now
            n=$((n - 1))
            ((n == 0)) && return 0
        fi
        sleep 0.1
    done
    echo "the playing row stopped at $last" >&2
    return 1
}
# Whether the rows on screen differ from FILE's.
rows_differ() {  # FILE
    local now
    now=$(rows_on_screen)
    [[ -n $now && $now != "$(cat "$1")" ]]
}
# Paused, the list stays where the user left it while the playing row moves
# on: once the wheel's scrolling shows (the rows differ from FILE's) and one
# more change of the playing row, two more changes are watched.
rows_hold_still() {  # FILE holding the rows on screen before the wheel
    local before after
    wait_for --show "echo rows on screen: \$(rows_on_screen)" "the wheel to scroll the list" rows_differ "$1" || return 1
    row_changes 1 || return 1
    before=$(rows_on_screen)
    row_changes 2 || return 1
    after=$(rows_on_screen)
    [[ -n $before && $before == "$after" ]] || { echo "the rows moved while paused: $before, then $after" >&2; return 1; }
}
# Whether a panel reports ROW activated and no panel is paused.
row_activated() {  # ROW
    [[ -n $(probe_texts transcript.panel "Following, current interval [0-9]+, activated $1") &&
        -z $(probe_texts transcript.panel 'Paused.*') ]]
}
# Whether the time readout shows from SECONDS to the second after plus the
# seconds played since SINCE (a $SECONDS reading): the readout may fall
# behind on a loaded machine, and the time played on meanwhile.
shows_second() {  # SECONDS SINCE
    local shown
    shown=$(shown_seconds) && ((shown >= $1 && shown <= $1 + 1 + SECONDS - $2))
}
# Waits for a panel to report this row activated and no panel paused, then
# for the time readout to show the row's start (or later by the time played
# since): where it played before the click, rows further on, never matches.
played_from() {  # ROW
    wait_for --show "probe_texts transcript.panel '.*'" "row $1 to play" row_activated "$1" || return 1
    local since=$SECONDS
    wait_for --show "echo shown: \$(shown_seconds)s" "the time of row $1, $(($1 / 2))s" shows_second $(($1 / 2)) "$since"
}
# Whether exactly one row is reported activated; it goes into FILE.
one_activated_row() {  # FILE
    probe_texts transcript.panel 'Following, current interval [0-9]+, activated [0-9]+' |
        sed -E 's/.*activated ([0-9]+)$/\1/' | sort -u >"$1"
    [[ $(wc -l <"$1") == 1 ]]
}
# The row a panel reports activated, into FILE.
activated_row() {  # FILE
    wait_for --show "probe_texts transcript.panel '.*'" "one activated row" one_activated_row "$1"
}
# Whether the rows on screen start at the first; whether no probe ID has a text matching ERE.
first_row_on_screen() { rows_on_screen | grep -q '^0 '; }
no_probe_matching() { [[ -z $(probe_texts "$1" "$2") ]]; }
export -f probe_texts one_transcript_panel shown_seconds playing_row rows_on_screen list_point follows_playback row_changes \
    rows_differ rows_hold_still row_activated shows_second played_from one_activated_row activated_row \
    first_row_on_screen no_probe_matching
# With the English OCR data installed the picture's three words come back;
# without it Live Text is off and shows none.
if [[ -e /usr/share/tesseract-ocr/5/tessdata/eng.traineddata || -n "${TESSDATA_PREFIX:-}" ]]; then
    live_text_words="probe_matching livetext.words 3"
else
    echo "note: tesseract-ocr-eng is missing; Live Text is expected to show nothing"
    live_text_words="probe_matching livetext.words 0"
fi

# Find in the talk's transcript, after the rows were played. The field takes
# the keyboard one queued call after Ctrl+F (the menu's Find): its probe says
# when, before anything is typed. "17" is a word of row 17 alone; Tab three
# times reaches Matches only past Clear Search and Select All (Previous and
# Next are off with one match), and Shift+Tab three times returns to the
# field. Every panel reports 60 rows before; only the docked one may report
# 1, and Escape in its field clears the search.
find_steps=(
    --run focus_window
    --key ctrl+f
    --probe transcript.panel.find-focus=focused
    --type 17
    --key Return
    --probe "transcript.panel.find-status=1 of 1"
    --key Tab --key Tab --key Tab --key space
    --probe transcript.panel.rows=1
    --shot "$work/transcript-find-matches-only.png"
    --key shift+Tab --key shift+Tab --key shift+Tab
    --probe transcript.panel.find-focus=focused
    --key Escape
    --run "wait_for --show present_probes 'no panel to show one row' no_probe_matching transcript.panel.rows 1"
    --probe transcript.panel.rows=60
    --shot "$work/transcript-find-cleared.png"
)
# Select All then Export: a second Escape in the empty field gives the
# keyboard to the rows, where Ctrl+A selects them all. The export re-encodes
# the 30 s.
export_steps=(
    --key Escape
    --key ctrl+a
    --probe transcript.panel.selected-rows=60
    --key ctrl+e
    --run "probe_matching transcript.panel.export-status '(saved|Export failed).*'"
    --run "probe_texts transcript.panel.export-status '.+' >export-status"
    --shot "$work/transcript-exported.png"
)

bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/a.mp4' >open.out 2>open.err; echo \$? >open.code" \
    --probe viewer.mode=video \
    --run "probe_matching viewer.video.open-status '.*complete.*frame.*'" \
    --run "probe_matching viewer.time '00:00 / 00:10'" \
    --shot "$work/video-viewer.png" \
    --run focus_window \
    --probe viewer.video.play-mode=off \
    --key f \
    --probe viewer.video.play-mode=on \
    --shot "$work/video-viewer-play-mode.png" \
    --run focus_window \
    --key f \
    --probe viewer.video.play-mode=off \
    --run "probe_to_file viewer.time before-play" \
    --key space \
    --run "probe_changes viewer.time before-play" \
    --key k \
    --run time_holds_still \
    --key Right \
    --run "probe_matching viewer.time '[0-9:]+ / 00:06'" \
    --probe viewer.mode=video \
    --shot "$work/video-viewer-second.png" \
    --key Delete \
    --run "probe_matching main-window.dialog trashConfirmation" \
    --run "confirm_until '$root/Trash/b.mp4'" \
    --run "probe_matching main-window.dialog none" \
    --shot "$work/video-viewer-after-trash.png" \
    --run focus_window \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/c.png' >open-image.out 2>open-image.err; echo \$? >open-image.code" \
    --probe viewer.mode=image \
    --probe viewer.image.rotation=0 \
    --run "$live_text_words" \
    --shot "$work/image-viewer-live-text.png" \
    --key shift+r \
    --probe viewer.image.rotation=270 \
    --shot "$work/image-viewer.png" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/d.m4a' >open-audio.out 2>open-audio.err; echo \$? >open-audio.code" \
    --probe viewer.mode=audio \
    --run "probe_matching viewer.time '00:00 / 00:08'" \
    --shot "$work/audio-viewer.png" \
    --run focus_window \
    --key alt+Left \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$talk' >open-talk.out 2>open-talk.err; echo \$? >open-talk.code" \
    --probe viewer.mode=video \
    --run "probe_matching viewer.time '00:00 / 00:30'" \
    --run focus_window \
    --key ctrl+alt+r \
    --probe transcript.panel.rows=60 \
    --run one_transcript_panel \
    --key ctrl+alt+i \
    --run "wait_for --show rows_on_screen 'the first row on screen' first_row_on_screen" \
    --run "rows_on_screen >rows-at-start" \
    --shot "$work/transcript-panel.png" \
    --key space \
    --run "follows_playback rows-at-start" \
    --run "row_changes 1" \
    --shot "$work/transcript-following.png" \
    --run "rows_on_screen >rows-before-wheel" \
    --run "xdotool mousemove \$(list_point 150) click 4" \
    --probe transcript.panel.follow=suspended \
    --run "rows_hold_still rows-before-wheel" \
    --shot "$work/transcript-paused.png" \
    --run "playing_row >row-before-click" \
    --run "xdotool mousemove \$(list_point 30) click 1" \
    --run "activated_row clicked-row" \
    --run "(( \$(cat clicked-row) + 4 <= \$(cat row-before-click) )) || { echo 'the clicked row was near the playing one' >&2; exit 1; }" \
    --run "played_from \$(cat clicked-row)" \
    --run focus_window \
    --key Down \
    --key Return \
    --run "played_from \$((\$(cat clicked-row) + 1))" \
    --shot "$work/transcript-played-row.png" \
    "${find_steps[@]}" \
    "${export_steps[@]}" \
    --key ctrl+q -- "$app" --ui-testing >app.log 2>&1
status=$?
check "the flow ran and the instance quit" 0 "$status"
check "tovrin FILE handed the clip over and exited 0" 0 "$(cat open.code 2>/dev/null)"
check "tovrin FILE.png handed the picture over and exited 0" 0 "$(cat open-image.code 2>/dev/null)"
check "tovrin FILE.m4a handed the sound over and exited 0" 0 "$(cat open-audio.code 2>/dev/null)"
check "tovrin TALK handed the talk over and exited 0" 0 "$(cat open-talk.code 2>/dev/null)"
check "K stopped the time" "$(cat paused 2>/dev/null)" "$(cat paused-later 2>/dev/null)"
check "Delete moved the second clip to the Trash" yes "$([[ -e "$root/Trash/b.mp4" ]] && echo yes || echo no)"
check "it left its folder" no "$([[ -e "$media/b.mp4" ]] && echo yes || echo no)"
check "the first clip stayed" yes "$([[ -e "$media/a.mp4" ]] && echo yes || echo no)"
# The export: one visible media file in Outputs, the clip of the one range.
check "the panel reported one saved clip" "saved 1" "$(cat export-status 2>/dev/null)"
mapfile -t clips < <(find "$root/Outputs" -maxdepth 1 -type f ! -name '.*' \( -name '*.mp4' -o -name '*.mov' -o -name '*.m4v' \) 2>/dev/null)
check "Select All and Ctrl+E left one clip in Outputs" 1 "${#clips[@]}"
if [[ ${#clips[@]} -eq 1 ]]; then
    clip="${clips[0]}"
    check "the clip is named for the range, padding clamped at 0 and 30 s" "talk [00.00-00.30].mp4" "${clip##*/}"
    check "the clip has a video stream" video \
        "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_type -of csv=p=0 "$clip" 2>&1)"
    clip_seconds="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip" 2>&1)"
    check "the clip lasts the range, 0 to 30 s (it lasts ${clip_seconds}s)" yes \
        "$(awk -v d="$clip_seconds" 'BEGIN { print (d + 0 >= 29.5 && d + 0 <= 30.5) ? "yes" : "no" }')"
    clip_sidecar="$("$dev" sidecar path "$clip" | sed -n 's/^ *"sidecar": *"\(.*\)",*$/\1/p')"
    "$dev" sidecar validate "$clip_sidecar" >clip-sidecar.json 2>clip-sidecar.err
    validated=$?
    check "its sidecar ${clip_sidecar##*/} is valid (tovrin-dev sidecar validate)" 0 "$validated"
    [[ $validated -eq 0 ]] || tail -3 clip-sidecar.err
    check "its sidecar holds the sixty rows" 60 "$(sed -n 's/^ *"segmentCount": *\([0-9]*\).*/\1/p' clip-sidecar.json)"
fi
# ---- Sound: an instance of its own, sounding into a private PulseAudio
# null sink (socket in a short temporary folder, the server stopped at exit):
# `tovrin FILE.m4a` shows the sound, Space plays it and the time advances,
# and the server sees a stream from tovrin.
pulse_dir="$(mktemp -d /tmp/tovrin-flow-pulse-XXXXXX)"
HOME="$pulse_dir" PULSE_RUNTIME_PATH="$pulse_dir/run" PULSE_STATE_PATH="$pulse_dir/state" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
    --log-level=error -L "module-null-sink sink_name=tovrin_flow" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" 2>pulse.err &
pulse_pid=$!
stop_pulse() { kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null; rm -rf "$pulse_dir"; }
flow_at_exit stop_pulse
pulse_up() { [[ -S $pulse_dir/native ]] || process_ended "$pulse_pid"; }
wait_for "pulseaudio's socket" pulse_up
if [[ -S $pulse_dir/native ]]; then
    sound_stream_seen() {
        pactl list sink-inputs >sound-streams 2>&1 && grep -q 'application.process.binary = "tovrin"' sound-streams
    }
    export -f sound_stream_seen
    PULSE_SERVER="unix:$pulse_dir/native" bash "$blackbox" --probe app.launch=done \
        --run "timeout \$(tovrin_wait_seconds) '$app' '$media/d.m4a' >sound-open.out 2>sound-open.err; echo \$? >sound-open.code" \
        --probe viewer.mode=audio \
        --run "probe_matching viewer.time '00:00 / 00:08'" \
        --run "probe_to_file viewer.time sound-before-play" \
        --run focus_window \
        --key space \
        --run "probe_changes viewer.time sound-before-play" \
        --run "wait_for --show 'cat sound-streams' 'a stream from tovrin at the sound server' sound_stream_seen" \
        --shot "$work/audio-viewer-playing.png" \
        --key ctrl+q -- "$app" --ui-testing >sound-app.log 2>&1
    sound_status=$?
    check "the sound instance ran (Space advanced the time, a stream reached the server) and quit" 0 "$sound_status"
    check "tovrin FILE.m4a handed the sound to it and exited 0" 0 "$(cat sound-open.code 2>/dev/null)"
    [[ $sound_status -eq 0 ]] || tail -40 sound-app.log
else
    check "pulseaudio started for the sound step (scripts/setup.sh installs it)" yes "no: $(tail -3 pulse.err)"
fi
# ---- end of sound


# ---- Play-mode window chrome and Esc: a second instance ----
# `tovrin FILE` opens the first clip again; F enters play mode and the newest
# toolbar diagnostics entry (the UI-testing probe) records the windowed
# play-mode hide; Esc leaves play mode and a second Esc goes back to the browser.
bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/a.mp4' >open-chrome.out 2>open-chrome.err; echo \$? >open-chrome.code" \
    --probe viewer.mode=video \
    --run "probe_matching viewer.video.open-status '.*complete.*frame.*'" \
    --run focus_window \
    --key f \
    --probe viewer.video.play-mode=on \
    --run "probe_matching main-window.toolbar-diagnostics 'chrome[.]windowedPlayMode hides toolbar toolbar=.*'" \
    --shot "$work/chrome-play-mode.png" \
    --run focus_window \
    --key Escape \
    --probe viewer.video.play-mode=off \
    --key Escape \
    --probe viewer.mode=browser \
    --key ctrl+q -- "$app" --ui-testing >app-chrome.log 2>&1
chrome_status=$?
check "the play-mode chrome flow ran and the second instance quit" 0 "$chrome_status"
check "tovrin FILE handed the clip to the second instance" 0 "$(cat open-chrome.code 2>/dev/null)"
[[ $chrome_status -ne 0 ]] && tail -40 app-chrome.log
# ---- end of the play-mode window chrome and Esc ----
if [[ $failures -gt 0 || $status -ne 0 ]]; then
    tail -40 app.log
    exit 1
fi
