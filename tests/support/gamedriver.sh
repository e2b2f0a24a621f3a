# Driving the real game under Xvfb, shared by every script that runs the binary (sourced,
# never run; the callers run under `set -euo pipefail`): a display of its own, a scratch
# profile, the game's stderr, quick probes of its window, held presses, and the road from
# the splash through a round back to the menu and out through Exit.
#
#   gd_init NAME [sound]   scratch folder $work with the profile $home (sound device off unless
#                          "sound"), the game's stderr at $err; on exit the game and the display
#                          are ended and $work removed. Needs $build_dir (the window probe is
#                          built there).
#   gd_start_display FIRST LAST
#                          an Xvfb of our own on a number from FIRST to LAST (the test's own
#                          range; PLUMQUIST_TEST_DISPLAYS="first last" overrides it)
#   gd_start_game [COMMAND [ARG...]]
#                          the game (default ./plumquist) in the scratch profile, LD_PRELOAD'ing
#                          $gd_preload when set and sending stderr through the command in the
#                          array gd_err_through when set (it must write $err); sets $game_pid
#                          and $wid
#   gd_play_through        splash -> menu -> a round with presses -> Escape -> menu -> Exit
#   gd_wait_end SECONDS    waits for the game to end; its status in $gd_status
#   gd_log_frames          the next game started logs its frames (the frame probe)
#   gd_wait_frames N SECONDS
#                          waits for N more frames of the game (needs the frame probe)
#   gd_run_cases JOBS FN LOGDIR CASE...
#                          FN CASE for every case, JOBS at a time, each in a subshell of its
#                          own (its own display and scratch folder)
#   gd_cases_verdict LOGDIR SUMMARY NAME...
#                          then the verdict: each failed case's log under its NAME, SUMMARY
#                          LOGFILE for each passed one, "N passed, M failed"; false when any
#                          failed
#   gd_fail WHAT...        the one way a script reports a failure: "NAME FAILED: WHAT" on
#                          stderr, then the game's stderr and the display's log; exits 1
#   gd_pass [WHAT...]      and a pass: "NAME passed; WHAT"
# and the steps of the road on their own (gd_wait_splash_hold, gd_wait_menu,
# gd_open_menu_items, gd_start_round, gd_wait_countdown, gd_presses, gd_escape_to_menu,
# gd_exit_through_menu).
# $gd_menu_settle (seconds, default 0) is waited each time the menu's wipe-in is over,
# before the first press on it.
#
# Hooks a caller may define after sourcing: gd_on_screen splash|menu|gameplay (each screen of
# gd_play_through while on show), gd_on_press KIND N (after each press the road makes: title
# N=1 when that press opened the item list, else 0; escape N and exit N, the Nth try),
# gd_on_cleanup (before the display ends). $last_press is the wall-clock time
# ($EPOCHREALTIME) just before the last press went down.
#
# Every wait gives up with gd_fail, which prints the game's stderr and exits 1. Screens are
# known by what the window shows (gd_menu_shows and the probes below), never by a line on
# stderr, so the road is the same with a save file in the profile or without one.

# shellcheck source=xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# --- scratch folder, profile, failure -----------------------------------------------------

gd_init() {
  gd_name=$1
  build_dir=${build_dir:?"the caller sets build_dir"}
  work=$(mktemp -d "/tmp/plumquist-${gd_name//[^a-zA-Z0-9]/-}-XXXXXX")
  err="$work/stderr.log"
  home="$work/home"
  xvfb_pid=""
  game_pid=""
  wid=""
  gd_status=""
  last_press=""
  gd_preload=""
  gd_err_through=()
  gd_menu_settle=0
  gd_menu_entries=0
  mkdir -p "$home"
  if [ "${2:-}" != sound ]; then
    # The sound device is off in the profile's Allegro settings, so runs are the same on a
    # machine that has one.
    printf '[sound]\ndigi_card = 0\nmidi_card = 0\n' >"$home/.allegrorc"
    cp "$home/.allegrorc" "$home/allegro.cfg"
  fi
  trap gd_cleanup EXIT
}

# A game still running is asked to quit, and killed if it has not within 5 s: a run
# interrupted as a whole ends our display at the same moment, and a game that loses its
# display may never get that far.
gd_cleanup() {
  if [ -n "$game_pid" ] && alive; then
    kill "$game_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      alive || break
      sleep 0.1
    done
    kill -KILL "$game_pid" 2>/dev/null || true
  fi
  gd_on_cleanup
  xvfb_stop
  rm -rf "$work"
}

