#!/bin/bash
# End to end through tovrin-dev: the video player surface driven by a script
# offscreen, the state shown over the player, the Live Text key, the
# transport card's layout and the timeline hover preview; the toolbar, the
# snapshot destination flow and the play mode's clamps.
# Usage: tovrin_dev_video_surface_test.sh TOVRIN-DEV [SCENARIO]; each scenario
# has a scratch folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
export QT_QPA_PLATFORM=offscreen

# The JSON of script line N.
line() { python3 -c 'import json,sys; n=int(sys.argv[1]); print(next(l for l in open(sys.argv[2]) if json.loads(l)["line"] == n))' "$1" out.jsonl; }

scenario_surface_script() {
    cat > script.txt <<'SCRIPT'
view 960 540
video-size 1920 1080
offset 100 50
video-size none
video-size 1920 1080
wheel 0.4 0.4
wheel -3 1
can-pan yes
wheel 3 4
can-pan no
magnify 0.25
magnify 0
magnify 0.25 --other-window
magnify 0.25 --sheet
magnify 0.25 --hidden
magnify 0.25 --outside
click
double-click
drag 20 0
timeline-id A
ready
in-window no
in-window yes
live-text yes
time 12.3456
advance 300
playing yes
SCRIPT
    "$dev" video surface --script script.txt > out.jsonl 2> /dev/null || { echo "FAIL script exited $?"; failures=$((failures + 1)); }
    check "centred and clipped" '{"height": 1080.0, "width": 1920.0, "x": -480.0, "y": -270.0}' "$(line 2 | field 'j["picture"]')"
    check "offset moves right and down" "-380.0 -220.0" "$(line 3 | field 'str(j["picture"]["x"]) + " " + str(j["picture"]["y"])')"
    check "no size: the bounds" "0.0 0.0 960.0" "$(line 4 | field 'str(j["picture"]["x"]) + " " + str(j["picture"]["y"]) + " " + str(j["picture"]["width"])')"
    check "small scroll passed on" "[]" "$(line 6 | field 'j["calls"]')"
    check "step back" '[{"call": "step", "frames": -1}]' "$(line 7 | field 'j["calls"]')"
    check "pan" '[{"call": "pan", "dx": 3.0, "dy": 4.0}]' "$(line 9 | field 'j["calls"]')"
    check "pinch" '[{"call": "zoom", "scale": 1.25}]' "$(line 11 | field 'j["calls"]')"
    for n in 12 13 14 15 16; do check "pinch $n passed on or swallowed" "[]" "$(line $n | field 'j["calls"]')"; done
    check "click" '[{"call": "toggle"}]' "$(line 17 | field 'j["calls"]')"
    check "double click" '[{"call": "toggle"}, {"call": "zoomToActualSize"}]' "$(line 18 | field 'j["calls"]')"
    check "drag by each change" "pan pan pan" "$(line 19 | field '" ".join(c["call"] for c in j["calls"])')"
    check "viewer" '["viewer"]' "$(line 20 | field 'j["stages"]')"
    check "frame" '["frame"]' "$(line 21 | field 'j["stages"]')"
    check "out of the window: nothing" "[]" "$(line 22 | field 'j["stages"]')"
    check "back in the window" '["viewer", "frame"]' "$(line 23 | field 'j["stages"]')"
    check "key" "12346" "$(line 25 | field 'j["liveTextKey"]["frameMilliseconds"]')"
    check "analysed after 0.3 s" "liveTextFrame True" "$(line 26 | field 'j["calls"][0]["call"] + " " + str(j["liveTextHost"]["visible"])')"
    check "playing hides it" "None False" "$(line 27 | field 'str(j["liveTextKey"]) + " " + str(j["liveTextHost"]["visible"])')"

    printf 'view 100 100\nzoom twice\n' > bad.txt
    if "$dev" video surface --script bad.txt > /dev/null 2> err.txt; then
        echo "FAIL a bad line succeeded"; failures=$((failures + 1))
    fi
    check "bad line named" "1" "$(grep -c '^tovrin-dev: line 2: ' err.txt)"
}

scenario_states() {
    local url="$PWD/Cloud/a.mov"
    check "retrieving" "cloudRetrieval Loading from Dropbox… 0.55" \
        "$("$dev" video states --retrieval retrieving:Dropbox --retrieval-url "$url" --selected "$PWD/Cloud/./a.mov" | field 'j["overlay"] + " " + j["title"] + " " + str(j["previewOpacity"])')"
    check "failed offline" "wifi.slash Offline (file unavailable) 0.25" \
        "$("$dev" video states --retrieval failed:offline --retrieval-url "$url" --selected "$url" --error x | field 'j["symbol"] + " " + j["title"] + " " + str(j["previewOpacity"])')"
    check "other file: the error" "unavailable Video Unavailable. It broke." \
        "$("$dev" video states --retrieval retrieving --retrieval-url "$PWD/b.mov" --selected "$url" --error 'It broke.' | field 'j["overlay"] + " " + j["accessibilityText"]')"
    check "loading" "loading viewer.video.loading" "$("$dev" video states --selected "$url" --loading yes | field 'j["overlay"] + " " + j["identifier"]')"
    check "none" "none" "$("$dev" video states --selected "$url" | field 'j["overlay"]')"
    expectFailure "bad reason" 'no failure reason "lost"' "$dev" video states --retrieval failed:lost --retrieval-url "$url"
}

