#!/bin/bash
# The merge review in the real tovrin, under its own X server
# (ui-blackbox.sh), with a temporary HOME and XDG folders: `tovrin FOLDER`
# on two clips and a picture made with ffmpeg; a click in the listing, Ctrl+A
# and the selection bar's Merge… (Ctrl+Shift+E) open the review sheet
# ("main-window.dialog" reads "mergeReview"), whose checks of the sources and
# the output folder finish ("merge.review" reads "ready"); a screenshot of it
# stays in the test's folder. In the sheet, whose keyboard starts in the
# entries ("merge.review.order" lists their titles), Home selects the first
# sound (Down would depend on whether the list had its rows when it took the
# keyboard: Qt then makes the first row current), Ctrl+Shift+Down moves it
# below the second and Ctrl+Z (the Edit menu's undo) puts it back; a
# screenshot of the rows; back from the list over Preview, Remove and
# Duplicate to "Edit Range…", Space opens the range
# panel ("merge.review" reads "range", a screenshot), and Escape closes the
# panel only. Then the preview panel, with its own controls and the mouse:
# End selects the picture, which plays over the clips' sound, and the
# Preview menu's Play Entry opens it ("merge.preview" reads "playing"); its
# play button pauses, a click three quarters along its slider seeks there
# ("merge.preview.seconds"), a screenshot is measured (the picture is not
# black, the controls are not covered) and the button plays again.
# The Behavior picker goes back to "Play entries in order" and Home, Down
# select the first clip, whose picture ("Video") is paused, sought and
# measured the same way; Escape, where the slider holds the keyboard, closes
# each panel. Then the merge, on a disk that fills up after 2 KiB
# (TOVRIN_UI_TEST_OUTPUT_SPACE_BYTES): pier.mp4 is deleted while the review
# is open, and Merge checks the sources again, keeps the sheet and names the
# gone file ("merge.review" reads "source-failed"; a screenshot); its entry
# removed (End, Delete), Merge starts the job, whose failure for want of
# space the window tells in its status pill with the code (a screenshot),
# and leaves no partial file. The folder shows as a grid all along; then a
# recording with sound only (voice.mp4) comes into it: nothing pictures it,
# so its card gets its type icon, which once switched the window's icon
# theme for good. Ctrl+A, then a click beside the cards, show the Inspector
# the selection and then the folder again, and the
# Inspector's symbols (its disclosure chevrons, Transcription's waveform,
# the Output rows' camera, scissors and pickers) are the same pixels as in a
# screenshot taken before the review. Ctrl+Q quits through the termination
# coordinator.
# Usage: tovrin_merge_review_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without Xvfb, xdotool, ImageMagick or ffmpeg. Without a window manager a
# window takes the keyboard only when given it, so each key goes to its
# window by name.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import identify convert compare ffmpeg
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME" Media
# Getting Started was shown before: nothing stands in front of the window,
# which shows folders as a grid.
printf '[General]\npreferences.help.getting-started.presented.v1=true\npreferences.browserMode=grid\n' \
    >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
for name in harbour pier; do
    ffmpeg -loglevel error -f lavfi -i testsrc=size=64x36:rate=10:duration=4 -f lavfi -i sine=duration=4 \
        -shortest -c:v libx264 -c:a aac "Media/$name.mp4"
done
ffmpeg -loglevel error -f lavfi -i color=c=teal:s=40x30 -frames:v 1 Media/cover.png
ffmpeg -loglevel error -f lavfi -i sine=duration=1 -c:a aac voice.mp4

# Keys to the library window go through library_key: the review sheet that
# is closing may still be listed first.
# A click in the middle of the window lands in the listing and gives it the keyboard.
cat >click-listing.sh <<'CLICK'
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
xdotool windowfocus --sync "$w"
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --window "$w" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
CLICK
# Merge… once Select All has reached the bar: pressed again until the sheet is there.
cat >open-review.sh <<OPEN
. '$wait_sh'
wait_for 'the review sheet opens' bash -c 'library_key ctrl+shift+e; \
    xdotool search --name "^tovrin-probe main-window.dialog=mergeReview\$"'
