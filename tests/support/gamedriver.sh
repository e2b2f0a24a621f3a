# Driving the real game under Xvfb, shared by the script tests (sourced, never run): a display
# of its own, a scratch profile with no sound device, the game's stderr, probes of its window,
# held presses, and the road from the splash through a round back to the menu and out.
#
#   gd_init NAME           scratch folder $work, cleaned up (game and display ended) on exit;
#                          needs $build_dir (the window probe and close tools are built there)
#   gd_start_display       an Xvfb of our own; PLUMQUIST_TEST_DISPLAYS="first last" picks the
#                          display numbers to try (default 140 to 199)
#   gd_start_game [GAME]   the binary (default ./plumquist) from the current folder, profile in
#                          $home; sets $game_pid and $wid
#   gd_play_through        splash -> menu -> a round with presses -> Escape -> menu -> Exit;
#                          calls gd_on_screen splash|menu|gameplay when each is on show
#   gd_wait_end SECONDS    waits for the game to end; its status in $gd_status
#   gd_run_cases JOBS FN LOGDIR CASE...
#                          FN CASE for every case, JOBS at a time, each in a subshell of its
#                          own (its own display and scratch folder)
#
# Every wait gives up with gd_fail, which prints the game's stderr and exits 1. The menu is
# known by its report of the missing save file, so the road needs a profile without one.

# shellcheck source=xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

gd_init() {
  gd_name=$1
  work=$(mktemp -d "/tmp/plumquist-$gd_name-XXXXXX")
  err="$work/stderr.log"
  home="$work/home"
  xvfb_pid=""
  game_pid=""
  wid=""
  gd_status=""
  mkdir -p "$home"
  # The sound device is off in the profile's Allegro settings, so runs are the same on a
  # machine that has one.
  printf '[sound]\ndigi_card = 0\nmidi_card = 0\n' >"$home/.allegrorc"
  cp "$home/.allegrorc" "$home/allegro.cfg"
  trap gd_cleanup EXIT
}

gd_cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
  xvfb_stop
  rm -rf "$work"
}

gd_fail() {
  echo "$gd_name FAILED: $*" >&2
  if [ -f "$err" ]; then echo "--- game stderr ---" >&2; cat "$err" >&2; echo >&2; fi
  exit 1
}

# Always a display of our own: on a shared one another test's window could cover ours and
# take our clicks. Cases run side by side start their search at different numbers
# ($gd_case, set by gd_run_cases), so that none takes a number just given up.
gd_start_display() {
  local range=${PLUMQUIST_TEST_DISPLAYS:-140 199}
  xvfb_start "${range% *}" "${range#* }" "$work/xvfb.log" "${gd_case:-0}" ||
    gd_fail "no display of our own could be started in $range"
}

count_in_log() { grep -c -- "$1" "$err" 2>/dev/null || true; }
alive() { kill -0 "$game_pid" 2>/dev/null; }
# Waits until a text has appeared at least n times on the game's stderr.
wait_for_log() {
  local text=$1 n=$2 limit=$3
  for _ in $(seq 1 $((limit * 10))); do
    [ "$(count_in_log "$text")" -ge "$n" ] && return 0
    alive || gd_fail "the game ended early (waiting for \"$text\")"
    sleep 0.1
  done
  gd_fail "waited ${limit}s for \"$text\" on stderr"
}

# A server that answered a moment ago can still refuse a client on a loaded machine: a game
# that stops at once for want of a display is started again, twice at most.
gd_start_game() {
  local game=${1:-./plumquist} attempt
  [ -x "$game" ] || gd_fail "no $game in $(pwd)"
  for attempt in 1 2 3; do
    HOME="$home" USERPROFILE="$home" "$game" 2>"$err" &
    game_pid=$!
    wid=""
    for _ in $(seq 1 300); do
      wid=$(xdotool search --onlyvisible --name plumquist 2>/dev/null | head -n 1 || true)
      [ -n "$wid" ] && break
      alive || break
      sleep 0.1
    done
    [ -n "$wid" ] && break
    alive && gd_fail "no game window"
    if [ "$attempt" -eq 3 ] || ! grep -q "no display could be opened" "$err"; then
      gd_fail "the game ended before its window appeared"
    fi
    echo "attempt $attempt: the display refused the game; starting it again"
    sleep 1
  done
  # Key presses go to the window under the pointer (no window manager runs here).
  xdotool mousemove --window "$wid" 400 300
}

# Waits up to SECONDS for the game to end; its exit status lands in $gd_status.
gd_wait_end() {
  gd_status=""
  for _ in $(seq 1 $(($1 * 10))); do
    if ! alive; then
      set +e
      wait "$game_pid"
      gd_status=$?
      set -e
      game_pid=""
      return 0
    fi
    sleep 0.1
  done
  gd_fail "the game did not end within $1 s"
}

# A picture of the game's window (800 x 600, window coordinates = logical units at 4:3).
grab() { import -display "$DISPLAY" -window "$wid" "$1" 2>/dev/null; }
# Mean brightness (0 to 1) of a rectangle of a picture file: x y w h.
mean_of() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -format '%[fx:mean]' info:; }
# Brightness (0 to 1) of a rectangle of the window now: x y w h.
probe() { "$build_dir/tests/xprobe" "$wid" "$@" 2>/dev/null || echo 0; }
# Share (0 to 1) of near-white pixels in a rectangle of the window now: x y w h [grey %].
# The backdrop's stars and galaxies are bluish or small, the game's texts are white (the
# clock's time is drawn at three-quarter opacity, so it needs a lower cut).
probe_white() { "$build_dir/tests/xprobe" "$wid" "$1" "$2" "$3" "$4" "${5:-86}" 2>/dev/null || echo 0; }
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
# The "P" of the splash picture's title, near the last part its wipe-in uncovers.
SPLASH_TITLE="190 400 30 48"
MENU_ENTERED="encountered a problem reading savegame."

