#!/usr/bin/env bash
# Resource use of the real program in a real window (Xvfb), against the sample panel and a
# sample provider with a list of 100,000 titles (80,000 films, 20,000 series, 2,000 channels):
#   - resident memory (RSS and PSS) on home once the whole catalogue is loaded and cached, and
#     what the toolkit's caches of pixels hold of it against their budgets (the program logs
#     them at debug level, category korvane.memory, when they change);
#   - processor time and X requests (frames sent to the display) over 10 s on that unchanged page;
#   - the same on the live page while its preview plays, and in full screen;
#   - with BROWSE_MINUTES=N (30 for the long figure): resident memory each minute of N minutes
#     of browsing the home rows, the live page (zapping in full screen) and the films grid, and
#     its growth over the last third of them.
# Usage: [BROWSE_MINUTES=30] bench/resource_use.sh [build folder]   (default: build)
set -uo pipefail

BUILD=${1:-build}
BIN=$(cd "$BUILD" && pwd)/bin
# shellcheck source=bench/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
start_display

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The provider's media are made before the program plays (at the first request instead, the
# live preview would wait on ffmpeg).
"$BIN/sample-provider" --make-media >/dev/null
PP=$(free_port)
"$BIN/sample-provider" --port "$PP" --live 2000 --vod 80000 --series 20000 >"$WORK/provider.log" 2>&1 &
PIDS+=($!)
QP=$(free_port)
"$BIN/sample-panel" --port "$QP" --provider "http://127.0.0.1:$PP" --user user --pass pass >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q "list url" "$WORK/provider.log" && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="korvane.memory.debug=true" KORVANE_PANEL_BASES="http://127.0.0.1:$QP" KORVANE_DATA_DIR="$WORK/data" "$BIN/korvane" >"$WORK/korvane.log" 2>&1 &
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
# The caches' last report (logged within a second of a change).
caches() { sed -n 's/^korvane\.memory: //p' "$WORK/korvane.log" | tail -1; }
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

rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$APP/status"; }
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }
# Back, then a wait past the time within which a second Back is not taken.
back() { xdotool key Escape; sleep 0.7; }

# The sample panel's two messages show over home: OK on each.
sleep 2; xdotool key Return; sleep 1.5; xdotool key Return; sleep 1.5

echo "home, 100,000 titles loaded:"
echo "  memory: $(memory)"
echo "  caches: $(caches)"
echo "  idle: $(cpu_over_10s), $(x_writes_over_5s) writes to the display in 5 s"

# From the first row's card: Up to the tabs, Right to the live tab, OK.
keys Up Right Return
sleep 8
echo "live page, preview playing (320x240 sample stream):"
echo "  memory: $(memory)"
echo "  caches: $(caches)"
echo "  cpu: $(cpu_over_10s)"
keys Right Return
sleep 5
echo "live full screen, controls hidden:"
echo "  cpu: $(cpu_over_10s)"
echo "  memory: $(memory)"
echo "  caches: $(caches)"
back; back

MINUTES=${BROWSE_MINUTES:-0}
[ "$MINUTES" -gt 0 ] || exit 0
# SHOTS=folder keeps a picture of the window at each stop of the first round, to see the walk.
ROUND=0
shot() { [ -n "${SHOTS:-}" ] && [ "$ROUND" -eq 1 ] && mkdir -p "$SHOTS" && import -window "$WINDOW" "$SHOTS/$1.png"; true; }
# The home page is told by its logo at the top left, as it was on arrival (the exit question
# darkens it; the other pages have none).
logo() { import -window "$WINDOW" -crop 120x40+20+10 +repage "$1" 2>/dev/null; }
logo "$WORK/home-logo.png"
on_home() {
  logo "$WORK/now-logo.png" || return 1
  local d
  d=$(compare -metric AE -fuzz 15% "$WORK/home-logo.png" "$WORK/now-logo.png" null: 2>&1)
  [ "${d%%.*}" -lt 200 ] 2>/dev/null
}
# Back until home shows (Back on the exit question closes it).
to_home() { for _ in 1 2 3 4 5 6 7 8; do on_home && return 0; back; done; return 1; }
# From home to the top bar's Nth tab after the home tab, opened: up to the bar, left to the
# home tab (Left on the home tab drops to the first row, Up brings it back), right N times.
open_tab() {
  to_home || return 1
  keys Up Up Up Up Up Up Left Left Left Left Up
  for _ in $(seq "$1"); do keys Right; done
  keys Return
}
echo "browsing and zapping for $MINUTES minutes (resident MB each minute):"
SAMPLES=()
START=$(date +%s)
NEXT=$((START + 60))
while [ "$(date +%s)" -lt $((START + MINUTES * 60)) ]; do
  ROUND=$((ROUND + 1))
  # The home rows: down through them and along each.
  to_home
  keys Down Down Down Right Right Right Right Right Right Down Right Right Right
  shot 1-rows
  # The live page opens on the category of the last channel ("Recentes" once one was
  # watched): two categories down, its first channel full screen, zapping up and down.
  open_tab 1; sleep 3
  keys Left Left Down Down Right Return; sleep 2
  shot 2-full
  for _ in 1 2 3 4 5; do xdotool key Up; sleep 1.5; done
  for _ in 1 2 3; do xdotool key Down; sleep 1.5; done
  shot 3-zapped
  # The films grid: through its posters.
  open_tab 2; sleep 2
  keys Right Down Down Right Right Right Down Down Down Right Right
  shot 4-films
  kill -0 "$APP" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
  if [ "$(date +%s)" -ge "$NEXT" ]; then
    SAMPLES+=("$(rss_mb)")
    NEXT=$((NEXT + 60))
  fi
done
SAMPLES+=("$(rss_mb)")
echo "  ${SAMPLES[*]}"
N=${#SAMPLES[@]}
THIRD=$(( N / 3 > 0 ? N / 3 : 1 ))
FROM=${SAMPLES[$((N - THIRD - 1 < 0 ? 0 : N - THIRD - 1))]}
echo "  after $MINUTES minutes: $(memory); over the last $THIRD minutes: $FROM -> ${SAMPLES[$((N - 1))]} MB"
echo "  caches: $(caches)"
