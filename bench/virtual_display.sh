# Sourced by the benchmarks that run a program in a real window: a work folder and the
# processes to stop, both cleaned up on exit, and a virtual display (Xvfb) at 1920 x 1080
# that DISPLAY points at once start_display returns.
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

start_display() {
  DISPLAY_NUM=$((500 + $$ % 400))
  while [ -e "/tmp/.X${DISPLAY_NUM}-lock" ]; do DISPLAY_NUM=$((DISPLAY_NUM + 1)); done
  Xvfb ":$DISPLAY_NUM" -noreset -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  export DISPLAY=":$DISPLAY_NUM"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break; sleep 0.1; done
}
