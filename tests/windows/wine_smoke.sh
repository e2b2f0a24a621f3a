#!/usr/bin/env bash
# The Windows game from its zip, played under Wine on a virtual display of its own, in the
# Wine prefix $WINEPREFIX (Wine sets USERPROFILE from it, whatever the environment says):
#   1. no save: splash, menu, a round whose clock is left to run out (timed against the wall
#      clock: the frame rate with the real heartbeat), the next round with presses,
#      Escape, menu, Exit; status 0, no report of a missing or unreadable file, screenshots;
#   2. a save in the profile folder: read (no report), the close button pressed in the menu
#      (tests/windows/close_window.c posts what the button posts), status 0, the save's
#      bytes unchanged and no temporary file left.
# Usage: bash tests/windows/wine_smoke.sh ZIP NAME BUILD_DIR   (screenshots in
# BUILD_DIR/windows/smoke/)
set -euo pipefail
zipfile=$(realpath "$1")
name=$2
build_dir=$(realpath "$3")
shots=$build_dir/windows/smoke
mkdir -p "$shots"
: "${WINEPREFIX:?the caller makes the Wine prefix}"
user_dir=$WINEPREFIX/drive_c/users/$(whoami)
[ -d "$user_dir" ] || { echo "no Wine user folder at $user_dir" >&2; exit 1; }
save=$user_dir/.plumquist_unlocked

# shellcheck source=../support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/gamedriver.sh"
gd_init "wine smoke run"
gd_start_display 140 199
unzip -q "$zipfile" -d "$work"
cd "$work/$name"

# Wine's own diagnostics are off; the game's reports are what $err holds.
export WINEDEBUG=-all
rm -f "$save" "$save".*

# ---- 1. the road, timed --------------------------------------------------------------------
t_launch=$(gd_now_ms)
gd_start_game wine plumquist.exe
t_window=$(gd_now_ms)
gd_wait_splash_hold
grab "$shots/splash.png"
wait_for_log "$MENU_ENTERED" 1 120
gd_open_menu_items
xdotool mousemove --window "$wid" 400 270
sleep 1
grab "$shots/menu.png"
gd_start_round

# The clock counts 30.0 s of round time at 60 ticks a second, one tick a frame: left alone it
# runs out after 1800 frames; its text first changes at the 6th (29.9) and last at the
# 1800th (0.0). The text is looked at every 50 ms: it has started once it changes (by more
# than a passing star), and run out once it has not changed for 1.5 s. The cut is low
# enough to see the text in its last five seconds, when it is drawn in a deep red.
clock_bits() { "$build_dir/tests/xprobe" "$wid" $CLOCK_TEXT 20 bits 2>/dev/null || echo none; }
differs() { awk -v a="$1" -v b="$2" 'BEGIN { n = 0; for (i = 1; i <= length(a); ++i) n += substr(a, i, 1) != substr(b, i, 1); exit !(n > 15) }'; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" -v s="$2" 'BEGIN { exit !(b - a > s) }'; }
t_round=$EPOCHREALTIME
last=$(clock_bits)
while :; do
  alive || gd_fail "the game ended during the countdown"
  since "$t_round" 90 && gd_fail "the round's clock never started"
  now=$(clock_bits)
  differs "$last" "$now" && break
  sleep 0.05
done
t_clock=$EPOCHREALTIME
last=$now
t_last=$t_clock
grab "$shots/round.png"
while :; do
  alive || gd_fail "the game ended while its clock ran"
  now=$(clock_bits)
  if differs "$last" "$now"; then
    last=$now
    t_last=$EPOCHREALTIME
  elif since "$t_last" 1.5; then
    break
  fi
  since "$t_clock" 240 && gd_fail "the clock ran for 4 minutes"
  sleep 0.05
done
round_s=$(awk -v a="$t_clock" -v b="$t_last" 'BEGIN { printf "%.2f", b - a }')
fps=$(awk -v s="$round_s" 'BEGIN { printf "%.1f", 1794 / s }')
grab "$shots/clock-out.png"

# The same level again after the lost round: its countdown, then presses.
gd_start_round
gd_wait_countdown 90 || gd_fail "the next round's clock never started"
gd_presses
grab "$shots/gameplay.png"
gd_escape_to_menu 2
gd_exit_through_menu

grep -q "Will write savegames to C:\\\\users\\\\$(whoami)\$" "$err" || gd_fail "the save folder is not the Wine user's profile"
if grep -Ei "missing|unreadable" "$err" >&2; then gd_fail "a data file was missing or unreadable"; fi
sound=$(grep -E "sound: |no sound device: playing silent" "$err" | tail -n1 || true)
[ -n "$sound" ] || gd_fail "no report of the sound device"
[ ! -e "$save" ] || gd_fail "a save appeared without a won round"
for f in splash menu gameplay; do
  b=$(convert "$shots/$f.png" -colorspace Gray -format '%[fx:mean]' info:)
  above "$b" 0.02 || gd_fail "$f.png is black (mean $b)"
done

# ---- 2. a save there: read, kept whole through the close button ------------------------------
printf '\x03\x02\x01' >"$save"
: >"$err"
gd_start_game wine plumquist.exe
wait_for_log "Will write savegames to" 1 60
gd_wait_splash_hold
# The menu reads the save on entry; the splash's hold and the wipe take a few seconds.
for _ in $(seq 1 200); do
  alive || gd_fail "the game ended before the menu"
  above "$(probe 0 0 40 600)" 0.01 && [ "$(count_in_log "problem reading savegame")" -eq 0 ] &&
    menu_items_shown && break
  click_at 400 200
  sleep 0.5
done
menu_items_shown || gd_fail "the menu's item list never showed"
[ "$(count_in_log "problem reading savegame")" -eq 0 ] || gd_fail "the save in the profile was not read"
wine "$build_dir/windows/game/close_window.exe" plumquist || gd_fail "the close message could not be sent"
gd_wait_end 15
[ "$gd_status" -eq 0 ] || gd_fail "status $gd_status after the close button"
[ "$(od -An -tx1 "$save" | tr -d ' \n')" = 030201 ] || gd_fail "the save's bytes changed"
[ "$(find "$user_dir" -maxdepth 1 -name '.plumquist_unlocked?*' | wc -l)" -eq 0 ] || gd_fail "a temporary save file was left"
rm -f "$save"

echo "wine smoke run passed; screenshots in $shots"
echo "wine smoke run: window shown $((t_window - t_launch)) ms after launch"
echo "wine smoke run: the round clock's 30.0 s took ${round_s} s of wall time: ${fps} frames per second"
echo "wine smoke run: ${sound#*: }"
