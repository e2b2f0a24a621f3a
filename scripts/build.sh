#!/usr/bin/env bash
# Configures and builds everything into ./build; the playable game lands in ./build/run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
