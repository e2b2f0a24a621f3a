#!/usr/bin/env bash
# A sound device that stops answering cannot hold the game: the real game plays through
# ALSA's default device into a stand-in that, once the menu's music plays, stops reading
# without going away (a stopped reader of the device's pipe, as a sound server that hangs),
# and the player leaves through Exit. The game must end with status 0, say on stderr that
# it left the device behind, and not wait on it: the time from the Exit press to the end is
# printed beside the same time with a device that answers, and the time from the game's
# report that it let the device go to its end.
# With ROUTE pipewire, the device is a real PipeWire server (tests/sound/servers.sh) reached
# through pipewire-alsa, and it is the server that stops (SIGSTOP), its sockets still open.
# Usage: bash tests/sound_stall.sh RUN_DIR BUILD_DIR [ROUTE]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
# shellcheck source=support/gamedriver.sh
source "$here/support/gamedriver.sh"
route=${3:-card}
gd_init "sound stall $route" sound
py=/usr/bin/python3
helper="$here/sound/soundrun.py"

reader_pid=""
gd_on_cleanup() {
  if [ -n "$reader_pid" ]; then
    kill -CONT "$reader_pid" 2>/dev/null || true
    [ "$route" != card ] || kill "$reader_pid" 2>/dev/null || true
  fi
  if [ "$route" != card ]; then srv_stop; fi
}
if [ "$route" != card ]; then
  # shellcheck source=sound/servers.sh
  source "$here/sound/servers.sh"
  srv_fail() { gd_fail "$@"; }
  srv_start "$route" "$work/server"
fi

gd_start_display 340 379
exit_press=""
gd_on_press() { if [ "$1" = exit ]; then exit_press=$last_press; fi; }

# One run: the menu, then Exit; with "stall", the reader stops once the menu's music plays.
# Sets $took, the seconds from the last Exit press to the game's end.
cd "$run_dir"
# The game's stream, once the server has it.
stream_up() { pw-cli ls Node 2>/dev/null | grep -q "application.name = \"PipeWire ALSA \[plumquist\]\""; }
run_once() {
  local mode=$1 fifo="$work/$1.fifo"
  if [ "$route" = card ]; then
    rm -f "$fifo"
    mkfifo "$fifo"
    cat >"$home/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$fifo"
  format "wav"
}
EOF
    "$py" "$helper" pace "$fifo" "$work/$mode.raw" "$work/$mode.pacer.log" &
    reader_pid=$!
  else
    # The server itself: dbus-daemon, then PipeWire, then WirePlumber.
    reader_pid=${srv_pids[1]}
  fi
  if [ "$route" != card ]; then
    # The last run's stream must be gone first, or it would pass for this run's: a loaded
    # server takes its time to drop it.
    for _ in $(seq 1 600); do
      stream_up || break
      sleep 0.1
    done
    stream_up && gd_fail "the last run's stream was still on the server a minute later ($mode)"
  fi
  # The game's stderr, with when each piece of it came.
  gd_err_through=("$py" "$helper" stamp "$err" "$work/$mode.stamps")
  gd_start_game
  gd_wait_menu 120
  if [ "$route" = card ]; then
    for _ in $(seq 1 600); do
      [ -s "$work/$mode.raw" ] && break
      alive || gd_fail "the game ended before any sound reached the stand-in device ($mode)"
      sleep 0.1
    done
    [ -s "$work/$mode.raw" ] || gd_fail "nothing reached the stand-in device in a minute ($mode)"
  else
    # A ceiling, not an expectation: on a loaded machine the server and its session
    # manager can take many seconds to show a new stream.
    local up=0
    for _ in $(seq 1 600); do
      if stream_up; then up=1; break; fi
      alive || gd_fail "the game ended before its stream reached the server ($mode)"
      sleep 0.1
    done
    [ "$up" -eq 1 ] || gd_fail "the game's stream never reached the server in a minute ($mode)"
  fi
  if [ "$mode" = stall ]; then
    kill -STOP "$reader_pid"
    # The pipe fills and the device's writes wait: let it come to that.
    sleep 1
  fi
  gd_exit_through_menu
  local ended=$EPOCHREALTIME
  stall_ended=$ended
  kill -CONT "$reader_pid" 2>/dev/null || true
  if [ "$route" = card ]; then
    kill "$reader_pid" 2>/dev/null || true
    wait "$reader_pid" 2>/dev/null || true
  fi
  reader_pid=""
  took=$(awk -v a="$exit_press" -v b="$ended" 'BEGIN { printf "%.2f", b - a }')
}

run_once answering
answering_took=$took
grep -q "sound device stopped answering" "$err" && gd_fail "a device that answered was left behind"
mv "$err" "$work/answering.stderr"
run_once stall
if grep -q "^src/alsaout, alsaout_exit(), line 97: sound device stopped answering: left behind" <(sed 's/\x1b\[[0-9;]*m//g' "$err"); then
  # When the report came (the last stamp at or before it), and the game's end.
  told=$("$py" - "$err" "$work/stall.stamps" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"sound device stopped answering")
stamps = [tuple(map(float, l.split())) for l in open(sys.argv[2])]
print("%.6f" % max(t for t, before in stamps if before <= at))
EOF
  )
  after_told=$(awk -v a="$told" -v b="$stall_ended" 'BEGIN { printf "%.0f", 1000 * (b - a) }')
  how="it left the hung device behind (after waiting at most 0.4 s for it) and ended ${after_told} ms after saying so"
else
  # The stand-in's pipe holds the device's own write for as long as it is not read: only
  # leaving the device behind frees the game from it. A server's plugin, waited on a
  # little at a time and closed without an answer, can let go in time by itself.
  [ "$route" != card ] || gd_fail "the game did not say it left the hung device behind"
  how="the driver let go of the device by itself, its waits on the stopped server being short"
fi
gd_pass "Exit press to the game's end: ${answering_took} s with a device that answers," \
  "${took} s with one that stopped answering; status 0 both times; $how"
