#!/usr/bin/env bash
# The whole suite built with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer
# in a folder of its own, ./build-sanitize, and run there. Any finding fails the run: UBSan
# halts on its first report. Leaks inside the system's libraries (Mesa, X11, Allegro...) are
# suppressed by scripts/lsan.supp, each entry with its reason; leaks in our own code are
# fixed, never suppressed. Starts its own virtual display when none is given. With the
# argument "build" it only builds (scripts/test.sh does that early, in the background).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# -O1 and line tables only: the sanitizers' own advice for speed, with every report still
# naming file and line, at about half the build time of -O2 with full debug information.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Skipped under the sanitizers, and said so: benchmarks measure speed, which the
# instrumentation changes, and run their code paths in the suite's own tests as well; the
# package checks test how the build is packed, not its code, and would pack the instrumented
# binary; the sound runs and the stall runs pace the game against a stand-in card or a real
# sound server in real time (the servers' runs are a stage of their own in scripts/test.sh),
# and the same binary runs sanitized through the bad-data run, the quit tests and the
# desktop run; the driver's own behaviour with a hung device is tested here in test_alsaout. The
# missing-data sweep is left to the plain suite for time alone: it is the longest test of all
# (fifteen runs of the whole game), every loader's fallback for a missing file runs here in
# the modules' own tests, and the continuous-integration run must stay within its half hour.
# The pause run drives the same pause and rules page that test_pause runs here tick by tick.
# The smoke run's road (splash, menu, a round, Escape, Exit) is the bad-data run's road, and
# the quit requests below leave from each of its screens.
SKIP='^bench|^package_|^sound_run|^sound_stall|^missing_data$|^pause_run$|^smoke_run$'
# The desktop run repeats its launches and kills for numbers; one of each kind, with five
# launches quit at random moments, is enough to run the destroyed-window and lost-display
# ends under the sanitizers. Likewise the quit requests: each screen's way out once and
# each kind of request at least once (the plain suite sends every request on every screen).
export PLUMQUIST_DESKTOP_CASES="quit 1|close menu|lost splash 1|lost menu 2|properties|finish"
export PLUMQUIST_QUIT_LAUNCHES=5
export PLUMQUIST_QUIT_CASES="TERM splash|INT menu|HUP gameplay|close gameplay"
# The instrumented game is several times slower: after its display is killed it was seen to
# end anywhere from 0.2 to 7 s later, and once after more than 10 s (the plain game's ceiling)
# while the machine was loaded. Thirty seconds still tells a hang from a slow end.
export PLUMQUIST_DESKTOP_CEILING_MS=30000

bash scripts/setup.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DPLUMQUIST_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO=-DNDEBUG -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-DNDEBUG >/dev/null
cmake --build build-sanitize -j"$(nproc)"
echo "sanitize: built in $((SECONDS - started)) s"
if [ "${1:-}" = build ]; then exit 0; fi

# shellcheck source=../tests/support/xvfb.sh
source tests/support/xvfb.sh
xvfb_pid=""
trap xvfb_stop EXIT
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  xvfb_start 91 120 /tmp/plumquist-sanitize-xvfb.log || { echo "sanitize: no virtual display" >&2; exit 1; }
fi

cd build-sanitize
skipped=$(ctest -N -R "$SKIP" | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$skipped" ]; then echo "sanitize: skipping $(echo "$skipped" | tr '\n' ' ')"; fi
ctest --output-on-failure --no-tests=error -j2 --timeout 900 -E "$SKIP"
echo "sanitize: passed in $((SECONDS - started)) s"
