#!/usr/bin/env bash
# Plays the game through the real screen table with a scripted mouse and keyboard (the
# playthrough and pause test programs: splash, menu, won, lost and retried levels, the lock,
# pausing, the rules page, exit and a second start) and writes a hash of every frame they
# present, and their standard error, to OUT_DIR. A change meant to leave what the game shows
# and reports alone is checked by running this on the build before and after it:
#
#   bash scripts/frame_hashes.sh BUILD_DIR OUT_DIR [BEFORE_DIR]
#
# With BEFORE_DIR (an earlier OUT_DIR), it then names each test whose frames or standard
# error differ from those, and fails if any does.
#
# The programs' input is scripted and their seed fixed, so two runs of one build write the
# same files; their own timings, on standard output, are left out.
set -euo pipefail
usage="usage: frame_hashes.sh BUILD_DIR OUT_DIR [BEFORE_DIR]"
build_dir=$(cd "${1:?$usage}" && pwd)
out=${2:?$usage}
mkdir -p "$out"
out=$(cd "$out" && pwd)
before=""
if [ -n "${3:-}" ]; then before=$(cd "$3" && pwd); fi
cd "$(dirname "$0")/.."
here=$(pwd)
preload=$build_dir/tests/libplumquist_framehash.so
[ -f "$preload" ] || { echo "frame_hashes: no $preload (build the tests first)" >&2; exit 1; }

# shellcheck source=../tests/support/xvfb.sh
source tests/support/xvfb.sh
# shellcheck disable=SC2034 # set and read by xvfb_start and xvfb_stop
xvfb_pid=""
trap xvfb_stop EXIT
xvfb_start 140 180 "$out/xvfb.log" "$((RANDOM % 40))" || { echo "frame_hashes: no virtual display" >&2; exit 1; }

# Each test in a process of its own, so that one test's frames never shift another's.
: >"$out/frames.txt"
: >"$out/stderr.txt"
for program in test_playthrough test_pause; do
  tests=$(cd "$build_dir/tests" && "./$program" --gtest_list_tests |
    awk '/^[^ ]/ && /\.$/ { suite = $1 } /^  / { print suite $1 }')
  for t in $tests; do
    echo "== $t" >>"$out/frames.txt"
    echo "== $t" >>"$out/stderr.txt"
    rm -f "$out/one.frames"
    (cd "$build_dir/tests" &&
      PLUMQUIST_FRAMEHASH_LOG="$out/one.frames" LD_PRELOAD="$preload" \
        bash "$here/tests/support/scratch_home.sh" "$out/cache" "./$program" --gtest_filter="$t" \
        >"$out/one.stdout" 2>"$out/one.stderr") ||
      { echo "frame_hashes: $t failed (see $out/one.stdout)" >&2; exit 1; }
    if [ -f "$out/one.frames" ]; then cat "$out/one.frames" >>"$out/frames.txt"; fi
    # The scratch home's name is new each run, and the splash's build time each build.
    sed -E -e 's#/plumquist-(test|home)-[A-Za-z0-9]{6}#/plumquist-\1-XXXXXX#g' \
      -e 's/(Build number #[0-9]+ at ).*/\1(build time)/' "$out/one.stderr" >>"$out/stderr.txt"
  done
done
rm -f "$out/one.frames"
echo "frame_hashes: $(grep -vc '^==' "$out/frames.txt") frames hashed into $out/frames.txt"

[ -n "$before" ] || exit 0
# Test by test: which one parts from the earlier run, at which frame.
status=0
for kind in frames stderr; do
  if ! cmp -s "$before/$kind.txt" "$out/$kind.txt"; then
    status=1
    diff "$before/$kind.txt" "$out/$kind.txt" | head -n 4 >&2 || true
    awk -v kind="$kind" 'FNR == 1 { file++ } /^== / { t = $2; n = 0; next } { n++; line[file, t, n] = $0; count[file, t] = n; seen[t] = 1 }
      END { for (t in seen) { parted = 0
              for (i = 1; i <= count[1, t] || i <= count[2, t]; i++)
                if (line[1, t, i] != line[2, t, i]) { parted = i; break }
              if (parted) printf "frame_hashes: %s: %s differ from %s %d on\n", t, kind, (kind == "frames" ? "frame" : "line"), parted } }' \
      "$before/$kind.txt" "$out/$kind.txt" >&2
  fi
done
[ "$status" -eq 0 ] && echo "frame_hashes: frames and standard error as in $before"
exit "$status"
