#!/usr/bin/env bash
# Lintian's verdict on the package: no error and no warning. Its informational tags are
# shown but accepted.
# Usage: bash tests/package/lintian.sh BUILD_DIR VERSION
set -euo pipefail
# shellcheck source=package.sh
source "$(dirname "${BASH_SOURCE[0]}")/package.sh"

[ -f "$deb" ] || { echo "no package $deb"; exit 1; }
set +e
out=$(lintian -I --fail-on error,warning "$deb" 2>&1)
rc=$?
set -e
grep -v "running with root privileges" <<<"$out" || true
if [ "$rc" -ne 0 ] || grep -Eq "^[EW]: " <<<"$out"; then
  echo "lintian found errors or warnings (status $rc)"
  exit 1
fi
echo "lintian: no errors, no warnings"
