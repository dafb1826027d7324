#!/bin/bash
# The tag sheet of the library window from outside, under its own X server
# (ui-blackbox.sh), with a temporary HOME and XDG folders: `tovrin FOLDER` on
# a folder of one video (ffmpeg lavfi) and one PNG; Down selects the video,
# Ctrl+T shows the sheet ("main-window.dialog" reads "tagSheet"); a typed
# name and Return add the tag (the Edit menu's history names it), a
# screenshot of the sheet stays in the work folder, and Escape takes it back
# (the dialog probe reads "none", the history is empty again). A second
# round closed with Return on the empty name field (Done) keeps it: the tag
# database in the support folder holds exactly that one tag, on the video,
# and the inspector's tags section shows its chip ("inspector.tags.tokens").
# Then the backups through Manage Tags (File menu, from the keyboard) and the
# real file dialogs, answered by keys: Backup ▸ Export Tags Backup… offers
# "Tovrin Tags.json" in ~/Documents (not the working directory), and Return
# writes the envelope there; a second tag "Pier" added; Restore Tags Backup…
# ▸ Choose Backup… opens in the folder the backup went to, the name typed
# restores it (the database holds Harbour alone, the history names the
# restore), Ctrl+Z undoes it (Harbour and Pier again). The video copied
# into a subfolder (its size and date kept, a file of its own) and removed
# is then unavailable: the sheet's menu of unavailable files ▸
# Locate "clip.mp4"… opens the dialog with its message, and the moved file's
# path typed moves its tags there. Screenshots of the save, confirmation,
# open and locate dialogs stay in the work folder.
# Usage: tovrin_tag_sheet_test.sh TOVRIN WORKDIR; exit 77 (skipped) without
# Xvfb, xdotool, ImageMagick or ffmpeg.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
flow_requires Xvfb xdotool import ffmpeg python3
flow_fresh_home "$work"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME/Tovrin" "$XDG_DATA_HOME" Media
# Getting Started was shown before: on a loaded machine it could come up over
# the sheet after the sheet had opened and take the typed name.
printf '[General]\npreferences.help.getting-started.presented.v1=true\n' >"$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=160x90:rate=25:duration=2 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p Media/clip.mp4
ffmpeg -loglevel error -nostdin -f lavfi -i color=c=teal:s=32x32 -frames:v 1 Media/still.png
database="$XDG_DATA_HOME/Tovrin/user-tags.sqlite"
backup="$HOME/Documents/Tovrin Tags.json"
export app dev database
# The tags in the database: "NAME,NAME on FILE,FILE" (each assignment's file
# by its recorded path, relative to the media folder).
stored_tags() {
    "$dev" tags archive --db "$database" | python3 -c '
import json, sys
archive = json.load(sys.stdin)
names = sorted(t["name"] for t in archive["tags"])
paths = {s["id"]: s["path"].split("/Media/", 1)[-1] for s in archive["sources"]}
on = sorted(paths.get(a["target"]["sourceID"], "?") for a in archive["assignments"])
print(",".join(names) + " on " + ",".join(on))'
}
export -f stored_tags

# Without a window manager nobody gives the sheet the keyboard. The name is
# typed once its field holds it (app.focus), the library window's keys once
# the window does: keys sent before reach nothing.
focus_sheet="wait_for --show present_probes 'the Tags sheet' visible_window '^Tags' && xdotool windowfocus \"\$(visible_window '^Tags')\""
sheet_name=(--run "$focus_sheet" --probe app.focus=tags.name)
focus_library=(--run focus_window --run "wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard")
added=". '$wait_sh'; wait_for 'the tag is added' bash -c '[[ \"\$(probe_text tags.history)\" != \"undo: none; redo: none\" ]]'"
# Manage Tags from the keyboard: Alt gives the menu bar the keyboard on File,
# each Down waits for the bar to take it (menus.keyboard) until the item is
# Manage Tags…, and Return chooses it.
cat >manage-tags.sh <<'SH'
w=$(library_window) && xdotool windowfocus --sync "$w" &&
    wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard &&
    xdotool key --clearmodifiers alt &&
    wait_for --show present_probes 'the menu bar on File' xdotool search --name '^tovrin-probe menus\.keyboard=file'
