#!/usr/bin/env bash
# Runs a test command with a home of its own: HOME and USERPROFILE name an empty folder made
# for this run and removed afterwards, so nothing in the developer's home (an ~/.allegrorc
# that silences the sound, a save of their own) can change a result, and nothing is written
# there. The libraries' caches (Mesa's compiled shaders) go to CACHE, shared by the suite.
#
#   scratch_home.sh CACHE COMMAND [ARG...]     exits with the command's status
set -uo pipefail
cache=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/plumquist-home-XXXXXX") || { echo "scratch_home: no scratch home" >&2; exit 1; }
export HOME="$home" USERPROFILE="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$cache"
"$@" &
child=$!
# CTest ends a test that runs past its time-out with a signal: pass it on, then clean up.
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
wait "$child"
status=$?
while kill -0 "$child" 2>/dev/null; do wait "$child"; status=$?; done
chmod -R u+rwx "$home" 2>/dev/null
rm -rf "$home"
exit "$status"
