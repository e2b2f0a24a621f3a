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

DRIVE_NAME="smoke run"
# shellcheck source=support/drive_game.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/drive_game.sh"

shot() { grab "$shots/$1" || fail "screenshot $1"; }

[ -x ./plumquist ] || fail "no ./plumquist in $run_dir"
drive_start_display
drive_start_game ./plumquist

# Splash: wiped in from the right, then held for 2750 ms; photographed once the left half
# of the picture's gem (among the last parts the wipe-in reveals) shows, before the menu.
wait_for_log "Public Demo #2" 1 60
for _ in $(seq 1 300); do
  alive || fail "the game ended during the splash"
  above "$(probe 330 200 40 80)" 0.1 && break
  [ "$(count_in_log "$MENU_ENTERED")" -ge 1 ] && fail "missed the splash"
  sleep 0.1
done
shot splash.png

# Menu: entered when it reads the (not yet written) save file.
wait_for_log "$MENU_ENTERED" 1 120
open_menu_items
xdotool mousemove --window "$wid" 400 270
sleep 1
shot menu.png

# Play level 1 on Easy; the round has begun once its clock leaves 30.0 seconds.
click_at 400 270
drive_wait_for_round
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

# Escape back to the menu.
drive_escape_to_menu 2
drive_exit_through_menu
drive_check_reports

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
