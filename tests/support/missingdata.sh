# The missing-data cases, shared by the test of groups (tests/missing_data.sh) and the sweep
# of every single file (scripts/missing_data_sweep.sh); sourced, never run.
#
#   md_run JOBS CASE...    each CASE is "NAME|PATH PATH ..." (paths relative to the run
#                          folder, as ./gfx/... the game loads them): the game runs from a copy
#                          of the run folder without those files, through the whole road; it
#                          must end with status 0 and name on stderr every missing picture and
#                          sound. Prints a table; fails when any case failed.
# Needs $run_dir (the real run folder) and $build_dir set by the caller.

# shellcheck source=gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/gamedriver.sh"

# Left silent by design when missing: the font (the other helper may report it once, which
# is welcome too), the music and the level maps.
md_silent_by_design() {
  case $1 in
    ./gfx/font/* | ./bgm/* | ./lvl/*) return 0 ;;
    *) return 1 ;;
  esac
}

# A copy of the run folder made of links, without the removed files.
md_scratch_run() {
  local dest=$1 removed=$2 f
  mkdir -p "$dest"
  (cd "$run_dir" && find . -type f) | while read -r f; do
    case " $removed " in *" $f "*) continue ;; esac
    mkdir -p "$dest/$(dirname "$f")"
    ln -s "$run_dir/${f#./}" "$dest/$f"
  done
}

md_case() {
  local name=${1%%|*} removed=${1#*|} f start unnamed="" named=0 total=0
  gd_init "missing-$(echo "$name" | tr -c 'a-zA-Z0-9\n' '-')"
  start=$(date +%s)
  md_scratch_run "$work/run" "$removed"
  for f in $removed; do
    [ -e "$work/run/$f" ] && gd_fail "$f is still there"
  done
  case " $removed " in *" ./gfx/font/"*) gd_font_missing=1 ;; esac
  gd_start_display 140 199
  cd "$work/run"
  gd_start_game
  gd_play_through
  gd_check_no_save_reports
  for f in $removed; do
    total=$((total + 1))
    if grep -qF -- "$f" "$err"; then
      named=$((named + 1))
    elif ! md_silent_by_design "$f"; then
      unnamed="$unnamed $f"
    fi
  done
  [ -z "$unnamed" ] || gd_fail "not named on stderr:$unnamed"
  echo "RESULT|$(($(date +%s) - start))|$named of $total named"
}

# The table holds what a passed case's log would say.
md_no_summary() { :; }

# One row per case: what was removed, status 0 and every report there or the failure, how
# many removed files stderr named (the silent-by-design ones may go unnamed), the run's time;
# then the failed cases' logs and the verdict (gd_cases_verdict).
md_run() {
  local jobs=$1 logs i result names=() status=0
  run_dir=${run_dir:?"the caller sets run_dir"}
  shift
  logs=$(mktemp -d /tmp/plumquist-missing-logs-XXXXXX)
  gd_run_cases "$jobs" md_case "$logs" "$@"
  printf '| %-36s | %-40s | %-14s | %5s |\n' "removed" "result" "named" "time"
  printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..38})" "$(printf -- '-%.0s' {1..42})" \
    "$(printf -- '-%.0s' {1..16})" "-------"
  for i in $(seq 1 $#); do
    names+=("${!i%%|*}")
    result=$(grep '^RESULT|' "$logs/$i.log" || true)
    if [ "$(cat "$logs/$i.status")" -eq 0 ] && [ -n "$result" ]; then
      IFS='|' read -r _ secs named <<<"$result"
      printf '| %-36s | %-40s | %-14s | %4ss |\n' "${!i%%|*}" "passed" "$named" "$secs"
    else
      # A case that ended without its result line failed, whatever its status said.
      [ -n "$result" ] || echo 1 >"$logs/$i.status"
      printf '| %-36s | %-40.40s | %-14s | %5s |\n' "${!i%%|*}" \
        "$(sed -n 's/^.* FAILED: //p' "$logs/$i.log" | head -n 1)" "-" "-"
    fi
  done
  gd_cases_verdict "$logs" md_no_summary "${names[@]}" || status=1
  rm -rf "$logs"
  return "$status"
}
