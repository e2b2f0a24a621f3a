#!/usr/bin/env bash
# The installed game plays: the unpacked package's launcher, found on the PATH and started
# from /, on a virtual display with no sound device, reaches the menu, leaves through Exit
# with status 0, and never reports a data file it could not use.
# Usage: bash tests/package/installed_run.sh BUILD_DIR VERSION
set -euo pipefail
# shellcheck source=package.sh
source "$(dirname "${BASH_SOURCE[0]}")/package.sh"

DRIVE_NAME="installed game run"
# shellcheck source=../support/drive_game.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/drive_game.sh"

[ -x "$root/usr/games/plumquist" ] || fail "no launcher in $root/usr/games"
drive_start_display
cd /
PATH="$root/usr/games:$PATH" drive_start_game plumquist
wait_for_log "$MENU_ENTERED" 1 120
drive_exit_through_menu
drive_check_reports
echo "installed game run passed"
