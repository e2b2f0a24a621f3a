#!/usr/bin/env bash
# The real game as a desktop program, under a window manager (openbox) on a display of its
# own per case:
#   quit N        fifteen launches (PLUMQUIST_QUIT_LAUNCHES), each sent SIGTERM, SIGINT or
#                 SIGHUP at a random moment of its first second (from main's first
#                 instruction, so set-up is hit too):
#                 every one ends with status 0, the save file whole and no temporary file left
#   close SCREEN  the window destroyed under the game (xdotool windowclose: no close message)
#                 on the splash's hold or in the menu: status 0, a report, nothing left running
#   lost SCREEN N the display server killed under the game (SIGKILL or SIGTERM, in turn) on
#                 the splash, the menu or in a round: a report, status 3, nothing left running
#   properties    title, WM_CLASS (matching the desktop entry's StartupWMClass), _NET_WM_PID,
#                 WM_CLIENT_MACHINE and the icon at every size, by xprop and wmctrl
#   finish        a save of 0b 0b 0b, the menu's level stepped to 11 and played: the finish
#                 shows, with no clock, and a press returns to the menu, then Exit
# The time from each request to the end is printed; a second is the target, which a loaded
# machine may miss without any fault, so only a generous ceiling is asserted.
# PLUMQUIST_SHOTS=DIR keeps pictures of the finish and of the framed window there.
# Usage: bash tests/desktop_run.sh RUN_DIR BUILD_DIR [CASE...]   (default: all, or the cases
# in PLUMQUIST_DESKTOP_CASES, separated by "|")
set -euo pipefail

run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"

SAVE=$'\x03\x02\x01'
# How long the game may take to end after its window or display is gone: a ceiling that
# catches a hang, not a figure (the times are printed). The sanitized stage raises it.
CEILING_MS=${PLUMQUIST_DESKTOP_CEILING_MS:-10000}
LOST_STATUS=3
QUIT_LAUNCHES=${PLUMQUIST_QUIT_LAUNCHES:-15}

for tool in openbox wmctrl xprop xdotool; do
  command -v "$tool" >/dev/null || gd_fail "$tool is not installed (scripts/setup.sh installs it)"
done

wm_pid=""
gd_on_cleanup() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  wm_pid=""
}

# A display with openbox managing it.
start_desktop() {
  gd_start_display 200 259
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 100); do
    wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  gd_fail "openbox did not start"
}

# Waits up to CEILING_MS after $t0 for the game to end; prints and checks nothing else.
wait_gone_since() {
  while alive && [ $(($(gd_now_ms) - t0)) -le "$CEILING_MS" ]; do sleep 0.005; done
  ended_ms=$(($(gd_now_ms) - t0))
  if alive; then
    # What each of its threads is doing, for whoever reads the failure.
    for t in /proc/"$game_pid"/task/*; do
      echo "thread ${t##*/} ($(cat "$t/comm" 2>/dev/null)): $(awk '/^State/ { print $2, $3 }' "$t/status" 2>/dev/null)," \
        "waiting in $(cat "$t/wchan" 2>/dev/null); $(tr '\n' ' ' <"$t/stack" 2>/dev/null | cut -c1-300)" >&2
    done
    gd_fail "still running ${ended_ms} ms after $1"
  fi
  gd_wait_end 5
}

reach() {
  case $1 in
    splash) gd_wait_splash_hold ;;
    menu) gd_wait_menu 120 && gd_open_menu_items ;;
    round) gd_wait_menu 120 && gd_open_menu_items && gd_start_round ;;
  esac
}

