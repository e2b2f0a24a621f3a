#!/usr/bin/env bash
# Smoke run of the real game: the built binary, started from its run folder on a virtual
# display with no sound device, is driven with the mouse and keyboard through the splash,
# the menu and a round, photographed on each screen, and left through Escape and Exit.
# Usage: bash tests/smoke_run.sh RUN_DIR BUILD_DIR   (run from RUN_DIR)
# Screenshots land in BUILD_DIR/smoke/ (splash.png, menu.png, gameplay.png).
set -euo pipefail

# shellcheck source=support/gamedrive.sh
source "$(dirname "$0")/support/gamedrive.sh" smoke "$@"
shots="$build_dir/smoke"
mkdir -p "$shots"

start_display 140 199

# Allegro's configuration in the scratch profile turns the sound device off, so the run is
# the same on a machine that has one.
make_home
printf '[sound]\ndigi_card = 0\nmidi_card = 0\n' >"$home/.allegrorc"
cp "$home/.allegrorc" "$home/allegro.cfg"

shot() { grab "$shots/$1" || fail "screenshot $1"; }

start_game

# Splash: wiped in from the right, then held for 2750 ms; photographed once the left half
# of the picture's gem (among the last parts the wipe-in reveals) shows, before the menu.
wait_for_log "Public Demo #2" 1 60
for _ in $(seq 1 300); do
  alive || fail "the game ended during the splash"
  above "$(probe 330 200 40 80)" 0.1 && break
  [ "$(count_in_log "$MENU_STARTED")" -ge 1 ] && fail "missed the splash"
  sleep 0.1
done
shot splash.png

wait_for_log "$MENU_STARTED" 1 120
open_menu_items
xdotool mousemove --window "$wid" 400 270
sleep 1
shot menu.png

start_round
for p in "${TURN_POINTS[@]}"; do
  # shellcheck disable=SC2086
  click_at $p 1
  sleep 0.4
done
click_at 332 268 3
sleep 0.3
shot gameplay.png

escape_to_menu
open_menu_items
exit_game

# The splash's three lines, in order, on stderr, and what became of the sound.
err="$work/stderr.log"
grep -q "^src/splash, SPLASH_init(), line [0-9]*: Public Demo #2\$" "$err" || fail "no edition line"
grep -Eq "^src/splash, SPLASH_init\(\), line [0-9]+: Build number #9999 at [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\$" "$err" ||
  fail "no build line"
grep -q "^src/splash, SPLASH_init(), line [0-9]*: Will write savegames to $home\$" "$err" || fail "no save folder line"
grep -q "^src/common, COMMON_setup(), line [0-9]*: no sound device: playing silent\$" "$err" ||
  fail "no report of the missing sound device"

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
