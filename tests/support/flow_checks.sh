# Sourced by the whole-application flows beside flow_start.sh: check says
# ok or FAIL and counts the misses in failures; json_field reads one value of
# a JSON file; and the steps several flows take in ui-blackbox.sh's --run
# (exported, so a step has them beside the helpers of wait.sh and probes.sh):
# library_key, file_dialog and choose_from_menu.
#   . "$here/../support/flow_checks.sh"
#   check "it quit" 0 "$status"; ((failures == 0))
#   bash "$blackbox" --run "library_key ctrl+a" --run "file_dialog '^Open\$' 'a.json' open.png" ...

failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

json_field() {  # json_field FILE KEY.PATH: the value as text
    python3 -c 'import json, sys
value = json.load(open(sys.argv[1]))
for key in sys.argv[2].split("."):
    value = value[int(key)] if isinstance(value, list) else value[key]
sys.stdout.write(value)' "$1" "$2"
}

# Keys to the library window, found by its size (a sheet or another window
# that is closing may still be listed first), once it holds the keyboard
# (app.focus): a key sent before reaches nothing.
library_key() {  # library_key KEY...
    local w
    w=$(library_window) &&
        xdotool windowfocus --sync "$w" &&
        wait_for --show present_probes 'the library window to hold the keyboard' app_has_keyboard &&
        xdotool key --clearmodifiers "$@"
}

# A file dialog by its title, once its name field holds the keyboard; then
# TEXT typed (the field's own text replaced) unless empty, the screenshot
# SHOT, and Return.
file_dialog() {  # file_dialog TITLE TEXT SHOT
    local title=$1 text=$2 shot=$3
    wait_for --show present_probes "the dialog $title" visible_window "$title" &&
        xdotool windowfocus "$(visible_window "$title")" &&
        wait_for --show present_probes 'the name field to hold the keyboard' has_keyboard fileNameEdit || return 1
    if [[ -n $text ]]; then
        xdotool key --clearmodifiers ctrl+a && xdotool type --delay 10 -- "$text"
    fi
    import -window root "$shot"
    xdotool key --clearmodifiers Return
}

# KEY to the control that holds the keyboard opens its menu (a popup: one
# more shown window); DOWNS presses of Down, then Return, choose the item.
choose_from_menu() {  # choose_from_menu WHAT KEY DOWNS
    local what=$1 key=$2 downs=$3 shown i
    shown=$(xdotool search --onlyvisible --classname tovrin | wc -l)
    xdotool key --clearmodifiers "$key"
    wait_for "$what opens" bash -c '(( $(xdotool search --onlyvisible --classname tovrin | wc -l) > $1 ))' _ "$shown" ||
        return 1
    for ((i = 0; i < downs; i++)); do
        xdotool key --clearmodifiers Down
        sleep 0.2
    done
    xdotool key --clearmodifiers Return
}
export -f library_key file_dialog choose_from_menu
