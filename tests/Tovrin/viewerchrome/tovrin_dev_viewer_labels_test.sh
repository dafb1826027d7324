#!/bin/bash
# End to end through tovrin-dev: the skip labels, the volume control's texts
# and the viewer buttons' help texts, and refused input.
# Usage: tovrin_dev_viewer_labels_test.sh TOVRIN-DEV [SCENARIO].
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

scenario_labels() {
    "$dev" viewer labels --skip 7.9 --volume 0.57 > out.json || { echo "FAIL labels exited $?"; failures=$((failures + 1)); }
    check "skip" "Skip Back 7s gobackward.7 Skip Forward 7s goforward.7" \
        "$(field '" ".join([j["skip"]["back"]["help"], j["skip"]["back"]["symbol"], j["skip"]["forward"]["help"], j["skip"]["forward"]["symbol"]])' < out.json)"
    check "volume" "speaker.wave.2.fill Mute Mute (M) 57 percent 570" \
        "$(field '" ".join([j["volume"]["mute"]["symbol"], j["volume"]["mute"]["accessibilityLabel"], j["volume"]["mute"]["help"], j["volume"]["slider"]["accessibilityValue"], str(j["volume"]["slider"]["position"])])' < out.json)"
    check "fit" "Fit (Ctrl+0 or 0)" "$(field 'next(b["help"] for b in j["buttons"] if b["control"] == "ViewerFitButton")' < out.json)"
    check "immersive back" "Back (Alt+Left or Esc)" "$(field 'next(b["help"] for b in j["buttons"] if b["control"] == "ImmersiveBackButton")' < out.json)"
    check "transcript" '["Show Transcript (Ctrl+Alt+R)", "Hide Transcript (Ctrl+Alt+R)"]' \
        "$(field '[b["help"] for b in j["buttons"] if b["control"] == "ViewerTranscriptToggleButton"]' < out.json)"

    "$dev" viewer labels --skip 15 --volume 0 --muted > muted.json
    check "muted" "speaker.slash.fill Unmute (M) 0 percent gobackward.15" \
        "$(field '" ".join([j["volume"]["mute"]["symbol"], j["volume"]["mute"]["help"], j["volume"]["slider"]["accessibilityValue"], j["skip"]["back"]["symbol"]])' < muted.json)"
    "$dev" viewer labels --skip inf --volume 1e300 > wide.json
    check "no whole seconds, volume held to 1" "Skip Back gobackward 100 percent" \
        "$(field '" ".join([j["skip"]["back"]["help"], j["skip"]["back"]["symbol"], j["volume"]["slider"]["accessibilityValue"]])' < wide.json)"
}

scenario_refusals() {
    expectFailure "no skip" "viewer labels needs --skip S (seconds)" "$dev" viewer labels --volume 1
    expectFailure "no volume" "viewer labels needs --volume V (0 to 1)" "$dev" viewer labels --skip 10
    expectFailure "bad skip" 'option --skip needs a number, got "ten"' "$dev" viewer labels --skip ten --volume 1
    expectFailure "positional" "usage: viewer labels --skip S --volume V [--muted]" "$dev" viewer labels 10 --skip 10 --volume 1
}

run_scenarios "${2:-}"
