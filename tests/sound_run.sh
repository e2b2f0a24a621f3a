#!/usr/bin/env bash
# Sound run of the real game: the built binary plays through ALSA as on a player's machine,
# and we listen. ALSA's default device, set up in a scratch profile, is a file plugin that
# writes the stream into a named pipe over a null device; tests/sound/soundrun.py reads the
# pipe back at the stream's rate, as a sound card would, and keeps what was heard. The game
# is driven through the splash, the menu (title, Play), a round with turns after the
# countdown, Escape and Exit; then the capture is checked against the game's own sounds:
# music in the menu and the round, each press's sound after the press, the countdown's
# chimes in order, the music faded out before each next tune, nothing at full scale.
# Usage: bash tests/sound_run.sh RUN_DIR BUILD_DIR [ROUTE]
# ROUTE is card (the stand-in, the default), pipewire or pulseaudio: then a real sound
# server of that kind, started for the run in a scratch folder (tests/sound/servers.sh),
# plays the game's sound into a null sink, the game reaches it through ALSA's default
# device as on a desktop of that kind, and what was heard is recorded from the sink's
# monitor; the server's own count of underruns goes into the table.
# The table of what was heard lands in BUILD_DIR/sound/ (BUILD_DIR/sound-ROUTE/ through a
# server; report.txt, heard.wav), beside the files it was made from.
# PLUMQUIST_SOUND_ROUND=SECONDS plays the round that long after the countdown (default 10);
# PLUMQUIST_SOUND_STRICT=1 also holds the timings a player notices to their targets
# (for an idle machine: on a busy one they measure the machine);
# PLUMQUIST_SOUND_ALLEGRORC gives the player an Allegro configuration of their own
# (to compare rings, for example "[sound]\nalsa_numfrags = 5").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
run_dir=$(cd "${1:-.}" && pwd)
build_dir=$(cd "${2:-..}" && pwd)
route=${3:-card}
# shellcheck source=support/gamedriver.sh
source "$here/support/gamedriver.sh"
if [ "$route" = card ]; then
  gd_init "sound run" sound
  out="$build_dir/sound"
else
  gd_init "sound run $route" sound
  out="$build_dir/sound-$route"
  # shellcheck source=sound/servers.sh
  source "$here/sound/servers.sh"
  srv_fail() { gd_fail "$@"; }
fi
mkdir -p "$out"
# Debian's interpreter, which has numpy (scripts/setup.sh), whatever else is on the PATH.
py=/usr/bin/python3
helper="$here/sound/soundrun.py"
# The round is timed in the game's frames, 60 a second, so that a busy machine, which
# slows the game down, does not press faster than a player would: a turn every 2 seconds,
# and none after 20 (a press on the round end banner, once the clock runs out, would start
# another round).
fps=60
round_frames=$((${PLUMQUIST_SOUND_ROUND:-10} * fps))
last_turn_frames=$((20 * fps))
turn_frames=$((round_frames < last_turn_frames ? round_frames : last_turn_frames))
turn_gap=$((2 * fps))

pacer_pid=""
gd_on_cleanup() {
  if [ -n "$pacer_pid" ]; then kill "$pacer_pid" 2>/dev/null || true; fi
  if [ "$route" != card ]; then srv_stop; fi
}

"$py" -c 'import numpy' 2>/dev/null || gd_fail "$py has no numpy (run scripts/setup.sh)"
gd_start_display 300 339

if [ "$route" = card ]; then
  mkfifo "$work/pcm.fifo"
  cat >"$home/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$work/pcm.fifo"
  format "wav"
}
EOF
  "$py" "$helper" pace "$work/pcm.fifo" "$work/capture.raw" "$work/pacer.log" &
  pacer_pid=$!
  route_name=Null
else
  srv_start "$route" "$work/server"
  "$py" "$helper" record "$work/capture.raw" "$work/pacer.log" "${srv_record[@]}" &
  pacer_pid=$!
  for _ in $(seq 1 600); do   # a ceiling: a loaded server can take long to start recording
    grep -q '^chunk' "$work/pacer.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^chunk' "$work/pacer.log" || gd_fail "nothing was recorded from the null sink: ${srv_record[*]}"
  case $route in pipewire) route_name=PipeWire ;; pulseaudio) route_name=PulseAudio ;; esac
fi
if [ -n "${PLUMQUIST_SOUND_ALLEGRORC:-}" ]; then printf '%b\n' "$PLUMQUIST_SOUND_ALLEGRORC" >"$home/.allegrorc"; fi

: >"$work/events.log"
# A press and the sound it should play (empty: none), at the time the button went down.
note() { echo "$last_press press $1" >>"$work/events.log"; }
title_label=title
# The presses the driver makes on its way: a title press that opened the item list plays
# the start sound, an early one nothing; Escape nothing; Exit the click, unless a first
# press was taken and the game is still on its way out.
gd_on_press() {
  case $1 in
    title) if [ "$2" -eq 1 ]; then note "$title_label:start"; else note "$title_label-early:"; fi ;;
    escape) note "escape:" ;;
    exit) if [ "$2" -eq 1 ]; then note "exit:rotate"; else note "exit-again:"; fi ;;
  esac
}

