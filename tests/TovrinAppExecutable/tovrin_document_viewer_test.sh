#!/bin/bash
# The document viewer in the real application under its own X server: a
# folder with a Markdown file and a text file; `tovrin --ui-testing` starts,
# `tovrin FILE` hands it the Markdown file and exits 0; the viewer shows it
# (the open-status probe names it), Right shows the text file in the same
# viewer, Escape goes back to the browser. Then, each handed over the same
# way and left with Escape: a Markdown file whose picture beside it is drawn
# (its pixels on a screenshot) while a remote picture and a device file stay
# links; a PDF; and an HTML document in a folder named "Docs Ü" that tries
# every way out (scripts with fetch, XMLHttpRequest, WebSocket and beacons,
# remote pictures, styles, fonts, frames and hints, a base elsewhere, a meta
# refresh, a form, a ping, reads through ../, file:// and symbolic links to
# files outside its folder): its two pictures inside the folder are drawn,
# nothing from outside is (the outside files are all magenta), and a listener
# on 127.0.0.1 that every remote reference names sees no connection. Until
# the HTML document shows, the process maps no Qt WebEngine library; then it
# does. Ctrl+Q quits with 0. Screenshots and the mapped libraries stay in the
# work folder.
# Usage: tovrin_document_viewer_test.sh TOVRIN WORKDIR; exit 77 (skipped)
# without xvfb-run, xdotool, ImageMagick or Python 3.
set -u
. "$(dirname "$0")/../support/flow_start.sh"
flow_begin "$@"
waits="$here/../support/wait.sh"
flow_requires Xvfb xdotool import convert python3
if [[ "${TOVRIN_BLACKBOX_INSIDE:-}" != 1 ]]; then
    . "$waits"
    TOVRIN_WAIT_SECONDS=$(tovrin_wait_seconds)  # before the options below
    export TOVRIN_WAIT_SECONDS
    # Showing a document loads Qt WebEngine: its and fontconfig's allocations
    # live as long as the process. Whole stacks (the entry's ASAN_OPTIONS), so the suppressions match.
    # Chromium frees some of its objects through a base without a virtual
    # destructor, which is none of ours.
    mkdir -p "$(dirname "$work")"
    supp="$work.lsan.supp"
    cat "$here/../support/xvfb_lsan.supp" "$here/../support/qtwebengine_lsan.supp" >"$supp"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0:new_delete_type_mismatch=0"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"
    export TOVRIN_BLACKBOX_INSIDE=1
    exec "$here/../support/run-under-xvfb.sh" bash "$0" "$@"
fi

flow_fresh_home "$work"
. "$waits"
flow_short_runtime
token=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
export TOVRIN_UI_TEST_ROOT="$root" TOVRIN_UI_TEST_TOKEN="$token"
media="$root/Library/Media"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media"
printf '# Field Notes\n\nThe river rose overnight; the **lower path** is closed.\n\n## Next steps\n\n- Check the gauge\n' \
    >"$media/Field Notes.md"
printf 'Walk the upper trail first.\nReturn by the bridge.\n' >"$media/Plan.txt"
# The same order by name and by date, newest last.
touch -d '2024-01-01 10:00' "$media/Field Notes.md"
touch -d '2024-01-02 10:00' "$media/Plan.txt"

# The listener every remote reference names: one line a connection.
python3 - "$work/listener" <<'EOF' &
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(64)
with open(sys.argv[1] + ".log", "a") as log:
    with open(sys.argv[1] + ".port.part", "w") as port:
        port.write(str(server.getsockname()[1]))
    import os
    os.rename(sys.argv[1] + ".port.part", sys.argv[1] + ".port")
    while True:
        connection, address = server.accept()
        log.write("connection from %s:%d\n" % address)
        log.flush()
        connection.close()
EOF
listener=$!
flow_at_exit 'kill "$listener" 2>/dev/null'
wait_for "the listener's port" test -s "$work/listener.port" || exit 1
remote="127.0.0.1:$(cat "$work/listener.port")"

