#!/usr/bin/env bash
# Sets up, builds and runs every test. Starts its own virtual display when none is given.
# The game's runs bring their own: the smoke run has no sound device, the sound run a
# stand-in ALSA device it listens to. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # Pick a free display number so a developer's own X server is never disturbed.
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/tmp/plumquist-xvfb.log 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 1 50); do
    if xdpyinfo >/dev/null 2>&1 || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ]; then break; fi
    sleep 0.1
  done
fi

(cd build && ctest --output-on-failure --no-tests=error -j2 --timeout 600)

# Then each decoder of our own data under the fuzzer, for a bounded time.
bash scripts/fuzz.sh
