#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The main build's
# CTest summary is printed last.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)

bash scripts/deps.sh

# Clones in other folders share compiled objects through ccache.
export CCACHE_BASEDIR=$(pwd) CCACHE_NOHASHDIR=1
GENERATOR=()
command -v ninja >/dev/null 2>&1 && GENERATOR=(-G Ninja)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

configure() {  # configure <build dir> <cmake options...>
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" "${GENERATOR[@]}" -DKESTROVA_WERROR=ON "$@" >/dev/null
}

stage() { printf '\n=== %s ===\n' "$*"; }

# Core, server and Tk tests under AddressSanitizer + UndefinedBehaviorSanitizer.
stage "AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=address,undefined -DKESTROVA_BUILD_QT=OFF
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -L 'common|network|tk' -LE 'nosan' --output-on-failure -j "$JOBS"

# Publisher and server tests under ThreadSanitizer.
if [ -d tests/network ]; then
    stage "ThreadSanitizer"
    configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=thread -DKESTROVA_BUILD_QT=OFF -DKESTROVA_BUILD_TK=OFF
    cmake --build build-tsan -j "$JOBS"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan -L 'network' -LE 'nosan' --output-on-failure -j "$JOBS"
fi

# Every file reader under libFuzzer, for a bounded time each.
if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null 2>&1; then
    stage "Fuzzing"
    bash fuzz/run.sh
fi

# Everything, in the normal build; its summary closes the run.
stage "All tests"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
