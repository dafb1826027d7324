# The folders of whole-application runs in the automation mode, made in the
# current folder: this user's own (HOME, the XDG ones unset or here, the
# runtime folder 0700 under /tmp), the confined root with its token that
# `tovrin --ui-testing` reads, the C.UTF-8 locale and pictures drawn on the
# processor; and flow_checks.sh's `check`, which says ok or FAIL and counts
# the failures.
#   cd "$work" && . tests/support/ui-testing-root.sh   # sets root and media
#   "$app" --ui-testing ...
#   check "it quit" 0 "$status"; ((failures == 0))

unset XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data"
. "$(dirname "${BASH_SOURCE[0]}")/flow_start.sh"
flow_short_runtime
export LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1 QT_MEDIA_BACKEND=ffmpeg
# Through OpenGL pictures go through the software rasteriser, whose shader
# compiles stall under the sanitizer's slow unwinder.
export QT_XCB_GL_INTEGRATION=none
export TOVRIN_UI_TEST_TOKEN=6F9619FF-8B86-4011-B42D-00C04FC964FF
root="$PWD/TovrinUITests/6f9619ff-8b86-4011-b42d-00c04fc964ff"
media="$root/Library/Media"
export TOVRIN_UI_TEST_ROOT="$root"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$media"

. "$(dirname "${BASH_SOURCE[0]}")/flow_checks.sh"
