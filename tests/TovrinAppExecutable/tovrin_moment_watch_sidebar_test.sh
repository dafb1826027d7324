#!/bin/bash
# The sidebar's Moment Watches from outside, under their own X server
# (ui-blackbox.sh), in one launch: three watches A, B and C stored with
# tovrin-dev in the support folder, then `tovrin FOLDER`. The section lists
# A/B/C; the third row pressed and dragged above the first with xdotool (the
# rows placed by the section's row probe, each step waiting for the drag
# probe to see the pointer) makes the order C/A/B, which a screenshot shows;
# a right click on the moved row opens its menu (a screenshot), Escape closes
# it. Then the backups through the section header's menu (the Menu key on the
# section's toggle, reached by Tab) and the real file dialogs, answered by
# keys: Export Moment Watches Backup… offers "Tovrin Moment Watches.json" in
# ~/Documents and Return writes it (the alert says "Saved 3 Moment Watches";
# a screenshot of the dialog and of the alert); C deleted from its row menu
# and confirmed leaves A/B; Restore Moment Watches Backup… opens in the
# folder the backup went to, the name typed restores C (the alert says so)
# and the section lists A/B/C. After Ctrl+Q the store holds A, B and C.
# Usage: tovrin_moment_watch_sidebar_test.sh TOVRIN TOVRIN-DEV WORKDIR; exit 77
# (skipped) without Xvfb, xdotool, ImageMagick or python3.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import python3
flow_fresh_home "$work"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME/Tovrin" "$PWD/Library"
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
db="$XDG_DATA_HOME/Tovrin/moment-watches.sqlite"

n=0
for name in A B C; do
    n=$((n + 1))
    cat >"watch-$name.json" <<JSON
{"createdAt": $n.0, "id": "4D4E28BA-2FA1-4D2F-883F-0016D3CCA42$n", "name": "$name",
 "resultPolicy": {"contextAfterSeconds": 0.0, "contextBeforeSeconds": 0.0, "mergeGapSeconds": 0.0, "schemaVersion": 1},
 "rule": {"grammarVersion": 1, "query": "keynote", "schemaVersion": 2}, "schemaVersion": 1,
 "scopes": [{"canonicalDirectoryPath": "$PWD/Library"}], "updatedAt": $n.0}
JSON
    "$dev" watch store create --db "$db" --definition "watch-$name.json" >/dev/null ||
        { echo "FAIL: watch store create $name"; exit 1; }
done

stored_order() {
    "$dev" watch store list --db "$db" | python3 -c '
import json, sys
records = json.load(sys.stdin)
records = records.get("records", records) if isinstance(records, dict) else records
records.sort(key=lambda r: r["sidebarOrder"])
print("/".join(r["valid"]["name"] for r in records if "valid" in r))'
}
[[ "$(stored_order)" == A/B/C ]] || { echo "FAIL: stored order before: $(stored_order)"; exit 1; }
export dev db
export -f stored_order
here_wait="$here/../support/wait.sh"

# The third row pressed in its middle; moved up, a step at a time, until the
# rows see the drag, then into the first row's upper half until they see it
# there (a drop lands before row 0), and released. Each wait moves the
# pointer again: Qt starts the drag and places it from the motion it sees.
cat >drag.sh <<'SH'
set -u
rows=library.moment-watches.geometry
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
wait_for 'the rows A and C' row_point "$rows" moment-watch.saved.C
read -r x from <<<"$(row_point "$rows" moment-watch.saved.C)"
read -r _ first <<<"$(row_point "$rows" moment-watch.saved.A)"
xdotool windowfocus --sync "$w" mousemove --window "$w" "$x" "$from" mousedown 1
dragged_to() {  # dragged_to Y EXPECTED: the pointer to Y and back, then the drag probe
    xdotool mousemove --window "$w" "$x" "$(($1 + 1))" mousemove --window "$w" "$x" "$1"
    [[ $(probe_text library.moment-watches.drag) == $2 ]]
}
wait_for 'the drag over the rows' dragged_to $((from - 14)) 'moving to *'
wait_for 'the drag before the first row' dragged_to $((first - 5)) 'moving to 0'
xdotool mouseup 1
SH
# The moved row's menu from a right click; it shows as a second window.
cat >menu.sh <<'SH'
set -u
w=$(xdotool search --onlyvisible --classname tovrin | head -1)
wait_for 'the row C' row_point library.moment-watches.geometry moment-watch.saved.C
xdotool mousemove --window "$w" $(row_point library.moment-watches.geometry moment-watch.saved.C) click 3
wait_for 'the row menu opens' sh -c "xdotool search --onlyvisible --class tovrin | grep -qv '^$w\$'"
SH