scenario_live_text_key() {
    check "paused" '{"frameMilliseconds": 12346, "url": "/m/a.mov"}' "$("$dev" video live-text-key --enabled yes --playing no --time 12.3456 --url /m/a.mov | field 'j')"
    check "negative time" "0" "$("$dev" video live-text-key --enabled yes --playing no --time -3 --url /m/a.mov | field 'j["frameMilliseconds"]')"
    check "playing" "null" "$("$dev" video live-text-key --enabled yes --playing yes --time 1 --url /m/a.mov)"
    check "error" "null" "$("$dev" video live-text-key --enabled yes --playing no --time 1 --url /m/a.mov --error)"
    check "off" "null" "$("$dev" video live-text-key --enabled no --playing no --time 1 --url /m/a.mov)"
    check "no file" "null" "$("$dev" video live-text-key --enabled yes --playing no --time 1)"
    check "not finite" "null" "$("$dev" video live-text-key --enabled yes --playing no --time nan --url /m/a.mov)"
}

scenario_transport() {
    echo '[{"seconds": 0, "text": "start"}, {"seconds": 750, "text": "end"}]' > marks.json
    echo '[{"start": 100, "end": 200, "text": "span"}]' > spans.json
    "$dev" video transport --width 1000 --duration 750 --time 65 --marks marks.json --spans spans.json > wide.json 2> /dev/null
    check "wide row" "1 controls 1" "$(field '" ".join(str(v) for v in [j["row"], j["readout"]["placement"], j["readout"]["shownCount"]])' < wide.json)"
    check "readout" "01:05 / 12:30" "$(field 'j["readout"]["text"]' < wide.json)"
    check "dots keep off the ends" "True True" "$(field '" ".join(str(v) for v in [j["marks"][0]["x"] == 8, j["marks"][1]["x"] == j["laneWidth"] - 8])' < wide.json)"
    check "help texts" '{"playPause": "Play (Space)", "skipBack": "Skip Back 5s (J)", "skipForward": "Skip Forward 5s (L)", "speed": "Speed"}' "$(field 'j["helpTexts"]' < wide.json)"
    "$dev" video transport --width 300 --duration 750 --marks marks.json > narrow.json 2> /dev/null
    check "narrow row" "4 timeline 1 48" "$(field '" ".join(str(v) for v in [j["row"], j["readout"]["placement"], j["readout"]["shownCount"], j["volumeSliderWidth"]])' < narrow.json)"
    check "no duration, no lanes" '{"marks": false, "spans": false}' "$("$dev" video transport --width 600 --duration 0 --marks marks.json --spans spans.json 2> /dev/null | field 'j["lanes"]')"
    expectFailure "bad width" '--width is a number, not "wide"' "$dev" video transport --width wide --duration 10
    expectFailure "negative duration" "--duration is at least 0" "$dev" video transport --width 400 --duration -1
    echo '{"seconds": 3}' > bad.json
    expectFailure "marks not a list" "bad.json: the marks are a JSON array" "$dev" video transport --width 400 --duration 10 --marks bad.json
}

scenario_hover() {
    "$dev" video hover --track-width 960 --top 300 --duration 600 --x 96 --seconds 30 > first.json
    check "request" "120 6 True" "$(field '" ".join(str(v) for v in [j["request"]["bucketCount"], j["request"]["bucketIndex"], j["newBucket"]])' < first.json)"
    check "bubble above" '{"placement": "above", "x": 96.0, "y": -62.0}' "$(field 'j["bubble"]' < first.json)"
    check "same bucket" "False" "$("$dev" video hover --track-width 960 --top 300 --duration 600 --x 97 --seconds 31 --previous first.json | field 'str(j["newBucket"])')"
    check "next bucket" "True" "$("$dev" video hover --track-width 960 --top 300 --duration 600 --x 112 --seconds 35 --previous first.json | field 'str(j["newBucket"])')"
    check "near the top" '{"placement": "below", "x": 90.0, "y": 84.0}' "$("$dev" video hover --track-width 960 --top 40 --duration 600 --x 10 --seconds 1 | field 'j["bubble"]')"
    check "unknown duration" "False None" "$("$dev" video hover --track-width 960 --top 300 --duration 0 --x 10 --seconds 1 | field '" ".join(str(v) for v in [j["shows"], j["bubble"]])')"
    expectFailure "missing seconds" "missing required option --seconds" "$dev" video hover --track-width 960 --top 300 --duration 600 --x 10
    echo '{"url": "/m/a.mov"}' > partial.json
    expectFailure "bad previous" "partial.json: a request has url, duration, trackWidth, bucketCount and bucketIndex" "$dev" video hover --track-width 960 --top 300 --duration 600 --x 10 --seconds 1 --previous partial.json
}

