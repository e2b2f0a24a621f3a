# Drives the real game as a process: a virtual display of its own, a scratch profile with
# the sound device off, the window found and clicked, the screens recognised by what they
# draw or report, and the way out through the menu's Exit. Sourced by the scripts that
# run the game (the smoke run of the build, the run of the installed package); they set
# DRIVE_NAME for the failure message and run under `set -euo pipefail`.
# Display numbers are taken from PLUMQUIST_TEST_DISPLAYS ("first last"; 140 199 unless set).

# shellcheck source=xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

work=$(mktemp -d /tmp/plumquist-drive-XXXXXX)
xvfb_pid=""
game_pid=""
wid=""
drive_cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
  xvfb_stop
  rm -rf "$work"
}
trap drive_cleanup EXIT

fail() {
  echo "${DRIVE_NAME:-game run} FAILED: $*" >&2
  if [ -f "$work/stderr.log" ]; then echo "--- game stderr ---" >&2; cat "$work/stderr.log" >&2; fi
  if [ -s "$work/xvfb.log" ]; then echo "--- Xvfb ---" >&2; cat "$work/xvfb.log" >&2; fi
  exit 1
}

# Always a display of our own: on a shared one (the test command runs tests side by side)
# another test's window could cover ours, spoil the screenshots and take our clicks.
drive_start_display() {
  local range
  read -r -a range <<<"${PLUMQUIST_TEST_DISPLAYS:-140 199}"
  # A random start in the range, so runs beside each other rarely race for one number.
  xvfb_start "${range[0]}" "${range[1]}" "$work/xvfb.log" "$((RANDOM % (range[1] - range[0] + 1)))" ||
    fail "no display of our own could be started"
}

# A scratch profile folder: the save file goes there, and Allegro's configuration there
# turns the sound device off, so the run is the same on a machine that has one.
home="$work/home"
mkdir -p "$home"
printf '[sound]\ndigi_card = 0\nmidi_card = 0\n' >"$home/.allegrorc"
cp "$home/.allegrorc" "$home/allegro.cfg"

count_in_log() { grep -c -- "$1" "$work/stderr.log" 2>/dev/null || true; }
alive() { kill -0 "$game_pid" 2>/dev/null; }
# True once a text has appeared at least n times on the game's stderr, within the given
# tenths of a second; false after them. The game's end fails the run.
log_reaches() {
  local text=$1 n=$2 tenths=$3
  for _ in $(seq 1 "$tenths"); do
    [ "$(count_in_log "$text")" -ge "$n" ] && return 0
    alive || fail "the game ended early (waiting for \"$text\")"
    sleep 0.1
  done
  return 1
}
# Waits (seconds) until a text has appeared at least n times on the game's stderr.
wait_for_log() { log_reaches "$1" "$2" $(($3 * 10)) || fail "waited ${3}s for \"$1\" on stderr"; }
# The menu reads the save file each time it is entered; the scratch profile has none yet,
# so every entry leaves this report.
MENU_ENTERED="encountered a problem reading savegame."

# Starts the game (the command and its arguments) in the scratch profile and waits for
# its window; stderr is kept for the checks.
drive_start_game() {
  HOME="$home" USERPROFILE="$home" "$@" 2>"$work/stderr.log" &
  game_pid=$!
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name plumquist 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    alive || fail "the game ended before its window appeared"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no game window"
  # Key presses go to the window under the pointer (no window manager runs here).
  xdotool mousemove --window "$wid" 400 300
}

# The game's window as it is now (800 x 600, window coordinates = logical units at 4:3).
grab() { import -display "$DISPLAY" -window "$wid" "$1" 2>/dev/null; }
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

# Clicks at x y until a text has appeared at least n times on stderr: on a loaded machine
# the game may draw so few frames that one press falls between two polls.
drive_click_until() {
  local text=$1 n=$2 x=$3 y=$4
  for _ in $(seq 1 20); do
    click_at "$x" "$y"
    log_reaches "$text" "$n" 30 && return 0
  done
  fail "clicked at $x,$y for a minute without \"$text\" on stderr"
}

# Where the menu writes its white "Play", difficulty and "Exit" lines (item list only), and
# where the round clock writes its time (gameplay only).
PLAY_TEXT="352 258 96 28"
DIFFICULTY_TEXT="208 294 384 28"
EXIT_TEXT="352 366 96 28"
CLOCK_TEXT="616 292 170 22"

# A round has begun once its clock shows.
drive_wait_for_round() {
  for _ in $(seq 1 120); do
    alive || fail "the game ended instead of starting a round"
    # shellcheck disable=SC2086
    above "$(probe_white $CLOCK_TEXT 65)" 0.04 && return 0
    sleep 0.5
  done
  fail "no round clock showed"
}

# Escape from a round back to the menu, held long enough for a polled keyboard (and let go
# before the menu opens, where a held Escape would quit); the menu is back once
# $MENU_ENTERED has appeared n times on stderr.
drive_escape_to_menu() {
  for _ in 1 2 3; do
    xdotool keydown Escape
    sleep 0.3
    xdotool keyup Escape
    log_reaches "$MENU_ENTERED" "$1" 150 && return 0
  done
  wait_for_log "$MENU_ENTERED" "$1" 60
}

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

# From the menu: opens the item list, clicks Exit (again every 5 s while the game runs, in
# case a press fell between two polls), and expects the game to end with 0.
drive_exit_through_menu() {
  open_menu_items
  local status="" i
  for i in $(seq 0 599); do
    if ! alive; then
      set +e
      wait "$game_pid"
      status=$?
      set -e
      break
    fi
    if [ $((i % 50)) -eq 0 ]; then click_at 400 380; fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "the game did not end after Exit"
  game_pid=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status"
}

# What every run must have said on stderr: the splash's three lines, with the
# scratch profile as the save folder; and what it must not: a data file it could not use.
drive_check_reports() {
  local err="$work/stderr.log"
  grep -q "^src/splash, SPLASH_init(), line [0-9]*: Public Demo #2\$" "$err" || fail "no edition line"
  grep -Eq "^src/splash, SPLASH_init\(\), line [0-9]+: Build number #9999 at [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\$" "$err" ||
    fail "no build line"
  grep -q "^src/splash, SPLASH_init(), line [0-9]*: Will write savegames to $home\$" "$err" || fail "no save folder line"
  if grep -Ei "missing|unreadable" "$err" >&2; then fail "a data file was missing or unreadable"; fi
}
