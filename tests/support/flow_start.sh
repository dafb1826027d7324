# Sourced by the whole-application flows. flow_requires skips the flow (exit
# 77) when a tool it drives is missing; flow_fresh_home makes WORKDIR the
# flow's empty working folder and its home, with none of the machine's XDG
# folders, so a run reads and writes only what it made.
flow_requires() {  # flow_requires TOOL...
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
    done
}

flow_fresh_home() {  # flow_fresh_home WORKDIR
    rm -rf "$1"
    mkdir -p "$1"
    cd "$1" || exit 1
    unset XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS QT_QPA_PLATFORM
    export HOME="$PWD/home" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" LC_ALL=C.UTF-8 TOVRIN_LOG_STDERR=1
    # Pictures on the processor: the software OpenGL rasteriser stalls under the sanitizer.
    export QT_XCB_GL_INTEGRATION=none
}
