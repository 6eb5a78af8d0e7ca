#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console; arguments are
# passed to the program (for example --headless or --tk).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2
# Clones in other folders share compiled objects through ccache.
export CCACHE_BASEDIR=$(pwd) CCACHE_NOHASHDIR=1
GENERATOR=()
command -v ninja >/dev/null 2>&1 && GENERATOR=(-G Ninja)
cmake -S . -B build "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kestrova >&2
exec ./build/bin/kestrova "$@"
