#!/usr/bin/env bash
# Smoke run of the real game: the built binary, started from its run folder on a virtual
# display with no sound device, is driven with the mouse and keyboard through the splash,
# the menu and a round, photographed on each screen, and left through Escape and Exit.
# Usage: bash tests/smoke_run.sh RUN_DIR BUILD_DIR   (run from RUN_DIR)
# Screenshots land in BUILD_DIR/smoke/ (splash.png, menu.png, gameplay.png).
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
shots="$build_dir/smoke"
mkdir -p "$shots"
cd "$run_dir"

work=$(mktemp -d /tmp/plumquist-smoke-XXXXXX)
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "smoke run FAILED: $*" >&2
  if [ -f "$work/stderr.log" ]; then echo "--- game stderr ---" >&2; cat "$work/stderr.log" >&2; fi
  exit 1
}

# Always a display of our own: on a shared one (the test command runs tests side by side)
# another test's window could cover ours, spoil the screenshots and take our clicks.
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  fi
done
[ -n "$xvfb_pid" ] || fail "no free display number for Xvfb"
for _ in $(seq 1 100); do
  if xdpyinfo >/dev/null 2>&1; then break; fi
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY did not start"

# A scratch profile folder: the save file goes there, and Allegro's configuration there
# turns the sound device off, so the run is the same on a machine that has one.
home="$work/home"
mkdir -p "$home"
printf '[sound]\ndigi_card = 0\nmidi_card = 0\n' >"$home/.allegrorc"
cp "$home/.allegrorc" "$home/allegro.cfg"

count_in_log() { grep -c -- "$1" "$work/stderr.log" 2>/dev/null || true; }
alive() { kill -0 "$game_pid" 2>/dev/null; }
# Waits until a text has appeared at least n times on the game's stderr.
wait_for_log() {
  local text=$1 n=$2 limit=$3
  for _ in $(seq 1 $((limit * 10))); do
    [ "$(count_in_log "$text")" -ge "$n" ] && return 0
    alive || fail "the game ended early (waiting for \"$text\")"
    sleep 0.1
  done
  fail "waited ${limit}s for \"$text\" on stderr"
}
# The game's window as it is now (800 x 600, window coordinates = logical units at 4:3).
grab() { import -display "$DISPLAY" -window "$wid" "$1" 2>/dev/null; }
shot() { grab "$shots/$1" || fail "screenshot $1"; }
# Mean brightness (0 to 1) of a rectangle of a picture file: x y w h.
mean_of() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -format '%[fx:mean]' info:; }
# Share (0 to 1) of near-white pixels in a rectangle of a picture file: x y w h [grey %].
# The backdrop's stars and galaxies are bluish or small, the game's texts are white (the
# clock's time is drawn at three-quarter opacity, so it needs a lower cut).
white_of() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -threshold "${6:-86}%" \
    -format '%[fx:mean]' info:
}
# Brightness, or share of white, of a rectangle of the window now.
probe() {
  grab "$work/probe.png" || { echo 0; return; }
  mean_of "$work/probe.png" "$@"
}
probe_white() {
  grab "$work/probe.png" || { echo 0; return; }
  white_of "$work/probe.png" "$@"
}
above() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v > t) }'; }
# A press held for a quarter of a second, so the polled mouse cannot miss it.
click_at() {
  xdotool mousemove --window "$wid" "$1" "$2" sleep 0.1 mousedown "${3:-1}" sleep 0.25 mouseup "${3:-1}"
}

# Where the screens write white text: the menu's "Play", difficulty and "Exit" lines (item
# list only), the round clock's time (gameplay only).
PLAY_TEXT="352 258 96 28"
DIFFICULTY_TEXT="208 294 384 28"
EXIT_TEXT="352 366 96 28"
CLOCK_TEXT="616 292 170 22"

menu_items_shown() {
  grab "$work/probe.png" || return 1
  local r
  for r in "$PLAY_TEXT" "$DIFFICULTY_TEXT" "$EXIT_TEXT"; do
    # shellcheck disable=SC2086
    above "$(white_of "$work/probe.png" $r)" 0.04 || return 1
  done
}

# Waits for the menu's wipe-in to uncover the left edge, then clicks the title prompt
# until the item list shows (the menu ignores clicks while a wipe runs).
open_menu_items() {
  for _ in $(seq 1 300); do
    alive || fail "the game ended in the menu"
    above "$(probe 0 0 40 600)" 0.01 && break
    sleep 0.1
  done
  for _ in $(seq 1 30); do
    alive || fail "the game ended in the menu"
    menu_items_shown && return 0
    click_at 400 200
    sleep 0.5
  done
  fail "the menu's item list never showed"
}

