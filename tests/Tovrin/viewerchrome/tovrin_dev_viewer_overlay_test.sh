#!/bin/bash
# End to end through tovrin-dev: a timed script on the immersive overlay over
# a manual clock, and the messages of bad scripts.
# Usage: tovrin_dev_viewer_overlay_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

scenario_overlay_script() {
    cat > steps.json <<'JSON'
{"viewer": {"width": 800, "height": 600},
 "steps": [{"at": 0, "move": [300, 590]},
           {"at": 0.1, "move": [310, 590]},
           {"at": 1, "pin": "scrub"},
           {"at": 11, "release": "scrub"},
           {"at": 13.5},
           {"at": 14, "reveal": true},
           {"at": 14.5, "menu": "begin"},
           {"at": 20, "menu": "end"},
           {"at": 21, "exit": true},
           {"at": 21.8},
           {"toggleFullScreen": true},
           {"windowActive": false},
           {"menu": "begin"},
           {"nativeFullScreen": false, "preserve": true}]}
JSON
    "$dev" viewer overlay --script steps.json > out.json || { echo "FAIL script exited $?"; failures=$((failures + 1)); }
    step() { field "[(s['visible'], s['pendingHideAt'], s['pins']) for s in j['steps']][$1]" < out.json; }
    check "the first move arms" '[false, null, []]' "$(step 0)"
    check "the second shows" '[true, 2.6, []]' "$(step 1)"
    check "a scrub pins" '[true, null, ["scrub"]]' "$(step 2)"
    check "its release schedules" '[true, 13.5, []]' "$(step 3)"
    check "the idle hide ran" '[false, null, []]' "$(step 4)"
    check "reveal" '[true, 16.5, []]' "$(step 5)"
    check "a menu pins" '[true, null, ["menu"]]' "$(step 6)"
    check "its end schedules" '[true, 22.5, []]' "$(step 7)"
    check "an exit shortens" '[true, 21.8, []]' "$(step 8)"
    check "the exit hide ran" '[false, null, []]' "$(step 9)"
    check "full screen" '[true, 24.3, []]' "$(step 10)"
    check "the window toggled" 'true' "$(field "j['steps'][10]['windowFullScreen']" < out.json)"
    check "an inactive window's menu pins nothing" '[true, 24.3, []]' "$(step 12)"
    check "no preserve outside full screen" 'false' "$(field "j['steps'][13]['preservesImmersiveLayout']" < out.json)"
}

scenario_overlay_bad_input() {
    echo '{"steps": [{"pin": "hover"}]}' > reason.json
    expectFailure "unknown reason" "steps[0].pin must be one of pointer, focus, drag, menu, scrub, nativeControl" \
        "$dev" viewer overlay --script reason.json
    echo '{"steps": [{"at": 2}, {"at": 1}]}' > back.json
    expectFailure "time back" "steps[1].at goes back in time (1.000000 < 2.000000)" "$dev" viewer overlay --script back.json
    echo '[{"move": [1, 2], "exit": true}]' > two.json
    expectFailure "two actions" 'steps[0] has two actions, "exit" and "move"' "$dev" viewer overlay --script two.json
    echo '[{"jump": true}]' > unknown.json
    expectFailure "unknown action" 'steps[0] has an unknown action "jump"' "$dev" viewer overlay --script unknown.json
    echo '[{"move": [1]}]' > move.json
    expectFailure "short move" 'steps[0].move must be [x, y]' "$dev" viewer overlay --script move.json
    expectFailure "no script" "missing required option --script" "$dev" viewer overlay
}

run_scenarios "${2:-}"
