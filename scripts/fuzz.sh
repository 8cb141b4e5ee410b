#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz: clang, libFuzzer, ASan + UBSan) and runs each
# named target, or all of them, for SECONDS each (default 600), one after another.
# Each run starts from the seeds in fuzz/corpus/<target>/ and keeps what it finds in
# build/fuzz/long/<target>/ (crashes as crash-* there); its log with the final
# executions and coverage goes to build/fuzz/long/<target>.log.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]    e.g. bash scripts/fuzz.sh 60 parse_time
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

seconds=${1:-600}
shift || true
cmake -S . -B build/fuzz -DPT_BUILD_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_targets

targets=("$@")
if ((${#targets[@]} == 0)); then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  out=build/fuzz/long/$target
  mkdir -p "$out"
  echo "== $target: ${seconds} s"
  if ! "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$out/" "$out" "fuzz/corpus/$target" >"$out.log" 2>&1; then
    echo "   FAILED, see $out.log"
    status=1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$out.log" | sed 's/^/   /' || true
done
exit $status
