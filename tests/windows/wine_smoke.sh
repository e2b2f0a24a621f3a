#!/usr/bin/env bash
# The Windows game from its zip, played under Wine on a virtual display of its own, in the
# Wine prefix $WINEPREFIX (Wine sets USERPROFILE from it, whatever the environment says):
#   1. no save: splash, menu, a round with presses, Escape, menu, Exit; status 0, no report
#      of a missing or unreadable file, the save folder the Wine user's profile, screenshots;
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
save=$user_dir/.plumquist_unlocked

# shellcheck source=../support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/gamedriver.sh"
[ -d "$user_dir" ] || gd_fail "no Wine user folder at $user_dir"
gd_init "wine smoke run"
gd_kept="screenshots in $shots"
gd_start_display 140 199
unzip -q "$zipfile" -d "$work"
cd "$work/$name"

# Wine's own diagnostics are off but for one: every second and a half, the frames a second
# the game has presented (Wine's own count at each buffer swap, "... @ approx N fps"). The
# game runs one tick per frame, so that is also how fast its round clock goes. The first of
# those lines comes with the first frame.
export WINEDEBUG=-all,trace+fps
fps_lines() { grep -c ':fps:' "$err" 2>/dev/null || true; }
# The frames a second of the fps lines after the first N of them: "mean lowest count".
fps_since() {
  grep ':fps:' "$err" | tail -n +$(($1 + 1)) | sed -n 's/.* approx \([0-9.]*\)fps.*/\1/p' |
    awk '{ s += $1; if (n == 0 || $1 < lo) lo = $1; n++ } END { if (n) printf "%.1f %.1f %d", s / n, lo, n; else print "0 0 0" }'
}
rm -f "$save" "$save".*

# The game under Wine, until its 800 x 600 window shows ($game_pid, $wid; $t_launch the
# start that showed it). A start that shows
# no window within a minute (a loaded machine has taken half of one; Allegro has been seen to
# hang for good inside install_keyboard under Wine, cause not known) is ended and started
# again, at most five times, and said so.
wine_start() {
  local attempt t0
  for attempt in 1 2 3 4 5; do
    t_launch=$(gd_now_ms)
    wine plumquist.exe 2>"$err" &
    game_pid=$!
    wid=""
    t0=$SECONDS
    while [ $((SECONDS - t0)) -lt 60 ]; do
      alive || gd_fail "the game ended before its window appeared"
      wid=$(xdotool search --onlyvisible --name '^plumquist$' 2>/dev/null | head -n 1 || true)
      if [ -n "$wid" ] && xwininfo -id "$wid" 2>/dev/null | grep -q "Width: 800"; then
        xdotool mousemove --window "$wid" "${SCREEN_MIDDLE[@]}"
        return 0
      fi
      sleep 0.2
    done
    echo "wine smoke run: start $attempt showed no window within 60 s; ending it and starting again" >&2
    tail -n 3 "$err" >&2 || true
    kill -KILL "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  done
  gd_fail "no game window in five starts"
}

# ---- 1. the road, timed --------------------------------------------------------------------
wine_start
# Taken now: the second run below starts the game again and sets t_launch anew.
window_ms=$(($(gd_now_ms) - t_launch))
first_frame_ms=""
for _ in $(seq 1 600); do
  if [ "$(fps_lines)" -gt 0 ]; then first_frame_ms=$(($(gd_now_ms) - t_launch)); break; fi
  alive || gd_fail "the game ended before its first frame"
  sleep 0.05
done
[ -n "$first_frame_ms" ] || gd_fail "no frame presented within 30 s of the window"
gd_wait_splash_hold
grab "$shots/splash.png"
gd_wait_menu 120
gd_open_menu_items
xdotool mousemove --window "$wid" "${MENU_PLAY[@]}"
sleep 1
grab "$shots/menu.png"
gd_start_round
gd_wait_countdown 90 || gd_fail "the round's clock never started"
# The round's pace with the real heartbeat: from the clock's start, presses included, until
# Wine has counted at least six stretches of a second and a half.
round_from=$(fps_lines)
gd_presses
grab "$shots/gameplay.png"
for _ in $(seq 1 600); do
  [ "$(fps_lines)" -ge $((round_from + 7)) ] && break
  alive || gd_fail "the game ended in the round"
  sleep 0.1
done
# The first stretch counted began before the clock started.
read -r round_fps round_low round_n <<<"$(fps_since $((round_from + 1)))"
gd_escape_to_menu
gd_exit_through_menu
gd_check_no_save_reports

# A Windows program's stderr ends its lines with CR LF.
tr -d '\r' <"$err" | grep -q "Will write savegames to C:\\\\users\\\\$(whoami)\$" || gd_fail "the save folder is not the Wine user's profile"
if grep -Ei "missing|unreadable" "$err" >&2; then gd_fail "a data file was missing or unreadable"; fi
sound=$(tr -d '\r' <"$err" | grep -E "sound: |no sound device: playing silent" | tail -n1 || true)
[ -n "$sound" ] || gd_fail "no report of the sound device"
[ ! -e "$save" ] || gd_fail "a save appeared without a won round"
for f in splash menu gameplay; do
  b=$(convert "$shots/$f.png" -colorspace Gray -format '%[fx:mean]' info:)
  above "$b" 0.02 || gd_fail "$f.png is black (mean $b)"
done

# ---- 2. a save there: read, kept whole through the close button ------------------------------
printf '\x03\x02\x01' >"$save"
: >"$err"
wine_start
gd_wait_splash_hold
# The menu reads the save as it starts, and says nothing of it when it is whole: the menu is
# seen on the screen.
gd_wait_menu 120
gd_open_menu_items
[ "$(count_in_log "$NO_SAVE_REPORT")" -eq 0 ] || gd_fail "the save in the profile was not read"
wine "$build_dir/windows/game/close_window.exe" plumquist || gd_fail "the close message could not be sent"
gd_wait_end 15
[ "$gd_status" -eq 0 ] || gd_fail "status $gd_status after the close button"
[ "$(od -An -tx1 "$save" | tr -d ' \n')" = 030201 ] || gd_fail "the save's bytes changed"
[ "$(find "$user_dir" -maxdepth 1 -name '.plumquist_unlocked?*' | wc -l)" -eq 0 ] || gd_fail "a temporary save file was left"
rm -f "$save"

echo "wine smoke run: window shown $window_ms ms after launch, first frame $first_frame_ms ms after launch"
echo "wine smoke run: a round with the real heartbeat drew $round_fps frames a second" \
  "(lowest $round_low over $round_n stretches of 1.5 s), so its clock ran at $round_fps/60 of real time"
echo "wine smoke run: ${sound#*: }"
gd_pass
