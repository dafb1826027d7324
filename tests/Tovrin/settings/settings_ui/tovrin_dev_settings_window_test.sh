#!/bin/bash
# End to end through tovrin-dev: the settings window offscreen over a
# headless state, step by step, and its refusal of unknown steps and panels.
# Usage: tovrin_dev_settings_window_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../../support/tovrin_dev_scenarios.sh"

scenario_steps() {
    export QT_QPA_PLATFORM=offscreen
    "$dev" settings window --pref output --select support --request-dismissal --request-dismissal-while-hidden \
        --close-and-reopen >out.json 2>err.txt || { echo "FAIL settings window exited $?"; cat err.txt; failures=$((failures + 1)); }
    check "the opening and each step" \
        '["open", "select support", "request-dismissal", "request-dismissal-while-hidden", "close-and-reopen"]' \
        "$(field "[s['step'] for s in j]" < out.json)"
    check "tabs in order" '["Intelligence", "Search & Index", "Output", "Background", "Support"]' \
        "$(field "j[0]['tabs']" < out.json)"
    check "opens on the stored panel" '["output", "Output", true, [720, 500]]' \
        "$(field "[j[0][k] for k in ['selected', 'windowTitle', 'presented', 'minimumSize']]" < out.json)"
    check "the chosen tab is stored at once" '["support", "Support", "support", "new"]' \
        "$(field "[j[1]['selected'], j[1]['windowTitle'], j[1]['storedPanel'], j[1]['models']['support']]" < out.json)"
    check "a dismissal while shown closes it" '[false, false, 1]' \
        "$(field "[j[2]['open'], j[2]['presented'], j[2]['dismissRequest']]" < out.json)"
    check "a dismissal while hidden changes nothing; the window opened then stays" '[true, true, 1, "new"]' \
        "$(field "[j[3]['open'], j[3]['presented'], j[3]['dismissRequest'], j[3]['models']['support']]" < out.json)"
    check "reopened: a new model" new "$(field "j[4]['models']['support']" < out.json)"
    check "only shown panels are made" '[null, null, null, null]' \
        "$(field "[j[4]['models'][p] for p in ['transcription', 'searchIndex', 'output', 'background']]" < out.json)"

    "$dev" settings window --pref nonsense >unknown.json 2>/dev/null
    check "an unknown stored panel opens Intelligence" '["transcription", "Intelligence", "nonsense"]' \
        "$(field "[j[0]['selected'], j[0]['windowTitle'], j[0]['storedPanel']]" < unknown.json)"
    "$dev" settings window --select Output >/dev/null 2>bad.txt
    check "an unknown panel fails" 1 "$?"
    check "and says so" 1 "$(grep -cx 'tovrin-dev: no settings panel is called Output' bad.txt)"
    expectFailure "an unknown step fails and is named" "unknown step --resize" "$dev" settings window --resize 400
}

run_scenarios "${2:-}"
