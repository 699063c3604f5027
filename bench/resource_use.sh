#!/usr/bin/env bash
# Resource use of the real program in a real window (Xvfb), against the sample panel and a
# sample provider with a list of 100,000 titles (80,000 films, 20,000 series, 2,000 channels):
#   - resident memory (RSS and PSS) on home once the whole catalogue is loaded and cached;
#   - processor time and X requests (frames sent to the display) over 10 s on that unchanged page;
#   - the same on the live page while its preview plays, and in full screen.
# Usage: bench/resource_use.sh [build folder]   (default: build)
set -uo pipefail

BUILD=${1:-build}
BIN=$(cd "$BUILD" && pwd)/bin
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
DISPLAY_NUM=$((500 + $$ % 400))
while [ -e "/tmp/.X${DISPLAY_NUM}-lock" ]; do DISPLAY_NUM=$((DISPLAY_NUM + 1)); done
Xvfb ":$DISPLAY_NUM" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_NUM"

PP=$(free_port)
"$BIN/sample-provider" --port "$PP" --live 2000 --vod 80000 --series 20000 >"$WORK/provider.log" 2>&1 &
PIDS+=($!)
QP=$(free_port)
"$BIN/sample-panel" --port "$QP" --provider "http://127.0.0.1:$PP" --user user --pass pass >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && grep -q "list url" "$WORK/provider.log" && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb KORVANE_PANEL_BASES="http://127.0.0.1:$QP" KORVANE_DATA_DIR="$WORK/data" "$BIN/korvane" >"$WORK/korvane.log" 2>&1 &
APP=$!
PIDS+=($APP)

# Home with the whole catalogue: the cache holds all six parts.
parts() { find "$WORK/data/lists" -name '*.json' 2>/dev/null | wc -l; }
writing() { find "$WORK/data/lists" -name '*.tmp' 2>/dev/null | grep -q .; }
for _ in $(seq 600); do
  [ "$(parts)" -ge 6 ] && ! writing && break
  sleep 0.5
done
[ "$(parts)" -ge 6 ] || { echo "the catalogue was never cached" >&2; exit 1; }
sleep 5  # the last frames and the cache write settle

cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP/stat"; }
memory() {
  printf 'rss %s MB, pss %s MB\n' \
    "$(awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$APP/status")" \
    "$(awk '/^Pss:/ {printf "%.0f", $2 / 1024}' "/proc/$APP/smaps_rollup")"
}
# Processor time over 10 s, in per cent of one core.
cpu_over_10s() {
  local a b
  a=$(cpu_ticks); sleep 10; b=$(cpu_ticks)
  awk -v d=$((b - a)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.1f %% of one core", d / hz / 10 * 100}'
}
# Requests written to the X server over 5 s (each drawn frame sends at least one).
x_writes_over_5s() {
  timeout -s INT 5 strace -f -c -e trace=write,writev,sendmsg -p "$APP" -o "$WORK/x.txt" >/dev/null 2>&1 || true
  awk '$NF ~ /^(write|writev|sendmsg)$/ {n += $4} END {print n + 0}' "$WORK/x.txt"
}

WINDOW=$(xdotool search --onlyvisible --name '^Korvane$' | head -1)
xdotool windowfocus --sync "$WINDOW" || true

echo "home, 100,000 titles loaded (the home page is still a stand-in until the home screen lands):"
echo "  memory: $(memory)"
echo "  idle: $(cpu_over_10s), $(x_writes_over_5s) writes to the display in 5 s"

xdotool key l
sleep 8
echo "live page, preview playing (320x240 sample stream):"
echo "  memory: $(memory)"
echo "  cpu: $(cpu_over_10s)"
xdotool key Right
sleep 0.5
xdotool key Return
sleep 5
echo "live full screen, controls hidden:"
echo "  cpu: $(cpu_over_10s)"
echo "  memory: $(memory)"
