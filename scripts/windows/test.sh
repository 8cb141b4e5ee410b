#!/usr/bin/env bash
# The Windows leg of the test command; needs the cache of scripts/windows/build-cache.sh.
# Makes the package, runs the test suites cross-built for Windows under wine (the
# serial ones against the Linux build's simulator through wine's COM ports), then
# the end-to-end run of the unzipped package (scripts/windows/e2e.sh). Which tests
# run here and which cannot is in the README.
set -euo pipefail
trap 'echo "windows leg: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/../.."
source scripts/windows/env.sh
source scripts/windows/wine.sh
jobs=$(nproc)

bash scripts/windows/install-deps.sh
# The Linux programs the Windows tests use: the simulator, and the history seed of
# the end-to-end run.
cmake -S . -B build/linux-tools -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_TESTS=OFF >/dev/null
cmake --build build/linux-tools -j"$jobs" --target controller-sim history-seed

bash scripts/windows/configure.sh
cmake --build build/windows -j"$jobs"
bash scripts/windows/package.sh build/windows

use_wine "$PWD/build/windows/wine-prefix"
wine_offscreen_fonts "$PWD/build/windows/fonts"
wine_keep_server  # one server for the whole suite, not one per test
wine_keep_desktop build/windows/tests/support/desktop_keeper.exe
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir build/windows --output-on-failure -j"$jobs"
wineserver -k || true

bash scripts/windows/e2e.sh build/windows/pid-tuner-win64.zip build/linux-tools/tools
