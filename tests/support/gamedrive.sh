# Drives the real game on a virtual display of its own, as a player would: sourced by the
# runs of the whole binary (tests/smoke_run.sh, tests/sound_run.sh) as
#   source tests/support/gamedrive.sh NAME RUN_DIR BUILD_DIR
# which sets run_dir, build_dir and work (a scratch folder, removed on exit). The caller
# then starts a display with start_display, the game with start_game, and walks the screens.
# The game's stderr lands in $work/stderr.log; the time of the last press in $last_press.

run_name="$1 run"
run_dir=$(cd "${2:-.}" && pwd)
build_dir=$(cd "${3:-..}" && pwd)
work=$(mktemp -d "/tmp/plumquist-$1-XXXXXX")

xvfb_pid=""
game_pid=""
wid=""
last_press=""

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "${run_name:-run} FAILED: $*" >&2
  if [ -f "$work/stderr.log" ]; then echo "--- game stderr ---" >&2; cat "$work/stderr.log" >&2; fi
  exit 1
}

# Always a display of our own: on a shared one (the test command runs tests side by side)
# another test's window could cover ours and take our clicks. The numbers are tried from
# FIRST to LAST, or from PLUMQUIST_TEST_DISPLAYS ("FIRST LAST") when set; a number that
# another server takes at the same moment is passed over.
start_display() {
  local first=$1 last=$2 n
  if [ -n "${PLUMQUIST_TEST_DISPLAYS:-}" ]; then read -r first last <<<"$PLUMQUIST_TEST_DISPLAYS"; fi
  for n in $(seq "$first" "$last"); do
    if [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; then continue; fi
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if xdpyinfo >/dev/null 2>&1; then return 0; fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  fail "no free display number for Xvfb from $first to $last"
}

# A scratch profile folder for the save file and Allegro's configuration.
make_home() {
  home="$work/home"
  mkdir -p "$home"
}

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

# Starts the game from the run folder with the scratch profile (and $game_preload, if set,
# loaded into it); its stderr goes to the given command (default: straight into
# $work/stderr.log). Waits for its window.
start_game() {
  [ -x "$run_dir/plumquist" ] || fail "no ./plumquist in $run_dir"
  local game=(env HOME="$home" USERPROFILE="$home" ${game_preload:+LD_PRELOAD="$game_preload"} ./plumquist)
  if [ $# -gt 0 ]; then
    (cd "$run_dir" && exec "${game[@]}" 2> >(exec "$@")) &
  else
    (cd "$run_dir" && exec "${game[@]}" 2>"$work/stderr.log") &
  fi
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
# A press held for a quarter of a second, so the polled mouse cannot miss it; $last_press
# is the wall-clock time at which the button went down.
click_at() {
  xdotool mousemove --window "$wid" "$1" "$2" sleep 0.1
  xdotool mousedown "${3:-1}"
  last_press=$EPOCHREALTIME
  sleep 0.25
  xdotool mouseup "${3:-1}"
}
# Escape held long enough for a polled keyboard.
press_escape() {
  xdotool keydown Escape
  last_press=$EPOCHREALTIME
  sleep 0.3
  xdotool keyup Escape
}

# Where the screens write white text: the menu's "Play", difficulty and "Exit" lines (item
# list only), the round clock's time (gameplay only).
PLAY_TEXT="352 258 96 28"
DIFFICULTY_TEXT="208 294 384 28"
EXIT_TEXT="352 366 96 28"
CLOCK_TEXT="616 292 170 22"
# The menu starts with this report (no save file exists in a scratch profile).
MENU_STARTED="encountered a problem reading savegame."

menu_items_shown() {
  grab "$work/probe.png" || return 1
  local r
  for r in "$PLAY_TEXT" "$DIFFICULTY_TEXT" "$EXIT_TEXT"; do
    # shellcheck disable=SC2086
    above "$(white_of "$work/probe.png" $r)" 0.04 || return 1
  done
}

# Waits for the menu's wipe-in to uncover the left edge (and SETTLE seconds more, if
# given), then clicks the title prompt until the item list shows (the menu ignores clicks
# while a wipe runs). Calls `on_title_press SHOWN` after each press when the caller
# defines it (SHOWN 1 when that press opened the list).
open_menu_items() {
  for _ in $(seq 1 300); do
    alive || fail "the game ended in the menu"
    above "$(probe 0 0 40 600)" 0.01 && break
    sleep 0.1
  done
  sleep "${1:-0}"
  for _ in $(seq 1 30); do
    alive || fail "the game ended in the menu"
    if menu_items_shown; then return 0; fi
    click_at 400 200
    sleep 0.5
    local shown=0
    menu_items_shown && shown=1
    if declare -F on_title_press >/dev/null; then on_title_press "$shown"; fi
    [ "$shown" -eq 1 ] && return 0
  done
  fail "the menu's item list never showed"
}

# Plays level 1 on Easy from the item list; returns once the round's clock has started,
# that is once the countdown is over.
start_round() {
  click_at 400 270
  wait_round_clock
}
wait_round_clock() {
  for _ in $(seq 1 120); do
    alive || fail "the game ended instead of starting a round"
    # shellcheck disable=SC2086
    above "$(probe_white $CLOCK_TEXT 65)" 0.04 && break
    sleep 0.5
  done
  # The countdown is over once the clock's text changes (by more than a passing star).
  clock_text "$work/clock-a.png" || fail "no picture of the clock"
  local d
  for _ in $(seq 1 120); do
    sleep 0.5
    clock_text "$work/clock-b.png" || continue
    d=$(compare -metric AE "$work/clock-a.png" "$work/clock-b.png" null: 2>&1 || true)
    d=${d%% *}
    above "${d:-0}" 15 && return 0
    alive || fail "the game ended during the countdown"
  done
  fail "the round's clock never started"
}
clock_text() {
  grab "$work/probe.png" &&
    convert "$work/probe.png" -crop 170x22+616+292 +repage -colorspace Gray -threshold 65% "$1"
}

# Blocks of the board free of walls and the exit on level 1, for turns.
TURN_POINTS=("300 300" "364 236" "460 400" "236 428" "396 332")

# Escape back to the menu (let go before the menu opens, where a held Escape would quit).
# Calls `on_escape` after each press when the caller defines it.
escape_to_menu() {
  for _ in 1 2 3; do
    press_escape
    if declare -F on_escape >/dev/null; then on_escape; fi
    for _ in $(seq 1 150); do
      [ "$(count_in_log "$MENU_STARTED")" -ge 2 ] && return 0
      alive || fail "the game ended instead of returning to the menu"
      sleep 0.1
    done
  done
  wait_for_log "$MENU_STARTED" 2 60
}

# Clicks Exit on the item list and waits for the game to end with status 0.
exit_game() {
  click_at 400 380
  wait_game_end
}
wait_game_end() {
  local status=""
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
}