OPEN
# The sheet is given the keyboard without xdotool's --sync, which waits
# without end for a focus the application moves on, and each key waits for
# the control it is for to hold the keyboard (app.focus).
# Home until the first sound is the selection ("merge.review.selection"): a
# Home that reaches the list while the sheet still settles can leave the row
# current and unselected, and the next Home selects it.
cat >select-first.sh <<'SELECT'
wait_for --show present_probes 'the review sheet' visible_window '^Merge ' &&
    xdotool windowfocus "$(visible_window '^Merge ')" &&
    wait_for --show present_probes 'the entries to hold the keyboard' has_keyboard merge.review.entries &&
    wait_for 'the first sound selected' bash -c 'xdotool key --clearmodifiers Home && sleep 0.2 &&
        [[ "$(probe_text merge.review.selection)" == "1 selected" ]]'
SELECT
# KEY (Tab or shift+Tab) in the sheet until the control TARGET holds the
# keyboard (app.focus), each press waiting for the keyboard to move.
cat >move-focus.sh <<'MOVE'
target=$1 key=$2
for ((press = 0; press < 20; press++)); do
    has_keyboard "$target" && exit 0
    before=$(probe_text app.focus)
    xdotool key --clearmodifiers "$key"
    wait_for --show present_probes "the keyboard to leave $before" \
        bash -c '[[ "$(probe_text app.focus)" != "$1" ]]' _ "$before" || exit 1
done
has_keyboard "$target"
MOVE
# KEYS in the entries select one, then the Preview menu's Play Entry, once
# the menu is open (a Return that reached the sheet would press Merge).
cat >play-entry.sh <<'PLAY'
xdotool windowfocus "$(visible_window '^Merge ')" &&
    bash move-focus.sh merge.review.entries Tab && xdotool key --clearmodifiers "$@" &&
    bash move-focus.sh merge.review.preview shift+Tab && xdotool key --clearmodifiers space &&
    wait_for --show present_probes 'the Preview menu' bash -c '[[ "$(probe_text merge.review.menu)" == preview ]]' &&
    xdotool key --clearmodifiers Down Return
PLAY
# The rectangle "x,y,w,h" of PART in the preview's layout probe.
cat >preview-rect.sh <<'RECT'
probe_text merge.preview.layout | tr ';' '\n' | sed -n "s/^$1=//p" | grep .
RECT
# A click on the preview's CONTROL (merge.preview.play, .position), QUARTERS
# quarters of its width in. Without a window manager nothing keeps the sheet
# above the library window, as a manager keeps a transient above its
# parent: it is raised first, so the click lands on it.
cat >preview-click.sh <<'CLICK'
w=$(visible_window '^Merge ') && rect=$(bash preview-rect.sh "$1") || exit 1
xdotool windowraise "$w"
IFS=, read -r x y width height <<<"$rect"
xdotool mousemove --window "$w" $((x + width * $2 / 4)) $((y + height / 2)) click 1
CLICK
# A screenshot, and the mean grey (0 black, 1 white) of the picture and of
# the play button in it: FILE and FILE.means.
cat >preview-shot.sh <<'SHOT'
w=$(visible_window '^Merge ') && xdotool windowraise "$w" && import -window root "$1" || exit 1
eval "$(xdotool getwindowgeometry --shell "$w")"
: >"$1.means"
for part in merge.preview.picture merge.preview.play; do
    IFS=, read -r x y width height <<<"$(bash preview-rect.sh "$part")" || exit 1
    convert "$1" -crop "${width}x${height}+$((X + x))+$((Y + y))" +repage -colorspace Gray \
        -format "$part %[fx:mean]\n" info: >>"$1.means" || exit 1