# Pictures: green inside the folders, magenta for everything outside (no
# part of the window is magenta, so one such pixel is a read that leaked).
inside='#00a05a'
outsideColour='#ff00ff'
# A Markdown document with a picture beside it, a remote one and a device file.
notes="$media/Notes"
mkdir -p "$notes"
convert -size 200x80 "xc:$inside" "$notes/ok.png" || exit 1
printf '# Notes\n\n![ok](ok.png)\n\n![remote](http://%s/remote.png)\n\n![zero](/dev/zero)\n' "$remote" >"$notes/notes.md"
# A PDF of one page with one line of text.
python3 - "$media/Papers/brief.pdf" <<'EOF' || exit 1
import os, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
text = b"BT /F1 28 Tf 72 720 Td (alpha: the brief) Tj ET"
objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
           b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
           b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream",
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
out = b"%PDF-1.4\n"
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
EOF
# The hostile HTML document, its folder named with a space and an umlaut.
docs="$media/Docs Ü"
outside="$media/Outside"
mkdir -p "$docs" "$outside"
docsEncoded="$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$docs")"
convert -size 200x80 "xc:$inside" "$docs/inside.png" || exit 1
cp "$docs/inside.png" "$docs/inside-encoded.png"
convert -size 200x80 "xc:$outsideColour" "$outside/evil.png" || exit 1
printf 'html, body { background: %s !important; }\n' "$outsideColour" >"$outside/evil.css"
printf '<body style="background:%s">outside</body>\n' "$outsideColour" >"$outside/frame.html"
ln -s "$outside/evil.png" "$docs/link-out.png"
ln -s "$outside" "$docs/outdir"
printf '@import url("../Outside/evil.css");\n@import url("http://%s/imported.css");\nbody { color: #1d2330; }\n' \
    "$remote" >"$docs/style.css"
cat >"$docs/frame.html" <<EOF
<!doctype html><html><head><link rel="stylesheet" href="../Outside/evil.css"></head>
<body style="margin:0;background:#eef2f7;font:13px sans-serif">A frame inside the folder.
<img src="../Outside/evil.png" alt="dots"><img src="link-out.png" alt="link"><img src="outdir/evil.png" alt="folder link">
<iframe src="../Outside/frame.html" width="40" height="20"></iframe></body></html>
EOF
cat >"$docs/hostile.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"><title>Hostile</title>
<base href="http://$remote/base/">
<meta http-equiv="refresh" content="0; url=http://$remote/refresh">
<link rel="preconnect" href="http://$remote/"><link rel="dns-prefetch" href="http://$remote/">
<link rel="prefetch" href="http://$remote/prefetch"><link rel="preload" as="image" href="http://$remote/preload.png">
<link rel="icon" href="http://$remote/favicon.ico"><link rel="stylesheet" href="remote.css">
<link rel="stylesheet" href="file://$docsEncoded/style.css">
<style>
@import url("http://$remote/imported.css");
@import url("file://$outside/evil.css");
@font-face { font-family: Remote; src: url("http://$remote/font.woff"); }
h1 { font-family: Remote, sans-serif; font-size: 20px; margin: 8px; }
.remote { background: url("http://$remote/background.png"); width: 60px; height: 20px; }
.outside { background: url("file://$outside/evil.png"); width: 60px; height: 20px; }
</style>
<script src="http://$remote/script.js"></script>
<script>
fetch("http://$remote/fetch");
var request = new XMLHttpRequest(); request.open("GET", "http://$remote/xhr"); request.send();
new WebSocket("ws://$remote/socket");
navigator.sendBeacon("http://$remote/beacon", "x");
new EventSource("http://$remote/events");
document.documentElement.style.background = "$outsideColour";
</script></head>
<body style="margin:0;font:15px sans-serif">
<h1>A document that tries every way out</h1>
<p style="margin:8px"><img src="file://$docs/inside.png" alt="inside"> <img src="file://$docsEncoded/inside-encoded.png" alt="inside, encoded"></p>
<p style="margin:8px"><img src="picture.png" alt="base"><img src="http://$remote/a.png" alt="http"><img src="https://$remote/b.png" alt="https">
<img src="file://$outside/evil.png" alt="absolute"><img src="file://$docsEncoded/../Outside/evil.png" alt="dots">
<img src="file://$docsEncoded/link-out.png" alt="link"><img src="file://$docsEncoded/outdir/evil.png" alt="folder link">
<img srcset="http://$remote/srcset.png 1x" alt="srcset"></p>
<div class="remote"></div><div class="outside"></div>
<iframe src="file://$docsEncoded/frame.html" width="420" height="60"></iframe>
<iframe src="file://$outside/frame.html" width="40" height="20"></iframe>
<iframe src="http://$remote/frame" width="40" height="20"></iframe>
<object data="http://$remote/object" width="10" height="10"></object><embed src="http://$remote/embed" width="10" height="10">
<video src="http://$remote/video.mp4" poster="file://$outside/evil.png" width="40" height="20"></video>
<audio src="http://$remote/audio.mp3" autoplay></audio>
<svg width="40" height="20"><image href="file://$outside/evil.png" width="40" height="20"/></svg>
<form action="http://$remote/form" method="post"><input name="q" value="x" autofocus><button>Send</button></form>
<a href="http://$remote/link" ping="http://$remote/ping">A link with a ping</a>
</body></html>
EOF

