#!/usr/bin/env bash
# The Windows stage of the tests, run by scripts/test.sh (PLUMQUIST_WINDOWS=0 leaves it out):
# installs mingw-w64 and Wine if missing, builds the libraries, plumquist.exe and the zip
# (scripts/build-windows.sh), then under Wine: the portable test programs through CTest,
# the save ended by TerminateProcess a few hundred times, and the zip's game played on a
# virtual display (tests/windows/wine_smoke.sh). The zip's contents and the .exe's imports
# are checked too. Prints each step's time. With the argument "build" it stops once the tools
# are installed and everything is built (scripts/test.sh runs that part early, in the
# background); a later whole run then finds the build done.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build
win=$build/windows
started=$SECONDS
t=$SECONDS
step() { echo "test-windows: $1: $((SECONDS - t)) s (stage at $((SECONDS - started)) s)"; t=$SECONDS; }

# shellcheck source=../tests/support/xvfb.sh
source tests/support/xvfb.sh
xvfb_pid=""
wine_up=""
wine_home=""
done_word=passed
if [ "${1:-}" = build ]; then done_word=built; fi
finish() {
  local rc=$?
  if [ -n "$wine_up" ]; then WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true; fi
  xvfb_stop
  if [ -n "$wine_home" ]; then rm -rf "$wine_home"; fi
  echo "test-windows: $([ $rc -eq 0 ] && echo "$done_word" || echo FAILED) in $((SECONDS - started)) s"
}
trap finish EXIT

# ---- tools -------------------------------------------------------------------------------
bash scripts/install-missing.sh wine wine64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip unzip \
  patch xvfb xauth x11-utils xdotool imagemagick
step "tools installed"

# ---- build ---------------------------------------------------------------------------------
PLUMQUIST_WINDOWS_TESTS=1 bash scripts/build-windows.sh
# The native window probe the smoke run reads pixels with.
cmake --build build --target xprobe -j2 >/dev/null
step "libraries, plumquist.exe, test programs and zip built"
if [ "${1:-}" = build ]; then exit 0; fi

version=$(sed -n 's/^project(plumquist VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=plumquist-$version-win64
zipfile=$win/$name.zip

# ---- the zip and the .exe ------------------------------------------------------------------
bash tests/windows/zip_check.sh "$zipfile" "$name" "$build/run"
step "zip contents and imports checked"

# ---- Wine: one prefix of our own for the stage -----------------------------------------------
# And a home of its own: Wine's sound driver loads the PulseAudio client, which leaves its
# runtime link under ~/.config/pulse of whoever runs the tests.
wine_home=$(mktemp -d "${TMPDIR:-/tmp}/plumquist-winehome-XXXXXX")
export HOME=$wine_home USERPROFILE=$wine_home XDG_CONFIG_HOME=$wine_home/.config
export XDG_DATA_HOME=$wine_home/.local/share XDG_CACHE_HOME=$wine_home/.cache
# A display of our own, for Wine's background services and the test programs.
xvfb_start 92 139 "$win/xvfb.log" || { echo "no virtual display could be started" >&2; exit 1; }
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine_prefix=$WINEPREFIX
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine_up=1
# Wine's background services hold the output pipes of the first program that starts them:
# start them before CTest does.
wineserver -p
wine cmd /c exit >/dev/null 2>&1
step "Wine prefix made"

(cd "$win/game" && ctest --output-on-failure --no-tests=error -j2 --timeout 900)
step "test programs under Wine"

bash tests/windows/wine_smoke.sh "$zipfile" "$name" "$build"
step "smoke run under Wine"