# The delay probe notes when the game starts a sound and when the driver mixes it.
gd_log_frames
gd_err_through=("$py" "$helper" stamp "$err" "$work/stderr.stamps")
cd "$run_dir"
if [ "$route" = card ]; then gd_start_game; else gd_start_game "${srv_game[@]}" ./plumquist; fi
# What PipeWire says of xruns, at a moment of the run (PulseAudio's underflows are noted
# by the delay probe as they come).
: >"$work/xruns.log"
xrun_snapshot() {
  if [ "$route" = pipewire ]; then
    echo "snapshot $1" >>"$work/xruns.log"
    srv_xruns "$work/xruns.log"
  fi
}

gd_wait_menu 120
# The menu takes no press until its wipe-in (1.8 s) is over: a press held across its end is
# taken only then, which timed the wipe, not the sound. Wait for it to be well over.
gd_menu_settle=1.5
gd_open_menu_items
xdotool mousemove --window "$wid" "${MENU_PLAY[@]}"
sleep 0.5
frames() { grep -c '^frame' "$PLUMQUIST_PROBE_LOG" || true; }
sounds() { grep -c '^play' "$PLUMQUIST_PROBE_LOG" || true; }
# Turns the game has sounded: sounds as long as ours (the menu's click is the same sound,
# so count from a baseline).
rotate_frames=$("$py" "$helper" frames "$run_dir/snd/rotate.wav")
turn_sounds() { grep -c "^play [0-9.]* $rotate_frames\$" "$PLUMQUIST_PROBE_LOG" || true; }
# Waits until the game has drawn n frames since `since`.
wait_frames() {
  local since=$1 n=$2
  while [ $(($(frames) - since)) -lt "$n" ]; do
    alive || gd_fail "the game ended during the round"
    sleep 0.1
  done
}
# The round takes presses once its countdown is over, 61 frames after the go chime: the
# fifth sound the game starts after Play (its click, three ready chimes, the go chime).
# Watching the screen for the clock can be fooled on a busy machine; the probe cannot.
before_play=$(sounds)
click_at "${MENU_PLAY[@]}"
note "play:rotate"
for _ in $(seq 1 1200); do
  [ $(($(sounds) - before_play)) -ge 5 ] && break
  alive || gd_fail "the game ended before the round"
  sleep 0.1
done
[ $(($(sounds) - before_play)) -ge 5 ] || gd_fail "the countdown's chimes never started"
wait_frames "$(frames)" 70
xrun_snapshot round-start
# A deal can cascade for many seconds, and the board ignores turns until it rests: past
# the round's turns, keep turning (up to the last) until the game has sounded one.
start=$(frames)
before_turns=$(turn_sounds)
i=0
while elapsed=$(($(frames) - start)) && [ "$elapsed" -lt "$last_turn_frames" ] &&
  { [ "$elapsed" -lt "$turn_frames" ] || [ "$(turn_sounds)" -eq "$before_turns" ]; }; do
  # shellcheck disable=SC2086
  click_at ${GD_TURN_POINTS[$((i % ${#GD_TURN_POINTS[@]}))]} 1
  i=$((i + 1))
  note "turn$i:rotate"
  wait_frames "$(frames)" "$turn_gap"
done
wait_frames "$start" "$round_frames"
xrun_snapshot round-end

gd_escape_to_menu
title_label=title2
gd_exit_through_menu

# The writer has gone: the pacer plays out what is left and stops. A server's recording
# goes on: half a second more holds the game's last sound.
if [ "$route" != card ]; then sleep 0.5; fi
for _ in $(seq 1 50); do
  [ "$route" = card ] || break
  kill -0 "$pacer_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pacer_pid" 2>/dev/null || true
wait "$pacer_pid" 2>/dev/null || true
pacer_pid=""

# The report names the device and where it leads.
grep -Eq "^src/common, common_install_sound\(\), line 178: sound: ALSA default \($route_name\), 44100 Hz\$" "$err" ||
  gd_fail "no report that ALSA's default device, leading to $route_name, opened at 44100 Hz"

# What the analysis reads stays in BUILD_DIR/sound, so it can be run again on its own.
for f in capture.raw pacer.log events.log stderr.log stderr.stamps probe.log; do cp "$work/$f" "$out/"; done
rm -f "$out/xruns.log"
if [ "$route" != card ]; then
  cp "$work/xruns.log" "$out/"
  cp "$work"/server/*.log "$out/"
fi
route_label="the stand-in card"
[ "$route" = card ] || route_label="$route_name (ALSA default)"
set +e
"$py" "$helper" analyse --work "$out" --snd "$run_dir/snd" --keep "$out" --route "$route_label" \
  ${PLUMQUIST_SOUND_STRICT:+--strict} | tee "$out/report.txt"
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || gd_fail "what was heard did not pass (table above; capture in $out/heard.wav)"
gd_pass "report in $out/report.txt"
