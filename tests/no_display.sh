#!/usr/bin/env bash
# Without any display the game must say so and stop with a failure status, not crash.
set -euo pipefail
run_dir=$1
# shellcheck source=support/gamedriver.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/gamedriver.sh"
cd "$run_dir" || gd_fail "no run folder at $run_dir"
status=0
said=$(env -u DISPLAY timeout 20 ./plumquist 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || gd_fail "expected exit status 1 without a display, got $status"
grep -q "no display could be opened" <<<"$said" || gd_fail "expected a clear message on stderr, got: $said"
gd_pass
