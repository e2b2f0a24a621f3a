#!/usr/bin/env bash
# Makes the Debian package with `cpack -G DEB` in the build folder, under the name Debian
# gives it, and unpacks it for the checks that follow.
# Usage: bash tests/package/build.sh BUILD_DIR VERSION
set -euo pipefail
# shellcheck source=package.sh
source "$(dirname "${BASH_SOURCE[0]}")/package.sh"

cd "$build_dir"
rm -rf package-check plumquist_*.deb
mkdir -p "$root"
if ! cpack -G DEB >package-check/cpack.log 2>&1; then
  cat package-check/cpack.log
  echo "cpack failed"
  exit 1
fi
if [ ! -f "$deb" ]; then
  echo "expected $(basename "$deb"), cpack made: $(ls plumquist_*.deb 2>/dev/null || echo nothing)"
  exit 1
fi
dpkg -x "$deb" "$root"
echo "built and unpacked $(basename "$deb")"