for ((i = 0; i < 40; i++)); do
    [[ "$(probe_text menus.keyboard)" == "file: file.manageTags" ]] && break
    before=$(probe_text menus.keyboard)
    xdotool key --clearmodifiers Down
    wait_for 'the File menu to move' bash -c '[[ "$(probe_text menus.keyboard)" != "$1" ]]' _ "$before" || exit 1
done
[[ "$(probe_text menus.keyboard)" == "file: file.manageTags" ]] && xdotool key --clearmodifiers Return
SH
# The sheet given the keyboard; Shift+Tab from its filter field to its
# control (app.focus), also until it shows (the unavailable files' button
# does once the check has run). The tag table keeps Tab and Shift+Tab for
# its cells while it has rows, so a focus that lands there goes back to the
# filter with a click (the sheet has a fixed size, the field its place on the
# title's row). Space shows the button's menu, Down steps to the item,
# Return chooses it (choose_from_menu).
cat >sheet-menu.sh <<'SH'
control=$1 downs=$2
wait_for --show present_probes 'the Manage Tags sheet' visible_window '^Manage Tags$' &&
    sheet=$(visible_window '^Manage Tags$') && xdotool windowfocus "$sheet" &&
    wait_for --show present_probes 'the sheet to hold the keyboard' bash -c '[[ "$(probe_text app.focus)" == tags.* ]]' ||
    exit 1
