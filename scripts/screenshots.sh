#!/usr/bin/env bash
# Screenshots under a real X server with a CJK font: the connection dialog, the main
# window connected to the simulator, its status tooltip and chart menu, the time-range
# dialog on a day of history, and the tuning service's answer to 40 minutes of the same
# simulated process (a chain of lags) with its pictures, in build/screenshots/, and the
# same windows at 150 % display scaling in build/screenshots/150/. The six the README
# shows (main-window.png, time-range-dialog.png, ai-answer.png, and the three at 150 %
# as main-window-150.png, time-range-dialog-150.png, ai-answer-150.png) are copied to
# docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target controller-sim window-shots chart-shot history-seed tuning-service

out=build/screenshots
mkdir -p "$out"
# The port the README tells the operator to type, unless a simulator of run.sh has it.
port=/tmp/pid-tuner-sim
[[ -e "$port" ]] && port=$(mktemp -u /tmp/pt-shot-XXXXXX)
# The hot plate behind a chain of three lags, under the simulator's sluggish settings.
process=(--preset hotplate --lags 70,25,8 --dead-time 4)
"$build/tools/controller-sim/controller-sim" --link "$port" --speed 30 "${process[@]}" >/dev/null &
sim=$!
# The tuning service on a free port of this machine.
service_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/tools/tuning-service/tuning-service" --port "$service_port" >"$out/tuning-service.log" 2>&1 &
service=$!
trap 'kill $sim $service 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -e "$port" ]] && grep -q listening "$out/tuning-service.log" && break; sleep 0.1; done
url="http://127.0.0.1:$service_port/ai/pid"
# 40 minutes of the same process, the set value raised from 80 to 100 degC halfway.
"$build/tools/history-seed/history-seed" "$out/history.txt" SIM00001 40 "${process[@]}"

xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/window-shots" "$port" "$out" "$out/history.txt" "$url"
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/chart-shot" "$out/chart-day.png"
# The same windows on a screen at 150 % (144 DPI), what most Windows laptops run at:
# Qt scales them by 1.5, and the charts' labels must still come out whole.
mkdir -p "$out/150"
"$build/tools/history-seed/history-seed" "$out/history.txt" SIM00001 40 "${process[@]}"
QT_FONT_DPI=144 xvfb-run -a -s "-screen 0 1920x1200x24" "$build/tools/window-shots" "$port" "$out/150" \
  "$out/history.txt" "$url"
cp "$out/main-window.png" "$out/time-range-dialog.png" "$out/ai-answer.png" docs/
cp "$out/150/main-window.png" docs/main-window-150.png
cp "$out/150/time-range-dialog.png" docs/time-range-dialog-150.png
cp "$out/150/ai-answer.png" docs/ai-answer-150.png
ls -l "$out" docs
