#!/usr/bin/env bash
# The Windows package. Installs what is missing (the mingw-w64 cross compiler, wine
# and the rest), builds Qt and libmodbus for x86_64-w64-mingw32 from Debian's source
# packages into a cache outside the clone the first time (about an hour on two
# cores; scripts/windows/env.sh says where), cross-builds pid-tuner.exe and
# tuning-service.exe, and packs build/windows/pid-tuner-win64.zip: unzipped
# anywhere, it runs on Windows 10/11 x64 with nothing installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows/install-deps.sh
bash scripts/windows/build-cache.sh
bash scripts/windows/configure.sh
cmake --build build/windows -j"$(nproc)" --target pid-tuner tuning-service
bash scripts/windows/package.sh build/windows
