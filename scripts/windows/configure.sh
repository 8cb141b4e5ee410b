#!/usr/bin/env bash
# Configures the cross build in build/windows (Release), with its tests: these run
# under wine against the simulator of the Linux build in build/linux-tools.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/env.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DPT_WIN_PREFIX="$WIN_PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DPT_LINUX_TOOLS_DIR="$PWD/build/linux-tools/tools" >/dev/null
