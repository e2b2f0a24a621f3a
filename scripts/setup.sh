#!/usr/bin/env bash
# Installs the Debian packages the game, its asset tool and its tests need, only those missing,
# and unpacks PulseAudio's daemon for the sound run through it (see below). Safe to run again
# and again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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
  # the sound runs through real servers: PipeWire as Debian's GNOME has it (WirePlumber,
  # pipewire-alsa, pw-record and pw-top) with a session bus of its own; PulseAudio's ALSA
  # plugin and client tools, and what its daemon needs to run from its unpacked package
  pipewire pipewire-bin wireplumber pipewire-alsa dbus-daemon dbus-session-bus-common
  libasound2-plugins pulseaudio-utils libltdl7 liborc-0.4-0 libsoxr0 libspeexdsp1 libtdb1 libwrap0
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Debian will not install pulseaudio beside pipewire-alsa (they conflict), so its package is
# unpacked into .deps/pulseaudio, never installed: the PulseAudio sound run starts the
# daemon from there.
unpack_pulseaudio() {
  local into="$root/.deps/pulseaudio" tmp
  [ -x "$into/usr/bin/pulseaudio" ] && return 0
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get download pulseaudio >/dev/null 2>&1); then
    $SUDO apt-get update -q
    (cd "$tmp" && apt-get download pulseaudio)
  fi
  mkdir -p "$into"
  dpkg-deb -x "$tmp"/pulseaudio_*.deb "$into"
  rm -rf "$tmp"
  echo "Unpacked pulseaudio into $into"
}

bash "$root/scripts/install-missing.sh" "${PACKAGES[@]}"
unpack_pulseaudio