# The section header's menu from the keyboard: Tab in the library window to
# the section's toggle, the Menu key, then Down to the item and Return (the
# menu is a popup: one more shown window).
cat >header-menu.sh <<'SH'
set -u
downs=$1
w=$(library_window) && xdotool windowfocus --sync "$w" &&
    wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard &&
    tab_to main-window.focus library.section.moment-watches || exit 1
choose_from_menu 'the header menu' Menu "$downs"
SH
# An alert by its title, given the keyboard: a screenshot, then KEYS.
alert_keys() {  # alert_keys TITLE SHOT KEYS...
    local title=$1 shot=$2
    shift 2
    echo "wait_for --show present_probes 'the alert $title' visible_window '^$title\$' && \
xdotool windowfocus \"\$(visible_window '^$title\$')\" && sleep 0.3 && import -window root '$shot' && \
xdotool key --clearmodifiers $*"
}
backup="$HOME/Documents/Tovrin Moment Watches.json"
# Delete Watch is the row menu's last item (Up wraps to it); the alert's
# Delete Watch button is the one after Cancel, which holds the keyboard.
delete_c="bash '$PWD/menu.sh' && xdotool key --clearmodifiers Up Return"

# Ctrl+Q to the library window found by its size (the row menu that is
# closing may still be listed first), once it holds the keyboard (app.focus).
quit='w=$(library_window) && xdotool windowfocus --sync "$w" && \
wait_for --show present_probes "the library window to hold the keyboard" app_has_keyboard && xdotool key --clearmodifiers ctrl+q'
bash "$blackbox" --probe main-window=ready --probe library.moment-watches=A/B/C \
    --run "bash '$PWD/drag.sh'" --probe library.moment-watches=C/A/B --probe library.moment-watches.drag=idle \
    --run ". '$here_wait'; wait_for --show stored_order 'the store to hold C/A/B' bash -c '[[ \$(stored_order) == C/A/B ]]'" \
    --shot moment-watches-reordered.png \
    --run "bash '$PWD/menu.sh'" --shot moment-watch-row-menu.png --key Escape \
    --run "bash header-menu.sh 1" --run "file_dialog '^Save As\$' '' backup-save-dialog.png" \
    --probe main-window.dialog=momentWatchBackup \
    --run "$(alert_keys 'Moment Watches Backup' backup-saved.png Return)" --probe main-window.dialog=none \
    --run "$delete_c" --probe main-window.dialog=momentWatchDeletion \
    --run "$(alert_keys 'Delete this Moment Watch\?' delete-confirmation.png Tab space)" \
    --probe library.moment-watches=A/B \
    --run "bash header-menu.sh 2" \
    --run "file_dialog '^Open\$' 'Tovrin Moment Watches.json' backup-open-dialog.png" \
    --probe main-window.dialog=momentWatchBackup \
    --run "$(alert_keys 'Moment Watches Backup' backup-restored.png Return)" --probe main-window.dialog=none \
    --probe library.moment-watches=A/B/C \
    --run "$quit" \
    -- "$app" "$PWD/Library" >app.log 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: the sidebar run exited $status"
    grep -v '^  ' app.log | tail -30
    exit 1
fi
[[ "$(stored_order)" == A/B/C ]] || { echo "FAIL: stored order after the drag, the deletion and the restore: $(stored_order)"; exit 1; }
kind=$(python3 -c 'import json, sys; b = json.load(open(sys.argv[1])); print(b["kind"], len(b["payload"]["watches"]))' "$backup" 2>&1)
[[ "$kind" == "com.tovrin.backup.moment-watches 3" ]] || { echo "FAIL: the backup file: $kind"; exit 1; }
for shot in backup-save-dialog.png backup-saved.png delete-confirmation.png backup-open-dialog.png backup-restored.png; do
    [[ -s $shot ]] || { echo "FAIL: $shot was not taken"; exit 1; }
done
echo "ok: the third Moment Watch dragged above the first is stored first; its row menu opens on a right click;" \
    "the watches are backed up to ~/Documents, one is deleted and restored from the backup"
