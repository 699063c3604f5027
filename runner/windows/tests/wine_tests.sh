#!/usr/bin/env bash
# Cross-builds the Windows host program and runs its tests under wine inside Xvfb.
#   wine_tests.sh build SOURCE DIR   configure (preset "windows") and build into DIR
#   wine_tests.sh start DIR          a virtual display and a new wine prefix in DIR, once a run
#   wine_tests.sh run DIR PROGRAM    one test program of DIR/bin under wine
#   wine_tests.sh stop DIR           ends the wine server and the display of start
# Every wait is bounded; what start made is in DIR/wine (display number, pids, prefix).
set -euo pipefail

cmd=$1
shift

wine_env() {
  local dir=$1
  export WINEPREFIX=$dir/wine/prefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installers at the prefix's first start.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -f "$dir/wine/display" ]; then DISPLAY=:$(cat "$dir/wine/display"); export DISPLAY; fi
}

stop_wine() {
  local dir=$1
  wine_env "$dir"
  if [ -d "$WINEPREFIX" ]; then timeout 30 wineserver -k 2>/dev/null || true; fi
  if [ -f "$dir/wine/xvfb.pid" ]; then
    kill "$(cat "$dir/wine/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/wine/xvfb.pid"
  fi
  rm -f "$dir/wine/display"
}

case $cmd in
build)
  src=$1 dir=$2
  cmake -S "$src" --preset windows -B "$dir" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "${KORVANE_WINDOWS_JOBS:-3}"
  ;;
start)
  dir=$1
  mkdir -p "$dir/wine"
  # A server or display left by an earlier run that did not stop goes first.
  stop_wine "$dir"
  rm -rf "$dir/wine/prefix"
  # Xvfb picks a free display and writes its number; the screen is larger than the biggest
  # window the tests make (1920 x 1080 at 144 dpi, plus its frame).
  exec 3>"$dir/wine/display.tmp"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 2560x1600x24 </dev/null >"$dir/wine/xvfb.log" 2>&1 &
  echo $! >"$dir/wine/xvfb.pid"
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$dir/wine/display.tmp" ] && break
    sleep 0.1
  done
  if [ ! -s "$dir/wine/display.tmp" ]; then
    echo "Xvfb did not start:"; cat "$dir/wine/xvfb.log"; stop_wine "$dir"; exit 1
  fi
  tr -d '\n' <"$dir/wine/display.tmp" >"$dir/wine/display"
  rm -f "$dir/wine/display.tmp"
  wine_env "$dir"
  # The prefix's first start is the slow part; the server then stays up for the run.
  start_time=$SECONDS
  if ! timeout 180 wineboot -i </dev/null >"$dir/wine/wineboot.log" 2>&1; then
    echo "wineboot failed:"; tail -20 "$dir/wine/wineboot.log"; stop_wine "$dir"; exit 1
  fi
  timeout 30 wineserver -w || true
  wineserver -p </dev/null >/dev/null 2>&1
  echo "wine prefix ready in $((SECONDS - start_time)) s on display $DISPLAY"
  ;;
run)
  dir=$1 program=$2
  shift 2
  wine_env "$dir"
  cd "$dir/bin"
  # Through a file: wine's helper processes (the desktop, services) outlive the program and
  # would keep a pipe to the caller open.
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  status=0
  timeout 240 wine "$program" --gtest_color=no "$@" </dev/null >"$out" 2>&1 || status=$?
  cat "$out"
  exit $status
  ;;
stop)
  stop_wine "$1"
  ;;
*)
  echo "usage: $0 build SOURCE DIR | start DIR | run DIR PROGRAM | stop DIR" >&2
  exit 2
  ;;
esac
