#!/usr/bin/env bash
# Every data file of the run folder removed in turn (one run of the real game each, through
# the whole road, as tests/missing_data.sh does for whole modules), with a table of results.
# Not part of the suite: about 121 runs of half a minute, two at a time by default.
# Usage: bash scripts/missing_data_sweep.sh [JOBS]   (after scripts/build.sh; on a machine
# without a display the runs start their own Xvfb servers)
set -euo pipefail
cd "$(dirname "$0")/.."
run_dir=$(cd build/run && pwd)
# shellcheck disable=SC2034 # the driver looks at the window with a tool built there
build_dir=$(cd build && pwd)
# shellcheck source=../tests/support/missingdata.sh
source tests/support/missingdata.sh

cases=()
while read -r f; do cases+=("$f|$f"); done < <(cd "$run_dir" && find . -type f ! -name plumquist | sort)
echo "${#cases[@]} files"
md_run "${1:-2}" "${cases[@]}"
