#!/usr/bin/env bash
# The real game with bad data: picture bombs (a few KB whose header claims 16384x16384
# pixels) in place of the splash, the menu logo, a wipe mask and a hero frame, whole
# run-length pictures of 8192x8192 and 16384x16384 (a few MB each) in place of two
# backgrounds, and a save file of three zero bytes. The game must reach the menu without stalling, say what it
# refused, let level 1 be played, and end through Exit with status 0.
# Usage: bash tests/bad_data_run.sh RUN_DIR BUILD_DIR   (run from RUN_DIR)
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)

# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"
gd_init "bad data run"

# The run folder as links, with the bombs as real files in place of four pictures.
game="$work/game"
cp -rs "$run_dir" "$game"
tga_bomb() {   # the 18-byte header of a 16384x16384 32-bit TGA, then 8 KB of pixels
  printf '\0\0\2\0\0\0\0\0\0\0\0\0\0\100\0\100\40\50'
  head -c 8192 /dev/zero
}
pcx_bomb() {   # the 128-byte header of a 16384x16384 24-bit PCX, then 8 KB of long runs
  printf '\12\5\1\10\0\0\0\0\377\77\377\77'
  head -c 53 /dev/zero
  printf '\3\0\100'
  head -c 60 /dev/zero
  head -c 8192 /dev/zero | tr '\0' '\377'
}
rle_bomb() {   # a whole run-length 32-bit TGA of $1 x $1 pixels, in runs of 128
  python3 -c 'import sys
side = int(sys.argv[1])
head = bytes([0, 0, 10] + [0] * 9) + side.to_bytes(2, "little") * 2 + bytes([32, 40])
sys.stdout.buffer.write(head + b"\xff\x40\x40\x40\xff" * (side // 128 * side))' "$1"
}
rle_bombs="gfx/background/bgscroll2.tga gfx/background/bgscroll3.tga"
for b in gfx/splash/splash.tga gfx/mainmenu/logo.tga gfx/transition/wipe_in.pcx gfx/hero/idle01.tga $rle_bombs; do
  [ -e "$game/$b" ] || gd_fail "no $b in the run folder"
  rm "$game/$b"
  case "$b" in
    *.pcx) pcx_bomb >"$game/$b" ;;
    */bgscroll2.tga) rle_bomb 16384 >"$game/$b" ;;
    */bgscroll3.tga) rle_bomb 8192 >"$game/$b" ;;
    *) tga_bomb >"$game/$b" ;;
  esac
done
# One damaged byte per difficulty: level 1 must stay playable. The menu reads the save on
# every entry and reports the three bytes each time.
printf '\0\0\0' >"$home/.plumquist_unlocked"
SAVE_REPORT="savegame entry 2 was 0; reading it as 1 so level 1 stays playable."

cd "$game"
# Displays apart from the smoke run's, which may run beside this one.
gd_start_display 210 219
launched=$(date +%s%N)
gd_start_game

# Decoding one bomb used to take half a minute and 3.6 GB: a stall shows as a missed deadline.
gd_wait_menu 60
menu_ms=$((($(date +%s%N) - launched) / 1000000))
[ "$(count_in_log "$SAVE_REPORT")" -ge 1 ] || gd_fail "the menu did not report the damaged save"
for b in gfx/splash/splash.tga gfx/mainmenu/logo.tga gfx/transition/wipe_in.pcx $rle_bombs; do
  [ "$(count_in_log "unreadable image: ./$b")" -eq 1 ] || gd_fail "not one report for ./$b"
done

# Easy, level 1: Play starts the round, whose load reads the hero's frames (the bomb too).
gd_open_menu_items
gd_click_until "unreadable image: ./gfx/hero/idle01.tga" 1 "${MENU_PLAY[@]}"
round_ms=$((($(date +%s%N) - launched) / 1000000))
# One decoded bomb alone would be 1 GiB (16384 x 16384 x 4 bytes), the smaller run-length
# one 256 MiB; the whole game with every picture it has needs well under 200 MB. The address
# sanitizer's shadow memory and quarantine more than double what the same game holds (about
# 440 MB seen), so a sanitized game gets 512 MB, still half of one decoded bomb.
peak_limit_kb=204800
if grep -qa __asan_init ./plumquist; then peak_limit_kb=524288; fi
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status")
[ "$peak" -lt "$peak_limit_kb" ] || gd_fail "the game grew to $peak KB (at most $peak_limit_kb KB)"
gd_start_round

gd_escape_to_menu
[ "$(count_in_log "$SAVE_REPORT")" -ge 2 ] || gd_fail "the menu, entered again, did not report the damaged save again"
gd_exit_through_menu
gd_pass "menu after $menu_ms ms, round after $round_ms ms, peak memory $peak KB"