# True once the process catches SIGHUP.
caught_hup() {
  local mask
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] && (((16#$mask & 1) != 0))
}

quit_case() {
  local i sig at st t1 pid launched main_ms
  start_desktop
  printf '%s' "$SAVE" >"$home/.plumquist_unlocked"
  cd "$run_dir"
  for i in $(seq 1 "$QUIT_LAUNCHES"); do
    sig=$(shuf -n 1 -e TERM INT HUP)
    at=$((RANDOM % 1000))
    launched=$(gd_now_ms)
    env HOME="$home" USERPROFILE="$home" ./plumquist 2>"$err" &
    pid=$!
    game_pid=$pid
    # The moment is counted from main's first instruction, which catches SIGHUP (nothing
    # before it does): before that the signal's default (or, in a background job, SIGINT
    # ignored) applies to any program.
    until caught_hup "$pid"; do
      kill -0 "$pid" 2>/dev/null || gd_fail "launch $i: the game ended before main began"
      sleep 0.001
    done
    main_ms=$(($(gd_now_ms) - launched))
    sleep "$(printf '0.%03d' "$at")"
    kill -s "$sig" "$pid"
    t0=$(gd_now_ms)
    st=0
    wait "$pid" || st=$?
    t1=$(gd_now_ms)
    game_pid=""
    [ "$st" -eq 0 ] || gd_fail "launch $i: SIG$sig $at ms after main began ended it with status $st"
    [ "$(cat "$home/.plumquist_unlocked")" = "$SAVE" ] || gd_fail "launch $i: the save file changed"
    compgen -G "$home/.plumquist_unlocked*.tmp" >/dev/null && gd_fail "launch $i: a temporary save file was left"
    echo "launch $i: SIG$sig $at ms after main began (main began $main_ms ms after the launch): status 0, ended $((t1 - t0)) ms later"
  done
}

close_case() {
  local screen=$1
  gd_init "desktop-close-$screen"
  start_desktop
  cd "$run_dir"
  gd_start_game
  reach "$screen"
  t0=$(gd_now_ms)
  xdotool windowclose "$wid" || gd_fail "the window could not be destroyed"
  wait_gone_since "the window was destroyed"
  [ "$gd_status" -eq 0 ] || gd_fail "status $gd_status after the window was destroyed on the $screen screen"
  grep -q "XWINDOW_gone(), line [0-9]*: the window was destroyed" "$err" || gd_fail "no report of the destroyed window"
  if grep -q "X Error" "$err"; then gd_fail "the library's X error handler ran"; fi
  echo "window destroyed on the $screen screen: ended in ${ended_ms} ms with status 0"
}

lost_case() {
  local screen=$1 n=$2 sig=KILL display_number
  [ $((n % 2)) -eq 0 ] && sig=TERM
  gd_init "desktop-lost-$screen-$n"
  start_desktop
  display_number=${DISPLAY#:}
  cd "$run_dir"
  gd_start_game
  reach "$screen"
  t0=$(gd_now_ms)
  kill -s "$sig" "$xvfb_pid"
  wait_gone_since "its display was killed"
  # A killed server leaves its lock and socket behind; they are ours to clear.
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  rm -f "/tmp/.X${display_number}-lock" "/tmp/.X11-unix/X${display_number}"
  [ "$gd_status" -eq "$LOST_STATUS" ] || gd_fail "status $gd_status after the display was killed (SIG$sig) on the $screen screen"
  grep -q "the display is gone" "$err" || gd_fail "no report of the lost display"
  echo "display killed (SIG$sig) on the $screen screen: ended in ${ended_ms} ms with status $LOST_STATUS"
}

# The value of a property as xprop prints it after " = ", or nothing.
prop() { xprop -id "$wid" "$@" 2>/dev/null | sed -n 's/^[^=]* = //p' | head -n 1; }

properties_case() {
  local class icon size want_class got
  gd_init desktop-properties
  start_desktop
  cd "$run_dir"
  gd_start_game
  # The game dresses the window (icon, machine, then pid) once the OpenGL driver has shown
  # it, so a slow start can leave a moment between the window and its properties.
  for _ in $(seq 1 300); do
    [ -n "$(prop _NET_WM_PID)" ] && break
    alive || gd_fail "the game ended before it named its window"
    sleep 0.1
  done
  [ "$(prop WM_NAME)" = '"Plumquist"' ] || gd_fail "title $(prop WM_NAME)"
  class=$(prop WM_CLASS)
  [ "$class" = '"plumquist", "Plumquist"' ] || gd_fail "WM_CLASS $class"
  want_class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/packaging/plumquist.desktop")
  [ "$class" = "\"plumquist\", \"$want_class\"" ] || gd_fail "the desktop entry's StartupWMClass $want_class is not the window's class"
  [ "$(prop _NET_WM_PID)" = "$game_pid" ] || gd_fail "_NET_WM_PID $(prop _NET_WM_PID), the game is $game_pid"
  [ "$(prop WM_CLIENT_MACHINE)" = "\"$(hostname)\"" ] || gd_fail "WM_CLIENT_MACHINE $(prop WM_CLIENT_MACHINE)"
  wmctrl -lpx | awk -v w="$(printf '0x%08x' "$wid")" -v p="$game_pid" '$1 == w && $3 == p && $4 == "plumquist.Plumquist" { f = 1 } END { exit !f }' ||
    gd_fail "wmctrl does not list the window with its pid and class: $(wmctrl -lpx)"
  # The icon: every size of the theme, in order, and the gem's plum at the smallest one's
  # centre, opaque (Allegro's own icon is another picture).
  icon=$(xprop -id "$wid" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ')
  got=$(awk -F, '{ i = 1; s = ""; while (i < NF) { s = s $i "x" $(i + 1) " "; i += 2 + $i * $(i + 1) } print s }' <<<"$icon")
  [ "$got" = "16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 " ] || gd_fail "icon sizes: $got"
  awk -F, '{ p = $(3 + 8 * 16 + 8); a = int(p / 16777216); r = int(p / 65536) % 256; g = int(p / 256) % 256; b = p % 256
             exit !(a == 255 && r > g + 40 && b > g + 40) }' <<<"$icon" || gd_fail "the icon's centre is not the plum gem"
  if [ -n "${PLUMQUIST_SHOTS:-}" ]; then
    local frame
    frame=$(xwininfo -id "$wid" -tree | awk '/Parent window id/ { print $4 }')
    [ -n "$frame" ] && import -display "$DISPLAY" -window "$frame" "$PLUMQUIST_SHOTS/framed-window.png"
  fi
  echo "properties: title, class, pid, machine and the icon at 8 sizes as they should be"
}

# The finish: white lettering across the title, none where the clock would be.
FINISH_TEXT="100 70 600 48"
finish_lettering() {
  # shellcheck disable=SC2086
  above "$(probe_white $FINISH_TEXT)" 0.08
}
finish_shown() {
  # shellcheck disable=SC2086
  finish_lettering && ! above "$(probe_white $CLOCK_TEXT 65)" 0.02
}

finish_case() {
  local i
  gd_init desktop-finish
  start_desktop
  printf '\x0b\x0b\x0b' >"$home/.plumquist_unlocked"
  cd "$run_dir"
  # The frames are logged, so that the finish staying is judged over the game's own ticks.
  gd_log_frames
  gd_start_game
  # With a save, the menu says nothing on stderr as it starts: it is seen on the screen.
  gd_wait_menu 120
  gd_open_menu_items
  for i in $(seq 1 10); do click_at "${MENU_LEVEL[@]}"; sleep 0.2; done
  click_at "${MENU_PLAY[@]}"
  for i in $(seq 1 100); do
    finish_shown && break
    # shellcheck disable=SC2086
    above "$(probe_white $CLOCK_TEXT 65)" 0.04 && gd_fail "a round began instead of the finish (a level press lost?)"
    sleep 0.2
  done
  finish_shown || gd_fail "no finish showed"
  gd_wait_frames 120 240
  finish_shown || gd_fail "the finish did not stay"
  if [ -n "${PLUMQUIST_SHOTS:-}" ]; then grab "$PLUMQUIST_SHOTS/finish.png"; fi
  # Pressed again every ten seconds while the finish stays: a loaded machine's input thread
  # can fall behind the frames and lose a press, and once the finish is gone a late one
  # lands on the menu's title, which the way out through the menu expects anyway.
  for i in $(seq 1 60); do
    if [ $((i % 10)) -eq 1 ]; then click_at "${SCREEN_MIDDLE[@]}"; fi
    finish_lettering || break
    sleep 1
  done
  finish_lettering && gd_fail "six presses did not leave the finish"
  gd_exit_through_menu
  [ "$(od -An -tx1 "$home/.plumquist_unlocked" | tr -d ' \n')" = 0b0b0b ] || gd_fail "the save file changed"
  echo "finish: shown from level 11 with no clock, left by a press, the save kept at 0b 0b 0b"
}

one_case() {
  set -- $1
  case $1 in
    quit) gd_init "desktop-quit-$2" && quit_case ;;
    close) close_case "$2" ;;
    lost) lost_case "$2" "$3" ;;
    properties) properties_case ;;
    finish) finish_case ;;
    *) gd_fail "no case $1" ;;
  esac
}

cases=("${@:3}")
if [ ${#cases[@]} -eq 0 ] && [ -n "${PLUMQUIST_DESKTOP_CASES:-}" ]; then
  IFS='|' read -r -a cases <<<"$PLUMQUIST_DESKTOP_CASES"
fi
if [ ${#cases[@]} -eq 0 ]; then
  cases=("quit 1" "quit 2" "close splash" "close menu" properties finish)
  for n in 1 2 3 4; do cases+=("lost splash $n" "lost menu $n"); done
  for n in 1 2 3 4; do cases+=("lost round $n"); done
fi
logs=$(mktemp -d /tmp/plumquist-desktop-logs-XXXXXX)
trap 'rm -rf "$logs"' EXIT
gd_run_cases 2 one_case "$logs" "${cases[@]}"
case_summary() { grep -E "^(launch|window|display|properties|finish)" "$1" | tail -n "$QUIT_LAUNCHES"; }
gd_cases_verdict "$logs" case_summary "${cases[@]}"
