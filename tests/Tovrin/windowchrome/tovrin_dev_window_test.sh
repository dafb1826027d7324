#!/bin/bash
# End to end through tovrin-dev: the play-mode chrome over the fake window as
# a script, the Esc step from a file of facts, and bad input of both.
# Usage: tovrin_dev_window_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

scenario_chrome_sim() {
    cat > script.txt <<'TXT'
# a whole-line comment is no step
attach
update 1 0   # play mode, controls hidden
update 1 1
turn
sheet begin
sheet end
turn
full-screen enter
update 0 0
turn
full-screen exit
detach
TXT
    "$dev" window chrome-sim --script script.txt > out.json || { echo "FAIL chrome-sim exited $?"; failures=$((failures + 1)); }
    events() { field "[e.split(' toolbar=')[0] for e in j['steps'][$1]['entries']]" < out.json; }
    check "one step per line" 12 "$(field "len(j['steps'])" < out.json)"
    check "steps name their lines" '[2, 3]' "$(field "[s['line'] for s in j['steps'][:2]]" < out.json)"
    check "attach" '["chrome.attach"]' "$(events 0)"
    check "nothing before the turn" '[]' "$(events 2)"
    check "two updates, one apply" 1 "$(field "j['steps'][3]['appliesRun']" < out.json)"
    check "play mode hides the toolbar" '["chrome.windowedPlayMode hides toolbar"]' "$(events 3)"
    check "hidden" hidden "$(field "j['steps'][3]['window']['toolbar']" < out.json)"
    check "the baseline" '{"toolbarVisible": true, "unsupported": ["titleVisibility", "titlebarAppearsTransparent", "titlebarSeparatorStyle", "buttonVisibility", "isMovableByWindowBackground", "hadFullSizeContentView"]}' \
        "$(field "j['steps'][3]['adapter']['baseline']" < out.json)"
    check "a sheet shows it" '["chrome.sheet shows toolbar"]' "$(events 4)"
    check "its end waits for the turn" '[]' "$(events 5)"
    check "then hides it" '["chrome.windowedPlayMode hides toolbar"]' "$(events 6)"
    check "full screen" '["chrome.fullScreenHeader shows toolbar", "chrome.fullScreen hides toolbar"]' "$(events 7)"
    check "the overlay is told" '[{"nativeFullScreen": true, "preserveImmersiveLayout": true}]' "$(field "j['steps'][7]['overlay']['told']" < out.json)"
    check "leaving play mode in full screen shows the header" '["chrome.fullScreenHeader shows toolbar"]' "$(events 9)"
    check "the baseline stays" true "$(field "j['steps'][9]['adapter']['baseline'] is not None" < out.json)"
    check "and goes with full screen" null "$(field "j['steps'][10]['adapter']['baseline']" < out.json)"
    check "the windowed frame is back" '[100, 80, 1200, 800]' "$(field "j['steps'][10]['window']['frame']" < out.json)"
    check "detach" false "$(field "j['steps'][11]['adapter']['attached']" < out.json)"
}

scenario_chrome_sim_bad_input() {
    printf 'attach\nupdate 1\n' > short.txt
    expectFailure "short update" 'short.txt:2: "update" takes 2 argument(s)' "$dev" window chrome-sim --script short.txt
    printf 'sheet open\n' > sheet.txt
    expectFailure "sheet" 'sheet.txt:1: sheet begin|end' "$dev" window chrome-sim --script sheet.txt
    printf 'resize 10 10\n' > unknown.txt
    expectFailure "unknown line" 'unknown.txt:1: unknown line "resize 10 10"' "$dev" window chrome-sim --script unknown.txt
    expectFailure "no file" "cannot read missing.txt" "$dev" window chrome-sim --script missing.txt
}

scenario_escape() {
    echo '{"viewerMode": "video", "isImmersive": true, "dismissiblePane": "library", "isFindBarPresented": true}' > find.json
    "$dev" window escape --situation find.json > find.out || { echo "FAIL escape exited $?"; failures=$((failures + 1)); }
    check "the find bar first" 'DocumentFindSession.dismiss(restoreFocus)' "$(field "j['call']" < find.out)"
    check "no action then" null "$(field "j['action']" < find.out)"
    check "the situation still shows" '["library", "videoViewer"]' "$(field "[j['situation']['overlayPane'], j['situation']['context']['kind']]" < find.out)"
    echo '{"viewerMode": "browser", "selectedItemCount": 3, "hasTagFilter": true, "focus": "browserSearchEmpty"}' > browser.json
    "$dev" window escape --situation browser.json > browser.out
    check "three selected" '["clearItemSelection", "AppState.selectSingleItem(none)"]' "$(field "[j['action'], j['call']]" < browser.out)"
    check "the empty search field" emptySearchField "$(field "j['situation']['responder']" < browser.out)"
    echo '{"viewerMode": "image", "focus": "otherText"}' > typing.json
    "$dev" window escape --situation typing.json > typing.out
    check "typing passes" '["passThrough", false, null]' "$(field "[j['action'], j['handled'], j['call']]" < typing.out)"
}

scenario_escape_bad_input() {
    echo '{"viewerMode": "gallery"}' > mode.json
    expectFailure "unknown mode" 'unknown viewerMode "gallery"' "$dev" window escape --situation mode.json
    echo '{"focus": "keyboard"}' > focus.json
    expectFailure "unknown focus" 'unknown focus "keyboard"' "$dev" window escape --situation focus.json
    echo '{"selectedItemCount": -1}' > count.json
    expectFailure "negative count" '"selectedItemCount" must be a count' "$dev" window escape --situation count.json
    echo '{"isImersive": true}' > typo.json
    expectFailure "a misspelt key" 'unknown key "isImersive"' "$dev" window escape --situation typo.json
    echo '[]' > list.json
    expectFailure "not an object" "the situation must be a JSON object" "$dev" window escape --situation list.json
}

run_scenarios "${2:-}"