scenario_play_mode_clamp() {
    "$dev" video play-mode-clamp --surface 1000 800 --bar 520 120 --panel 320 400 --offset 0 -900 > up.json
    check "bar stops at the inset" "-616.0 -192.0 520.0 320.0" "$(field '" ".join(str(v) for v in [j["barOffset"]["y"], j["panelOffset"]["y"], j["barWidth"], j["panelWidth"]])' < up.json)"
    check "full screen" "-584.0 72.0" "$("$dev" video play-mode-clamp --surface 1000 800 --bar 520 120 --panel 320 400 --offset 0 -900 --full-screen | field '" ".join(str(v) for v in [j["barOffset"]["y"], j["topInset"]])')"
    check "narrow surface" "152.0 220.0" "$("$dev" video play-mode-clamp --surface 200 300 --bar 0 0 --panel 0 0 | field '" ".join(str(v) for v in [j["barWidth"], j["panelWidth"]])')"
    check "unmeasured passes" "-9000.0" "$("$dev" video play-mode-clamp --surface 1000 800 --bar 0 0 --panel 0 0 --offset -9000 5 | field 'str(j["barOffset"]["x"])')"
    expectFailure "one number" "--surface, --bar, --panel and --offset each take two numbers: W H" "$dev" video play-mode-clamp --surface 1000 --bar 5 5 --panel 3
}

scenario_toolbar() {
    echo '{"returnEntries": 1, "zoomScale": 2.5, "loaded": true, "canMoveToTrash": false}' > state.json
    "$dev" video toolbar --width 1600 --state state.json > wide.json 2> /dev/null
    check "wide row" "wide 250% False" "$(field '" ".join(str(v) for v in [j["row"], j["zoomPercentage"], j["controls"]["trash"]["enabled"]])' < wide.json)"
    check "back help" "Back to Previous File (Alt+Left or Esc)" "$(field 'j["controls"]["back"]["help"]' < wide.json)"
    echo '{"saving": true, "loaded": true}' > saving.json
    "$dev" video toolbar --width 300 --state saving.json > compact.json 2> /dev/null
    check "compact menu while saving" "compact [True, True, True, True, False, False]" "$(field '" ".join(str(v) for v in [j["row"], [i["enabled"] for i in j["moreActions"]]])' < compact.json)"
    echo '[1]' > bad.json
    expectFailure "state not an object" "bad.json: the state is a JSON object" "$dev" video toolbar --width 600 --state bad.json
    expectFailure "bad width" "--width: a width in pixels" "$dev" video toolbar --width 0 --state state.json
}

scenario_snapshot_flow() {
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=160x90:rate=10:duration=2 \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p Holiday.mov
    mkdir -p out
    "$dev" video snapshot-flow --source Holiday.mov --destination "folder:$PWD/out:Saved elsewhere" --reveal > folder.json 2> /dev/null
    check "folder with notice" "Saved Holiday.jpg — Saved elsewhere False 1" "$(field '" ".join(str(v) for v in [j["status"], j["failed"], len(j["revealed"])])' < folder.json)"
    test -s out/Holiday.jpg || { echo "FAIL no snapshot written"; failures=$((failures + 1)); }
    check "alt asks, cancel saves nothing" "Holiday.jpg None" "$("$dev" video snapshot-flow --source Holiday.mov --destination "folder:$PWD/out" --alt --choose cancel 2> /dev/null | field '" ".join(str(v) for v in [j["asked"]["name"], j["written"]])')"
    check "ask writes the chosen file" "Saved picked.jpg" "$("$dev" video snapshot-flow --source Holiday.mov --destination ask --choose "$PWD/picked.jpg" 2> /dev/null | field 'j["status"]')"
    check "resolve failure" "TVR-EXP-0001 1 None" "$("$dev" video snapshot-flow --source Holiday.mov --destination fail 2> /dev/null | field '" ".join(str(v) for v in [j["reports"][0]["code"], len(j["reports"]), j["status"]])')"
    expectFailure "unknown destination" "--destination: folder:DIR[:NOTICE], ask or fail" "$dev" video snapshot-flow --source Holiday.mov --destination elsewhere
}

run_scenarios "${2:-}"
