#!/usr/bin/env bash
# Builds the fuzz targets (the level map reader, the save reader, the music header check)
# with clang into ./build-fuzz, replays each one's seed corpus in tests/fuzz/corpus/, then
# fuzzes the three side by side for FUZZ_SECONDS (default 60) each. Inputs the fuzzer finds
# stay in build-fuzz/corpus/; a failing input lands in build-fuzz/artifacts/.
# Exits non-zero when a replay or a run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
targets=(map save music)
out=build-fuzz
bin=$out/tests/fuzz

start=$SECONDS
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DPLUMQUIST_FUZZ=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
echo "fuzz: built in $((SECONDS - start)) s"

# Each run's limits: a slow input is a finding (a hang), and so is one that eats memory.
limits=(-timeout=10 -rss_limit_mb=2048 -max_len=65536)
mkdir -p "$out/artifacts"
failed=0
for t in "${targets[@]}"; do
  if ! "$bin/fuzz_$t" "${limits[@]}" -runs=0 "tests/fuzz/corpus/$t" >"$out/replay-$t.log" 2>&1; then
    echo "fuzz: replaying the $t corpus FAILED"; tail -n 40 "$out/replay-$t.log"; failed=1
  fi
done

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  "$bin/fuzz_$t" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" "tests/fuzz/corpus/$t" >"$out/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz-$t.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $t clean after $runs runs in ${seconds} s"
  else
    echo "fuzz: $t FAILED"; tail -n 60 "$out/fuzz-$t.log"; failed=1
  fi
done
echo "fuzz: done in $((SECONDS - start)) s"
exit "$failed"
