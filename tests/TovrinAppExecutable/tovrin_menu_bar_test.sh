#!/bin/bash
# The library window's menu bar from outside, under its own X server
# (ui-blackbox.sh), in the automation mode with a root and token and the
# fixture Moment Watch shown at launch. From the keyboard alone (Alt, the
# arrows, Return; each key once the bar shows the last one taken), over a
# Moment clicked in the watch's table: Edit > Select All selects all 20 of
# its Moments (a screenshot); Moment Watch > New Moment Watch… opens the
# builder empty, its name field holding the keyboard (a screenshot), and
# Escape closes it. Then Ctrl+O
# opens the open dialog and Escape closes it with nothing opened, Ctrl+Alt+S
# hides the library and shows it again (a screenshot of each stays in the
# test's folder). Then, in the same run, the quick
# viewer: a file chosen with Ctrl+O opens a "Quick Viewer" window, a second
# one joins it ("2 of 2"), Ctrl+[ and Ctrl+] step back and forth through
# them, Escape closes it; a
# `tovrin FILE` from outside goes to the library window (its viewer shows
# the document in place of the listing), never there; Ctrl+Q quits through
# the coordinator.
# Usage: tovrin_menu_bar_test.sh TOVRIN WORKDIR; exit 77 (skipped) without
# xvfb-run, xdotool or ImageMagick. Without a window manager the dialog
# takes the keyboard only when given it, so Escape goes to it by its title.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import
flow_fresh_home "$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export TOVRIN_UI_TEST_ROOT="$PWD/TovrinUITests/1b4e28ba-2fa1-4d2f-883f-0016d3cca427"
export TOVRIN_UI_TEST_TOKEN=1B4E28BA-2FA1-4D2F-883F-0016D3CCA427
export TOVRIN_UI_TEST_WINDOW_WIDTH=1200 TOVRIN_UI_TEST_WINDOW_HEIGHT=700
export TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE=controlled

# Whether no shown window's name matches; exported for the --run steps.
no_visible_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
export -f no_visible_window
# The shell text that waits for a shown window named NAME-PATTERN and sets w
# to it (visible_window of probes.sh).
find_window() {
    echo "wait_for --show present_probes 'a window named $1' visible_window '$1' && w=\$(visible_window '$1')"
}

