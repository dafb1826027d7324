#!/bin/bash
# End to end through tovrin-dev: the playback progress store on a support
# folder (the file's bytes, a damaged file moved aside, pruning at load, a
# renamed file found again, a folder that refuses writes), replays of the
# open timeline, the source asset cache and the viewer model, and how the
# viewer replays read their scripts.
# Usage: tovrin_dev_video_test.sh TOVRIN-DEV [SCENARIO]; each scenario has a
# scratch folder of its own (see tovrin_dev_scenarios.sh).
set -u
dev="$1"
source "$(cd "$(dirname "$0")" && pwd)/../../support/tovrin_dev_scenarios.sh"

progress() { "$dev" video progress "$@" --support "$PWD/support"; }

scenario_file_form() {
    printf 'a video' > "$PWD/Talk.mov"
    printf 'another' > "$PWD/Clip.mov"
    check "identity" "$PWD/Talk.mov 7" "$("$dev" video progress identity "$PWD/./Talk.mov" | field 'j["identity"]["url"] + " " + str(j["identity"]["fileSize"])')"
    check "no identity" "null" "$("$dev" video progress identity "$PWD/missing.mov" | field 'j["identity"]')"
    check "fresh flush writes nothing" "0 False" "$(progress flush | field 'str(j["durableWriteCount"]) + " " + str(j["isDirty"])')"
    [[ ! -e support/video-playback-progress.json ]] || { echo "FAIL file made without a change"; failures=$((failures + 1)); }
    check "unsaved without flush" "True True" "$(progress record "$PWD/Talk.mov" --position 40 --duration 100 | field 'str(j["isDirty"]) + " " + str(j["hasPendingWrite"])')"
    progress record "$PWD/Talk.mov" --position 40 --duration 100 --at 700000000.5 --flush > /dev/null
    progress record "$PWD/Clip.mov" --position 812.25 --duration 3600 --at 700000001 --flush > /dev/null
    local file=support/video-playback-progress.json
    check "no spaces" "" "$(grep -c ' ' "$file" | grep -v '^0$')"
    check "escaped slashes" "$PWD/Clip.mov" "$(grep -o '"path":"[^"]*"' "$file" | head -1 | sed 's/^"path":"//; s/"$//; s#\\/#/#g')"
    grep -q '"path":"\\/' "$file" || { echo "FAIL path slashes not escaped"; failures=$((failures + 1)); }
    check "key order" "records schemaVersion|bookmark creationDate durationSeconds fileSize modificationDate path positionSeconds updatedAt" \
        "$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p); print(" ".join(k for k,_ in d) + "|" + " ".join(k for k,_ in dict(d)["records"][0]))' "$file")"
    check "newest first" "812.25 700000001 40 700000000.5" \
        "$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["records"]; print(" ".join("%g %.10g" % (x["positionSeconds"], x["updatedAt"]) for x in r))' "$file")"
    check "list" "2 0" "$(progress list | field 'str(len(j["records"])) + " " + str(j["durableWriteCount"])')"
    check "resume" "40.0" "$(progress resume "$PWD/Talk.mov" | field 'j["resumePosition"]')"
    check "complete forgets" "1" "$(progress record "$PWD/Talk.mov" --position 99 --duration 100 --flush | field 'len(j["records"])')"
    check "forget" "0" "$(progress forget "$PWD/Clip.mov" --flush | field 'len(j["records"])')"
    check "empty file" '{"records":[],"schemaVersion":1}' "$(cat "$file")"
    expectFailure "no file" "$PWD/missing.mov is not a regular file whose status can be read" \
        progress record "$PWD/missing.mov" --position 40 --duration 100
    expectFailure "no position" "--position is required" progress record "$PWD/Talk.mov" --duration 100
    check "nan changes nothing" "0 False" "$(progress record "$PWD/Talk.mov" --position nan --duration 100 | field 'str(len(j["records"])) + " " + str(j["isDirty"])')"
}

scenario_debounced_write() {
    printf 'a video' > "$PWD/Talk.mov"
    check "waits, then writes" "1 False False" "$(progress record "$PWD/Talk.mov" --position 40 --duration 100 --wait | field 'str(j["durableWriteCount"]) + " " + str(j["isDirty"]) + " " + str(j["hasPendingWrite"])')"
    check "written" "40.0" "$(progress resume "$PWD/Talk.mov" | field 'j["resumePosition"]')"
}

scenario_damaged_files() {
    mkdir support
    printf '{"records":[],"schemaVersion":2}' > support/video-playback-progress.json
    check "version 2" "0" "$(progress list | field 'len(j["records"])')"
    check "moved aside" '{"records":[],"schemaVersion":2}' "$(cat support/video-playback-progress.corrupt.json)"
    printf '{"records":[{"creationDate":1,"durationSeconds":100,"fileSize":3,"modificationDate":1,"positionSeconds":40,"updatedAt":1}],"schemaVersion":1}' \
        > support/video-playback-progress.json
    progress list > /dev/null
    [[ -f support/video-playback-progress.corrupt-1.json && ! -e support/video-playback-progress.json ]] ||
        { echo "FAIL second damaged file not at corrupt-1"; failures=$((failures + 1)); }
    printf 'a video' > "$PWD/Talk.mov"
    progress record "$PWD/Talk.mov" --position 40 --duration 100 --flush > /dev/null
    check "new file" "1 1" "$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["schemaVersion"], len(d["records"]))' support/video-playback-progress.json)"
}

scenario_pruned_at_load() {
    mkdir support
    python3 - support/video-playback-progress.json <<'PY'
import json, sys
records = [{"creationDate": 1, "durationSeconds": 100, "fileSize": 3, "modificationDate": 1,
            "path": "/media/%d.mov" % i, "positionSeconds": 40, "updatedAt": (i * 7) % 600} for i in range(600)]
open(sys.argv[1], "w").write(json.dumps({"records": records, "schemaVersion": 1}))
PY
    cp support/video-playback-progress.json before.json
    check "500 newest" "500 /media/257.mov" "$(progress list | field 'str(len(j["records"])) + " " + j["records"][0]["path"]')"
    cmp -s before.json support/video-playback-progress.json || { echo "FAIL file changed at load"; failures=$((failures + 1)); }
    printf 'a video' > "$PWD/Talk.mov"
    progress record "$PWD/Talk.mov" --position 40 --duration 100 --flush > /dev/null
    check "written pruned" "500" "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["records"]))' support/video-playback-progress.json)"
}

scenario_renamed_file() {
    mkdir -p Clips
    printf 'a video' > Clips/Talk.mov
    progress record "$PWD/Clips/Talk.mov" --position 812.5 --duration 3600 --flush > /dev/null
    mv Clips/Talk.mov "Clips/Talk (final).mov"
    check "found again" "812.5" "$(progress resume "$PWD/Clips/Talk (final).mov" --flush | field 'j["resumePosition"]')"
    check "rewritten" "$PWD/Clips/Talk (final).mov" "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["records"][0]["path"])' support/video-playback-progress.json)"
    printf ' changed' >> "Clips/Talk (final).mov"
    check "changed file" "null 0" "$(progress resume "$PWD/Clips/Talk (final).mov" --flush | field 'str(j["resumePosition"]).replace("None", "null") + " " + str(len(j["records"]))')"
}

scenario_refused_writes() {
    printf 'a video' > "$PWD/Talk.mov"
    printf 'a file where the folder would be' > blocked
    mkdir journal
    local out err
    out=$(TOVRIN_LOG_STDERR=1 "$dev" video progress record "$PWD/Talk.mov" --position 40 --duration 100 --flush \
        --support "$PWD/blocked/support" --journal "$PWD/journal" 2> err.txt)
    local status=$?
    check "exit" "1" "$status"
    check "failure" "TVR-MED-0001 Playback Position Could Not Be Saved unavailable 1" \
        "$(printf '%s' "$out" | field 'j["failures"][0]["code"] + " " + j["failures"][0]["presentation"]["title"] + " " + j["failures"][0]["settlement"] + " " + str(len(j["records"]))')"
    check "message" "tovrin-dev: Playback Position Could Not Be Saved: Tovrin could not update local video progress. Code: TVR-MED-0001" \
        "$(grep '^tovrin-dev:' err.txt)"
    grep -q 'Failure code=TVR-MED-0001 operation=media.playback .*nativeDomain=POSIX nativeCode=20' err.txt ||
        { echo "FAIL log line"; cat err.txt; failures=$((failures + 1)); }
    grep -q 'TVR-MED-0001' journal/Diagnostics/recent-issues.json || { echo "FAIL journal"; failures=$((failures + 1)); }
    check "still dirty" "true" "$(printf '%s' "$out" | field 'j["isDirty"]')"
}

scenario_timeline() {
    cat > script.txt <<'TXT'
# an autoplay open that completes, then one superseded and one cancelled
begin browser true
tick 0.25
mark viewer
mark ready
mark frame
tick 0.5
mark playing
mark advancing
begin quickViewer false
tick 1
mark ready
begin viewer false
finish cancelled
TXT
    local out
    out=$("$dev" video timeline --script script.txt)
    check "lines" "13" "$(printf '%s\n' "$out" | wc -l)"
    check "pending while open" "pending 0" "$(printf '%s\n' "$out" | sed -n 2p | field 'j["latestRecordJSON"] + " " + str(j["records"])')"
    check "complete" '"route":"browser","outcome":"complete","seconds":{"advancing":0.75,"frame":0.25,"playing":0.75,"ready":0.25,"viewer":0.25}} 1' \
        "$(printf '%s\n' "$out" | sed -n 8p | field 'j["latestRecordJSON"][45:] + " " + str(j["records"])')"
    check "upper-case id first" "1" "$(printf '%s\n' "$out" | sed -n 8p | field 'j["latestRecordJSON"]' | grep -cE '^\{"id":"[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}","route"')"
    # The superseded open is recorded, but a new one is under way.
    check "superseded" "pending 2" "$(printf '%s\n' "$out" | sed -n 12p | field 'j["latestRecordJSON"] + " " + str(j["records"])')"
    check "cancelled" '"route":"viewer","outcome":"cancelled","seconds":{}} 3' \
        "$(printf '%s\n' "$out" | sed -n 13p | field 'j["latestRecordJSON"][45:] + " " + str(j["records"])')"
    expectFailure "bad stage" "line 1: unknown stage \"Ready\"" sh -c "printf 'mark Ready\n' | '$dev' video timeline"
    expectFailure "bad tick" "line 2: tick needs a finite number of seconds, 0 or more" sh -c "printf 'begin viewer false\ntick -1\n' | '$dev' video timeline"
}

scenario_assets() {
    printf 'a' > a.mov
    printf 'b' > b.mov
    printf 'c' > c.mov
    ln -s a.mov link.mov
    mkdir folder.mov
    local out
    out=$(printf 'open a.mov\nopen b.mov\nopen ./a.mov\nopen c.mov\nopen b.mov\ntouch b.mov\nopen b.mov\nopen link.mov\ndiscard b.mov\nopen folder.mov\nopen missing.mov\n' | "$dev" video assets)
    local summary
    summary=$(printf '%s\n' "$out" | python3 -c '
import json, os, sys
here = os.getcwd() + "/"
for line in sys.stdin:
    j = json.loads(line)
    keys = ",".join(k[len(here):] if k.startswith(here) else k for k in j["keys"])
    if "open" in j: print("open %s %s %d [%s]" % (j["open"], j["reused"], j["asset"], keys))
    else: print("%s [%s]" % (next(k for k in ("touch", "discard") if k in j), keys))')
    check "replay" "open a.mov False 1 [a.mov]
open b.mov False 2 [a.mov,b.mov]
open ./a.mov True 1 [b.mov,a.mov]
open c.mov False 3 [a.mov,c.mov]
open b.mov False 4 [c.mov,b.mov]
touch [c.mov,b.mov]
open b.mov False 5 [c.mov,b.mov]
open link.mov False 6 [b.mov,link.mov]
discard [link.mov]
open folder.mov False 7 [link.mov]
open missing.mov False 8 [link.mov]" "$summary"
}

scenario_viewer_sim() {
    printf 'a video' > "$PWD/Talk.mov"
    local summary
    summary=$(printf '%s\n' \
        "request autoplay Talk.mov browser" "load Talk.mov" "item ready" "duration 600" "seek-complete finished" \
        "tick 125.25" "pause" "load none" \
        "request autoplay Talk.mov navigation" "load Talk.mov" "item ready" "duration 600" "seek-complete finished" \
        "remote skip-back" "terminate" |
        "$dev" video sim --support "$PWD/support" | python3 -c '
import json, sys
for line in sys.stdin:
    j = json.loads(line)
    intent = j["resolvedOpenIntent"]
    print("%s|%s|%g|%s|%d|%s" % (j["line"], intent["source"] if intent else "-", j["currentTime"], j["isPlaying"],
                                 j["durableWriteCount"], ",".join(j["playerCalls"]).replace(sys.argv[1], "")))' "$PWD/")
    check "resume through the sim" "request autoplay Talk.mov browser|-|0|False|0|
load Talk.mov|beginning|0|False|0|setSource(Talk.mov),setVolume(1),setMuted(false),loadVideoTrack
item ready|beginning|0|False|0|loadDuration,seekExact(0)
duration 600|beginning|0|False|0|
seek-complete finished|beginning|0|True|0|play(1)
tick 125.25|beginning|125.25|True|0|
pause|beginning|125.25|False|1|pause
load none|-|0|False|1|pause,setSource(none),setVolume(1),setMuted(false)
request autoplay Talk.mov navigation|-|0|False|1|
load Talk.mov|remembered|0|False|1|setSource(Talk.mov),setVolume(1),setMuted(false),loadVideoTrack
item ready|remembered|125.25|False|1|loadDuration,seekExact(125.25)
duration 600|remembered|125.25|False|1|
seek-complete finished|remembered|125.25|True|1|play(1)
remote skip-back|remembered|120.25|True|1|seekExact(120.25)
terminate|remembered|120.25|True|2|" "$summary"
    printf 'play\nseek\n' > script.txt
    expectFailure "malformed line" "line 2: usage: seek S" "$dev" video sim --script script.txt
}

# The viewer replays read their scripts alike: lines trimmed of spaces, tabs
# and carriage returns, blank lines and comments skipped, Moment ranges
# parsed, and a bad line told by its number in the file.
scenario_replay_scripts() {
    printf '# the steps\r\n\r\n  load a.m4a\r\n\tloaded 60 \r\nmoments 10-12,30-31\r\n   # done\n' > audio.txt
    check "audio sim: the lines as written" "load a.m4a|loaded 60|moments 10-12,30-31|[[10.0, 12.0], [30.0, 31.0]]" \
        "$("$dev" audio sim --script audio.txt | python3 -c '
import json, sys
steps = [json.loads(line) for line in sys.stdin]
print("|".join(s["line"] for s in steps) + "|" + json.dumps(steps[-1]["state"]["previewRanges"]))')"
    check "audio sim: standard input alike" "3" "$("$dev" audio sim < audio.txt | wc -l | tr -d ' ')"
    printf 'load a.m4a\nloaded 60\n\n# ranges\nmoments 10-12,x\n' > bad-range.txt
    expectFailure "audio sim: a bad range by its line" 'line 5: a range is START-END, not "x"' \
        "$dev" audio sim --script bad-range.txt
    printf 'load a.m4a\r\n# c\r\n\tseek\r\n' > bad-usage.txt
    expectFailure "audio sim: a bad line by its number" "line 3: usage: seek S" "$dev" audio sim --script bad-usage.txt
    printf '\n# c\nmoments 1-2,-3\n' > video.txt
    expectFailure "video sim: a bad range by its line" 'line 3: a range is START-END, not "-3"' \
        "$dev" video sim --script video.txt
    expectFailure "a script that is not there" "cannot read the script $PWD/missing.txt" \
        "$dev" audio sim --script "$PWD/missing.txt"
    ffmpeg -loglevel error -nostdin -f lavfi -i color=c=red:size=16x16 -frames:v 1 picture.png
    printf 'zoom in\r\n\r\n# c\r\n  spin 90\r\n' > image.txt
    check "image load: a bad step by its line" 'line 4: unknown step "spin 90"' \
        "$("$dev" image load picture.png --script image.txt --defaults "$PWD/Tovrin.conf" 2>&1 >/dev/null |
            grep -o 'line [0-9]*: unknown step "[^"]*"')"
}

run_scenarios "${2:-}"
