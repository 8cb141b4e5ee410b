#!/usr/bin/env bash
# Installs what is missing, builds the whole suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it; then runs the threaded tests once more
# under ThreadSanitizer, and each fuzz target for a few seconds over its seeds
# (clang, libFuzzer, ASan + UBSan); then the Windows leg where the machine has its
# cache (scripts/windows/test.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen  # sanitizer options come with each test (tests/CMakeLists.txt)
cmake -S . -B build/asan -DPT_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

cmake -S . -B build/tsan -DPT_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/tsan -j "$jobs" --target threaded_tests
ctest --test-dir build/tsan -L threaded --output-on-failure -j "$jobs"

cmake -S . -B build/fuzz -DPT_BUILD_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
ctest --test-dir build/fuzz -L fuzz --output-on-failure -j "$jobs"

# The Windows leg (package, tests under wine, end-to-end run) wherever the machine
# holds the cross-built Qt and libmodbus.
source scripts/windows/env.sh
if [[ -f "$WIN_CACHE_STAMP" ]]; then
  bash scripts/windows/test.sh
else
  echo "Windows leg skipped: no cross-built Qt in $WIN_CACHE; bash scripts/windows/build-cache.sh makes it (about an hour)."
fi
