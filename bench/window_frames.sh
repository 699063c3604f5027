#!/usr/bin/env bash
# Frame plus present in a real window: the toolkit's demo home page (tools/ui-demo) in a
# 1920 x 1080 window on a virtual display (Xvfb), walked with arrow keys sent from outside
# (xdotool, 150 ms apart: right past the screen's edge, down into the rows below and back,
# four times). Reported by the window itself: every frame's work, painting and flush to the
# display, as wall time and UI thread time, and the worst and mean of the walk's frames.
# Usage: bench/window_frames.sh [build folder]   (default: build)
set -uo pipefail

BUILD=${1:-build}
BIN=$(cd "$BUILD" && pwd)/bin
# shellcheck source=bench/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
start_display

QT_QPA_PLATFORM=xcb "$BIN/ui-demo" --window 1920 1080 --frame-log --seconds 16 2>"$WORK/frames.log" &
DEMO=$!
PIDS+=($DEMO)
WIN=""
for _ in $(seq 100); do
  WIN=$(xdotool search --name "Korvane toolkit demo" 2>/dev/null | head -1)
  [ -n "$WIN" ] && break
  sleep 0.1
done
[ -n "$WIN" ] || { echo "the window never showed" >&2; exit 1; }
sleep 1
WALK="Right Right Right Right Right Right Down Down Left Left Left Left Left Left Up Up"
for _ in 1 2 3 4; do
  # shellcheck disable=SC2086
  xdotool key --window "$WIN" --delay 150 $WALK 2>/dev/null
done
wait "$DEMO" 2>/dev/null  # it closes itself after 16 s, when the walk is over
grep -E '^frames ' "$WORK/frames.log" || { echo "no frames were logged" >&2; tail "$WORK/frames.log" >&2; exit 1; }