# The one reporter of every script that drives the game, before gd_init too (the name is
# then the script's own). $gd_kept, when a caller sets it, says what it keeps where (for
# example "screenshots in DIR"): it is there after a failure as after a pass.
gd_name=$(basename "$0" .sh | tr '_' ' ')
gd_kept=""
err=""
work=""
gd_fail() {
  echo "$gd_name FAILED: $*" >&2
  if [ -n "$gd_kept" ]; then echo "$gd_name: $gd_kept" >&2; fi
  if [ -n "$err" ] && [ -f "$err" ]; then echo "--- game stderr ---" >&2; cat "$err" >&2; echo >&2; fi
  if [ -n "$work" ] && [ -s "$work/xvfb.log" ]; then echo "--- Xvfb ---" >&2; cat "$work/xvfb.log" >&2; fi
  exit 1
}
# shellcheck disable=SC2120 # what to add is optional
gd_pass() {
  local what="$*"
  echo "$gd_name passed${what:+; $what}${gd_kept:+; $gd_kept}"
}

gd_on_screen() { :; }
gd_on_press() { :; }
gd_on_cleanup() { :; }

# --- display and game ---------------------------------------------------------------------

# Where in its range a test starts looking for a free number: random for each test, so tests
# side by side rarely race for one number, and one further for each of its cases
# ($gd_case, set by gd_run_cases), so that its cases never start from the same number.
gd_display_start=$RANDOM

# Always a display of our own: on a shared one another test's window could cover ours, spoil
# the screenshots and take our clicks. xvfb_start keeps it from resetting when a client
# leaves (a reset refuses the game connecting at that moment).
gd_start_display() {
  local first=$1 last=$2
  if [ -n "${PLUMQUIST_TEST_DISPLAYS:-}" ]; then read -r first last <<<"$PLUMQUIST_TEST_DISPLAYS"; fi
  xvfb_start "$first" "$last" "$work/xvfb.log" $(((gd_display_start + ${gd_case:-0}) % (last - first + 1))) ||
    gd_fail "no display of our own could be started from :$first to :$last"
}

