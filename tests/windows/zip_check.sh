#!/usr/bin/env bash
# The Windows release zip: exactly the game, its data (byte for byte the native asset tool's
# output), README.txt and the licence texts, under one folder; and the .exe a GUI program
# that imports nothing but Windows' own DLLs.
# Usage: bash tests/windows/zip_check.sh ZIP NAME NATIVE_RUN_DIR
set -euo pipefail
zipfile=$1
name=$2
native=$3
fail() { echo "zip check FAILED: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$zipfile" ] || fail "no $zipfile"
unzip -q "$zipfile" -d "$work"
[ "$(ls -A "$work")" = "$name" ] || fail "the zip does not hold just the folder $name"
top=$work/$name

# What must be there, and nothing else.
expected=$( (printf '%s\n' plumquist.exe README.txt licences/allegro.txt licences/allegrogl.txt \
  licences/dumb.txt licences/mingw-w64-runtime.txt licences/gcc-runtime.txt licences/dejavu-bitstream-vera.txt
  cd "$native" && find gfx snd bgm lvl -type f) | LC_ALL=C sort)
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$expected" != "$actual" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the files differ from the list above (< expected, > in the zip)"
fi
for d in gfx snd bgm lvl; do
  diff -r "$native/$d" "$top/$d" >/dev/null || fail "$d/ is not the native asset tool's output byte for byte"
done
grep -q "\.plumquist_unlocked" "$top/README.txt" || fail "README.txt does not say where the save lives"
grep -q "2> log.txt" "$top/README.txt" || fail "README.txt does not say how to see diagnostics"
grep -qi "Bitstream" "$top/licences/dejavu-bitstream-vera.txt" || fail "no Bitstream Vera licence"

# A GUI program, needing no DLL beside it.
dump=$(x86_64-w64-mingw32-objdump -p "$top/plumquist.exe")
grep -q "Subsystem.*(Windows GUI)" <<<"$dump" || fail "plumquist.exe is not a GUI program"
system_dlls=" ADVAPI32.dll COMDLG32.dll DDRAW.dll DINPUT.dll DINPUT8.dll DSOUND.dll GDI32.dll GLU32.dll KERNEL32.dll msvcrt.dll ole32.dll OPENGL32.dll SHELL32.dll USER32.dll WINMM.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
[ -n "$imports" ] || fail "no imports listed"
for dll in $imports; do
  grep -qi " $dll " <<<"$system_dlls" || fail "plumquist.exe imports $dll, which is not Windows' own"
done
echo "zip check passed: $(stat -c %s "$zipfile") bytes; plumquist.exe imports:" $imports
