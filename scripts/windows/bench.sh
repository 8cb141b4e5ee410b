#!/usr/bin/env bash
# Times the Windows build's history file (read, append, rewrite), chart paint and
# Modbus read under wine with the same benchmarks as the Linux build, in the same
# run, and prints each median beside Linux's with their ratio. Wine adds little to
# computation, so a large ratio points to a platform seam doing something slow.
# Builds the cache first if it is missing (scripts/windows/build-cache.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/env.sh
source scripts/windows/wine.sh
jobs=$(nproc)
bash scripts/windows/install-deps.sh
[[ -f "$WIN_CACHE_STAMP" ]] || bash scripts/windows/build-cache.sh

declare -A filter=(
  [bench_history]='^BM_(ReadLocalHistory|SaveNoRewriteDue|SaveWithRewriteDue)(/|$)'
  [bench_chart]='^BM_(PaintReduced|PaintReference)(/|$)'
  [bench_modbus]='^BM_(read_sv|port_round_trip)(/|$)'
)
targets=("${!filter[@]}")

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j"$jobs" --target "${targets[@]}" controller-sim
cmake -S . -B build/windows-bench -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DPT_WIN_PREFIX="$WIN_PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_TESTS=OFF -DPT_BUILD_BENCH=ON \
  -DPT_LINUX_TOOLS_DIR="$PWD/build/release/tools" >/dev/null
cmake --build build/windows-bench -j"$jobs" --target "${targets[@]}"

use_wine "$PWD/build/windows-bench/wine-prefix"
wine_offscreen_fonts "$PWD/build/windows-bench/fonts"
wine_keep_server
trap 'wineserver -k 2>/dev/null || true' EXIT

out=build/windows-bench/results
mkdir -p "$out"
# name<TAB>median<TAB>unit for each benchmark of a JSON report
medians() {
  jq -r '.benchmarks[] | select(.aggregate_name == "median") | [.run_name, .real_time, .time_unit] | @tsv' "$1"
}
printf '%-28s %14s %14s %7s\n' benchmark linux windows ratio
for bench in bench_history bench_chart bench_modbus; do
  args=(--benchmark_filter="${filter[$bench]}" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        --benchmark_format=json)
  QT_QPA_PLATFORM=offscreen "build/release/bench/$bench" "${args[@]}" >"$out/$bench.linux.json"
  wine "build/windows-bench/bench/$bench.exe" "${args[@]}" >"$out/$bench.windows.json"
  join -t $'\t' <(medians "$out/$bench.linux.json" | sort) <(medians "$out/$bench.windows.json" | sort) |
    awk -F'\t' '{ printf "%-28s %11.3f %-2s %11.3f %-2s %7.2f\n", $1, $2, $3, $4, $5, $4 / $2 }'
done
