#!/usr/bin/env bash
# Sets up, builds and starts the game from its run folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build/run
exec ./plumquist
