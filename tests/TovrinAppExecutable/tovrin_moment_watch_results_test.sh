#!/bin/bash
# The Moment Watch results from outside, under their own X server
# (ui-blackbox.sh): `tovrin --ui-testing` with the fixture watch "Small
# Window Watch" over two videos made here with ffmpeg. The watch shows at
# launch; the Library favourite is clicked, then the watch chosen again in
# the sidebar (clicks on the rows the sidebar's row probes place: its rows
# are not in the window's Tab chain): the results probe reads "results"
# and nothing is selected. A mouse drag over three rows selects them (the
# selected-count probe reads 3; a screenshot of the table with its
# selection bar); Export in the bar saves the three clips and its line of
# saved files appears under the buttons without moving Export (its place
# probe, a screenshot); the drag again gives the table the keyboard, and
# Ctrl+A there selects all 20 Moments
# of both sources as the header's Select All does (a screenshot), and the
# drag again leaves the three; Ctrl+Shift+E opens the merge review with those Moments
# ("main-window.dialog" reads "mergeReview"), Escape closes it; the table
# scrolled down shows the source header pinned at its top (a screenshot).
# Then by keys alone: after the Library favourite, Tab reaches the watch's
# sidebar row and Space chooses it; Tab reaches the toolbar's Grid segment
# and Space shows the cards (the mode probe, a screenshot of the grid), then
# Gallery the same way: the preview's player is made for the focused video
# Moment, the last the drag reached (a screenshot of the gallery once its
# first frame shows), and Right
# moves the focus to the next Moment, whose player replaces it.
# Usage: tovrin_moment_watch_results_test.sh TOVRIN WORKDIR; exit 77
# (skipped) without xvfb-run, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg
# The gallery's player goes through QMediaPlayer: Qt Multimedia's leak suppressions too.
flow_under_xvfb "$work" qt_multimedia_lsan.supp -- "$0" "$@"
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export TOVRIN_UI_TEST_ROOT="$PWD/TovrinUITests/1b4e28ba-2fa1-4d2f-883f-0016d3cca427"
export TOVRIN_UI_TEST_TOKEN=1B4E28BA-2FA1-4D2F-883F-0016D3CCA427
export TOVRIN_UI_TEST_WINDOW_WIDTH=1200 TOVRIN_UI_TEST_WINDOW_HEIGHT=700
export TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE=controlled
# The fixture's Moments lie in these two files of the library folder; made
# here, so their sources are reachable and merge.
mkdir -p "$TOVRIN_UI_TEST_ROOT/Library"
for name in alpha bravo; do
    ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180:rate=10:duration=20 -pix_fmt yuv420p \
        "$TOVRIN_UI_TEST_ROOT/Library/watch-$name.mov" || { echo "FAIL: ffmpeg"; exit 1; }
done

