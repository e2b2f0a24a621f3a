#!/usr/bin/env bash
# Builds the Windows release on Debian: plumquist.exe cross-built with mingw-w64 against
# Allegro and DUMB built from Debian's sources (scripts/windows-deps.sh), the data files
# made by the native asset tool, and build/windows/plumquist-<version>-win64.zip.
# PLUMQUIST_WINDOWS_TESTS=1 also cross-builds the portable test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build
win=$build/windows
game=$win/game
started=$SECONDS
step() { echo "build-windows: $1 ($((SECONDS - started)) s)"; }

# The cross compiler and the zip tool, besides what the native build needs.
bash scripts/setup.sh
bash scripts/install-missing.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip patch
step "tools ready"

bash scripts/windows-deps.sh "$build"
prefix=$win/deps/prefix
step "libraries ready"

# The data files: the native asset tool's own output, the same bytes as the Linux game's.
# A native build already configured is left as it is: the test suite may be running in it.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target assets -j2 >/dev/null
step "data files made"

# The test programs run under Wine, through CTest.
tests=(-DPLUMQUIST_WINDOWS_TESTS=OFF)
if [ "${PLUMQUIST_WINDOWS_TESTS:-0}" = 1 ]; then
  tests=(-DPLUMQUIST_WINDOWS_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)")
fi
cmake -S . -B "$game" -DCMAKE_TOOLCHAIN_FILE="$root/packaging/windows/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPLUMQUIST_DEPS_PREFIX="$prefix" -DPLUMQUIST_NATIVE_BUILD_DIR="$build" "${tests[@]}" >/dev/null
cmake --build "$game" -j2
for d in gfx snd bgm lvl; do
  rm -rf "${game:?}/run/$d"
  cp -a "build/run/$d" "$game/run/$d"
done
step "plumquist.exe built"

# The release folder, then the zip.
version=$(sed -n 's/^project(plumquist VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=plumquist-$version-win64
stage=$win/$name
rm -rf "$stage" "$win/$name.zip"
mkdir -p "$stage/licences"
x86_64-w64-mingw32-strip -o "$stage/plumquist.exe" "$game/run/plumquist.exe"
cp -a "$game/run/gfx" "$game/run/snd" "$game/run/bgm" "$game/run/lvl" "$stage/"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt.in | sed 's/$/\r/' >"$stage/README.txt"
cp "$prefix"/licences/*.txt "$stage/licences/"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/licences/dejavu-bitstream-vera.txt"
# Fixed times and order, so the same sources give the same zip.
find "$stage" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}" {} +
(cd "$win" && find "$name" -print | LC_ALL=C sort | zip -q -X -9 "$name.zip" -@)
step "zip made: $win/$name.zip ($(stat -c %s "$win/$name.zip") bytes)"