gd_start_game() {
  [ $# -gt 0 ] || set -- ./plumquist
  command -v "$1" >/dev/null || gd_fail "no $1 to start in $(pwd)"
  local run=(env HOME="$home" USERPROFILE="$home" ${gd_preload:+"LD_PRELOAD=$gd_preload"} "$@")
  if [ ${#gd_err_through[@]} -gt 0 ]; then
    "${run[@]}" 2> >(exec "${gd_err_through[@]}") &
  else
    "${run[@]}" 2>"$err" &
  fi
  game_pid=$!
  wid=""
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name plumquist 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    alive || gd_fail "the game ended before its window appeared"
    sleep 0.1
  done
  [ -n "$wid" ] || gd_fail "no game window"
  # Key presses go to the window under the pointer (no window manager runs here).
  xdotool mousemove --window "$wid" "${SCREEN_MIDDLE[@]}"
}

alive() { kill -0 "$game_pid" 2>/dev/null; }

# Waits up to SECONDS for the game to end; its exit status lands in $gd_status.
gd_wait_end() {
  for _ in $(seq 1 $(($1 * 10))); do
    if ! alive; then
      gd_status=0
      wait "$game_pid" || gd_status=$?
      game_pid=""
      return 0
    fi
    sleep 0.1
  done
  gd_fail "the game did not end within $1 s"
}

# --- the game's stderr --------------------------------------------------------------------

count_in_log() { grep -c -- "$1" "$err" 2>/dev/null || true; }
# True once a text has appeared at least N times on the game's stderr, within TENTHS of a
# second; false after them. The game's end fails the run.
log_reaches() {
  local text=$1 n=$2 tenths=$3
  for _ in $(seq 1 "$tenths"); do
    [ "$(count_in_log "$text")" -ge "$n" ] && return 0
    alive || gd_fail "the game ended early (waiting for \"$text\")"
    sleep 0.1
  done
  return 1
}
# Waits SECONDS until a text has appeared at least N times on the game's stderr.
wait_for_log() { log_reaches "$1" "$2" $(($3 * 10)) || gd_fail "waited ${3}s for \"$1\" on stderr"; }

# The menu reads the save file on every entry, and says so when there is none.
NO_SAVE_REPORT="encountered a problem reading savegame."

# A profile without a save file: the menu says so as it starts, so at least once for each
# time the road entered it ($gd_menu_entries counts only the entries the road waited for).
gd_check_no_save_reports() {
  local n
  n=$(count_in_log "$NO_SAVE_REPORT")
  [ "$n" -ge "$gd_menu_entries" ] ||
    gd_fail "the menu was entered $gd_menu_entries times but reported the missing save only $n times"
}

# What every run with the whole data must say on stderr in a profile without a save file:
# the splash's three lines, with the scratch profile as the save folder, and the menu's
# report of the missing save on each entry; and what it must not: a data file it could not
# use.
gd_check_reports() {
  grep -q "^src/splash, SPLASH_init(), line [0-9]*: Public Demo #2\$" "$err" || gd_fail "no edition line"
  grep -Eq "^src/splash, SPLASH_init\(\), line [0-9]+: Build number #9999 at [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\$" "$err" ||
    gd_fail "no build line"
  grep -q "^src/splash, SPLASH_init(), line [0-9]*: Will write savegames to $home\$" "$err" || gd_fail "no save folder line"
  gd_check_no_save_reports
  if grep -Ei "missing|unreadable" "$err" >&2; then gd_fail "a data file was missing or unreadable"; fi
}

# --- looking at the window and pressing ---------------------------------------------------

# A picture of the game's window (800 x 600, window coordinates = logical units at 4:3).
# Never without a window id: import would grab the whole server and freeze the game.
grab() { [ -n "$wid" ] && import -display "$DISPLAY" -window "$wid" "$1" 2>/dev/null; }
# The probes read the window's pixels straight from the server (tests/support/xprobe.c): a
# screenshot written and decoded each time turns into seconds between looks on a loaded
# machine. Brightness (0 to 1) of a rectangle of the window now: x y w h.
probe() { "$build_dir/tests/xprobe" "$wid" "$@" 2>/dev/null || echo 0; }
# Share (0 to 1) of near-white pixels in a rectangle of the window now: x y w h [grey %].
# The backdrop's stars and galaxies are bluish or small, the game's texts are white (the
# clock's time is drawn at three-quarter opacity, so it needs a lower cut).
probe_white() { "$build_dir/tests/xprobe" "$wid" "$1" "$2" "$3" "$4" "${5:-86}" 2>/dev/null || echo 0; }
above() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v > t) }'; }
gd_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The frames the game has presented so far, when a probe logs them (the sound run's), else 0.
gd_frames_drawn() {
  if [ -n "${PLUMQUIST_PROBE_LOG:-}" ] && [ -f "$PLUMQUIST_PROBE_LOG" ]; then
    grep -c '^frame ' "$PLUMQUIST_PROBE_LOG" || true
  else
    echo 0
  fi
}

# Loads the frame probe (tests/sound/delayprobe.c) into the next game started, logging to
# $work/probe.log: its frames then pace presses (gd_hold) and count ticks (gd_wait_frames).
# A sanitized game loads the probe before its own sanitizer runtime, which is harmless here.
gd_log_frames() {
  gd_preload="$build_dir/tests/libplumquist_delayprobe.so"
  [ -f "$gd_preload" ] || gd_fail "no frame probe at $gd_preload"
  export PLUMQUIST_PROBE_LOG="$work/probe.log"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}

# Waits until the game has drawn N frames more than it had when called (the frames must be
# logged), giving up after SECONDS: "nothing changed over N frames" then means N ticks of the
# game, however slowly a loaded machine draws them, and not a stretch of wall-clock time in
# which the game may have drawn nothing at all.
gd_wait_frames() {
  local n=$1 seconds=$2 from
  [ -n "${PLUMQUIST_PROBE_LOG:-}" ] && [ -f "$PLUMQUIST_PROBE_LOG" ] || gd_fail "gd_wait_frames needs the frame probe"
  from=$(gd_frames_drawn)
  for _ in $(seq 1 $((seconds * 20))); do
    [ "$(gd_frames_drawn)" -ge $((from + n)) ] && return 0
    alive || gd_fail "the game ended while $n frames were awaited"
    sleep 0.05
  done
  gd_fail "the game drew fewer than $n frames in $seconds s"
}

# Holds a press for SECONDS and, where the frames are logged, until the game has drawn two
# more since DRAWN: input is polled once a frame, and a loaded machine can leave half a
# second between two frames, long enough to swallow a quarter-second press whole.
gd_hold() {
  local seconds=$1 drawn=$2
  sleep "$seconds"
  [ -n "${PLUMQUIST_PROBE_LOG:-}" ] && [ -f "$PLUMQUIST_PROBE_LOG" ] || return 0
  for _ in $(seq 1 100); do
    [ "$(gd_frames_drawn)" -ge $((drawn + 2)) ] && return 0
    sleep 0.05
  done
}

# A press held for a quarter of a second or more (gd_hold), so the polled mouse cannot miss
# it. $last_press is read just before the press goes down: on a loaded machine the game can
# act on it (and start its sound) before the pressing tool has even exited, and a press must
# never seem to come after what it caused.
click_at() {
  xdotool mousemove --window "$wid" "$1" "$2" sleep 0.1
  local drawn
  drawn=$(gd_frames_drawn)
  # shellcheck disable=SC2034 # for the caller
  last_press=$EPOCHREALTIME
  xdotool mousedown "${3:-1}"
  gd_hold 0.25 "$drawn"
  xdotool mouseup "${3:-1}"
}
# Escape held long enough for a polled keyboard.
press_escape() {
  local drawn
  drawn=$(gd_frames_drawn)
  # shellcheck disable=SC2034 # for the caller
  last_press=$EPOCHREALTIME
  xdotool keydown Escape
  gd_hold 0.3 "$drawn"
  xdotool keyup Escape
}

# Clicks at x y until a text has appeared at least N times on stderr: on a loaded machine
# the game may draw so few frames that one press falls between two polls.
gd_click_until() {
  local text=$1 n=$2 x=$3 y=$4
  for _ in $(seq 1 20); do
    click_at "$x" "$y"
    log_reaches "$text" "$n" 30 && return 0
  done
  gd_fail "clicked at $x,$y for a minute without \"$text\" on stderr"
}

# --- the road -----------------------------------------------------------------------------

# Places on the screen, in window coordinates (the game's logical 800 x 600 at 4:3).
#
# The menu's points, from its layout in src/mainmenu.cpp: the items' text rows are 36 units
# apart from y = 256 (MMENU_FIRST_ROW, MMENU_ROW_PITCH) in the order Play, Difficulty, Level,
# Exit, and a press counts for an item strictly between its row and the next, across the
# 512-unit band centred on the screen (MMENU_BAND_WIDTH: x 144 to 656). Each point is the
# middle of its item's band. Difficulty steps on with either button; on Level the left
# button steps the level up and the right one down.
MENU_PLAY=(400 274)
# shellcheck disable=SC2034 # for the callers
MENU_DIFFICULTY=(400 310)
# shellcheck disable=SC2034 # for the callers
MENU_LEVEL=(400 346)
MENU_EXIT=(400 382)
# Any press opens the item list from the title prompt; this one lies above every item's
# band, so one that comes after the list has opened does nothing.
MENU_TITLE=(400 200)
# The middle of the screen: where the pointer rests, so that keys reach the window (no
# window manager gives it the focus), and a press for a screen that takes one anywhere
# (the board, the pause card, the finish).
SCREEN_MIDDLE=(400 300)
# Blocks of the board free of walls and the exit on level 1: for turns with the left
# button, and one for the right button.
GD_TURN_POINTS=("300 300" "364 236" "460 400" "236 428" "396 332")
GD_RIGHT_TURN_POINT=(332 268)

# Where the screens write white text: the menu's "Play", "Difficulty: Easy" and "Exit"
# (item list only; glyphs 32 high and 24 apart, centred on the rows above), the round
# clock's time (gameplay only).
PLAY_TEXT="352 258 96 28"
DIFFICULTY_TEXT="208 294 384 28"
EXIT_TEXT="352 366 96 28"
CLOCK_TEXT="616 292 170 22"
# The "P" of the splash picture's title, near the last part its wipe-in uncovers.
SPLASH_TITLE="190 400 30 48"
# The menu's title picture (the 360 x 180 logo at y 40, centred), its first and last
# letters: about 0.5 and 0.4 bright in the menu. The splash is dark there (its gem lies
# between them), a wipe black, and the round's board covers them with its dark tiles
# (about 0.25). A logo the game could not load is a green block there, bright too.
MENU_LOGO_LEFT="228 80 40 50"
MENU_LOGO_RIGHT="532 80 40 50"
# The left edge of the screen: the backdrop of the menu and the round lights it (stars and
# galaxies, or the green block of a missing picture); the splash never does (its picture is
# 512 wide in the middle), and the wipes cover it last going out and uncover it last
# coming in, so it is dark from the end of one screen into the next one's wipe-in.
LEFT_EDGE="0 0 40 600"

# True when the menu shows, title prompt or item list, its wipe-in over.
gd_menu_shows() {
  # shellcheck disable=SC2086
  above "$(probe $LEFT_EDGE)" 0.01 && above "$(probe $MENU_LOGO_LEFT)" 0.34 && above "$(probe $MENU_LOGO_RIGHT)" 0.34
}

# Waits up to SECONDS for the menu to show.
gd_await_menu() {
  for _ in $(seq 1 $(($1 * 10))); do
    gd_menu_shows && return 0
    alive || gd_fail "the game ended before the menu showed"
    sleep 0.1
  done
  gd_fail "the menu did not show within $1 s"
}
# The road's arrivals at the menu, counted in $gd_menu_entries (after the splash, or after
# a round): waits up to SECONDS for it to show.
gd_wait_menu() {
  gd_await_menu "$1"
  gd_menu_entries=$((gd_menu_entries + 1))
}

# The splash's hold: the wipe-in has uncovered the picture's left edge. The hold began
# after $gd_wipe_seen_ms, when a look at the window still found the wipe-in under way (0 when
# the first look already found the hold), and before $gd_hold_seen_ms. The menu already
# showing means the splash went by unseen.
gd_wait_splash_hold() {
  local t
  gd_wipe_seen_ms=0
  wait_for_log "Public Demo #2" 1 60
  for _ in $(seq 1 600); do
    alive || gd_fail "the game ended during the splash"
    t=$(gd_now_ms)
    # shellcheck disable=SC2086
    if above "$(probe $SPLASH_TITLE)" 0.1; then
      # shellcheck disable=SC2034 # for the caller
      gd_hold_seen_ms=$(gd_now_ms)
      return 0
    fi
    gd_menu_shows && gd_fail "missed the splash: the menu showed first"
    # shellcheck disable=SC2034 # for the caller
    gd_wipe_seen_ms=$t
    sleep 0.05
  done
  gd_fail "the splash picture never showed whole"
}

menu_items_shown() {
  local r
  for r in "$PLAY_TEXT" "$DIFFICULTY_TEXT" "$EXIT_TEXT"; do
    # shellcheck disable=SC2086
    above "$(probe_white $r)" 0.04 || return 1
  done
}

# Waits for the menu (and $gd_menu_settle seconds more), then clicks the title prompt until
# the item list shows (the menu ignores clicks while a wipe runs).
gd_open_menu_items() {
  local shown
  gd_await_menu 120
  sleep "$gd_menu_settle"
  menu_items_shown && return 0
  for _ in $(seq 1 30); do
    alive || gd_fail "the game ended in the menu"
    click_at "${MENU_TITLE[@]}"
    sleep 0.5
    shown=0
    if menu_items_shown; then shown=1; fi
    gd_on_press title "$shown"
    [ "$shown" -eq 0 ] || return 0
  done
  gd_fail "the menu's item list never showed"
}

# Play level 1 on Easy from the item list, and wait until the round's clock shows. A game
# slowed down by a loaded machine can miss a press: press again while the item list still
# shows (once the menu's wipe-out runs, it ignores presses).
gd_start_round() {
  local i
  for i in $(seq 1 120); do
    alive || gd_fail "the game ended instead of starting a round"
    if [ $((i % 10)) -eq 1 ] && menu_items_shown; then click_at "${MENU_PLAY[@]}"; fi
    # shellcheck disable=SC2086
    above "$(probe_white $CLOCK_TEXT 65)" 0.04 && return 0
    sleep 0.5
  done
  gd_fail "no round clock showed"
}

# The countdown is over once the clock's text changes (by more than a passing star) after a
# look that found it steady: while the wipe-in or the board's slide-in still uncovers it, two
# looks differ without the clock having started, and a press then falls before the round
# is in play. Four changes in a row mean a clock already running. False when the clock has
# not started within SECONDS.
gd_wait_countdown() {
  local a b steady=0 changes=0
  # shellcheck disable=SC2086
  a=$("$build_dir/tests/xprobe" "$wid" $CLOCK_TEXT 65 bits) || gd_fail "no picture of the clock"
  for _ in $(seq 1 $(($1 * 2))); do
    sleep 0.5
    # shellcheck disable=SC2086
    b=$("$build_dir/tests/xprobe" "$wid" $CLOCK_TEXT 65 bits) || continue
    if awk -v a="$a" -v b="$b" 'BEGIN { n = 0; for (i = 1; i <= length(a); ++i) n += substr(a, i, 1) != substr(b, i, 1); exit !(n > 15) }'; then
      changes=$((changes + 1))
      if [ "$steady" -eq 1 ] || [ "$changes" -ge 4 ]; then return 0; fi
      a=$b
    else
      steady=1
      changes=0
    fi
    alive || gd_fail "the game ended during the countdown"
  done
  return 1
}

# Turns on the board: a left press on each turn point, and a right press.
gd_presses() {
  local p
  for p in "${GD_TURN_POINTS[@]}"; do
    # shellcheck disable=SC2086
    click_at $p 1
    sleep 0.4
  done
  click_at "${GD_RIGHT_TURN_POINT[@]}" 3
  sleep 0.3
}

# True once the left edge has gone dark within TENTHS of a second: the round has gone.
gd_round_left() {
  for _ in $(seq 1 "$1"); do
    # shellcheck disable=SC2086
    above "$(probe $LEFT_EDGE)" 0.01 || return 0
    alive || gd_fail "the game ended on its way back to the menu"
    sleep 0.1
  done
  return 1
}

# Escape back to the menu (let go before the menu opens, where a held Escape would quit).
# The round has gone once the left edge is dark (from the end of its wipe-out into the
# menu's wipe-in: more than a second of the game's), and only a round that has not gone
# within 15 s is pressed again, since in the menu Escape quits. Then the menu shows.
gd_escape_to_menu() {
  local try
  for try in 1 2 3; do
    press_escape
    gd_on_press escape "$try"
    if gd_round_left 150; then
      gd_wait_menu 60
      return 0
    fi
  done
  gd_fail "the round did not give way to the menu after three Escape presses"
}

# From the menu: opens the item list, clicks Exit (again
# every 5 s while the game runs, in case a press fell between two polls), and expects the
# game to end with 0 within a minute.
gd_exit_through_menu() {
  local i try=0
  gd_open_menu_items
  for i in $(seq 0 599); do
    alive || break
    if [ $((i % 50)) -eq 0 ]; then
      click_at "${MENU_EXIT[@]}"
      try=$((try + 1))
      gd_on_press exit "$try"
    fi
    sleep 0.1
  done
  alive && gd_fail "the game did not end after Exit"
  gd_wait_end 5
  [ "$gd_status" -eq 0 ] || gd_fail "the game ended with status $gd_status"
}

# The whole road. Without the font ($gd_font_missing set) every glyph is the same bar and
# the clock's text never changes: after 15 s the countdown is surely over and the road goes
# on; with it, a clock that never starts fails the run.
gd_play_through() {
  gd_wait_splash_hold
  gd_on_screen splash
  gd_wait_menu 120
  gd_open_menu_items
  xdotool mousemove --window "$wid" "${MENU_PLAY[@]}"
  sleep 1
  gd_on_screen menu
  gd_start_round
  if [ -n "${gd_font_missing:-}" ]; then
    gd_wait_countdown 15 || true
  else
    gd_wait_countdown 60 || gd_fail "the round's clock never started"
  fi
  gd_presses
  gd_on_screen gameplay
  gd_escape_to_menu
  gd_exit_through_menu
}

# --- cases side by side -------------------------------------------------------------------

# Runs `FN CASE` for every CASE, JOBS at a time, each in a subshell of its own under
# `set -e`; its output goes to LOGDIR/<n>.log and its exit status to LOGDIR/<n>.status (n
# counts from 1).
gd_run_cases() {
  local jobs=$1 fn=$2 logdir=$3 i=0 c
  shift 3
  for c in "$@"; do
    i=$((i + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    (
      set +e
      gd_case=$i
      (
        set -e
        "$fn" "$c"
      ) >"$logdir/$i.log" 2>&1
      echo $? >"$logdir/$i.status"
    ) &
  done
  wait
}

# Every failed case's whole log, under its NAME; from each passed one what `SUMMARY LOGFILE`
# prints; then "N passed, M failed". The NAMEs are the cases' in the order they were run.
gd_cases_verdict() {
  local logdir=$1 summary=$2 i=0 failed=0 name
  shift 2
  for name in "$@"; do
    i=$((i + 1))
    if [ "$(cat "$logdir/$i.status" 2>/dev/null || echo 1)" -ne 0 ]; then
      failed=$((failed + 1))
      echo "--- $name: FAILED ---"
      cat "$logdir/$i.log"
    else
      "$summary" "$logdir/$i.log"
    fi
  done
  echo "$(($# - failed)) passed, $failed failed"
  [ "$failed" -eq 0 ]
}
