#!/usr/bin/env bash
# Pause and the rules page in the real game on a virtual display: F1 shows the page over the
# menu and any key closes it; in a round P pauses (the board gives way to the card and the
# clock stands still) and a left press resumes; the window losing the keyboard focus pauses
# the round by itself, and the focus coming back does not resume it, the Pause key does; F1
# shows the page over a paused round and F1 again closes it; Escape leaves as ever.
# Usage: bash tests/pause_run.sh RUN_DIR BUILD_DIR   (run from RUN_DIR)
# Screenshots land in BUILD_DIR/pause/ (menu.png, rules-menu.png, paused.png, focus-lost.png,
# rules-round.png).
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
shots="$build_dir/pause"
mkdir -p "$shots"
cd "$run_dir"

# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"
gd_init "pause run"
gd_kept="screenshots in $shots"

# White text only the card shows ("Left Click Or P To Resume", where the board's gems are
# otherwise), and only the page ("the 2 x 2 block under the reticle").
CARD_TEXT="170 310 380 20"
PAGE_TEXT="236 84 360 12"

shown() {
  # shellcheck disable=SC2086
  above "$(probe_white $1)" 0.08
}
# Waits up to SECONDS for a region's text to show (or, with "gone", to go).
wait_for() {
  local region=$1 want=$2 seconds=$3
  for _ in $(seq 1 $((seconds * 10))); do
    alive || gd_fail "the game ended waiting for $want"
    if [ "$want" = gone ]; then shown "$region" || return 0; else shown "$region" && return 0; fi
    sleep 0.1
  done
  return 1
}
# A key (or with "click", the left button over the board) held down until a region's text
# has shown or gone, at most a minute; false when it did not. Allegro's input thread reads
# the window's events on its own schedule, which on a loaded machine can fall several
# frames behind: a key let go before the game has seen it is lost, so it is let go only
# once the game has shown that it acted on it.
press_until() {
  local key=$1 region=$2 want=$3 ok=0
  if [ "$key" = click ]; then
    xdotool mousemove --window "$wid" "${SCREEN_MIDDLE[@]}" mousedown 1
  else
    xdotool keydown "$key"
  fi
  if wait_for "$region" "$want" 60; then ok=1; fi
  if [ "$key" = click ]; then xdotool mouseup 1; else xdotool keyup "$key"; fi
  [ "$ok" -eq 1 ]
}
clock_bits() {
  # shellcheck disable=SC2086
  "$build_dir/tests/xprobe" "$wid" $CLOCK_TEXT 65 bits
}
# Two looks at the clock's text differ by more than a star drifting behind it (the backdrop
# goes on moving while paused).
clock_changed() {
  awk -v a="$1" -v b="$2" 'BEGIN { n = 0; for (i = 1; i <= length(a); ++i) n += substr(a, i, 1) != substr(b, i, 1); exit !(n > 15) }'
}

gd_start_display 140 199
# The game's frames are logged, so every key and press is held until the game has drawn past
# it: input is polled once a frame, and a loaded machine can swallow a short press whole.
gd_log_frames
gd_start_game
gd_wait_splash_hold
gd_wait_menu 120
gd_open_menu_items
grab "$shots/menu.png" || gd_fail "screenshot menu.png"

press_until F1 "$PAGE_TEXT" shown || gd_fail "F1 showed no rules page over the menu"
grab "$shots/rules-menu.png" || gd_fail "screenshot rules-menu.png"
press_until space "$PAGE_TEXT" gone || gd_fail "a key did not close the rules page"
menu_items_shown || gd_fail "the item list did not come back under the page"

gd_start_round
gd_wait_countdown 60 || gd_fail "the round's clock never started"
shown "$CARD_TEXT" && gd_fail "the card's text region is white before any pause"

press_until p "$CARD_TEXT" shown || gd_fail "P did not pause the round"
grab "$shots/paused.png" || gd_fail "screenshot paused.png"
a=$(clock_bits)
gd_wait_frames 90 120
clock_changed "$a" "$(clock_bits)" && gd_fail "the clock ran on while paused"
press_until click "$CARD_TEXT" gone || gd_fail "a left press did not resume the round"

# The keyboard focus to the root window, as when the player switches away.
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
xdotool windowfocus "$root"
wait_for "$CARD_TEXT" shown 60 || gd_fail "losing the focus did not pause the round"
grab "$shots/focus-lost.png" || gd_fail "screenshot focus-lost.png"
xdotool windowfocus "$wid"
gd_wait_frames 60 120
shown "$CARD_TEXT" || gd_fail "the focus coming back resumed the round"

press_until F1 "$PAGE_TEXT" shown || gd_fail "F1 showed no rules page over the round"
grab "$shots/rules-round.png" || gd_fail "screenshot rules-round.png"
press_until F1 "$PAGE_TEXT" gone || gd_fail "F1 again did not close the rules page"
shown "$CARD_TEXT" || gd_fail "closing the page resumed the round"
press_until Pause "$CARD_TEXT" gone || gd_fail "the Pause key did not resume the round"

press_until p "$CARD_TEXT" shown || gd_fail "P did not pause the round a second time"
gd_escape_to_menu
gd_exit_through_menu
gd_check_reports
gd_pass
