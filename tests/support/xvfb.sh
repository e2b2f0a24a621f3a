# Starting an Xvfb of our own, shared by scripts/test.sh, scripts/sanitize.sh and the script
# tests (sourced, never run).
#
#   xvfb_start FIRST LAST LOG [OFFSET]
#       a server on the first free display number from FIRST to LAST (the search starts
#       OFFSET numbers in, wrapping around); sets DISPLAY and xvfb_pid, returns 1 when none
#       could be started. The server's output goes to LOG.
#
# A loaded machine may be slow to bring the server up, and someone beside us may take the
# same free number at the same moment: it waits generously, and on a lost race tries the
# next number. The lock file names the server that won the number, and only ours, once it
# answers, counts as ready.
xvfb_start() {
  local first=$1 last=$2 log=$3 offset=${4:-0} i n owner
  for i in $(seq 0 $((last - first))); do
    n=$((first + (i + offset) % (last - first + 1)))
    if [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; then continue; fi
    # -noreset: a server that loses its last client otherwise resets, and refuses every
    # client while it does, such as the next test starting just then.
    Xvfb ":$n" -noreset -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 300); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X${n}-lock" || true)
      if [ -n "$owner" ] && [ "$owner" != "$xvfb_pid" ]; then break; fi
      if [ "$owner" = "$xvfb_pid" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
      sleep 0.1
    done
    xvfb_stop
  done
  return 1
}

# Ends our server and waits for it: it removes its lock and socket as it goes, and must not
# take those of a server that someone has just started on the same number.
xvfb_stop() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}
