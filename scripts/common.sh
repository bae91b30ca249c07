# Shared steps of scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.

GLIMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GLIMORA_BUILD_DIR="${GLIMORA_BUILD_DIR:-$GLIMORA_ROOT/build}"

GLIMORA_PACKAGES=(
    # toolchain: clang with the C++ library of g++, the sanitizer runtimes, libFuzzer and lld
    clang libclang-rt-14-dev lld g++ cmake ninja-build ccache pkg-config
    # Qt 6 and the QML modules the interface loads
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-svg-dev qt6-5compat-dev
    libqt6opengl6-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
    qml6-module-qt-labs-settings qml6-module-qt5compat-graphicaleffects
    # the file and folder dialogs, and the home folder they start in
    qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qt-labs-platform
    # the particles of the automatic-assist overlay's scan line
    qml6-module-qtquick-particles
    # Qt Quick Test, for the tests of the QML controls
    qml6-module-qttest
    # lrelease and its CMake functions, which compile the interface's translations
    qt6-l10n-tools qt6-tools-dev
    # libraries
    libcereal-dev rapidjson-dev libquazip1-qt6-dev zlib1g-dev libexif-dev libssl-dev
    # the local cloud backend's database driver
    libqt6sql6-sqlite
    # time zones: the daily sign-up token follows the New York calendar date
    tzdata
    # OpenGL under Xvfb (Mesa's llvmpipe), fonts, benchmarks
    xvfb xauth libgl1-mesa-dri libgl-dev libegl-dev fonts-dejavu-core
    # the icon font built into the interface's resources
    fonts-font-awesome
    libbenchmark-dev
    # the end-to-end check: X input events and window screenshots
    xdotool imagemagick
)

glimora_install_packages() {
    # One query for all of them: every start asks. A package dpkg has never heard of is reported
    # on standard error only, and counts as missing like one that is not wholly installed.
    local installed
    installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${GLIMORA_PACKAGES[@]}" 2>/dev/null \
        | awk '$3 == "ok" && $4 == "installed" { print $1 }' || true)"
    local missing=()
    local pkg
    for pkg in "${GLIMORA_PACKAGES[@]}"; do
        [[ $'\n'"$installed"$'\n' == *$'\n'"$pkg"$'\n'* ]] || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# clang builds this project in about half the time g++ takes, and the fuzz targets need it anyway.
# A build folder keeps the compiler it was first configured with.
glimora_use_clang() {
    export CC="${CC:-clang}"
    export CXX="${CXX:-clang++}"
}

glimora_use_ccache() {
    # The compiler cache lives outside the clone; paths inside the clone are hashed relative to
    # it, so a fresh clone in another folder still hits the cache.
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/glimora-ccache}"
    export CCACHE_BASEDIR="$GLIMORA_ROOT"
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
    # Every unit of a target hashes its precompiled header (hundreds of megabytes); remembering
    # file hashes by inode makes a cache hit cost a lookup instead of a read of the whole header.
    export CCACHE_INODECACHE=true
    # On a miss, ccache by default runs the preprocessor once more only to hash the unit: a
    # fifth of a cold build's time. The compiler's own dependency file (Ninja asks for one)
    # gives the same inputs for free.
    export CCACHE_DEPEND=true
}

# Marks a build folder whose last configure succeeded.
GLIMORA_CONFIGURED_MARK=".glimora-configured"

# glimora_is_configured [cmake options...]: whether the build folder's last configure succeeded
# and its cache already holds every option given; only "-DNAME=value" and "-DNAME:TYPE=value"
# can be told that way, any other option asks for a configure.
glimora_is_configured() {
    local cache="$GLIMORA_BUILD_DIR/CMakeCache.txt"
    [ -f "$GLIMORA_BUILD_DIR/$GLIMORA_CONFIGURED_MARK" ] && [ -f "$cache" ] || return 1
    local option name
    for option in "$@"; do
        [[ $option == -D*=* ]] || return 1
        name="${option%%=*}"
        name="${name#-D}"
        awk -v name="${name%%:*}" -v value="${option#*=}" '
            index($0, name ":") == 1 { sub(/^[^=]*=/, ""); found = ($0 == value) }
            END { exit !found }' "$cache" || return 1
    done
}

