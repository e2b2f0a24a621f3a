#!/usr/bin/env bash
# Sets up, builds and runs every test, then each decoder of our own data under the fuzzer,
# then the Windows game cross-built and tested under Wine (PLUMQUIST_WINDOWS=0 leaves that
# out), then the suite again built with the address and undefined-behaviour sanitizers
# (PLUMQUIST_SANITIZE=0 leaves that last stage out). Starts its own virtual display when none
# is given. The game's runs bring their own: the smoke run has no sound device, the sound
# run a stand-in ALSA device it listens to; after the suite, the sound runs through real
# PipeWire and PulseAudio servers, which they start themselves, make a stage of their own.
# The Windows and sanitized builds run in the background, at the lowest priority while the
# suite plays the game, then at ours. Prints the time taken; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# shellcheck source=../tests/support/xvfb.sh
source tests/support/xvfb.sh
xvfb_pid=""
later_pid=""
finish() {
  if [ -n "$later_pid" ]; then kill -- -"$later_pid" 2>/dev/null || true; fi
  xvfb_stop
  echo "scripts/test.sh: $((SECONDS - started)) s in all"
}
trap finish EXIT

bash scripts/setup.sh
bash scripts/build.sh
echo "scripts/test.sh: built in $((SECONDS - started)) s"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # A display number of our own, so a developer's own X server is never disturbed.
  xvfb_start 91 120 /tmp/plumquist-xvfb.log || { echo "no virtual display could be started" >&2; exit 1; }
fi

# The later stages' builds (the Windows tools, libraries and game, then the sanitized tree)
# run at the lowest priority beside the suite and the sound stage. Those play the game in
# real time, and a game leaves about half the machine idle, which the compilers take;
# nothing in those builds is timed. Their own steps and times are printed once they have
# been waited for.
later_log=build/later-builds.log
set -m   # a process group of its own, so that an early end can stop the whole of it
(
  renice -n 19 -p "$BASHPID" >/dev/null
  if [ "${PLUMQUIST_WINDOWS:-1}" != 0 ]; then bash scripts/test-windows.sh build; fi
  if [ "${PLUMQUIST_SANITIZE:-1}" != 0 ]; then bash scripts/sanitize.sh build; fi
) >"$later_log" 2>&1 &
later_pid=$!
set +m

(cd build && ctest --output-on-failure --no-tests=error -j2 --timeout 600 -LE sound_server)
echo "scripts/test.sh: suite passed at $((SECONDS - started)) s"

# One at a time: through a real server the game's mixing thread has to keep up with the
# server's clock, and two games drawing in software beside each other would starve it.
servers_started=$SECONDS
(cd build && ctest --output-on-failure --no-tests=error -j1 --timeout 900 -L sound_server)
echo "scripts/test.sh: sound through PipeWire and PulseAudio (and a stopped PipeWire) passed in" \
  "$((SECONDS - servers_started)) s" \
  "(tables in build/sound-pipewire/report.txt, build/sound-pulseaudio/report.txt)"

# Nothing of ours is left to give way to: at the lowest priority on a machine busy with other
# work, the builds would now barely move (seen: a whole library's build crawling at 1% of a
# core beside four busy processes). Back to our own priority (which only root may do; a
# developer's run keeps waiting at the lowest).
renice -n "$(nice)" -g "$later_pid" >/dev/null 2>&1 || true
later_status=0
wait "$later_pid" || later_status=$?
later_pid=""
cat "$later_log"
[ "$later_status" -eq 0 ] || { echo "scripts/test.sh: the later stages' builds failed" >&2; exit 1; }
echo "scripts/test.sh: the later stages' builds (beside the suite) waited for until $((SECONDS - started)) s"

# Then each decoder of our own data under the fuzzer, for a bounded time.
bash scripts/fuzz.sh
echo "scripts/test.sh: fuzzing done at $((SECONDS - started)) s"

# The Windows game tested under Wine (PLUMQUIST_WINDOWS=0 leaves it out); built already.
if [ "${PLUMQUIST_WINDOWS:-1}" != 0 ]; then
  bash scripts/test-windows.sh
  echo "scripts/test.sh: Windows stage done at $((SECONDS - started)) s"
fi

if [ "${PLUMQUIST_SANITIZE:-1}" != 0 ]; then
  bash scripts/sanitize.sh
  echo "scripts/test.sh: sanitized suite done at $((SECONDS - started)) s"
fi
