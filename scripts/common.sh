# Shared steps of scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.

GLIMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GLIMORA_BUILD_DIR="${GLIMORA_BUILD_DIR:-$GLIMORA_ROOT/build}"

GLIMORA_PACKAGES=(
    # toolchain
    g++ cmake ninja-build ccache pkg-config
    # Qt 6 and the QML modules the interface loads
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-svg-dev qt6-5compat-dev
    libqt6opengl6-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
    qml6-module-qt-labs-settings qml6-module-qt5compat-graphicaleffects
    # libraries
    libcereal-dev rapidjson-dev libquazip1-qt6-dev zlib1g-dev libexif-dev libssl-dev
    # OpenGL under Xvfb (Mesa's llvmpipe), fonts, benchmarks
    xvfb xauth libgl1-mesa-dri libgl-dev libegl-dev fonts-dejavu-core
    libbenchmark-dev
)

glimora_install_packages() {
    local missing=()
    local pkg
    for pkg in "${GLIMORA_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

glimora_build() {
    # The compiler cache lives outside the clone; paths inside the clone are hashed relative to
    # it, so a fresh clone in another folder still hits the cache.
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/glimora-ccache}"
    export CCACHE_BASEDIR="$GLIMORA_ROOT"
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

    cmake -S "$GLIMORA_ROOT" -B "$GLIMORA_BUILD_DIR" -G Ninja "$@"
    cmake --build "$GLIMORA_BUILD_DIR"
}
