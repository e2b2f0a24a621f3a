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

# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"
gd_init "smoke run"
gd_kept="screenshots in $shots"
gd_on_screen() { grab "$shots/$1.png" || gd_fail "screenshot $1.png"; }

gd_start_display 140 199
gd_start_game
gd_play_through
gd_check_reports

# Mean brightness (0 to 1) of a rectangle of a picture file: x y w h.
mean_of() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -format '%[fx:mean]' info:; }
# Each screen showed something, and the three differ.
for f in splash.png menu.png gameplay.png; do
  b=$(mean_of "$shots/$f" 0 0 800 600)
  above "$b" 0.02 || gd_fail "$f is black (mean $b)"
done
for pair in "splash.png menu.png" "menu.png gameplay.png"; do
  # shellcheck disable=SC2086
  set -- $pair
  d=$(compare -metric RMSE "$shots/$1" "$shots/$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/' || true)
  above "$d" 0.02 || gd_fail "$1 and $2 look alike (difference $d)"
done

gd_pass
