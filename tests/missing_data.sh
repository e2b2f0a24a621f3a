#!/usr/bin/env bash
# The real game with one module's data removed at a time: each run goes splash -> menu -> a
# round with presses -> Escape -> menu -> Exit, must end with status 0, and must name every
# missing picture and sound on stderr (the font, the music and the level maps are left
# silent by design). scripts/missing_data_sweep.sh removes every single file in turn instead.
# Usage: bash tests/missing_data.sh RUN_DIR BUILD_DIR [GROUP...]   (default: all groups)
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
# shellcheck disable=SC2034 # the driver looks at the window with a tool built there
build_dir=$(cd "${2:-..}" && pwd)
# shellcheck source=support/missingdata.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/missingdata.sh"

# Each module's data, as folders or files of the run folder. The rotation sound is the
# board's and the menu's click: it goes with the board's sounds.
declare -A GROUPS_=(
  [splash]="./gfx/splash"
  [menu]="./gfx/mainmenu ./snd/start.wav"
  [board-pictures]="./gfx/puzzle"
  [board-sounds]="./snd/rotate.wav ./snd/match1.wav ./snd/match2.wav ./snd/match3.wav ./snd/match4.wav ./snd/match5.wav"
  [hero]="./gfx/hero"
  [clock]="./gfx/timer"
  [announcements]="./gfx/announcement"
  [countdown-and-banner]="./gfx/round ./snd/ready.wav ./snd/go.wav ./snd/win.wav ./snd/loss.wav"
  [particles]="./gfx/particle"
  [backdrop]="./gfx/background"
  [mouse]="./gfx/mouse"
  [wipes]="./gfx/transition"
  [font]="./gfx/font"
  [music]="./bgm"
  [levels]="./lvl"
)
ORDER=(splash menu board-pictures board-sounds hero clock announcements countdown-and-banner
  particles backdrop mouse wipes font music levels)

names=("${@:3}")
[ ${#names[@]} -gt 0 ] || names=("${ORDER[@]}")
cases=()
for g in "${names[@]}"; do
  [ -n "${GROUPS_[$g]:-}" ] || gd_fail "no group $g (groups: ${ORDER[*]})"
  files=""
  for p in ${GROUPS_[$g]}; do
    found=$(cd "$run_dir" && find "$p" -type f | sort | tr '\n' ' ')
    [ -n "$found" ] || gd_fail "group $g: nothing at $p in $run_dir"
    files="$files $found"
  done
  cases+=("$g|$files")
done

md_run "${PLUMQUIST_TEST_JOBS:-2}" "${cases[@]}"
