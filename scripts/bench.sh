#!/usr/bin/env bash
# Builds every benchmark of bench/ in a Release build (build/release) and runs each
# one with 10 repetitions, reporting mean, median, spread and coefficient of
# variation. Arguments are passed on to every benchmark (e.g. --benchmark_filter=X).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target benchmarks

for bench in build/release/bench/bench_*; do
  [[ -f "$bench" && -x "$bench" ]] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true "$@"
done