previous_control() {
    local before
    before=$(probe_text app.focus)
    [[ $before == "$1" ]] && return 0
    if [[ $before == tags.manage.list ]]; then
        xdotool mousemove --window "$2" 420 32 click 1
        wait_for 'the filter to take the keyboard' has_keyboard tags.manage.filter
        return 1
    fi
    xdotool key --clearmodifiers shift+Tab
    wait_for 'the focus to move' bash -c '[[ "$(probe_text app.focus)" != "$1" ]]' _ "$before"
    [[ "$(probe_text app.focus)" == "$1" ]]
}
export -f previous_control
wait_for --show present_probes "Shift+Tab to $control" previous_control "$control" "$sheet" || exit 1
choose_from_menu 'the menu' space "$downs"
SH
# The restore's confirmation: Choose Backup… holds the keyboard, Return presses it.
confirm_restore="wait_for --show present_probes 'the restore confirmation' visible_window '^Restore Tags Backup\?\$' && \
xdotool windowfocus \"\$(visible_window '^Restore Tags Backup\?\$')\" && sleep 0.3 && \
import -window root restore-confirmation.png && xdotool key --clearmodifiers Return"
close_sheet="wait_for --show present_probes 'the Manage Tags sheet' visible_window '^Manage Tags\$' && \
xdotool windowfocus \"\$(visible_window '^Manage Tags\$')\" && sleep 0.3 && xdotool key --clearmodifiers Escape"
stored_is() {  # a --run step: waits for the database to hold TAGS
    echo ". '$wait_sh'; wait_for --show stored_tags 'the database to hold $1' bash -c '[[ \"\$(stored_tags)\" == \"\$1\" ]]' _ '$1'"
}
history_is() {  # a --run step: waits for the tag history's redo or undo to read NAME
    echo ". '$wait_sh'; wait_for --show 'probe_text tags.history' 'the history to read $1' bash -c '[[ \"\$(probe_text tags.history)\" == *\"\$1\"* ]]' _ '$1'"
}
unavailable="wait_for --show present_probes 'the unavailable file' bash '$PWD/sheet-menu.sh' tags.manage.unavailable 1"
bash "$blackbox" --probe main-window=ready --probe app.launch=done --probe browser.listing=clip.mp4/still.png \
    --probe tags.history="undo: none; redo: none" \
    "${focus_library[@]}" --probe app.focus=browser.surface.table --key Down --key ctrl+t \
    --probe main-window.dialog=tagSheet --probe tags.sheet.state=ready \
    "${sheet_name[@]}" --type Harbour --key Return \
    --run "$added" \
    --shot "$work/tag-sheet.png" \
    --key Escape \
    --probe main-window.dialog=none \
    --probe tags.history="undo: none; redo: none" \
    "${focus_library[@]}" --key ctrl+t \
    --probe main-window.dialog=tagSheet --probe tags.sheet.state=ready \
    "${sheet_name[@]}" --type Harbour --key Return \
    --run "$added" \
    --key Return \
    --probe main-window.dialog=none \
    --probe inspector.tags.tokens=harbour \
    --run "bash manage-tags.sh" --probe main-window.dialog=manageTags \
    --run "bash sheet-menu.sh tags.manage.backup 1" \
    --run "file_dialog '^Save As\$' '' save-dialog.png" \
    --run ". '$wait_sh'; wait_for 'the backup is written' test -s '$backup'" \
    --run "$close_sheet" --probe main-window.dialog=none \
    "${focus_library[@]}" --key ctrl+t \
    --probe main-window.dialog=tagSheet --probe tags.sheet.state=ready \
    "${sheet_name[@]}" --type Pier --key Return \
    --run "$(stored_is 'Harbour,Pier on clip.mp4,clip.mp4')" --key Return --probe main-window.dialog=none \
    --run "bash manage-tags.sh" --probe main-window.dialog=manageTags \
    --run "bash sheet-menu.sh tags.manage.backup 2" --run "$confirm_restore" \
    --run "file_dialog '^Open\$' 'Tovrin Tags.json' open-dialog.png" \
    --run "$(history_is 'undo: Restore Tags Backup')" --run "$(stored_is 'Harbour on clip.mp4')" \
    --run "$close_sheet" --probe main-window.dialog=none \
    "${focus_library[@]}" --key ctrl+z \
    --run "$(history_is 'redo: Restore Tags Backup')" --run "$(stored_is 'Harbour,Pier on clip.mp4,clip.mp4')" \
    --run "mkdir -p '$PWD/Media/Moved' && cp -p '$PWD/Media/clip.mp4' '$PWD/Media/Moved/clip.mp4' && rm '$PWD/Media/clip.mp4'" \
    --run "bash manage-tags.sh" --probe main-window.dialog=manageTags \
    --run "$unavailable" \
    --run "file_dialog '^Choose the original file for “clip.mp4”. Its saved size and modification date must match.\$' '$PWD/Media/Moved/clip.mp4' locate-dialog.png" \
    --run "$(history_is 'undo: Locate Tagged File')" \
    --run "$(stored_is 'Harbour,Pier on Moved/clip.mp4,Moved/clip.mp4')" \
    --run "$close_sheet" --probe main-window.dialog=none \
    "${focus_library[@]}" --key ctrl+q -- "$app" "$PWD/Media" >app.log 2>&1
check "the sheet added, cancelled, added again and closed with Done; the backup exported, restored, undone; the moved video located; tovrin quit" 0 "$?"
check "the sheet was drawn" yes "$([[ -s tag-sheet.png ]] && echo yes || echo no)"
check "the database holds both tags, on the video where it was moved" "Harbour,Pier on Moved/clip.mp4,Moved/clip.mp4" \
    "$(stored_tags)"
check "the backup is a tags envelope holding the first tag only" "com.tovrin.backup.tags Harbour" "$(python3 -c '
import json, sys
backup = json.load(open(sys.argv[1]))
print(backup["kind"], ",".join(t["name"] for t in backup["payload"]["tags"]))' "$backup" 2>&1)"
check "nothing was written to the working directory" "" "$(ls "$PWD" | grep -i '\.json$')"
for shot in save-dialog.png restore-confirmation.png open-dialog.png locate-dialog.png; do
    check "$shot was taken" yes "$([[ -s $shot ]] && echo yes || echo no)"
done
if [[ $failures -gt 0 ]]; then
    tail -40 app.log
    exit 1
fi
