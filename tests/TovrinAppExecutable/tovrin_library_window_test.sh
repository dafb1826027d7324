#!/bin/bash
# The library window from outside, each start under its own X server
# (ui-blackbox.sh), with a temporary HOME and XDG folders: `tovrin FOLDER`
# lists the folder's three files, shows Getting Started in front of it once
# (recorded in the preferences), draws a window that is not blank (the
# screenshot stays in the test's folder) and quits with Ctrl+Q, pressed in
# Getting Started, through the termination coordinator, exit 0; a
# start without arguments shows the same folder again, without Getting
# Started; `tovrin "Library/Does not exist"` after that run shows the
# failure of that path over the last folder's real listing (the title and
# the inspector name it with its count; the path journalled), and Show
# lists it; an empty folder shows
# the Empty Folder state; with that folder
# deleted it shows the home folder, keeps no record of the folder and
# journals the failed load. Last, the centre follows the destination: in a
# folder of two spoken videos (speech made with flite and sox, transcribed
# beforehand with tovrin-dev), Ctrl+click both (the second click's pointer
# moving on while held, as a hand's does, which starts a drag that ends on
# the list), search "budget OR umbrella", Select All Matches, Space on it
# again, Ctrl+Shift+E and Merge, clear the search, open Settings and close
# it with Ctrl+W, then Ctrl+Up: the centre lists the parent folder's five items, and no painter
# warning was logged.
# Usage: tovrin_library_window_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool, ImageMagick, ffmpeg, flite or sox.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import identify ffmpeg flite sox
[[ -x "$dev" ]] || { echo "SKIP: tovrin-dev is missing"; exit 77; }
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" Media
echo "kept at home" >"$HOME/home-marker.txt"
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.5 Media/tone.wav
echo "a note" >Media/notes.txt
ffmpeg -loglevel error -f lavfi -i color=c=teal:s=32x32 -frames:v 1 Media/square.png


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

# A location that is not there, after the run that ended in Media: its
# failure names the path asked for over Media's real listing, which the
# title and the inspector name with its three items; Show “Media” lists it.
missing="$PWD/Library/Does not exist"
mkdir -p Library
shows_media="[[ \"\$(xdotool getwindowname \"\$(library_window)\")\" == Media\\ * ]]"
bash "$blackbox" --probe main-window=ready --probe browser.content=folderFailure \
    --probe "browser.state-view=Folder Unavailable: The requested item “$missing” could not be found. [Show “Media”] [Choose Folder…]" \
    --probe "inspector.current-folder=Media, 3 items, $PWD/Media" --run "$shows_media" --shot missing.png \
    --run "wait_for --show present_probes 'Show to hold the keyboard' has_keyboard browser.folder-unavailable.show-current" \
    --key space --probe "browser.listing=notes.txt/square.png/tone.wav" --probe browser.state-view= \
    "${quit[@]}" -- "$app" "Library/Does not exist" >missing.log 2>&1
check "a missing location shows its failure over the last folder, which Show lists" 0 "$?"
check "the missing location is journalled" yes \
    "$(grep -qs '"app.external-open"' "$XDG_DATA_HOME/Tovrin/Diagnostics/recent-issues.json" && echo yes || echo no)"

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

# The centre follows the destination whatever came and went before it: two
# spoken videos in Library/Videos, transcribed beforehand, beside four more
# items of Library.
support="$XDG_DATA_HOME/Tovrin"
mkdir -p Library/Videos Library/Other "$support"
echo "a note" >Library/notes.txt
echo "a list" >Library/list.txt
ffmpeg -loglevel error -f lavfi -i color=c=teal:s=32x32 -frames:v 1 Library/square.png
spoken=yes
for take in "a:the budget for the garden was small so we bought an umbrella instead" \
    "b:please remember the umbrella and the budget before the meeting starts"; do
    name=${take%%:*}
    sh "$here/../support/make-speech-fixture.sh" "${take#*:}" "$name.wav" &&
        ffmpeg -loglevel error -f lavfi -i testsrc=size=160x90:rate=10 -i "$name.wav" -shortest -c:v libx264 \
            -pix_fmt yuv420p -c:a aac "Library/Videos/$name-talk.mp4" &&
        "$dev" transcription run "$PWD/Library/Videos/$name-talk.mp4" --support "$support" >"$name-transcription.json" ||
        spoken=no
done
check "the spoken videos are transcribed beforehand" "yes a-talk.mp4.transcript.json b-talk.mp4.transcript.json" \
    "$spoken $(cd Library/Videos && ls ./*.transcript.json 2>/dev/null | sed 's|^\./||' | paste -sd' ')"
