# Sound servers for the sound runs, each started in a scratch folder of its own and stopped
# at the end, so nothing of the machine's is touched: its runtime folder (the sockets), its
# configuration and its session bus are all there. Sourced by tests/sound_run.sh and
# tests/sound_stall.sh, never run.
#
#   srv_start ROUTE DIR    pipewire: PipeWire, WirePlumber and a session bus, with a null sink
#                          as the only output; pulseaudio: PulseAudio with module-null-sink.
#                          Exports what a program of the session needs to find the server
#                          (XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS), so the game, started
#                          after, reaches it through ALSA's default device as on a desktop.
#                          Fails (srv_fail, which the caller defines) when it does not come up.
#   srv_record            (array) the command that writes what reaches the null sink (its
#                          monitor) to standard output: raw signed 16-bit stereo at 44.1 kHz
#   srv_game              (array) the words to put before the game's command line (see below)
#   srv_xruns OUT          what the server says of xruns now, appended to OUT
#   srv_stop               ends everything srv_start started
#
# Debian will not install PulseAudio beside pipewire-alsa (the two conflict): the machine has
# pipewire-alsa, as a PipeWire desktop does, and scripts/setup.sh unpacks Debian's pulseaudio
# package into .deps/pulseaudio, from where its daemon runs. A PulseAudio desktop's ALSA
# configuration is then what the pulseaudio and libasound2-plugins packages put there: the
# game of the PulseAudio run is started in a mount namespace of its own in which
# /etc/alsa/conf.d and /usr/share/alsa are those of such a desktop (pipewire-alsa's files
# left out, the pulseaudio package's added): its `default` is PulseAudio's because the
# package's own hook makes it so while the server runs, not because the test says so.

srv_route=""
srv_dir=""
srv_pids=()
srv_record=()
srv_game=()
SRV_SINK=plumquist-null-sink
srv_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRV_PULSE_ROOT=${PLUMQUIST_PULSEAUDIO_ROOT:-$srv_here/../../.deps/pulseaudio}

srv_spawn() {
  local log=$1
  shift
  HOME="$srv_dir/home" "$@" >"$log" 2>&1 &
  srv_pids+=($!)
}

# Waits up to SECONDS for a command to succeed.
srv_wait() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

srv_start() {
  srv_route=$1
  srv_dir=$2
  mkdir -p "$srv_dir/run" "$srv_dir/config" "$srv_dir/home"
  chmod 700 "$srv_dir/run"
  export XDG_RUNTIME_DIR="$srv_dir/run"
  # Where the servers keep what they remember (WirePlumber each stream's volume, PulseAudio
  # its cookie): the scratch folder, so no run inherits another's.
  export XDG_CONFIG_HOME="$srv_dir/config"
  export XDG_STATE_HOME="$srv_dir/state"
  export XDG_DATA_HOME="$srv_dir/data"
  export XDG_CACHE_HOME="$srv_dir/cache"
  # No server of the machine's is ever reached: these would name them.
  unset PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE PULSE_SERVER PULSE_RUNTIME_PATH
  case $srv_route in
    pipewire) srv_start_pipewire ;;
    pulseaudio) srv_start_pulseaudio ;;
    *) srv_fail "no such route: $srv_route" ;;
  esac
  srv_commands
}

srv_start_pipewire() {
  local tool
  for tool in pipewire wireplumber pw-record pw-cli wpctl pw-top dbus-daemon script; do
    command -v "$tool" >/dev/null || srv_fail "no $tool (run scripts/setup.sh)"
  done
  [ -f /etc/alsa/conf.d/99-pipewire-default.conf ] || srv_fail "no pipewire-alsa (run scripts/setup.sh)"
  # WirePlumber and PipeWire's modules look for a session bus, as on any desktop.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$srv_dir/run/bus"
  srv_spawn "$srv_dir/dbus.log" dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile
  srv_wait 10 test -S "$srv_dir/run/bus" || srv_fail "the session bus did not start"
  # The null sink stands in for the card, in the user's own drop-in folder.
  mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/null-sink.conf" <<EOF
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "$SRV_SINK"
            node.description = "Null sink"
            media.class      = Audio/Sink
            object.linger    = true
            audio.position   = [ FL FR ]
        }
    }
]
EOF
  srv_spawn "$srv_dir/pipewire.log" pipewire
  srv_wait 10 test -S "$srv_dir/run/pipewire-0" || srv_fail "PipeWire did not start: $(cat "$srv_dir/pipewire.log")"
  srv_spawn "$srv_dir/wireplumber.log" wireplumber
  # Up once WirePlumber has made the null sink the default output.
  srv_wait 20 srv_pipewire_ready || srv_fail "WirePlumber never chose the null sink: $(cat "$srv_dir/wireplumber.log")"
}