menu_items_shown() {
  local r
  for r in "$PLAY_TEXT" "$DIFFICULTY_TEXT" "$EXIT_TEXT"; do
    # shellcheck disable=SC2086
    above "$(probe_white $r)" 0.04 || return 1
  done
}

# Waits for the menu's wipe-in to uncover the left edge, then clicks the title prompt
# until the item list shows (the menu ignores clicks while a wipe runs).
gd_open_menu_items() {
  for _ in $(seq 1 300); do
    alive || gd_fail "the game ended in the menu"
    above "$(probe 0 0 40 600)" 0.01 && break
    sleep 0.1
  done
  for _ in $(seq 1 30); do
    alive || gd_fail "the game ended in the menu"
    menu_items_shown && return 0
    click_at 400 200
    sleep 0.5
  done
  gd_fail "the menu's item list never showed"
}

gd_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The splash's hold: the wipe-in has uncovered the picture's left edge. The hold began
# after $gd_wipe_seen_ms, when a look at the window still found the wipe-in under way (0 when
# the first look already found the hold), and before $gd_hold_seen_ms.
gd_wait_splash_hold() {
  local t
  gd_wipe_seen_ms=0
  wait_for_log "Public Demo #2" 1 60
  for _ in $(seq 1 600); do
    alive || gd_fail "the game ended during the splash"
    t=$(gd_now_ms)
    # shellcheck disable=SC2086
    if above "$(probe $SPLASH_TITLE)" 0.1; then
      gd_hold_seen_ms=$(gd_now_ms)
      return 0
    fi
    gd_wipe_seen_ms=$t
    sleep 0.05
  done
  gd_fail "the splash picture never showed whole"
}

# Play level 1 on Easy from the item list, and wait until the round's clock shows. A game
# slowed down by a loaded machine can miss a press: press again while the item list still
# shows (once the menu's wipe-out runs, it ignores presses).
gd_start_round() {
  local i
  for i in $(seq 1 120); do
    alive || gd_fail "the game ended instead of starting a round"
    if [ $((i % 10)) -eq 1 ] && menu_items_shown; then click_at 400 270; fi
    # shellcheck disable=SC2086
    above "$(probe_white $CLOCK_TEXT 65)" 0.04 && return 0
    sleep 0.5
  done
  gd_fail "no round clock showed"
}

# The countdown is over once the clock's text changes (by more than a passing star). Without
# the font every glyph is the same bar and the text never changes: after `limit` seconds
# (default 60) the countdown is surely over and the road goes on.
gd_wait_countdown() {
  local limit=${1:-60} a b
  # shellcheck disable=SC2086
  a=$("$build_dir/tests/xprobe" "$wid" $CLOCK_TEXT 65 bits) || gd_fail "no picture of the clock"
  for _ in $(seq 1 $((limit * 2))); do
    sleep 0.5
    # shellcheck disable=SC2086
    b=$("$build_dir/tests/xprobe" "$wid" $CLOCK_TEXT 65 bits) || continue
    awk -v a="$a" -v b="$b" 'BEGIN { n = 0; for (i = 1; i <= length(a); ++i) n += substr(a, i, 1) != substr(b, i, 1); exit !(n > 15) }' &&
      return 0
    alive || gd_fail "the game ended during the countdown"
  done
}

# Turns on the board: four left presses, one more, and a right press.
gd_presses() {
  local p
  for p in "300 300" "364 236" "460 400" "236 428" "396 332"; do
    # shellcheck disable=SC2086
    click_at $p 1
    sleep 0.4
  done
  click_at 332 268 3
  sleep 0.3
}

# Escape back to the menu, held long enough for a polled keyboard (and let go before the
# menu opens, where a held Escape would quit); the menu's second entry is its second report.
gd_escape_to_menu() {
  for _ in 1 2 3; do
    xdotool keydown Escape
    sleep 0.3
    xdotool keyup Escape
    for _ in $(seq 1 150); do
      [ "$(count_in_log "$MENU_ENTERED")" -ge 2 ] && return 0
      alive || gd_fail "the game ended instead of returning to the menu"
      sleep 0.1
    done
  done
  wait_for_log "$MENU_ENTERED" 2 60
}

gd_on_screen() { :; }

# The whole road; COUNTDOWN_LIMIT bounds the wait for the clock to start (see above).
gd_play_through() {
  gd_wait_splash_hold
  gd_on_screen splash
  wait_for_log "$MENU_ENTERED" 1 120
  gd_open_menu_items
  xdotool mousemove --window "$wid" 400 270
  sleep 1
  gd_on_screen menu
  gd_start_round
  gd_wait_countdown "${COUNTDOWN_LIMIT:-60}"
  gd_presses
  gd_on_screen gameplay
  gd_escape_to_menu
  gd_open_menu_items
  click_at 400 380
  gd_wait_end 60
  [ "$gd_status" -eq 0 ] || gd_fail "the game ended with status $gd_status"
}

# Runs `FN CASE` for every CASE, JOBS at a time, each in a subshell of its own; its output
# goes to LOGDIR/<n>.log and its exit status to LOGDIR/<n>.status (n counts from 1).
gd_run_cases() {
  local jobs=$1 fn=$2 logdir=$3 i=0 c
  shift 3
  for c in "$@"; do
    i=$((i + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    (
      set +e
      gd_case=$i
      ("$fn" "$c") >"$logdir/$i.log" 2>&1
      echo $? >"$logdir/$i.status"
    ) &
  done
  wait
}
