#!/usr/bin/env bash
# Installs what is missing, builds, makes a folder of sample movies and starts
# Mantaro on it. Without a display it runs Mantaro on a virtual display
# (Xvfb), saves a screenshot of the screen once the window shows, prints the
# screenshot's path and ends both.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}

bash scripts/setup.sh
# What starting the program needs, before any test or benchmark.
BUILD_TARGETS="mantaro make_samples program_folder idle_movie" bash scripts/build.sh

BIN="$ROOT/$BUILD_DIR/bin"
SAMPLES="$ROOT/$BUILD_DIR/samples"
rm -rf "$SAMPLES"
mkdir -p "$SAMPLES"
if [ -x "$BIN/make_samples" ]; then
  "$BIN/make_samples" "$SAMPLES"
  echo "run: sample movies in $SAMPLES"
else
  echo "run: $BIN/make_samples is not built yet; starting on the empty folder $SAMPLES"
fi

# A file on the command line opens its folder with the file selected.
START="$SAMPLES/Bouncing Ball.swf"
[ -f "$START" ] || START="$SAMPLES"

if [ -n "${DISPLAY:-}" ]; then
  exec "$BIN/mantaro" "$START"
fi

# --- No display: a virtual one, a screenshot, and close-down. ---
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mantaro-run-XXXXXX")
chmod 700 "$WORK"
XVFB_PID=""
MANTARO_PID=""
cleanup() {
  if [ -n "$MANTARO_PID" ] && kill -0 "$MANTARO_PID" 2>/dev/null; then
    kill -TERM "$MANTARO_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$MANTARO_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$MANTARO_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ]; then
    kill -TERM "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; echo "run: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$WORK/display" ] || { echo "run: Xvfb did not report its display" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
echo "run: virtual display $DISPLAY"

# A runtime folder of this run's own, so an instance running elsewhere is not the one activated.
mkdir -m 700 "$WORK/runtime"
XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=xcb "$BIN/mantaro" "$START" &
MANTARO_PID=$!

# The main window: the largest viewable window of the program's class (the
# splash shows first and is gone by the time the main window has painted).
WINDOW_ID=""
main_window() {
  local id best="" area bestarea=0 w h
  for id in $(timeout 5 xwininfo -root -tree 2>/dev/null | awk '/\("mantaro" "Mantaro"\)/ {print $1}'); do
    info=$(timeout 5 xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'IsViewable' <<<"$info" || continue
    w=$(awk '/Width:/ {print $2}' <<<"$info"); h=$(awk '/Height:/ {print $2}' <<<"$info")
    area=$(( ${w:-0} * ${h:-0} ))
    if [ "$area" -gt "$bestarea" ] && [ "${w:-0}" -gt 300 ]; then best=$id; bestarea=$area; fi
  done
  [ -n "$best" ] && WINDOW_ID=$best
}
for _ in $(seq 150); do
  kill -0 "$MANTARO_PID" 2>/dev/null || { echo "run: mantaro ended before its window showed" >&2; exit 1; }
  main_window && break
  sleep 0.2
done
if [ -n "$WINDOW_ID" ]; then
  sleep 2 # let the window paint its list and thumbnails
  main_window || true
else
  echo "run: no Mantaro window after 30 s; taking the screenshot of the whole screen" >&2
fi

SHOT="$ROOT/$BUILD_DIR/mantaro-screenshot.png"
# import waits for a mouse click when its window is gone: every call is timed.
if ! { [ -n "$WINDOW_ID" ] && timeout 20 import -window "$WINDOW_ID" "$SHOT" 2>/dev/null; }; then
  timeout 20 import -window root "$SHOT" 2>/dev/null || { echo "run: the screenshot failed" >&2; exit 1; }
fi
echo "run: screenshot saved"
echo "$SHOT"