[ -x ./plumquist ] || fail "no ./plumquist in $run_dir"
HOME="$home" USERPROFILE="$home" ./plumquist 2>"$work/stderr.log" &
game_pid=$!

wid=""
for _ in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --name plumquist 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  alive || fail "the game ended before its window appeared"
  sleep 0.1
done
[ -n "$wid" ] || fail "no game window"
# Key presses go to the window under the pointer (no window manager runs here).
xdotool mousemove --window "$wid" 400 300

# Splash: wiped in from the right, then held for 2750 ms; photographed once the left half
# of the picture's gem (among the last parts the wipe-in reveals) shows, before the menu.
wait_for_log "Public Demo #2" 1 60
for _ in $(seq 1 300); do
  alive || fail "the game ended during the splash"
  above "$(probe 330 200 40 80)" 0.1 && break
  [ "$(count_in_log "encountered a problem reading savegame.")" -ge 1 ] && fail "missed the splash"
  sleep 0.1
done
shot splash.png

# Menu: entered when it reads the (not yet written) save file.
wait_for_log "encountered a problem reading savegame." 1 120
open_menu_items
xdotool mousemove --window "$wid" 400 270
sleep 1
shot menu.png

# Play level 1 on Easy; the round has begun once its clock leaves 30.0 seconds.
click_at 400 270
for _ in $(seq 1 120); do
  alive || fail "the game ended instead of starting a round"
  # shellcheck disable=SC2086
  above "$(probe_white $CLOCK_TEXT 65)" 0.04 && break
  sleep 0.5
done
# The countdown is over once the clock's text changes (by more than a passing star).
clock_text() {
  grab "$work/probe.png" &&
    convert "$work/probe.png" -crop 170x22+616+292 +repage -colorspace Gray -threshold 65% "$1"
}
clock_text "$work/clock-a.png" || fail "no picture of the clock"
for _ in $(seq 1 120); do
  sleep 0.5
  clock_text "$work/clock-b.png" || continue
  d=$(compare -metric AE "$work/clock-a.png" "$work/clock-b.png" null: 2>&1 || true)
  d=${d%% *}
  above "${d:-0}" 15 && break
  alive || fail "the game ended during the countdown"
done
for p in "300 300" "364 236" "460 400" "236 428" "396 332"; do
  # shellcheck disable=SC2086
  click_at $p 1
  sleep 0.4
done
click_at 332 268 3
sleep 0.3
shot gameplay.png

# Escape back to the menu, held long enough for a polled keyboard (and let go before the
# menu opens, where a held Escape would quit).
for _ in 1 2 3; do
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
  for _ in $(seq 1 150); do
    [ "$(count_in_log "encountered a problem reading savegame.")" -ge 2 ] && break 2
    alive || fail "the game ended instead of returning to the menu"
    sleep 0.1
  done
done
wait_for_log "encountered a problem reading savegame." 2 60
open_menu_items
click_at 400 380

status=""
for _ in $(seq 1 600); do
  if ! alive; then
    set +e
    wait "$game_pid"
    status=$?
    set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the game did not end after Exit"
game_pid=""
[ "$status" -eq 0 ] || fail "the game ended with status $status"

# The splash's three lines, in order, on stderr.
err="$work/stderr.log"
grep -q "^src/splash, SPLASH_init(), line [0-9]*: Public Demo #2\$" "$err" || fail "no edition line"
grep -Eq "^src/splash, SPLASH_init\(\), line [0-9]+: Build number #9999 at [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\$" "$err" ||
  fail "no build line"
grep -q "^src/splash, SPLASH_init(), line [0-9]*: Will write savegames to $home\$" "$err" || fail "no save folder line"

# Each screen showed something, and the three differ.
for f in splash.png menu.png gameplay.png; do
  b=$(mean_of "$shots/$f" 0 0 800 600)
  awk -v b="$b" 'BEGIN { exit !(b > 0.02) }' || fail "$f is black (mean $b)"
done
for pair in "splash.png menu.png" "menu.png gameplay.png"; do
  # shellcheck disable=SC2086
  set -- $pair
  d=$(compare -metric RMSE "$shots/$1" "$shots/$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/' || true)
  awk -v d="$d" 'BEGIN { exit !(d > 0.02) }' || fail "$1 and $2 look alike (difference $d)"
done

echo "smoke run passed; screenshots in $shots"
