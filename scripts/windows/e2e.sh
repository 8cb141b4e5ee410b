#!/usr/bin/env bash
# e2e.sh ZIP LINUX_TOOLS [SHOT.png]: the Windows package end to end, under wine and a
# virtual X server. Unzips ZIP into a folder whose name holds a blank and Chinese
# characters, links COM5 of a fresh wine prefix to the simulator of LINUX_TOOLS,
# starts the package's tuning-service.exe and pid-tuner.exe, and works the program
# as an operator would, with keys and clicks: types COM5 in the connection dialog,
# starts the connection, waits for polled records (CR LF, the controller's serial
# number) in data\para.txt beside the exe, then takes the AI road on a history
# seeded with the last 40 minutes and waits for the service's answer: its box must show
# the window's fit and the predicted change and load of both settings (pixels of their
# colours), and "确定使用" must write the recommendation into the controller (records
# that carry it). SHOT.png, when given, receives a picture of the main window with
# that answer. The simulator starts settled, where the seeded history ends.
# PT_E2E_DPI=144 runs it all at 150 % display scaling (wine's screen DPI), on a larger
# screen, with the clicks where the larger windows have their buttons.
set -euo pipefail
trap 'echo "e2e: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
source "$here/wine.sh"

dpi=${PT_E2E_DPI:-96}
zip_file=$(realpath "$1")
tools=$(realpath "$2")
shot=${3:+$(realpath -m "$3")}
work=$(mktemp -d /tmp/pt-e2e-XXXXXX)
folder="$work/调试 工具"
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: $*" >&2
  for log in "$work"/*.log "$work"/*.out; do [[ -s "$log" ]] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; } >&2; done
  echo "--- windows: $(xdotool search --name . 2>/dev/null | while read -r w; do printf '[%s] ' "$(xdotool getwindowname "$w")"; done)" >&2
  echo "--- processes: $(pgrep -af 'pid-tuner|tuning-service|wine' | tr '\n' ';')" >&2
  [[ -n "${DISPLAY:-}" ]] && import -window root "$work/failed.png" 2>/dev/null && cp "$work/failed.png" /tmp/pt-e2e-failed.png \
    && echo "e2e: the screen as it was: /tmp/pt-e2e-failed.png" >&2
  exit 1
}

mkdir -p "$folder"
unzip -q "$zip_file" -d "$folder"
app="$folder/pid-tuner"
history="$app/data/para.txt"

use_wine "$work/prefix"
# The package's own folder only: a DLL missing from it must fail here, as it would
# on a Windows machine, not be found in the cache.
unset WINEPATH
wine_cjk_fonts
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1

Xvfb -displayfd 9 -screen 0 "$((1280 * dpi / 96))x$((800 * dpi / 96))x24" -nolisten tcp 9>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
wine_keep_server  # its desktop on this display

# waits up to $2 seconds for a mapped window whose title contains $1; prints its id.
# Wine names a window before it maps it, and an unmapped one cannot take the focus.
window() {
  local id
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) && [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# gives window $1 the keyboard focus, retrying for a while: X answers BadMatch to a
# window that is not viewable yet.
focus() {
  for _ in $(seq 25); do
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
# clicks the point $2,$3 of window $1, $2 counted from its right edge, both in the
# window's pixels at 96 DPI (scaled to the screen's).
click_from_right() {
  local width
  width=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p')
  xdotool mousemove --window "$1" $((width - $2 * dpi / 96)) $(($3 * dpi / 96)) click 1
}
# pixels of window $1 within a few percent of colour $2
pixels_of() {
  import -window "$1" "$work/window.png" 2>/dev/null
  convert "$work/window.png" -alpha off -fuzz 6% -fill white -opaque "$2" -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
lines() { [[ -f "$history" ]] && wc -l <"$history" || echo 0; }

# A controller on COM5, a tuning service where the program looks for it, and a
# history of the last 40 minutes from the same controller.
"$tools/controller-sim/controller-sim" --settled --link "$WINEPREFIX/dosdevices/com5" </dev/null >"$work/sim.out" 2>&1 &
pids+=($!)
mkdir -p "$app/data"
"$tools/history-seed/history-seed" --crlf "$history" SIM00001 40
seeded=$(lines)
(cd "$app" && exec wine tuning-service.exe >"$work/service.log" 2>&1) &
disown
for _ in $(seq 100); do grep -q listening "$work/service.log" 2>/dev/null && break; sleep 0.2; done
grep -q 'listening on http://127.0.0.1:8090/ai/pid' "$work/service.log" || fail "tuning-service.exe did not start"

(cd "$app" && exec wine pid-tuner.exe >"$work/app.log" 2>&1) &
disown
setup=$(window '连接设置' 60) || fail "no connection dialog"
focus "$setup" || fail "the connection dialog took no focus"
xdotool type --delay 30 COM5
# The port suggestions open as COM5 is typed (wine lists COM5); one Enter on a whole
# port name confirms the dialog all the same.
sleep 1
xdotool key Return
main=$(window 'PID参数优化工具' 30) || fail "no main window after one Enter"
sleep 1
click_from_right "$main" 57 91  # 开始连接

for _ in $(seq 60); do (($(lines) >= seeded + 5)) && break; sleep 0.5; done
polled=$(tail -n +$((seeded + 1)) "$history")
(($(lines) >= seeded + 5)) || fail "no polled records in $history"
grep -qv $'\r$' <<<"$polled" && fail "a record without CR LF"
grep -q '"serial": "SIM00001"' <<<"$polled" || fail "records without the controller's serial number"
grep -q '"PV": ' <<<"$polled" || fail "records without PV"
echo "e2e: COM5 connected, $(wc -l <<<"$polled") records polled into data\\para.txt with CR LF"

click_from_right "$main" 110 335  # 使用AI计算PID参数
range=$(window '选择 AI 推理时间段' 20) || fail "no time-range dialog"
focus "$range" || fail "the time-range dialog took no focus"
xdotool key Return  # 开始AI推理, the whole seeded and polled history
answer=$(window 'AI 计算结果' 120) || fail "no answer from the tuning service"
grep -Eq ' 127\.0\.0\.1 [0-9]+ records, 200 p1=' "$work/service.log" || fail "the tuning service saw no request"
echo "e2e: the AI road reached tuning-service.exe and brought back a recommendation"

sleep 1
# The model over the window, and the running and the recommended settings' predictions.
for colour in '#f472b6:the model' '#a78bfa:the running settings' '#34d399:the recommended settings'; do
  found=$(pixels_of "$answer" "${colour%%:*}")
  ((found >= 20)) || fail "the answer's box shows nothing of ${colour#*:} (${found} pixels of ${colour%%:*})"
done
echo "e2e: the answer's box shows the window's fit and the predictions of both settings"

if [[ -n "$shot" ]]; then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shot"
  echo "e2e: picture in $shot"
fi
# 确定使用, the box's default button: the recommended settings go into the controller,
# and the records show them once the re-reads are in.
recommended=$(grep -Eo 'p1=[0-9]+ p2=[0-9]+ rt=[0-9]+ ctl=[0-9]+' "$work/service.log" | tail -n1)
read -r p1 p2 rt ctl <<<"$(sed 's/[a-z0-9]*=//g' <<<"$recommended")"
focus "$answer" || fail "the answer took no focus"
xdotool key Return
written="\"PID\": {\"P1\": $p1, \"P2\": $p2, \"RT\": $rt, \"CTL\": $ctl}"
for _ in $(seq 60); do grep -qF "$written" "$history" && break; sleep 0.5; done
grep -qF "$written" "$history" || fail "no record carries the written settings $recommended"
echo "e2e: 确定使用 wrote $recommended into the controller"
