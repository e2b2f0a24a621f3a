#!/usr/bin/env bash
# Asked to quit from outside, the real game ends on every screen, with status 0 and its save
# file whole: SIGTERM, SIGINT and SIGHUP, and the close message a window manager sends when
# the window's close button is pressed (the game runs in a window here, since a bare Xvfb
# refuses full screen). The splash is asked during its hold, when the whole program is
# paused: the pause must end on the request, before the hold would have, which only a pause
# that notices can do; the game's own frames tell (the frame probe), not the time of our looks.
# The time from each request to the end is printed; the target is within a second, which a
# loaded machine may miss without any fault, so it is bounded only generously (a minute).
# Usage: bash tests/quit_requests.sh RUN_DIR BUILD_DIR ["REQUEST SCREEN"...]   (default: all, or
# the cases in PLUMQUIST_QUIT_CASES, separated by "|")
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"

HOLD_MS=2750
SAVE=$'\x03\x02\x01'

# The splash's hold is judged by the game's own frames, which the frame probe logs: the hold
# is a pause in them. The request is sent once the picture shows whole and the frames have
# stopped. A game that notices it ends the pause soon after the request (or, asked just
# before the hold, never pauses); one that does not sits out the whole hold, a pause of
# HOLD_MS that no load can shorten. Prints "cut ASKED REACTION" (ms: how far into the pause
# the request came, and how soon the frames went on), "full", or, when the request came
# after the hold or too late in it to tell, "over" or "late" (the game is started again).
hold_verdict() {
  awk -v s="$1" -v hold="$HOLD_MS" '
    $1 != "frame" { next }
    $2 <= s { if (n && ($2 - last) * 1000 >= hold) over = 1; last = $2; n++; next }
    !f { f = $2; first_gap = (f - last) * 1000; prev = f; next }
    { if (($2 - prev) * 1000 >= hold) later = 1; prev = $2 }
    END {
      if (!n || over) { print "over"; exit }
      if (later || (f && first_gap >= hold && (f - s) * 1000 >= hold / 2)) { print "full"; exit }
      if (f && first_gap >= hold) { print "late", int((s - last) * 1000); exit }
      print "cut", int((s - last) * 1000), (f ? int((f - s) * 1000) : "no frame")
    }' "$PLUMQUIST_PROBE_LOG"
}

# Until the game has drawn no frame for 0.3 s (at most half a minute).
wait_for_pause() {
  local n m
  n=$(gd_frames_drawn)
  for _ in $(seq 1 100); do
    sleep 0.3
    m=$(gd_frames_drawn)
    [ "$m" -ne "$n" ] || return 0
    n=$m
  done
}

ask_to_quit() {
  if [ "$1" = close ]; then
    "$build_dir/tests/wm_close" "$wid" || gd_fail "the close message could not be sent"
  else
    kill -s "$1" "$game_pid"
  fi
}

# Up to 60 s for the game to end after the request: a ceiling, not the target.
wait_gone() {
  for _ in $(seq 1 600); do
    alive || return 0
    sleep 0.1
  done
  gd_fail "still running a minute after $1 on the $2 screen"
}

splash_case() {
  local request=$1 attempt asked_at verdict
  for attempt in 1 2 3; do
    gd_wait_splash_hold
    wait_for_pause
    asked_at=$EPOCHREALTIME
    ask_to_quit "$request"
    wait_gone "$request" splash
    verdict=$(hold_verdict "$asked_at")
    case $verdict in
      cut*)
        read -r _ asked ms <<<"$verdict"
        return 0
        ;;
      full) gd_fail "the splash's hold was sat out: no frame for ${HOLD_MS} ms after $request" ;;
    esac
    echo "attempt $attempt: $verdict (the request came too late in the hold to tell whether it was cut)"
    gd_wait_end 5
    : >"$PLUMQUIST_PROBE_LOG"
    gd_start_game
  done
  gd_fail "three times the request came too late in the splash's hold to judge it"
}

quit_case() {
  local request=${1% *} screen=${1#* } t0 asked ms
  gd_init "quit-$request-$screen"
  gd_start_display 140 199
  printf '%s' "$SAVE" >"$home/.plumquist_unlocked"
  if [ "$screen" = splash ]; then
    gd_log_frames
  fi
  cd "$run_dir"
  gd_start_game
  case $screen in
    splash) splash_case "$request" ;;
    menu | gameplay)
      gd_open_menu_items
      [ "$screen" = menu ] || gd_start_round
      t0=$(gd_now_ms)
      ask_to_quit "$request"
      wait_gone "$request" "$screen"
      ms=$(($(gd_now_ms) - t0))
      ;;
  esac
  gd_wait_end 5
  [ "$gd_status" -eq 0 ] || gd_fail "status $gd_status after $request on the $screen screen"
  [ "$(cat "$home/.plumquist_unlocked")" = "$SAVE" ] || gd_fail "the save file changed"
  if compgen -G "$home/.plumquist_unlocked*tmp" >/dev/null; then gd_fail "a temporary save file was left behind"; fi
  if [ "$screen" = splash ]; then
    echo "$request on the splash screen, ${asked} ms into its hold: its frames went on ${ms} ms later; status 0"
  else
    echo "$request on the $screen screen: ended in ${ms} ms with status 0"
  fi
}

cases=("${@:3}")
if [ ${#cases[@]} -eq 0 ] && [ -n "${PLUMQUIST_QUIT_CASES:-}" ]; then
  IFS='|' read -r -a cases <<<"$PLUMQUIST_QUIT_CASES"
fi
if [ ${#cases[@]} -eq 0 ]; then
  for screen in splash menu gameplay; do
    for request in TERM INT HUP close; do cases+=("$request $screen"); done
  done
fi
logs=$(mktemp -d /tmp/plumquist-quit-logs-XXXXXX)
trap 'rm -rf "$logs"' EXIT
gd_run_cases 2 quit_case "$logs" "${cases[@]}"
case_summary() { tail -n 1 "$1"; }
gd_cases_verdict "$logs" case_summary "${cases[@]}"
