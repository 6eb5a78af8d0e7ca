#!/usr/bin/env bash
# Installs every system and npm package the build, the tests and the benchmarks need.
# Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev
  tcl8.6-dev tk8.6-dev
  libboost-dev nlohmann-json3-dev libcli11-dev libssl-dev libicu-dev
  fonts-liberation fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-xserver-utils x11-apps xdotool imagemagick
  chromium wrk nginx-light
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The machine image ships Node.js with npm; Debian's own npm conflicts with that build.
if ! command -v npm >/dev/null 2>&1; then
  ${SUDO:-} apt-get install -y -q --no-install-recommends nodejs npm
fi

# Node packages for the browser tests (pinned in package-lock.json).
if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
