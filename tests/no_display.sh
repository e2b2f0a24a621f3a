#!/usr/bin/env bash
# Without any display the game must say so and stop with a failure status, not crash.
set -u
run_dir="$1"
cd "$run_dir" || exit 1
err=$(env -u DISPLAY timeout 20 ./plumquist 2>&1 >/dev/null)
rc=$?
if [ "$rc" -ne 1 ]; then
  echo "expected exit status 1 without a display, got $rc"
  exit 1
fi
if ! grep -q "no display could be opened" <<<"$err"; then
  echo "expected a clear message on stderr, got: $err"
  exit 1
fi
echo "1 passed, 0 failed"
