#!/usr/bin/env bash
# Screenshots under a real X server with a CJK font: the connection dialog, the main
# window connected to the simulator, its status tooltip and chart menu, and the
# time-range dialog on a day of history, in build/screenshots/, and the same windows
# at 150 % display scaling in build/screenshots/150/. The four the README shows
# (main-window.png, time-range-dialog.png, and the two at 150 % as main-window-150.png
# and time-range-dialog-150.png) are copied to docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target controller-sim window-shots chart-shot

out=build/screenshots
mkdir -p "$out"
# The port the README tells the operator to type, unless a simulator of run.sh has it.
port=/tmp/pid-tuner-sim
[[ -e "$port" ]] && port=$(mktemp -u /tmp/pt-shot-XXXXXX)
"$build/tools/controller-sim/controller-sim" --link "$port" --speed 30 >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -e "$port" ]] && break; sleep 0.1; done

xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/window-shots" "$port" "$out"
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/chart-shot" "$out/chart-day.png"
# The same windows on a screen at 150 % (144 DPI), what most Windows laptops run at:
# Qt scales them by 1.5, and the charts' labels must still come out whole.
mkdir -p "$out/150"
QT_FONT_DPI=144 xvfb-run -a -s "-screen 0 1920x1200x24" "$build/tools/window-shots" "$port" "$out/150"
cp "$out/main-window.png" "$out/time-range-dialog.png" docs/
cp "$out/150/main-window.png" docs/main-window-150.png
cp "$out/150/time-range-dialog.png" docs/time-range-dialog-150.png
ls -l "$out" docs
