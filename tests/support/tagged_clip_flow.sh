# The setting of the whole-application flows over one tagged clip, sourced
# by a flow already running under its X server, in its empty work folder:
#   . "$here/../support/tagged_clip_flow.sh"
#   tagged_clip_flow ROOT-UUID START END    (the Moment "Harbour" from START s to END s)
# Sets the automation mode's temporary root and XDG folders (C.UTF-8, no
# sound server), makes a 30 s clip with ffmpeg lavfi in its folder, stores
# the Moment with `tovrin-dev tags edit` in the support folder the mode
# uses, and leaves: folder, clip, database, check WHAT EXPECTED ACTUAL (its
# misses counted in failures) and moments (the clip's Moments, "start-end"
# a line; exported with dev and database for --run steps). Needs $dev.

tagged_clip_flow() {  # tagged_clip_flow ROOT-UUID START END
    local uuid=$1 start=$2 end=$3
    unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
    export QT_MEDIA_BACKEND=ffmpeg
    # Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
    export QT_XCB_GL_INTEGRATION=none
    # No sound server: the clip is silent, and no audio output is attached.
    export PULSE_SERVER="unix:$PWD/no-sound-server"
    export TOVRIN_UI_TEST_ROOT="$PWD/TovrinUITests/$uuid"
    export TOVRIN_UI_TEST_TOKEN="${uuid^^}"
    export TOVRIN_UI_TEST_WINDOW_WIDTH=1200 TOVRIN_UI_TEST_WINDOW_HEIGHT=760
    support="$TOVRIN_UI_TEST_ROOT/Application Support"
    database="$support/user-tags.sqlite"
    folder="$TOVRIN_UI_TEST_ROOT/Library/Clips"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$support" "$folder"
    clip="$folder/harbour.mp4"
    ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=320x180:rate=25:duration=30 -c:v libx264 \
        -preset ultrafast -pix_fmt yuv420p "$clip" || return 1
    failures=0
    export dev database
    export -f moments
    # The Moment, stored as the tag sheet would: the clip observed as a tag
    # source, then "Harbour" assigned to the range of it.
    "$dev" tags observe "$clip" --bookmark >observed.json || return 1
    python3 - "$start" "$end" <<'PY' || return 1
import json, sys
source = json.load(open("observed.json"))["source"]
start, end = float(sys.argv[1]), float(sys.argv[2])
json.dump({"names": ["Harbour"], "sources": [source],
           "targets": [{"sourceID": source["id"],
                        "extent": {"range": {"_0": {"startSeconds": start, "endSeconds": end}}}}]},
          open("assign.json", "w"))
PY
    "$dev" tags edit --db "$database" assign assign.json >assigned.json || { cat assigned.json; return 1; }
    check "the Moment is stored beforehand" "$start-$end" "$(moments)"
}

. "$(dirname "${BASH_SOURCE[0]}")/flow_checks.sh"

# The clip's Moments in the database, one "start-end" a line.
moments() {
    "$dev" tags archive --db "$database" | python3 -c '
import json, sys
for a in json.load(sys.stdin)["assignments"]:
    r = a["target"]["extent"].get("range")
    if r: print("%g-%g" % (r["_0"]["startSeconds"], r["_0"]["endSeconds"]))'
}
