#!/usr/bin/env bash
# What the package holds and says: its control fields, the Debian games layout with all of
# the game's data, the icons, and the desktop entry, metainfo and manual page as their own
# validators see them; and the launcher finding the game from wherever it is called.
# Usage: bash tests/package/contents.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
# shellcheck source=package.sh
source "$(dirname "${BASH_SOURCE[0]}")/package.sh"
source_dir=$(cd "$3" && pwd)

failures=0
check() {   # check "what" command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
field() { dpkg-deb -f "$deb" "$1"; }
equals() { [ "$1" = "$2" ] || { echo "  got \"$1\", expected \"$2\""; return 1; }; }
has() { grep -q -- "$2" <<<"$1" || { echo "  \"$2\" not in \"$1\""; return 1; }; }

[ -f "$deb" ] || { echo "no package $deb"; exit 1; }
share="$root/usr/share"
data="$share/games/plumquist"

# Control fields.
check "package name" equals "$(field Package)" plumquist
check "version" equals "$(field Version)" "$version"
check "architecture" equals "$(field Architecture)" "$(dpkg --print-architecture)"
check "section" equals "$(field Section)" games
check "maintainer" has "$(field Maintainer)" "@"
# The shared libraries' packages come from dpkg-shlibdeps, with their versions.
for lib in "libc6 (>=" "liballegro4.4 (>=" "liballeggl4.4 (>=" libdumb1 libaldmb1 libgl1; do
  check "depends on $lib" has "$(field Depends)" "$lib"
done
check "sound through the desktop's sound server" equals "$(field Recommends)" "pipewire-audio | pulseaudio"

# The layout of a Debian game, with the whole run folder's data.
check "launcher" test -x "$root/usr/games/plumquist"
check "program in its private folder" test -x "$root/usr/lib/games/plumquist/plumquist"
for d in gfx snd bgm lvl; do
  check "all of $d/ shipped" diff -r "$build_dir/run/$d" "$data/$d"
done
check "copyright" test -s "$share/doc/plumquist/copyright"
check "changelog names this version" has "$(zcat "$share/doc/plumquist/changelog.gz" | head -n 1)" "plumquist ($version)"

# Icons: every size of the theme, each with its own size and an alpha channel.
sizes="16 22 24 32 48 64 128 256"
check "icon sizes" equals "$(cd "$share/icons/hicolor" && ls | sort -n | tr '\n' ' ')" "$(tr ' ' '\n' <<<"$sizes" | sed 's/.*/&x&/' | tr '\n' ' ')"
for s in $sizes; do
  check "${s}px icon" equals "$(identify -format '%w %h %A' "$share/icons/hicolor/${s}x${s}/apps/plumquist.png")" "$s $s True"
done
# The gem sits in the middle of its icon, and the corners are clear.
check "icon drawn, corners clear" equals \
  "$(convert "$share/icons/hicolor/64x64/apps/plumquist.png" -format '%[fx:p{32,32}.a>0.99] %[fx:p{0,0}.a<0.01]' info:)" "1 1"

# Desktop entry, metainfo and manual page, as their validators see them.
desktop="$share/applications/plumquist.desktop"
check "desktop entry valid" desktop-file-validate "$desktop"
check "desktop entry starts the launcher" has "$(cat "$desktop")" "Exec=plumquist"
check "desktop entry categories" has "$(cat "$desktop")" "Categories=Game;LogicGame;"
check "desktop entry names the window's class, so a dock ties the window to it" has "$(cat "$desktop")" "StartupWMClass=Plumquist"
metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null || echo "$share/metainfo/(none)")
check "metainfo valid" appstreamcli validate --no-net "$metainfo"
check "metainfo release" has "$(cat "$metainfo")" "<release version=\"$version\" date="
# Every screenshot is a picture of the docs/ folder.
for url in $(grep -o '<image[^>]*>[^<]*' "$metainfo" | sed 's/.*>//'); do
  check "screenshot $(basename "$url") is in docs/" test -f "$source_dir/docs/$(basename "$url")"
done
page="$share/man/man6/plumquist.6.gz"
man_warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
check "manual page renders without warnings" equals "$man_warnings" ""
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for s in "HOW TO PLAY" FILES ENVIRONMENT USERPROFILE DIAGNOSTICS "EXIT STATUS" "plumquist $version"; do
  check "manual page has $s" has "$rendered" "$s"
done

# The launcher finds the program through a link in another folder and from another
# current folder: without a display the game itself answers, with its own message.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/usr/games/plumquist" "$scratch/plumquist"
set +e
out=$(cd / && env -u DISPLAY "$scratch/plumquist" 2>&1)
rc=$?
set -e
check "launcher through a link starts the game" has "$out" "no display could be opened"
check "the game's status without a display" equals "$rc" 1
# A launcher without the rest of the install says so and fails.
cp "$root/usr/games/plumquist" "$scratch/alone"
set +e
out=$(cd / && "$scratch/alone" 2>&1)
rc=$?
set -e
check "launcher alone reports the broken install" has "$out" "not fully installed"
check "launcher alone fails" equals "$rc" 1

echo "$failures failed"
[ "$failures" -eq 0 ]
