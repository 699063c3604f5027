#!/usr/bin/env bash
# Start to home of the real program in a real window (Xvfb), against the sample panel and a
# sample provider with 60,000 channels, 20,000 films and 20,000 series (--strict): the
# program's own timeline (platform/clock/timeline.h, switched on through QT_LOGGING_RULES),
# read from its log, for
#   - the first start (no cache: the six parts downloaded, parsed, applied and written), and
#   - the second start (from the cache written by the first, then its refresh on opening).
# Each run starts the program on an empty data folder, ends it once the cache is written,
# starts it again on the same folder and ends it at home's first frame. Medians of RUNS runs
# (default 5) per stage, in ms since the process started.
#
# With two program folders (bin folders of two builds), their runs alternate (A, B, A, B...),
# so that both meet the same hour of this machine; the table then has a column per build.
#   Usage: [RUNS=5] [LIVE=60000 VOD=20000 SERIES=20000] bench/start_home.sh [bin folder] [other bin folder]
#   (default: build/bin)
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BINS=()
for b in "${@:-$HERE/../build/bin}"; do BINS+=("$(cd "$b" && pwd)"); done
RUNS=${RUNS:-5}
# shellcheck source=bench/virtual_display.sh
source "$HERE/virtual_display.sh"
start_display

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The peers of the first folder serve every run.
PEERS=${BINS[0]}
PP=$(free_port)
"$PEERS/sample-provider" --port "$PP" --live "${LIVE:-60000}" --vod "${VOD:-20000}" --series "${SERIES:-20000}" \
  --strict >"$WORK/provider.log" 2>&1 &
PIDS+=($!)
QP=$(free_port)
"$PEERS/sample-panel" --port "$QP" --provider "http://127.0.0.1:$PP" --user user --pass pass >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q "list url" "$WORK/provider.log" && grep -q "listening" "$WORK/panel.log" && break; sleep 0.1; done
# The provider makes each part's answer at its first request: made before the runs, so the
# first run's downloads are like the others'.
for action in get_live_streams get_live_categories get_vod_categories get_series_categories get_vod_streams get_series; do
  curl -s -o /dev/null "http://127.0.0.1:$PP/player_api.php?username=user&password=pass&action=$action"
done

# One start of the program of folder $1 on data folder $2, its log in $3, ended once its
# timeline shows every stage named after them (or after 90 s).
one_start() {
  local bin=$1 data=$2 log=$3 app
  shift 3
  QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="korvane.timeline.debug=true" KORVANE_PANEL_BASES="http://127.0.0.1:$QP" \
    KORVANE_DATA_DIR="$data" "$bin/korvane" >"$log" 2>&1 &
  app=$!
  has_all() { for s in "$@"; do grep -q "korvane.timeline: [0-9.]* $s" "$log" || return 1; done; }
  for _ in $(seq 900); do
    has_all "$@" && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5  # the lines that follow at once
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  has_all "$@" || echo "$log: not every stage of \"$*\" is there" >&2
}

for run in $(seq "$RUNS"); do
  for i in "${!BINS[@]}"; do
    data="$WORK/data-$i-$run"
    one_start "${BINS[$i]}" "$data" "$WORK/first-$i-$run.log" "cache written" "home first frame"
    one_start "${BINS[$i]}" "$data" "$WORK/second-$i-$run.log" "home first frame" "cache written"
  done
  echo "run $run of $RUNS done" >&2
done

python3 - "$WORK" "$RUNS" "${BINS[@]}" <<'EOF'
import re, statistics, sys
work, runs, bins = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
line = re.compile(r"korvane\.timeline: ([0-9.]+) (.*)$")

def stages(path):
    """The first time of each stage (its name with its detail) in one log, in order."""
    seen = {}
    try:
        with open(path, errors="replace") as f:
            for text in f:
                m = line.search(text.rstrip("\n"))
                if m and m.group(2) not in seen:
                    seen[m.group(2)] = float(m.group(1))
    except FileNotFoundError:
        pass
    return seen

for start in ("first", "second"):
    per_bin = [[stages(f"{work}/{start}-{i}-{r}.log") for r in range(1, runs + 1)] for i in range(len(bins))]
    order = []
    for logs in per_bin:
        for log in logs:
            for k in sorted(log, key=log.get):
                if k not in order:
                    order.append(k)
    order.sort(key=lambda k: statistics.median([log[k] for logs in per_bin for log in logs if k in log]))
    print(f"\n{start} start: median of {runs} runs, ms since the process started")
    head = "| stage | " + " | ".join(bins) + " |"
    print(head)
    print("|---" * (len(bins) + 1) + "|")
    for k in order:
        cells = []
        for logs in per_bin:
            vals = [log[k] for log in logs if k in log]
            cells.append(f"{statistics.median(vals):.0f}" + ("" if len(vals) == runs else f" ({len(vals)} runs)") if vals else "-")
        print(f"| {k} | " + " | ".join(cells) + " |")
EOF
