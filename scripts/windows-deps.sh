#!/usr/bin/env bash
# Cross-builds the libraries the Windows game links, from Debian's own source packages:
# Allegro 4.4 (with AllegroGL) and DUMB (with its Allegro glue), static, x86-64, into
# <build>/windows/deps/prefix. The sources come through apt from the machine's own Debian
# mirrors (a deb-src list made from its deb lines, with lists of its own, so the system's
# apt state is never touched); our patches in packaging/windows/patches are applied on top.
# A second run with the same sources and patches finds the stamp and reuses the prefix.
# Usage: scripts/windows-deps.sh [build folder, default ./build]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build}")
work=$build/windows/deps
prefix=$work/prefix
toolchain=$root/packaging/windows/toolchain-mingw64.cmake
patches=$root/packaging/windows/patches
mkdir -p "$work"

# ---- sources, through apt ------------------------------------------------------------------
aptdir=$work/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/parts"
: >"$aptdir/sources.list"
# One-line lists: each enabled deb line again as deb-src.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$aptdir/sources.list"
done
# deb822 files: every stanza of type deb, again as one deb-src line per suite.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "" && suites != "") {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
          printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
      }
      types = uris = suites = comps = signed = enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0; else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0; else if (key == "components") comps = $0
      else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
    END { flush() }' "$f" >>"$aptdir/sources.list"
done
apt_opts=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/parts"
  -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache=$aptdir/cache" -o "Dir::Cache::Archives=$aptdir/cache/archives"
  -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1")
src=$work/src
mkdir -p "$src"
fetch() {   # source package name -> its .dsc in $src
  local pkg=$1
  if ! ls "$src"/"${pkg}"_*.dsc >/dev/null 2>&1; then
    if [ ! -s "$aptdir/updated" ]; then
      apt-get -q "${apt_opts[@]}" update >"$aptdir/update.log" 2>&1 || { cat "$aptdir/update.log" >&2; exit 1; }
      date >"$aptdir/updated"
    fi
    # Only the .dsc and the upstream tarball are needed (Debian's own patch set is not
    # applied: ours is); the mirror may lack the rest, so apt's verdict is not the test.
    (cd "$src" && apt-get -q "${apt_opts[@]}" source --download-only "$pkg") >&2 || true
  fi
  ls "$src"/"${pkg}"_*.dsc 2>/dev/null | head -n1 | grep . || { echo "windows-deps: no source package $pkg" >&2; exit 1; }
}
allegro_dsc=$(fetch allegro4.4)
dumb_dsc=$(fetch libdumb)

# The .orig tarball a .dsc names, checked against the .dsc's own SHA-256 list.
orig_of() {
  local dsc=$1 name sum
  name=$(awk '/^Checksums-Sha256:/{on=1;next} /^[^ ]/{on=0} on && $3 ~ /\.orig\.tar\./{print $3; exit}' "$dsc")
  sum=$(awk -v n="$name" '/^Checksums-Sha256:/{on=1;next} /^[^ ]/{on=0} on && $3 == n {print $1; exit}' "$dsc")
  [ -n "$name" ] && [ -f "$src/$name" ] || { echo "windows-deps: no upstream tarball for $dsc" >&2; exit 1; }
  echo "$sum  $src/$name" | sha256sum -c --quiet - >&2 || { echo "windows-deps: $name does not match $dsc" >&2; exit 1; }
  echo "$src/$name"
}
allegro_tar=$(orig_of "$allegro_dsc")
dumb_tar=$(orig_of "$dumb_dsc")

# ---- reuse ---------------------------------------------------------------------------------
# Everything that decides the result: the tarballs, our patches, the toolchain, our build
# files and this script.
key=$( (sha256sum "$allegro_tar" "$dumb_tar" | cut -d' ' -f1
        cat "$patches"/*.patch "$toolchain" "$root/packaging/windows/dumb/CMakeLists.txt" "$0"
        x86_64-w64-mingw32-gcc-posix -dumpfullversion) | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$key" ]; then
  echo "windows-deps: reusing $prefix"
  exit 0
fi
rm -rf "$prefix" "$work/unpacked" "$work/obj"
mkdir -p "$work/unpacked" "$work/obj"

unpack() {   # tarball, patch prefix -> the unpacked, patched source folder
  local tar=$1 which=$2 dir
  dir=$work/unpacked/$which
  mkdir -p "$dir"
  tar -xf "$tar" -C "$dir" --strip-components=1
  for p in "$patches"/"$which"-*.patch; do
    [ -f "$p" ] || continue
    patch -d "$dir" -p1 --forward --quiet <"$p" >&2 || { echo "windows-deps: $p does not apply" >&2; exit 1; }
  done
  echo "$dir"
}
allegro_src=$(unpack "$allegro_tar" allegro)
dumb_src=$(unpack "$dumb_tar" dumb)

jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

# ---- Allegro, with AllegroGL and nothing else --------------------------------------------
t=$SECONDS
cmake -S "$allegro_src" -B "$work/obj/allegro" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSHARED=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF \
  -DWANT_ALLEGROGL=ON -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
  -DWANT_DALLEGRO=OFF -DWANT_ALLEGROGL_EXAMPLES=OFF >"$work/allegro-configure.log" 2>&1 \
  || { tail -40 "$work/allegro-configure.log" >&2; exit 1; }
cmake --build "$work/obj/allegro" -j"$jobs" >"$work/allegro-build.log" 2>&1 \
  || { grep -B5 -A5 -m5 'error' "$work/allegro-build.log" >&2; exit 1; }
cmake --install "$work/obj/allegro" >/dev/null
echo "windows-deps: Allegro built in $((SECONDS - t)) s"

# ---- DUMB and its Allegro glue, by a small build file of our own --------------------------
t=$SECONDS
cmake -S "$root/packaging/windows/dumb" -B "$work/obj/dumb" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DDUMB_SOURCE_DIR="$dumb_src" -DCMAKE_PREFIX_PATH="$prefix" >"$work/dumb-configure.log" 2>&1 \
  || { tail -40 "$work/dumb-configure.log" >&2; exit 1; }
cmake --build "$work/obj/dumb" -j"$jobs" >"$work/dumb-build.log" 2>&1 \
  || { grep -B5 -A5 -m5 'error' "$work/dumb-build.log" >&2; exit 1; }
cmake --install "$work/obj/dumb" >/dev/null
echo "windows-deps: DUMB built in $((SECONDS - t)) s"

# The licence texts the release carries, beside the libraries they cover.
mkdir -p "$prefix/licences"
cp "$allegro_src/docs/txt/license.txt" "$prefix/licences/allegro.txt"
# AllegroGL is offered under the GPL or the zlib licence; the release takes the zlib one.
cp "$allegro_src/addons/allegrogl/zlib.txt" "$prefix/licences/allegrogl.txt"
cp "$dumb_src/licence.txt" "$prefix/licences/dumb.txt"
echo "$key" >"$prefix/.stamp"
echo "windows-deps: libraries in $prefix"
