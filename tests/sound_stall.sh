#!/usr/bin/env bash
# A sound device that stops answering cannot hold the game: the real game plays through
# ALSA's default device into a stand-in that, once the menu's music plays, stops reading
# without going away (a stopped reader of the device's pipe, as a sound server that hangs),
# and the player leaves through Exit. The game must end with status 0, say on stderr that
# it left the device behind, and not wait on it: the time from the Exit press to the end is
# printed beside the same time with a device that answers, and the time from the game's
# report that it let the device go to its end.
# Usage: bash tests/sound_stall.sh RUN_DIR BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
# shellcheck source=support/gamedriver.sh
source "$here/support/gamedriver.sh"
gd_init "sound stall" sound
py=/usr/bin/python3
helper="$here/sound/soundrun.py"

reader_pid=""
gd_on_cleanup() {
  if [ -n "$reader_pid" ]; then
    kill -CONT "$reader_pid" 2>/dev/null || true
    kill "$reader_pid" 2>/dev/null || true
  fi
}

gd_start_display 340 379
exit_press=""
gd_on_press() { if [ "$1" = exit ]; then exit_press=$last_press; fi; }

# One run: the menu, then Exit; with "stall", the reader stops once the menu's music plays.
# Sets $took, the seconds from the last Exit press to the game's end.
cd "$run_dir"
run_once() {
  local mode=$1 fifo="$work/$1.fifo"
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
  # The game's stderr, with when each piece of it came.
  gd_err_through=("$py" "$helper" stamp "$err" "$work/$mode.stamps")
  gd_start_game
  wait_for_log "$MENU_ENTERED" 1 120
  for _ in $(seq 1 100); do
    [ -s "$work/$mode.raw" ] && break
    sleep 0.1
  done
  [ -s "$work/$mode.raw" ] || gd_fail "nothing reached the stand-in device ($mode)"
  if [ "$mode" = stall ]; then
    kill -STOP "$reader_pid"
    # The pipe fills and the device's writes wait: let it come to that.
    sleep 1
  fi
  gd_exit_through_menu
  local ended=$EPOCHREALTIME
  stall_ended=$ended
  kill -CONT "$reader_pid" 2>/dev/null || true
  kill "$reader_pid" 2>/dev/null || true
  wait "$reader_pid" 2>/dev/null || true
  reader_pid=""
  took=$(awk -v a="$exit_press" -v b="$ended" 'BEGIN { printf "%.2f", b - a }')
}

run_once answering
answering_took=$took
grep -q "sound device stopped answering" "$err" && gd_fail "a device that answered was left behind"
mv "$err" "$work/answering.stderr"
run_once stall
grep -q "^src/alsaout, alsaout_exit(), line 97: sound device stopped answering: left behind" <(sed 's/\x1b\[[0-9;]*m//g' "$err") ||
  gd_fail "the game did not say it left the hung device behind"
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
echo "sound stall: Exit press to the game's end: ${answering_took} s with a device that answers," \
  "${took} s with one that stopped answering; status 0 both times; the game ended ${after_told} ms" \
  "after it reported letting the hung device go (it waits at most 0.4 s for it before that)"
