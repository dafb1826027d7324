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

# The first shown window whose name matches the pattern; fails without one.
# A window that closes while xdotool reads the tree (a dialog, a sheet) ends
# a search with an X error, so waits ask again.
visible_window() {
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [[ -n $w ]] && echo "$w"
}

# Without a window manager nobody gives a window the keyboard: waits for a
# shown window (probes are never shown) and gives it the focus.
focus_window() {
    wait_for --show present_probes "a shown window to focus" visible_window . &&
        xdotool windowfocus --sync "$(visible_window .)"
}
