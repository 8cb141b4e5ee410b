#!/usr/bin/env bash
# Installs what is missing, builds a Release build, starts the bundled controller
# simulator and the reference tuning service in the background, then the tool.
# Both companions stop when the tool exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

tools=build/release/tools
port=/tmp/pid-tuner-sim
companions=()
trap 'kill "${companions[@]}" 2>/dev/null || true' EXIT

"$tools/controller-sim/controller-sim" --link "$port" >/dev/null &
companions+=($!)
"$tools/tuning-service/tuning-service" >/dev/null &
companions+=($!)
for _ in $(seq 50); do [[ -e "$port" ]] && break; sleep 0.1; done

echo "模拟仪表已启动：在“连接设置”的串口号中输入 $port ，波特率任选，地址 1。"
echo "The simulated controller is on $port (any baud rate, address 1)."
build/release/src/app/pid-tuner "$@"