# The library window, found again until it takes the keyboard: a menu or
# tooltip listed first can vanish under xdotool.
window='wait_for "the library window" bash -c "xdotool windowfocus --sync \$(library_window)" && w=$(library_window)'
# Keys wait for the window to hold the keyboard (app.focus; none while the
# closed review sheet had it): one sent before reaches nothing.
keyboard="wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard"
press="$window; xdotool windowfocus --sync \"\$w\"; $keyboard && xdotool key --clearmodifiers"
# Keys for one control, sent once it holds the keyboard (app.focus names it):
# the merge shortcut is the results pane's, taken only with the keyboard in
# its table; the pane takes Right from any control of its window, here the
# Gallery segment that Space left the keyboard on.
press_on() {  # press_on IDENTIFIER KEYS
    echo "$window; xdotool windowfocus --sync \"\$w\"; \
wait_for --show present_probes 'the keyboard on $1' has_keyboard '$1' && xdotool key --clearmodifiers $2"
}
# The Library favourite and the watch of the sidebar, found by identifier in
# their sections' row probes; a point of the table's column in window
# coordinates (its first source header on top, rows 70 points tall). The
# row's place is read once for its click: the sidebar rebuilds its rows as
# the launch settles, and a second read can find no row.
click_row() {  # click_row PROBE IDENTIFIER
    echo "$window; wait_for 'the row $2' bash -c 'p=\$(row_point \"\$1\" \"\$2\") && \
xdotool mousemove --window \"\$0\" \$p click 1' \"\$w\" $1 '$2'"
}
library=$(click_row library.favorites.geometry location.directory-drop.Library)
watch=$(click_row library.moment-watches.geometry 'moment-watch.saved.Small Window Watch')
row_x=560
row_y() { echo $((203 + 35 + 70 * $1)); }
drag="$window; xdotool windowfocus --sync \"\$w\" mousemove --window \"\$w\" $row_x $(row_y 0) mousedown 1 \
mousemove --window \"\$w\" $row_x $(($(row_y 0) + 10)) mousemove --window \"\$w\" $row_x $(row_y 1) \
mousemove --window \"\$w\" $row_x $(row_y 2) mouseup 1"
# Escape to the review sheet, found by its whole title, once its entries hold
# the keyboard (app.focus); without xdotool's --sync, which waits without end
# for a focus the application moves on.
escape='wait_for --show present_probes "the review sheet" visible_window "^Merge 3 Moments\$" && \
xdotool windowfocus "$(visible_window "^Merge 3 Moments\$")" && \
wait_for --show present_probes "the entries to hold the keyboard" has_keyboard merge.review.entries && \
xdotool key --clearmodifiers Escape'
scroll="$window; xdotool mousemove --window \"\$w\" $row_x $(row_y 3) click --repeat 6 5"
# The window repaints a turn after the probes change: the picture of a
# selection waits for it.
repainted='sleep 0.5'
# The bar's Export button, where its probe places it: clicked, its place
# kept once the saved files' line shows under it.
export_place='wait_for "the Export button" row_point moment-watch.selection-actions.geometry moment-watch.export-selected && \
probe_text moment-watch.selection-actions.geometry'
export="$window; xdotool mousemove --window \"\$w\" \$(row_point moment-watch.selection-actions.geometry moment-watch.export-selected) click 1"
same_place='[[ "$(probe_text moment-watch.selection-actions.geometry)" == "$(cat export-place)" ]] || \
{ echo "the Export button moved: $(cat export-place) to $(probe_text moment-watch.selection-actions.geometry)"; exit 1; }'
# Tab in the library window until its focus probe names the control, then
# Space. After the Library favourite the listing's table takes the keyboard
# one turn after it shows: the Tabs start once it has it, as that move
# coming between them could leave Space for another control.
space_on() {  # space_on IDENTIFIER
    echo "$window; xdotool windowfocus --sync \"\$w\"; $keyboard && tab_to main-window.focus '$1' && xdotool key --clearmodifiers space"
}
bash "$blackbox" --probe main-window=ready --probe moment-watch.content-state=results \
    --run "$library" --probe browser.content=table \
    --run "$watch" --probe browser.content=momentWatchResults \
    --probe moment-watch.content-state=results --probe moment-watch.selected-count=0 \
    --run "$drag" --probe moment-watch.selected-count=3 --shot selection-bar.png \
    --run "$export_place >export-place" --run "$export" --probe "moment-watch.export-result=saved 3" \
    --run "$repainted" --shot export-result.png --run "$same_place" \
    --run "$drag" --probe app.focus=moment-watch.surface.table \
    --run "$(press_on moment-watch.surface.table ctrl+a)" --probe moment-watch.selected-count=20 \
    --probe menus.performed=selectAllItems --run "$repainted" --shot select-all.png \
    --run "$drag" --probe moment-watch.selected-count=3 \
    --run "$(press_on moment-watch.surface.table ctrl+shift+e)" --probe main-window.dialog=mergeReview --shot merge-review.png \
    --run "$escape" --probe main-window.dialog=none \
    --run "$scroll" --shot pinned-header.png \
    --run "$library" --probe browser.content=table --probe app.focus=browser.surface.table \
    --run "$(space_on 'moment-watch.saved.Small Window Watch')" --probe browser.content=momentWatchResults \
    --run "$(space_on browser.mode.grid)" --probe moment-watch.mode=grid --shot grid.png \
    --run "$(space_on browser.mode.gallery)" --probe moment-watch.mode=gallery \
    --probe moment-watch.focused=moment-watch.match.2 --probe moment-watch.gallery.player=moment-watch.match.2 \
    --probe moment-watch.gallery.frame=moment-watch.match.2 --shot gallery.png \
    --run "$(press_on browser.mode.gallery Right)" --probe moment-watch.focused=moment-watch.match.3 \
    --probe moment-watch.gallery.player=moment-watch.match.3 \
    --run "$press ctrl+q" -- "$app" --ui-testing >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the results run exited $status"
    grep -v '^  ' app.log | tail -30
    exit 1
fi
echo "ok: the watch chosen in the sidebar shows its table; a drag selects three Moments, Ctrl+A all twenty; Ctrl+Shift+E opens their merge review;" \
    "by keys the watch, Grid and Gallery are chosen, the gallery's player follows the focus and Right moves it"
