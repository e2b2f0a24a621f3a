#!/usr/bin/env bash
# The installed game plays: the unpacked package's launcher, found on the PATH and started
# from /, on a virtual display with no sound device, reaches the menu, leaves through Exit
# with status 0, and never reports a data file it could not use.
# Usage: bash tests/package/installed_run.sh BUILD_DIR VERSION
set -euo pipefail
# shellcheck source=package.sh
source "$(dirname "${BASH_SOURCE[0]}")/package.sh"

# shellcheck source=../support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/gamedriver.sh"
gd_init "installed game run"

# Checked here: on the PATH, a launcher installed on this machine would stand in for it.
[ -x "$root/usr/games/plumquist" ] || gd_fail "no launcher in $root/usr/games"
gd_start_display 140 199
cd /
PATH="$root/usr/games:$PATH" gd_start_game plumquist
gd_wait_menu 120
gd_exit_through_menu
gd_check_reports
gd_pass