# Keys to the library window go through library_key: a sheet or the
# settings window that is closing may still be listed first.
# Ctrl+click on the two rows (rows 36 points tall below the toolbar, the
# window's top-left at the screen's): the second press moves the pointer on
# by more than the drag distance before its release, as a hand's click may.
cat >ctrl-clicks.sh <<'CLICKS'
w=$(library_window) && xdotool windowfocus --sync "$w" &&
    xdotool mousemove --window "$w" 500 124 keydown ctrl click 1 sleep 0.3 mousemove --window "$w" 500 160 mousedown 1 &&
    for step in 1 2 3 4 5; do xdotool mousemove --window "$w" $((500 + 4 * step)) $((160 + 3 * step)); sleep 0.1; done &&
    xdotool mouseup 1 keyup ctrl
CLICKS
# Select All Matches is clicked, at the right end of the results' header
# (the window 1280 points wide, the inspector beside the results), again
# until the results take the keyboard: it is disabled until they have
# come in. Then Shift+Tab back to the button and Space, which is the
# button's: Select All gives the results the keyboard again (the window's
# Space would open the focused match).
cat >select-all-matches.sh <<'SELECT'
wait_for --show present_probes 'the matches selected' bash -c 'w=$(library_window) && xdotool windowfocus --sync "$w" &&
    xdotool mousemove --window "$w" 938 123 click 1 && sleep 0.5 && has_keyboard transcript-search.select-all-responder' &&
    tab_to app.focus transcript-search.select-all 4 shift+Tab && xdotool key --clearmodifiers space &&
    wait_for --show present_probes 'the results to hold the keyboard' has_keyboard transcript-search.select-all-responder
SELECT
# Keys to the review sheet once the control FOCUS holds the keyboard.
sheet_key() {  # sheet_key FOCUS KEYS...
    local focus=$1
    shift
    printf "wait_for --show present_probes 'the review sheet' visible_window '^Merge ' && \
xdotool windowfocus \"\$(visible_window '^Merge ')\" && \
wait_for --show present_probes 'the keyboard on %s' has_keyboard %s && xdotool key --clearmodifiers %s" "$focus" "$focus" "$*"
}
merged() { compgen -G "Library/Videos/*merged*.mp4" >/dev/null; }
settings_shown() { [[ -n "$(visible_window '^(Intelligence|Search & Index|Output|Background|Support)$')" ]]; }
export -f merged settings_shown
settings='wait_for --show present_probes "the settings window" settings_shown &&
    w=$(visible_window "^(Intelligence|Search & Index|Output|Background|Support)$") && xdotool windowfocus --sync "$w" &&
    wait_for --show present_probes "its tabs to hold the keyboard" has_keyboard qt_tabwidget_tabbar && xdotool key --clearmodifiers ctrl+w &&
    wait_for --show present_probes "the settings window closed" bash -c "! settings_shown"'
# A screen taller than the window, which a start after the first places 20
# points down: the selection bar's buttons at its bottom stay on screen.
TOVRIN_XVFB_SCREEN=1280x900x24 bash "$blackbox" --probe main-window=ready --probe "browser.listing=a-talk.mp4/b-talk.mp4" \
    --run "wait_for --show present_probes 'a window to hold the keyboard' app_has_keyboard" --run "bash ctrl-clicks.sh" \
    --run "library_key ctrl+f" --probe app.focus=browser.search --type "budget OR umbrella" \
    --probe browser.content=transcriptSearchResults \
    --run "bash select-all-matches.sh" \
    --run "library_key ctrl+shift+e" --probe main-window.dialog=mergeReview --probe merge.review=ready \
    --run "[[ \$(probe_text merge.review.order) =~ ^(a-talk.mp4/b-talk.mp4|b-talk.mp4/a-talk.mp4)\$ ]]" \
    --run "$(sheet_key merge.review.entries Tab)" \
    --run "tab_to app.focus confirmation.supercut.merge && xdotool key --clearmodifiers Return" \
    --probe main-window.dialog=none --run "wait_for --show 'ls Library/Videos' 'the merged video' merged" \
    --run "library_key ctrl+f ctrl+a BackSpace" --probe browser.content=table \
    --run "library_key ctrl+comma" --run "$settings" \
    --run "library_key ctrl+Up" --probe "inspector.current-folder=Library, 5 items, $PWD/Library" \
    --probe "browser.listing=Other/Videos/list.txt/notes.txt/square.png" --shot parent.png \
    --run "library_key ctrl+q" -- "$app" "$PWD/Library/Videos" >centre.log 2>&1
check "after the merge, Settings and Up, the centre lists the parent folder" 0 "$?"
check "no painter warning" 0 "$(grep -c 'QPainter' centre.log)"

if [[ $failures -gt 0 ]]; then
    for log in first.log second.log missing.log third.log empty.log centre.log; do echo "== $log"; tail -20 "$log"; done
    exit 1
fi
