# The application's probes and windows seen from outside, on the caller's X
# display: with TOVRIN_UI_TEST_PROBES=1 each probe is an unmapped window named
# "tovrin-probe <id>=<text>". Sourced by ui-blackbox.sh (which hands these to
# its --run steps) and by the flows that start tovrin themselves.

# The regular expression that names exactly one probe state ID=TEXT.
probe_pattern() {
    printf '^tovrin-probe %s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')"
}

# What a failed wait saw: the probe states shown then.
present_probes() {
    local w
    echo "probes present:"
    for w in $(xdotool search --name '^tovrin-probe ' 2>/dev/null); do
        xdotool getwindowname "$w" 2>/dev/null | sed 's/^tovrin-probe /  /'
    done
}

# The middle of a row, "X Y" in window coordinates, from a probe of row
# rectangles ("identifier=x,y,w,h" joined by ";"); fails while the probe
# lists no row IDENTIFIER. For a mouse: xdotool mousemove --window W $(row_point ...).
row_point() {  # row_point PROBE IDENTIFIER
    local rows entry rect x y width height
    rows=$(probe_text "$1")
    while IFS= read -r -d ';' entry; do
        [[ ${entry%=*} == "$2" ]] || continue
        rect=${entry##*=}
        IFS=, read -r x y width height <<<"$rect"
        echo "$((x + width / 2)) $((y + height / 2))"
        return 0
    done <<<"$rows;"
    return 1
}

# The first shown window whose name matches the pattern; fails without one.
# A window that closes while xdotool reads the tree (a dialog, a sheet) ends
# a search with an X error, so waits ask again.
visible_window() {
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [[ -n $w ]] && echo "$w"
}

# The largest shown window of the application: the library window, never a
# menu, tooltip or sheet that may come and go while a step looks.
library_window() {
    local w best= area=0 WIDTH HEIGHT
    for w in $(xdotool search --onlyvisible --classname tovrin 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')" || continue
        if ((${WIDTH:-0} * ${HEIGHT:-0} > area)); then
            area=$((WIDTH * HEIGHT))
            best=$w
        fi
    done
    [[ -n $best ]] && echo "$best"
}

# Without a window manager nobody gives a window the keyboard: gives the
# largest shown window (library_window: never a sheet, menu or dialog that
# may still be listed as it closes) the focus, and waits for the
# application to hold the keyboard (app.focus): the X focus comes before
# the application makes the window active, and a key sent between reaches
# no control.
focus_window() {
    wait_for --show present_probes "a shown window to take the focus" focus_largest_window &&
        wait_for --show present_probes "the focused window to hold the keyboard" app_has_keyboard
}
# One try of focus_window's first wait: the window can close between the two
# reads.
focus_largest_window() {
    local w
    w=$(library_window) && xdotool windowfocus --sync "$w"
}

# Whether a window of the application holds the keyboard: the keyboard
# probe (app.focus) names the active window's focused control, or the window
# ("window ID") while it has none and its shortcuts take the keys. For wait_for
# before a key for the window just given the focus, once it is the only one
# of the application shown that could take keys (the others closed).
app_has_keyboard() {
    local focused
    focused=$(probe_text app.focus)
    [[ -n $focused && $focused != none ]]
}

# Whether the keyboard probe (app.focus) names the control IDENTIFIER. For
# wait_for in a --run step (a step of its own is --probe app.focus=IDENTIFIER).
has_keyboard() { xdotool search --name "$(probe_pattern "app.focus=$1")" >/dev/null 2>&1; }

# The text a probe holds now (the first window of that identifier); empty without one.
probe_text() {  # probe_text ID
    local pattern
    pattern="^tovrin-probe $(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')="
    xdotool search --name "$pattern" getwindowname 2>/dev/null | head -1 | sed "s/^tovrin-probe [^=]*=//"
}

# Presses Tab (or KEY: shift+Tab) in the focused window until the focus
# probe FOCUS_PROBE (made by addFocusProbe) names TARGET, waiting after each
# press for the probe to move; fails after LIMIT presses (60 unless given)
# or a press that moves nothing. For --run steps, once the window has the
# keyboard.
tab_to() {  # tab_to FOCUS_PROBE TARGET [LIMIT [KEY]]
    local probe=$1 target=$2 limit=${3:-60} key=${4:-Tab} press before
    for ((press = 0; press < limit; press++)); do
        [[ "$(probe_text "$probe")" == "$target" ]] && return 0
        before=$(probe_text "$probe")
        xdotool key --clearmodifiers "$key"
        wait_for --show present_probes "the focus to leave '$before'" \
            bash -c '[[ "$(probe_text "$1")" != "$2" ]]' _ "$probe" "$before" || return 1
    done
    [[ "$(probe_text "$probe")" == "$target" ]]
}

# One round of Return to each shown window while the window's dialog probe
# (main-window.dialog) names KIND; true once it names it no more. Which window
# xdotool lists last is not fixed, so each is tried in turn (the blocked
# window and the probes ignore the key). For wait_for.
confirm_dialog() {  # confirm_dialog KIND
    local w shows="^tovrin-probe main-window\.dialog=$1\$"
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        xdotool search --name "$shows" >/dev/null 2>&1 || return 0
        xdotool windowfocus "$w" 2>/dev/null
        sleep 0.1  # the focus lands before the key
        xdotool key Return
        sleep 0.3  # the key's effect before the dialog is asked again
    done
    ! xdotool search --name "$shows" >/dev/null 2>&1
}

# Sends the window manager's close request (WM_DELETE_WINDOW) to a window:
# what its title bar's close button does (there is no window manager).
close_window() {  # close_window WINDOW
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
PY
}

# What a flow that ran out of time leaves for its reader: the probes, the
# shown windows with the focused one, and where each thread of PID stands
# (gdb, when installed), so a stuck run says whether the application was
# busy, blocked or never got the input.
stuck_report() {  # stuck_report PID
    present_probes
    echo "shown windows:"
    local w
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "  $w '$(xdotool getwindowname "$w" 2>/dev/null)' $(xdotool getwindowgeometry "$w" 2>/dev/null | tr '\n' ' ')"
    done
    echo "focused window: $(xdotool getwindowfocus 2>/dev/null)"
    kill -0 "$1" 2>/dev/null || { echo "process $1 has ended"; return 0; }
    if command -v gdb >/dev/null 2>&1; then
        echo "threads of $1:"
        # Bounded: reading a sanitized binary's symbols is slow on a loaded machine.
        timeout 40 gdb -p "$1" -batch -nx -iex 'set debuginfod enabled off' -ex 'set pagination off' \
            -ex 'thread apply all bt 12' 2>/dev/null |
            grep -E '^(Thread|#)' | cut -c1-220 || true
    fi
}