# The files the quick viewer opens, one outside its folder.
mkdir -p Files Outside
echo "Harbour notes" >Files/notes.txt
echo "River notes" >Files/river.txt
echo "Pier notes" >Outside/pier.txt
# A channel of its own, so the second `tovrin` hands its file to this run.
flow_short_runtime
library='for w in $(xdotool search --onlyvisible --classname tovrin); do [[ "$(xdotool getwindowname "$w")" != "Quick Viewer" ]] && { echo "$w"; break; }; done'
# Each key waits for the window given the X focus to hold the keyboard
# (app.focus): a key sent before the application makes it active reaches nothing.
keyboard="wait_for --show present_probes 'the window to hold the keyboard' app_has_keyboard"
# Keys for the library window, given the keyboard first (the dialog had it):
# found by its size, as a dialog that is closing may still be listed first.
press="w=\$(library_window); xdotool windowfocus --sync \"\$w\" && $keyboard && xdotool key --clearmodifiers"
# The path is typed once the dialog's name field holds the keyboard
# (app.focus): keys sent before it does reach nothing.
choose() {  # the keys that open FILE through the open dialog of the library window
    echo "w=\$($library); xdotool windowfocus --sync \"\$w\" && $keyboard && xdotool key --clearmodifiers ctrl+o && \
        $(find_window '^Open a folder to browse it') && xdotool windowfocus --sync \"\$w\" && \
        wait_for --show present_probes 'the name field of the open dialog to hold the keyboard' has_keyboard fileNameEdit && \
        xdotool type --delay 5 '$1' && xdotool key Return"
}
viewer="$(find_window '^Quick Viewer$') && xdotool windowfocus --sync \"\$w\" && $keyboard && xdotool key --clearmodifiers"
# The watch's first Moment clicked: its table's first row, under its source
# header, in window coordinates (the results flow's rows).
first_moment="w=\$(library_window); xdotool windowfocus --sync \"\$w\" mousemove --window \"\$w\" 560 238 click 1"
# Down in the open menu until the keyboard probe names ITEM (disabled items
# may take the highlight too), waiting for each key to land.
down_to() {  # down_to MENU ITEM
    echo "for n in \$(seq 12); do [[ \"\$(probe_text menus.keyboard)\" == '$1: $2' ]] && exit 0; \
before=\$(probe_text menus.keyboard); xdotool key --clearmodifiers Down; \
wait_for 'the highlight to move' bash -c '[[ \"\$(probe_text menus.keyboard)\" != \"\$0\" ]]' \"\$before\" || exit 1; done; \
[[ \"\$(probe_text menus.keyboard)\" == '$1: $2' ]]"
}
# Alt gives the bar the keyboard on File; Right moves along the titles.
bar_to() {  # bar_to MENU RIGHTS: Alt, then Right RIGHTS times
    local steps=(--probe menus.keyboard=none --run "$press alt" --probe menus.keyboard=file) titles=(file edit view momentWatch)
    for ((n = 1; n <= $2; n++)); do steps+=(--key Right --probe "menus.keyboard=${titles[n]}"); done
    steps+=(--key Down)
    printf '%s\0' "${steps[@]}"
}
mapfile -d '' edit_menu < <(bar_to edit 1)
mapfile -d '' watch_menu < <(bar_to momentWatch 3)
builder="wait_for --show present_probes 'the New Moment Watch sheet' visible_window '^New Moment Watch\$' && \
w=\$(visible_window '^New Moment Watch\$') && xdotool windowfocus \"\$w\""
bash "$blackbox" --probe main-window=ready --probe menus.library=shown \
    --probe app.launch=done --probe moment-watch.content-state=results \
    --run "$first_moment" --probe moment-watch.selected-count=1 --probe app.focus=moment-watch.surface.table \
    "${edit_menu[@]}" --run "$(down_to edit edit.selectAll)" --key Return \
    --probe moment-watch.selected-count=20 --probe menus.performed=selectAllItems --shot select-all.png \
    --probe app.focus=moment-watch.surface.table \
    "${watch_menu[@]}" --probe "menus.keyboard=momentWatch: momentWatch.new" --key Return \
    --probe main-window.dialog=momentWatchBuilder --probe menus.performed=newMomentWatch \
    --run "$builder" --probe app.focus=moment-watch.builder.name --shot new-moment-watch.png \
    --key Escape --probe main-window.dialog=none \
    --run 'w=$(library_window); xdotool windowfocus --sync "$w"' \
    --run "wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard" \
    --key ctrl+o --probe menus.open-dialog=open \
    --run "$(find_window '^Open a folder to browse it') && xdotool windowfocus --sync \"\$w\"" \
    --probe app.focus=fileNameEdit --key Escape \
    --probe menus.open-dialog=closed \
    --probe menus.performed=showOpenPanel \
    --run "$press ctrl+alt+s" --probe menus.library=hidden --shot library-hidden.png \
    --run "$press ctrl+alt+s" --probe menus.library=shown --shot library-shown.png \
    --probe menus.performed=toggleLibrary \
    --run "$(choose "$PWD/Files/notes.txt")" \
    --run "$(find_window '^Quick Viewer$')" \
    --probe "quick-viewer.position=1 of 1" --shot quick-viewer-one.png \
    --run "$(choose "$PWD/Files/river.txt")" \
    --probe "quick-viewer.position=2 of 2" \
    --run '[[ $(xdotool search --onlyvisible --name "^Quick Viewer$" | wc -l) -eq 1 ]]' \
    --shot quick-viewer-two.png \
    --run "$viewer ctrl+bracketleft" --probe "quick-viewer.position=1 of 2" \
    --run "$viewer ctrl+bracketright" --probe "quick-viewer.position=2 of 2" \
    --run "$viewer Escape" \
    --run 'wait_for --show present_probes "the Quick Viewer closes" no_visible_window "^Quick Viewer$"' \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$PWD/Outside/pier.txt' >outside.out 2>&1" \
    --probe "viewer.mode=document" \
    --run '! xdotool search --onlyvisible --name "^Quick Viewer$" >/dev/null' \
    --run "w=\$($library); xdotool windowfocus --sync \"\$w\" && $keyboard && xdotool key --clearmodifiers ctrl+q" \
    -- "$app" --ui-testing >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the run exited $status"
    tail -40 app.log
    exit 1
fi
if ! grep -q 'Quitting after the preparation' app.log; then
    echo "FAIL: the quit did not go through the coordinator"
    tail -30 app.log
    exit 1
fi
echo "ok: Edit > Select All selects the watch's 20 Moments; Moment Watch > New Moment Watch… opens the builder and Escape closes it"
echo "ok: Ctrl+O and Escape, Ctrl+Alt+S twice"
echo "ok: Ctrl+O opens a Quick Viewer, a second file joins it, Ctrl+[ and Ctrl+] step, Escape closes it, a file from outside goes to the library, Ctrl+Q quits"
