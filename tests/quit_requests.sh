#!/usr/bin/env bash
# Asked to quit from outside, the real game ends on every screen, with status 0 and its save
# file whole: SIGTERM, SIGINT and SIGHUP, and the close message a window manager sends when
# the window's close button is pressed (the game runs in a window here, since a bare Xvfb
# refuses full screen). The splash is asked during its hold, when the whole program is
# paused: it must end before the hold would have, which only a pause that notices can do.
# The time from each request to the end is printed; the target is within a second, which a
# loaded machine may miss without any fault, so the other screens only bound it generously.
# Usage: bash tests/quit_requests.sh RUN_DIR BUILD_DIR ["REQUEST SCREEN"...]   (default: all)
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"

HOLD_MS=2750
SAVE=$'\x03\x02\x01'

# The hold's start is known to within the time between two looks at the window; a look
# slowed down by a loaded machine leaves it unknown, and the game is started again.
wait_for_a_timed_hold() {
  local attempt
  for attempt in 1 2 3; do
    gd_wait_splash_hold
    [ "$gd_wipe_seen_ms" -gt 0 ] && [ $((gd_hold_seen_ms - gd_wipe_seen_ms)) -le 1000 ] && return 0
    echo "attempt $attempt: the hold began between two looks $((gd_hold_seen_ms - gd_wipe_seen_ms)) ms apart"
    kill -KILL "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    gd_start_game
  done
  gd_fail "three times the splash's hold could not be timed"
}

quit_case() {
  local request=${1% *} screen=${1#* } t0 t1 ms
  gd_init "quit-$request-$screen"
  gd_start_display 140 199
  printf '%s' "$SAVE" >"$home/.plumquist_unlocked"
  cd "$run_dir"
  gd_start_game
  case $screen in
    splash) wait_for_a_timed_hold ;;
    menu) gd_open_menu_items ;;
    gameplay) gd_open_menu_items && gd_start_round ;;
  esac
  t0=$(gd_now_ms)
  if [ "$request" = close ]; then
    "$build_dir/tests/wm_close" "$wid" || gd_fail "the close message could not be sent"
  else
    kill -s "$request" "$game_pid"
  fi
  while alive && [ $(($(gd_now_ms) - t0)) -le 10000 ]; do sleep 0.01; done
  t1=$(gd_now_ms)
  ms=$((t1 - t0))
  alive && gd_fail "still running ${ms} ms after $request on the $screen screen"
  if [ "$screen" = splash ]; then
    [ $((t1 - gd_wipe_seen_ms)) -lt "$HOLD_MS" ] ||
      gd_fail "ended $((t1 - gd_wipe_seen_ms)) ms after the wipe-in was last seen, $ms ms after $request: the hold was sat out"
  fi
  gd_wait_end 5
  [ "$gd_status" -eq 0 ] || gd_fail "status $gd_status after $request on the $screen screen"
  [ "$(cat "$home/.plumquist_unlocked")" = "$SAVE" ] || gd_fail "the save file changed"
  [ ! -e "$home/.plumquist_unlocked.tmp" ] || gd_fail "a temporary save file was left behind"
  echo "$request on the $screen screen: ended in ${ms} ms with status 0"
}

cases=("${@:3}")
if [ ${#cases[@]} -eq 0 ]; then
  for screen in splash menu gameplay; do
    for request in TERM INT HUP close; do cases+=("$request $screen"); done
  done
fi
logs=$(mktemp -d /tmp/plumquist-quit-logs-XXXXXX)
trap 'rm -rf "$logs"' EXIT
gd_run_cases 2 quit_case "$logs" "${cases[@]}"

failed=0
for i in $(seq 1 ${#cases[@]}); do
  if [ "$(cat "$logs/$i.status")" -ne 0 ]; then
    failed=$((failed + 1))
    cat "$logs/$i.log"
  else
    tail -n 1 "$logs/$i.log"
  fi
done
echo "$((${#cases[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
