#!/usr/bin/env bash
# Installs the Debian packages the game, its asset tool and its tests need, only those missing.
# Safe to run again and again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config
  # the game
  liballegro4-dev liballeggl4-dev libdumb1-dev libaldmb1-dev libgl-dev libgl1-mesa-dri libasound2-dev
  # the asset tool
  libfreetype-dev fonts-dejavu-core libpng-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # a virtual display for the tests that draw, and the end-to-end run
  xvfb xauth x11-utils xdotool imagemagick
  # a window manager for the desktop run (the window's frame, its properties, destroying it)
  openbox wmctrl
  # the Debian package (cpack reads the libraries' dependencies with file and dpkg-shlibdeps)
  # and its checks: lintian, the desktop entry's and metainfo's validators, the manual page
  file dpkg-dev lintian desktop-file-utils appstream man-db groff-base
  # the fuzz targets (libFuzzer comes with clang's runtime libraries)
  clang libclang-rt-14-dev
  # the sound run: ALSA's file and null devices stand in for a sound card, and numpy
  # finds the game's sounds in what was heard
  libasound2 python3 python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