srv_pipewire_ready() { wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q "node.name = \"$SRV_SINK\""; }

srv_start_pulseaudio() {
  local daemon="$SRV_PULSE_ROOT/usr/bin/pulseaudio" modules tool
  for tool in parecord pactl unshare; do
    command -v "$tool" >/dev/null || srv_fail "no $tool (run scripts/setup.sh)"
  done
  [ -x "$daemon" ] || srv_fail "no PulseAudio at $SRV_PULSE_ROOT (run scripts/setup.sh)"
  modules=$(echo "$SRV_PULSE_ROOT"/usr/lib/pulse-*/modules)
  [ -d "$modules" ] || srv_fail "no PulseAudio modules in $SRV_PULSE_ROOT"
  [ -f /usr/share/alsa/alsa.conf.d/50-pulseaudio.conf ] || srv_fail "no libasound2-plugins (run scripts/setup.sh)"
  cat >"$srv_dir/server.pa" <<EOF
load-module module-native-protocol-unix
load-module module-null-sink sink_name=$SRV_SINK
set-default-sink $SRV_SINK
EOF
  # As root, outside a system-wide setup; no other configuration than this script.
  srv_spawn "$srv_dir/pulseaudio.log" env \
    LD_LIBRARY_PATH="$SRV_PULSE_ROOT/usr/lib/x86_64-linux-gnu/pulseaudio:$modules" \
    "$daemon" --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit=no \
    -n -F "$srv_dir/server.pa" -p "$modules" --log-target=stderr --log-level=info
  srv_wait 20 pactl info || srv_fail "PulseAudio did not start: $(cat "$srv_dir/pulseaudio.log")"
  srv_pulse_alsa_config
}

# The ALSA configuration of a PulseAudio desktop, made from this machine's: the same files,
# less pipewire-alsa's (which Debian will not install beside PulseAudio), plus those the
# pulseaudio package installs (its hook that makes the `pulse` plugin the default while
# the server runs).
srv_pulse_alsa_config() {
  local etc="$srv_dir/alsa-etc" share="$srv_dir/alsa-share"
  mkdir -p "$etc"
  cp -a /usr/share/alsa "$share"
  rm -f "$share"/alsa.conf.d/*pipewire*
  cp -a "$SRV_PULSE_ROOT/usr/share/alsa/." "$share/"
  cp -a /etc/alsa/conf.d "$etc/conf.d"
  rm -f "$etc"/conf.d/*pipewire*
  cp -a "$SRV_PULSE_ROOT/etc/alsa/conf.d/." "$etc/conf.d/"
}

srv_commands() {
  case $srv_route in
    pipewire)
      # Asking no smaller a quantum than the game's own period (512 frames), the recorder
      # leaves the graph's timing to the game, as when it plays alone.
      srv_record=(pw-record --target "$SRV_SINK" -P "{ stream.capture.sink = true }" --rate 44100 --channels 2
        --format s16 --latency 512 -)
      srv_game=()
      ;;
    pulseaudio)
      # The null sink renders a block as it begins to play it: blocks of 10 ms keep the
      # time at which a sound is found in the recording that close to when it played.
      srv_record=(parecord --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 -d "$SRV_SINK.monitor")
      srv_game=(unshare -m --propagation private "$srv_here/alsa_view.sh" "$srv_dir/alsa-etc/conf.d" "$srv_dir/alsa-share")
      ;;
  esac
}

# PipeWire counts each node's xruns (pw-top's ERR column, read from a terminal of its own
# for a few seconds); PulseAudio tells the stream's owner of each underflow (the delay probe
# in the game notes those).
srv_xruns() {
  [ "$srv_route" = pipewire ] || return 0
  TERM=xterm COLUMNS=200 LINES=30 timeout 3 script -qfc pw-top /dev/null >>"$1" 2>&1 || true
}

srv_stop() {
  local pid
  for pid in "${srv_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${srv_pids[@]}"; do
    for _ in $(seq 1 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  srv_pids=()
}