# glimora_build [cmake options...] [-- targets...]: builds the given targets, or all. The build
# folder is configured only when it is not yet, or not with these options: configuring takes
# seconds even when nothing changed, and the build itself runs CMake again when a CMake file
# changes.
glimora_build() {
    local options=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    glimora_use_clang
    glimora_use_ccache
    if ! glimora_is_configured "${options[@]}"; then
        rm -f "$GLIMORA_BUILD_DIR/$GLIMORA_CONFIGURED_MARK"
        cmake -S "$GLIMORA_ROOT" -B "$GLIMORA_BUILD_DIR" -G Ninja "${options[@]}" || return
        touch "$GLIMORA_BUILD_DIR/$GLIMORA_CONFIGURED_MARK"
    fi
    if [ $# -gt 0 ]; then
        cmake --build "$GLIMORA_BUILD_DIR" --target "$@"
    else
        cmake --build "$GLIMORA_BUILD_DIR"
    fi
}

# glimora_start_program [arguments...]: replaces the calling shell with the built program.
# scripts/run and the end-to-end check both start it through here, so that the check starts it
# exactly as a user does.
glimora_start_program() {
    exec "$GLIMORA_BUILD_DIR/app/glimora" "$@"
}

GLIMORA_SANITIZE_BUILD_DIR="${GLIMORA_SANITIZE_BUILD_DIR:-$GLIMORA_ROOT/build-sanitize}"

# Builds the libraries, every test and the fuzz targets (scene files, case information) with
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own. Unoptimised and
# with line tables only: it exists to run the suite once more with every memory access checked,
# and must stay cheap to build.
glimora_build_sanitized() {
    GLIMORA_BUILD_DIR="$GLIMORA_SANITIZE_BUILD_DIR" glimora_build \
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" \
        -DGLIMORA_SANITIZE=ON -DGLIMORA_BUILD_TESTS=ON -DGLIMORA_BUILD_BENCHMARKS=OFF \
        -DGLIMORA_BUILD_FUZZERS=ON -DGLIMORA_WARNINGS_AS_ERRORS=ON "$@"
}

# Runs each fuzz target of the sanitized build over its seeds (its fixtures and the inputs of
# earlier findings) and for a fixed number of inputs from a fixed seed. A crash, leak, sanitizer
# report or trap fails it; libFuzzer keeps the input that did.
glimora_fuzz() {
    # The two run side by side: each is bounded by time and uses one core.
    glimora_run_fuzzer scene_load_fuzzer \
        "$GLIMORA_ROOT/tests/data/scenes" "$GLIMORA_ROOT/tests/fuzz/regressions" &
    local sceneLoad=$!
    glimora_run_fuzzer case_info_fuzzer "$GLIMORA_ROOT/tests/data/caseinfo" &
    local caseInfo=$!
    local status=0
    wait "$sceneLoad" || status=$?
    wait "$caseInfo" || status=$?
    return "$status"
}

# Runs one fuzz target with its dictionary over a fresh corpus and the seed folders given.
glimora_run_fuzzer() {
    local target="$1"
    shift
    local corpus
    corpus="$(mktemp -d)"
    local status=0
    "$GLIMORA_SANITIZE_BUILD_DIR/tests/fuzz/$target" \
        -dict="$GLIMORA_ROOT/tests/fuzz/$target.dict" \
        -seed=1 -runs="${GLIMORA_FUZZ_RUNS:-60000}" -timeout=10 -max_total_time=110 \
        -artifact_prefix="$GLIMORA_SANITIZE_BUILD_DIR/$target-" \
        "$corpus" "$@" || status=$?
    rm -rf "$corpus"
    return "$status"
}
