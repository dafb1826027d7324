#!/bin/bash
# The Moment Watch builder from outside, under its own X server
# (ui-blackbox.sh): `tovrin FOLDER` with a private data folder; a click on
# the "Add Moment Watch" row of the sidebar's Moment Watches (placed by the
# section's row probe) opens the builder, which the dialog probe names. A
# name, Tab, a rule with a dangling AND (a screenshot of the underline and
# the status line), the rest of the rule and Ctrl+Return save it: the probe
# reads "none", the sidebar lists the watch (its row probe, a screenshot)
# and the watch database holds the canonical rule. A
# second builder with a typed name asks before Escape discards it
# (screenshot of the dialog). A third builder lists the opened folder
# ticked under "Look in" with the text about transcription being off (the
# scopes probe); a tag-only rule adds the follows-tags switch (screenshot);
# a complete rule enables Save, and text that is no number typed into the
# merge gap (reached with shift+Tab from the name) disables it and puts the
# correction text in the preview (screenshot); a number enables it again
# (screenshot of the preview), and Escape and the question discard it.
# Usage: tovrin_moment_watch_builder_test.sh TOVRIN TOVRIN_DEV WORKDIR; exit
# 77 (skipped) without xvfb-run, xdotool or ImageMagick.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME" Media
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
echo "Budget review notes" >Media/notes.txt
media="$(readlink -f Media)"

# The "Add Moment Watch" row that ends the sidebar's Moment Watches, found
# by its identifier in the section's row probe, clicked.
cat >new-watch.sh <<'KEYS'
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
xdotool windowfocus --sync "$w"
wait_for 'the Add Moment Watch row' row_point library.moment-watches.geometry moment-watch.new
xdotool mousemove --window "$w" $(row_point library.moment-watches.geometry moment-watch.new) click 1
KEYS
# The sheet, once shown, given the keyboard (without xdotool's --sync, which
# waits without end while the application hands the focus to the question
# over the sheet). Each step that types waits first for the control it types
# into to hold the keyboard (app.focus): keys sent before it does reach the
# library window.
sheet='wait_for --show present_probes "the New Moment Watch sheet" visible_window "^New Moment Watch\$" && w=$(visible_window "^New Moment Watch\$") && xdotool windowfocus "$w"'
sheet_keys="$sheet && xdotool"
name=(--run "$sheet" --probe app.focus=moment-watch.builder.name)
rule=(--probe app.focus=moment-watch.builder.query)
# The question is window-modal over the sheet: it takes the keyboard on its
# Keep Editing button (its default).
question=(--run 'wait_for --show present_probes "the discard question" visible_window "^Discard changes to this Moment Watch\?\$"'
    --probe app.focus=cancel)
question_keys='xdotool key --clearmodifiers'
# Ctrl+Q to the library window found by its size (a sheet that is closing
# may still be listed first), once it holds the keyboard (app.focus).
quit='w=$(library_window) && xdotool windowfocus --sync "$w" && \
wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers ctrl+q'
bash "$blackbox" --probe main-window=ready \
    --run "bash new-watch.sh" --probe main-window.dialog=momentWatchBuilder \
    "${name[@]}" --run "$sheet_keys type 'Budget talks'" --run "$sheet_keys key Tab" \
    "${rule[@]}" --run "$sheet_keys type 'budget   AND'" \
    --shot rule-issue.png \
    --run "$sheet_keys type ' review'" --run "$sheet_keys key ctrl+Return" \
    --probe main-window.dialog=none --probe "library.moment-watches=Budget talks" \
    --run "wait_for 'the saved row' row_point library.moment-watches.geometry 'moment-watch.saved.Budget talks'" \
    --shot saved.png \
    --run "bash new-watch.sh" --probe main-window.dialog=momentWatchBuilder \
    "${name[@]}" --run "$sheet_keys type 'Unsaved'" --run "$sheet_keys key Escape" \
    "${question[@]}" --shot discard.png \
    --run "$question_keys Escape" \
    "${name[@]}" --run "$sheet_keys key Escape" \
    "${question[@]}" \
    --run "$question_keys shift+Tab" --probe app.focus=destructive --run "$question_keys space" \
    --probe main-window.dialog=none \
    --run "bash new-watch.sh" --probe main-window.dialog=momentWatchBuilder \
    --probe "moment-watch.builder.scopes=+$media;no-transcription" \
    "${name[@]}" --run "$sheet_keys type 'Tagged'" --run "$sheet_keys key Tab" \
    "${rule[@]}" --run "$sheet_keys type 'tag:budget'" \
    --probe "moment-watch.builder.scopes=+$media;follows-tags;no-transcription" --shot look-in.png \
    --run "$sheet_keys key ctrl+a BackSpace" --run "$sheet_keys type 'budget review'" \
    --probe moment-watch.builder.save-state=enabled \
    --run "$sheet_keys key shift+Tab shift+Tab shift+Tab shift+Tab ctrl+a" --run "$sheet_keys type 'abc'" \
    --probe moment-watch.builder.save-state=disabled --probe moment-watch.builder.preview=correction \
    --shot boundaries-invalid.png \
    --run "$sheet_keys key ctrl+a" --run "$sheet_keys type '1'" \
    --probe moment-watch.builder.save-state=enabled --probe moment-watch.builder.preview=unavailable --shot preview.png \
    --run "$sheet_keys key Escape" \
    "${question[@]}" \
    --run "$question_keys shift+Tab" --probe app.focus=destructive --run "$question_keys space" \
    --probe main-window.dialog=none \
    --run "$quit" \
    -- "$app" "$PWD/Media" >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the builder run exited $status"
    tail -30 app.log
    exit 1
fi
listed="$("$dev" watch store list --db "$XDG_DATA_HOME/Tovrin/moment-watches.sqlite")" || { echo "FAIL: the store list"; exit 1; }
count="$(grep -c '"name": ' <<<"$listed")"
if [[ "$count" -ne 1 ]] || ! grep -q '"name": "Budget talks"' <<<"$listed" || ! grep -q '"query": "budget AND review"' <<<"$listed"; then
    echo "FAIL: the store does not hold exactly the saved watch with its canonical rule"
    echo "$listed"
    exit 1
fi
echo "ok: a new Moment Watch from the sidebar's Add Moment Watch row, saved with Ctrl+Return as \"budget AND review\", the discard question, Look in, the follows-tags switch and an invalid boundary"
