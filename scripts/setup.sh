#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds.
#   scripts/setup.sh [--preset dev|ci] [--no-build] [--app-only] [--fuzz]
#   --app-only builds just the application, the agent and build-info.json (no tests or benchmarks).
#   --fuzz also installs clang and libFuzzer, and builds the fuzz targets into build-fuzz/
#   (scripts/fuzz.sh runs them).
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
preset=dev
build=1
apponly=0
fuzz=0
while [ $# -gt 0 ]; do
    case "$1" in
        --preset) preset=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --app-only) apponly=1; shift ;;
        --fuzz) fuzz=1; shift ;;
        *) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

packages=(
    build-essential cmake ninja-build ccache pkg-config git mold
    libsqlite3-dev sqlite3
    nlohmann-json3-dev
    libssl-dev
    libsystemd-dev libblkid-dev libmount-dev
    zlib1g-dev
    libicu-dev
    qt6-base-dev qt6-svg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core dbus-daemon dbus-bin xdotool imagemagick
    unzip zip attr acl python3 jq
    locales  # localedef and the locale sources: tests compile a decimal-comma locale
    flite sox pocketsphinx-en-us espeak-ng
    libpocketsphinx-dev libsphinxbase-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
    libswscale-dev libavfilter-dev libvips-dev
    qt6-image-formats-plugins libheif-dev libexiv2-dev libjpeg-turbo-progs time
    libglib2.0-dev libplist-dev
    libtorch-dev python3-torch
    libtesseract-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-osd libopencv-dev opencv-data
    qt6-multimedia-dev pulseaudio
    qt6-pdf-dev adwaita-icon-theme
    qpdf poppler-utils  # encrypted PDF fixtures; pdfinfo beside the PDF check in its benchmark
    qt6-webengine-dev qt6-declarative-dev  # Qt Quick: the web page composed in software without OpenGL
    libxml2-dev
)
# The fuzzing build: clang 14 with its libFuzzer and sanitizer runtimes.
if [ "$fuzz" -eq 1 ]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    # A mirror caught mid-sync fails a download or a checksum now and then:
    # fetch the lists again and retry before giving up.
    for attempt in 1 2 3; do
        if "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update &&
            "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; then
            break
        fi
        [ "$attempt" -lt 3 ] || { echo "setup.sh: the Debian packages could not be installed" >&2; exit 100; }
        sleep $((attempt * 20))
    done
fi

[ "$build" -eq 1 ] || exit 0

# ccache keys on paths relative to the checkout, so any clone shares one cache.
# Its size is the machine's (ccache.conf, else ccache's 5 GB): a sanitized
# build stores about 0.6 GB, and a size set here would override a larger
# configured one, so a kept cache would evict the entries the next run needs.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

if [ "$fuzz" -eq 1 ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_FUZZ=ON
    cmake --build "$root/build-fuzz"
    exit 0
fi

case "$preset" in
    dev) builddir="$root/build"; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    # The benchmarks are measured in an optimised build (the dev preset builds
    # them); a sanitized debug copy of them would only lengthen every CI build.
    ci)  builddir="$root/build-ci"; extra=(-DCMAKE_BUILD_TYPE=Debug -DTOVRIN_SANITIZE=ON -DTOVRIN_STRICT_SOURCES=ON -DTOVRIN_BUILD_BENCHMARKS=OFF) ;;
    *) echo "setup.sh: unknown preset $preset" >&2; exit 2 ;;
esac

if [ "$apponly" -eq 1 ]; then
    cmake -S "$root" -B "$builddir" -G Ninja "${extra[@]}" -DTOVRIN_BUILD_TESTS=OFF -DTOVRIN_BUILD_BENCHMARKS=OFF
    cmake --build "$builddir" --target tovrin tovrin-agent tovrin_build_info
else
    cmake -S "$root" -B "$builddir" -G Ninja "${extra[@]}"
    cmake --build "$builddir"
fi
