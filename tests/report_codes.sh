#!/usr/bin/env bash
# Every report carries a fixed, named report code as its line number (see COMMON_report):
# a __LINE__ in the game's sources would make a report change whenever code above it moves.
# Usage: bash tests/report_codes.sh   (the arguments the test runner passes are not needed)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)/src"
if grep -n '__LINE__' "$src"/*.cpp; then
  echo "report codes FAILED: __LINE__ used as a report line (above); name a fixed code instead" >&2
  exit 1
fi
echo "report codes: every report line is a named code"