done
SHOT
# Pauses the playing preview, seeks three quarters in, waits for SECONDS
# and measures a screenshot FILE.
preview_steps() {  # preview_steps SECONDS FILE
    printf '%s\0' --probe merge.preview=playing --run "bash preview-click.sh merge.preview.play 2" \
        --probe merge.preview=paused --run "bash preview-click.sh merge.preview.position 3" \
        --probe "merge.preview.seconds=$1" --probe merge.preview=paused --run "bash preview-shot.sh $2"
}
mapfile -d '' still_steps < <(preview_steps 6 preview-still.png)
mapfile -d '' video_steps < <(preview_steps 3 preview-video.png)
# Merge, from wherever the keyboard is in the sheet: Tab to the button, Space.
cat >press-merge.sh <<'MERGE'
xdotool windowfocus "$(visible_window '^Merge ')" &&
    bash move-focus.sh confirmation.supercut.merge Tab && xdotool key --clearmodifiers space
MERGE
# KEYS to the entries, the keyboard moved there first (a disabled Merge passes it on).
cat >entries-key.sh <<'ENTRIES'
xdotool windowfocus "$(visible_window '^Merge ')" &&
    bash move-focus.sh merge.review.entries Tab && xdotool key --clearmodifiers "$@"
ENTRIES
# The Inspector's column of symbols and labels, FILE.crop.png from the
# screenshot FILE, with the pointer away from it (no hover). Its width and
# place follow the window's right edge.
cat >inspector-shot.sh <<'SHOT'
w=$(library_window) || exit 1
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove $((X + 10)) $((Y + HEIGHT - 10)) && sleep 0.5 && import -window root "$1" || exit 1
convert "$1" -crop "260x$((HEIGHT - 110))+$((X + WIDTH - 270))+$((Y + 100))" +repage "$1.crop.png"
SHOT
# The Inspector shows a selection, not the folder and its Output card.
no_output_card() { ! xdotool search --name '^tovrin-probe inspector\.output=' >/dev/null 2>&1; }
export -f no_output_card
folder_card="snapshot=Next to Source Media/clip=Next to Source Media/mergedClip=Next to Source Media/transcriptExport=Next to Source Media"
missing="pier.mp4 can no longer be found. Put it back, or remove it from the merge, then try again."
full="Merge failed. There is no space left on the disk that holds the folder Media."
sheet_key() {  # sheet_key FOCUS KEYS...: KEYS to the sheet once its control FOCUS holds the keyboard
    local focus=$1
    shift
    printf "wait_for --show present_probes 'the review sheet' visible_window '^Merge ' && \
xdotool windowfocus \"\$(visible_window '^Merge ')\" && \
wait_for --show present_probes 'the keyboard on %s' has_keyboard %s && xdotool key --clearmodifiers %s" "$focus" "$focus" "$*"
}
# Every merged output written may take 2 KiB in all: the merge's disk fills up.
TOVRIN_UI_TEST_OUTPUT_SPACE_BYTES=2048 bash "$blackbox" --probe main-window=ready --probe "browser.listing=cover.png/harbour.mp4/pier.mp4" \
    --probe browser.content=grid --probe "inspector.output=$folder_card" --run "bash inspector-shot.sh inspector-before.png" \
    --run "bash click-listing.sh" --run "library_key ctrl+a" --run "bash open-review.sh" \
    --probe main-window.dialog=mergeReview --probe merge.review=ready --shot merge-review.png \
    --probe merge.review.order=harbour.mp4/pier.mp4/cover.png --run "bash select-first.sh" \
    --run "$(sheet_key merge.review.entries ctrl+shift+Down)" --probe merge.review.order=pier.mp4/harbour.mp4/cover.png \
    --run "$(sheet_key merge.review.entries ctrl+z)" --probe merge.review.order=harbour.mp4/pier.mp4/cover.png --shot merge-review-rows.png \
    --run "$(sheet_key merge.review.entries shift+Tab shift+Tab shift+Tab shift+Tab space)" --probe merge.review=range \
    --shot merge-review-range.png --run "$(sheet_key merge.range.start Escape)" --probe merge.review=ready \
    --run "bash play-entry.sh End" --probe merge.review=preview --probe merge.preview.shown=cover.png "${still_steps[@]}" \
    --run "bash preview-click.sh merge.preview.play 2" --probe merge.preview=playing \
    --run "$(sheet_key merge.preview.position Escape)" --probe merge.review=ready \
    --run "bash move-focus.sh merge.review.behavior shift+Tab && xdotool key --clearmodifiers Up" \
    --probe merge.review.order=cover.png/harbour.mp4/pier.mp4 \
    --run "bash play-entry.sh Home Down" --probe merge.review=preview --probe merge.preview.shown=Video "${video_steps[@]}" \
    --run "$(sheet_key merge.preview.position Escape)" --probe merge.review=ready \
    --run "rm Media/pier.mp4" --run "bash press-merge.sh" --probe merge.review=source-failed \
    --probe "merge.review.status=$missing" --shot merge-missing.png \
    --run "bash entries-key.sh End Delete" --probe merge.review.order=cover.png/harbour.mp4 \
    --probe merge.review=ready --run "bash press-merge.sh" --probe main-window.dialog=none \
    --probe "browser.status-pill=browser.action-error: $full Code: TVR-EXP-0003" --shot merge-failed.png \
    --run "mv voice.mp4 Media/" --probe browser.listing=cover.png/harbour.mp4/voice.mp4 \
    --run "library_key ctrl+a" --run "wait_for 'the Inspector to show the selection' no_output_card" \
    --run "bash click-listing.sh" --probe "inspector.output=$folder_card" \
    --run "bash inspector-shot.sh inspector-after.png" --run "library_key ctrl+q" -- "$app" "$PWD/Media" >app.log 2>&1