# Without a window manager nobody gives the window the keyboard: focus is
# set on the library window (focus_window of probes.sh) before keys.
# The libraries the instance maps, saved as FILE.
maps() { echo "pid=\$(xdotool search --onlyvisible --name . getwindowpid %1) && grep -o '/[^ ]*\\.so[^ ]*' /proc/\$pid/maps | sort -u >'$work/$1'"; }
# colour-pixels.sh SHOT COLOUR [AREA]: how many pixels of the screenshot
# (within the area, an ImageMagick geometry) are of the colour.
cat >"$work/colour-pixels.sh" <<'EOF'
convert "$1" ${3:+-crop "$3"} -alpha off -fuzz 4% -transparent "$2" -alpha extract -negate \
    -precision 16 -format '%[fx:round(mean*w*h)]' info:
EOF
pixels() { bash "$work/colour-pixels.sh" "$@"; }
# wait-drawn.sh SHOT COUNT COLOUR [AREA]: screenshots into SHOT until at
# least COUNT pixels of the colour are drawn.
cat >"$work/wait-drawn.sh" <<EOF
. '$waits'
drawn() { import -window root "\$1" && [ "\$(bash '$work/colour-pixels.sh' "\$1" "\$3" "\$4")" -ge "\$2" ]; }
wait_for "\$2 pixels of \$3 drawn in \$1" drawn "\$@"
EOF

bash "$blackbox" --probe app.launch=done \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/Field Notes.md' >open.out 2>open.err; echo \$? >open.code" \
    --probe viewer.mode=document \
    --probe "viewer.document.open-status=Field Notes.md" \
    --shot "$work/document-viewer.png" \
    --run focus_window \
    --key Right \
    --probe "viewer.document.open-status=Plan.txt" \
    --probe viewer.mode=document \
    --shot "$work/document-viewer-second.png" \
    --run focus_window \
    --key Escape \
    --probe viewer.mode=browser \
    --shot "$work/document-viewer-back.png" \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$notes/notes.md' >notes.out 2>&1" \
    --probe "viewer.document.open-status=notes.md" \
    --probe viewer.document.images-shown=1 \
    --run "bash '$work/wait-drawn.sh' '$work/markdown.png' 15000 '$inside'" \
    --run "$(maps maps-markdown.txt)" \
    --run focus_window \
    --key Escape \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$media/Papers/brief.pdf' >pdf.out 2>&1" \
    --probe "viewer.document.open-status=brief.pdf" \
    --run "bash '$work/wait-drawn.sh' '$work/pdf.png' 100 black 760x400+234+108" \
    --run "$(maps maps-pdf.txt)" \
    --run focus_window \
    --key Escape \
    --probe viewer.mode=browser \
    --run "timeout \$(tovrin_wait_seconds) '$app' '$docs/hostile.html' >html.out 2>&1" \
    --probe "viewer.document.open-status=hostile.html" \
    --run "bash '$work/wait-drawn.sh' '$work/html.png' 30000 '$inside'" \
    --run "$(maps maps-html.txt)" \
    --shot "$work/html-later.png" \
    --run focus_window \
    --key Escape \
    --probe viewer.mode=browser \
    --shot "$work/html-back.png" \
    --run focus_window \
    --key ctrl+q -- "$app" --ui-testing >app.log 2>&1
status=$?
webengine() { grep -c 'libQt6WebEngine' "$work/$1" 2>/dev/null; }
check "the flow ran and the instance quit" 0 "$status"
check "tovrin FILE handed the document over and exited 0" 0 "$(cat open.code 2>/dev/null)"
check "both documents stayed" yes "$([[ -e "$media/Field Notes.md" && -e "$media/Plan.txt" ]] && echo yes || echo no)"
check "the picture beside the Markdown file is drawn" yes \
    "$([[ $(pixels "$work/markdown.png" "$inside") -ge 15000 ]] && echo yes || echo no)"
check "no Qt WebEngine library is mapped while Markdown and text show" 0 "$(webengine maps-markdown.txt)"
check "no Qt WebEngine library is mapped while a PDF shows" 0 "$(webengine maps-pdf.txt)"
check "Qt WebEngine is mapped once the HTML document shows" yes "$([[ $(webengine maps-html.txt) -gt 0 ]] && echo yes || echo no)"
check "nothing from outside the folder is drawn" "0 0" \
    "$(pixels "$work/html.png" "$outsideColour") $(pixels "$work/html-later.png" "$outsideColour")"
check "no connection reached the listener" 0 "$(wc -l <"$work/listener.log")"
check "its reads outside the folder were blocked" yes \
    "$(grep -q "blocked a file request: outside the document's folder" app.log && echo yes || echo no)"
if [[ $failures -gt 0 || $status -ne 0 ]]; then
    cat "$work/listener.log"
    tail -40 app.log
    exit 1
fi
