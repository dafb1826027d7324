#!/bin/bash
# End to end through tovrin-dev: the words of a picture rendered with
# ImageMagick, the failures of the analysis, and the exact frame of a clip
# whose frame number is burned in (read back by the same OCR), also with a
# 90° display matrix. Skips (77) without ImageMagick or ffmpeg, and all but
# the failure scenario without the English OCR data (tesseract-ocr-eng).
# Usage: tovrin_dev_livetext_test.sh TOVRIN-DEV [SCENARIO]
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME

for tool in convert ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
has_english() {
    [[ -n "${TESSDATA_PREFIX:-}" && -e "$TESSDATA_PREFIX/eng.traineddata" ]] ||
        compgen -G "/usr/share/tesseract-ocr/*/tessdata/eng.traineddata" >/dev/null
}
if [[ "${2:-}" != failures ]] && ! has_english; then
    echo "SKIP: tesseract-ocr-eng is not installed"
    exit 77
fi

font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf  # fonts-dejavu-core; ImageMagick's own default may be missing

scenario_words() {
    # One line, and two lines of which the second is set apart.
    convert -size 800x200 xc:white -font "$font" -fill black -pointsize 48 -annotate +20+120 "Harbour Street Lights" one.png
    convert -size 800x300 xc:white -font "$font" -fill black -pointsize 48 -annotate +20+100 "Quiet morning" \
        -annotate +20+220 "Seven bridges" two.png
    "$dev" livetext analyze one.png >one.json || { check "analyze one.png" 0 $?; return; }
    check "the words in order" '["Harbour", "Street", "Lights"]' "$(field '[w["text"] for w in j["words"]]' <one.json)"
    check "the picture's size" '{"height": 200, "width": 800}' "$(field 'j["imageSize"]' <one.json)"
    check "one line of three words" '[["Harbour Street Lights", 3]]' "$(field '[[l["text"], l["wordCount"]] for l in j["lines"]]' <one.json)"
    # Boxes in the picture's pixels, left to right, inside the annotated band.
    check "boxes run left to right" true "$(field 'all(a["box"]["x"] + a["box"]["width"] <= b["box"]["x"] for a, b in zip(j["words"], j["words"][1:]))' <one.json)"
    check "boxes sit on the text" true "$(field 'all(70 <= w["box"]["y"] <= 105 and 110 <= w["box"]["y"] + w["box"]["height"] <= 140 for w in j["words"])' <one.json)"
    "$dev" livetext analyze two.png >two.json || { check "analyze two.png" 0 $?; return; }
    check "two lines, each its words" '[["Quiet morning", 0], ["Seven bridges", 2]]' \
        "$(field '[[l["text"], l["firstWord"]] for l in j["lines"]]' <two.json)"
    check "words know their line" '[0, 0, 1, 1]' "$(field '[w["line"] for w in j["words"]]' <two.json)"
}

scenario_failures() {
    printf 'not a picture' >broken.png
    expectFailure "an unreadable picture" "cannot read the image broken.png: Unsupported image format" \
        "$dev" livetext analyze broken.png
    convert -size 200x100 xc:white blank.png
    mkdir empty-tessdata
    expectFailure "no language data" \
        "no OCR language is installed: Tesseract found no \"eng\" language data under TESSDATA_PREFIX $PWD/empty-tessdata" \
        env TESSDATA_PREFIX="$PWD/empty-tessdata" "$dev" livetext analyze blank.png
    expectFailure "no picture" "usage: livetext analyze IMAGE" "$dev" livetext analyze
    expectFailure "not a video" "no frame of broken.png at that time" "$dev" livetext frame broken.png --at 0 --out x.png
    check "no file is left for a failed frame" no "$([[ -e x.png ]] && echo yes || echo no)"
}

# A 640x360 clip at 25 frames a second with "frame N+100" in a white box
# (three digits read more surely than one).
counter_clip() {  # counter_clip OUT [extra output options...]
    local out="$1"
    shift
    ffmpeg -loglevel error -nostdin -f lavfi \
        -i "testsrc2=size=640x360:rate=25:duration=3,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='frame %{eif\\:n+100\\:d}':fontsize=64:fontcolor=black:box=1:boxcolor=white:boxborderw=24:x=60:y=100" \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$@" "$out"
}

# The three-digit number among a picture's words (the test pattern's own
# marks may come before it in reading order).
frame_number() {  # frame_number PNG
    "$dev" livetext analyze "$1" | field 'next((w["text"] for w in j["words"] if w["text"].isdigit() and len(w["text"]) == 3), "none")'
}

scenario_exact_frames() {
    counter_clip counter.mp4
    # The frame whose interval holds the time: frame n covers [n/25, (n+1)/25).
    local at expected
    for case in 0:100 1.5:137 1.519:137 1.52:138 2.999:174; do
        at="${case%%:*}"
        expected="${case#*:}"
        "$dev" livetext frame counter.mp4 --at "$at" --out "f$at.png" >frame.json || { check "frame at $at" 0 $?; continue; }
        check "frame at $at is upright and full size" '[640, 360]' "$(field '[j["width"], j["height"]]' <frame.json)"
        check "frame at $at shows $expected" "$expected" "$(frame_number "f$at.png")"
    done
}

scenario_display_matrix() {
    counter_clip plain.mp4
    # A display matrix of a quarter turn, the pixels untouched.
    ffmpeg -loglevel error -nostdin -i plain.mp4 -c copy -metadata:s:v:0 rotate=90 turned.mp4
    "$dev" livetext frame turned.mp4 --at 1 --out turned.png >frame.json || { check "frame" 0 $?; return; }
    check "the frame is turned as the matrix says" '[360, 640]' "$(field '[j["width"], j["height"]]' <frame.json)"
    # ffmpeg's own decode, turned the same way, is the same picture but for
    # the colour conversion's rounding; the other quarter turn is far off.
    ffmpeg -loglevel error -nostdin -ss 1 -i turned.mp4 -frames:v 1 reference.png
    check "the same picture as ffmpeg's turned frame" yes \
        "$(compare -metric RMSE turned.png reference.png null: 2>&1 | python3 -c 'import sys,re; print("yes" if float(re.search(r"\(([0-9.e-]+)\)", sys.stdin.read()).group(1)) < 0.06 else "no")')"
    # Turned back upright, the number reads again.
    convert turned.png -rotate 90 upright.png
    check "turned upright it shows frame 125" 125 "$(frame_number upright.png)"
}

run_scenarios "${2:-}"