status=$?
check "the review opens, moves a row and puts it back, opens and closes the range panel, plays, pauses and seeks two previews, refuses a gone source and tells the failed merge" 0 "$status"
check "the quit went through the coordinator" 1 "$(grep -c 'Quitting after the preparation' app.log)"
check "the failed merge left no partial file" "" "$(ls -A Media | grep '^\.tovrin-partial-' || true)"
check "the job tells the same failure" yes \
    "$(grep -qF "$full" data/Tovrin/jobs-history.json 2>/dev/null && echo yes || echo no)"
for shot in merge-review.png merge-review-rows.png merge-review-range.png merge-missing.png merge-failed.png; do
    colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
    check "$shot is not blank" yes "$([[ "$colours" -gt 8 ]] && echo yes || echo no)"
done
# Pixels that differ between the two crops (none, unless a symbol changed).
changed=$(compare -metric AE inspector-before.png.crop.png inspector-after.png.crop.png inspector-changed.png 2>&1 >/dev/null)
check "the Inspector's symbols after the merge are those drawn before it (inspector-changed.png)" 0 "${changed:-none}"
for shot in preview-still.png preview-video.png; do
    picture=$(awk '$1 == "merge.preview.picture" { print $2 }' "$shot.means" 2>/dev/null)
    button=$(awk '$1 == "merge.preview.play" { print $2 }' "$shot.means" 2>/dev/null)
    check "$shot: the picture is drawn, not black (mean ${picture:-none})" yes \
        "$(awk -v m="${picture:-0}" 'BEGIN { print (m > 0.1) ? "yes" : "no" }')"
    check "$shot: the controls are not covered (mean ${button:-none})" yes \
        "$(awk -v m="${button:-0}" 'BEGIN { print (m > 0.5) ? "yes" : "no" }')"
done
if [[ $failures -gt 0 ]]; then
    tail -30 app.log
    exit 1
fi
