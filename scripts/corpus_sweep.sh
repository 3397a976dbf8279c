#!/usr/bin/env bash
# Runs the movie tools over every movie of a folder, one process per movie and
# tool: render_frame (frame 1), corpus_report --extract, the player with the
# movie's scripts (trace_check --play) for its test's frame count
# (num_frames or num_ticks of the test.toml beside it, else 60), and
# visual_check for each test folder with expected pictures. Fails on an abort
# or a crash (whatever a test's known-failure mark says), a sanitizer report,
# a movie that takes more than SECONDS of processor time, or one that needs
# more than MAX_MB of memory; prints the slowest and the largest runs.
# Processor time, not time on the clock: the runs share the machine with each
# other and with whatever else it does, and waiting for a core is not the
# movie's work. A run that hangs, busy or idle, is killed after a minute on
# the clock and fails as a crash.
#
#   scripts/corpus_sweep.sh BIN_DIR FOLDER [SECONDS] [MAX_MB]
#
# A normal build runs under glibc's checking allocator, which aborts on heap
# overruns that happen inside C libraries and fills freed memory (so that a use
# after a free reads garbage); a sanitizer build (one whose tools
# link libasan) runs under its own allocator instead.
set -euo pipefail
BIN=$(cd "$1" && pwd)
FOLDER=$(cd "$2" && pwd)
SECONDS_EACH=${3:-2}
MAX_MB=${4:-1536}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ldd "$BIN/render_frame" | grep -q libasan; then
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  preload=""
else
  preload=$(ls /lib/*-linux-gnu/libc_malloc_debug.so.0 /usr/lib/*-linux-gnu/libc_malloc_debug.so.0 2>/dev/null | head -n1 || true)
fi
export BIN work preload
export QT_QPA_PLATFORM=offscreen

# One tool on one movie: "tool seconds peak-kB status movie" on stdout.
one() {
  local tool=$1 movie=$2 id out rc
  id=$(printf '%s' "$tool $movie" | md5sum | cut -c1-16)
  out="$work/$id"
  mkdir -p "$out"
  case "$tool" in
    render) set -- "$BIN/render_frame" "$movie" 1 "$out/frame.png" 240 180 ;;
    report) ln -s "$movie" "$out/movie.swf"; set -- "$BIN/corpus_report" "$out" --extract "$out/x" ;;
    visual) set -- "$BIN/visual_check" "$(dirname "$movie")" ;;
    play) set -- "$BIN/trace_check" --play "$movie" "$(frames_of "$movie")" ;;
  esac
  rc=0
  LD_PRELOAD=${preload:+$preload} MALLOC_CHECK_=${preload:+3} MALLOC_PERTURB_=${preload:+165} \
    /usr/bin/time -f '%U %S %M' -o "$out/time" timeout -s KILL 60 "$@" >"$out/log" 2>&1 || rc=$?
  local status=ok
  if [ "$rc" -ge 128 ] || grep -qE 'ERROR: AddressSanitizer|runtime error:|malloc\(\)|free\(\)|corrupted|double free' "$out/log"; then
    status=CRASH
  fi
  local user sys
  read -r user sys kb < <(tail -n1 "$out/time" 2>/dev/null || echo "0 0 0")
  secs=$(awk -v u="$user" -v s="$sys" 'BEGIN{printf "%.2f", u + s}')
  echo "$tool $secs $kb $status $movie"
  [ "$status" = ok ] && rm -rf "$out"
  return 0
}
export -f one

# The frames a movie plays for: its test's count, else 60.
frames_of() {
  local toml n
  toml="$(dirname "$1")/test.toml"
  n=""
  if [ -f "$toml" ]; then
    n=$(sed -nE 's/^[[:space:]]*num_frames[[:space:]]*=[[:space:]]*([0-9]+).*/\1/p' "$toml" | head -n1)
    [ -n "$n" ] || n=$(sed -nE 's/^[[:space:]]*num_ticks[[:space:]]*=[[:space:]]*([0-9]+).*/\1/p' "$toml" | head -n1)
  fi
  echo "${n:-60}"
}
export -f frames_of

{
  find "$FOLDER" -name '*.swf' -type f | sort | while read -r m; do
    printf 'render\0%s\0' "$m"
    printf 'report\0%s\0' "$m"
    printf 'play\0%s\0' "$m"
    if [ "$(basename "$m")" = test.swf ] && compgen -G "$(dirname "$m")/*.expected.png" >/dev/null; then
      printf 'visual\0%s\0' "$m"
    fi
  done
} | xargs -0 -n2 -P "$(nproc)" bash -c 'one "$0" "$1"' >"$work/results"

movies=$(find "$FOLDER" -name '*.swf' -type f | wc -l)
runs=$(wc -l <"$work/results")
echo "corpus sweep: $movies movies, $runs runs"
show() { awk 'NR <= 3 {printf "  %-6s %6.2f s %7.0f MB  %s\n", $1, $2, $3/1024, $5}'; }
echo "slowest:"; sort -k2,2 -g -r "$work/results" >"$work/sorted"; show <"$work/sorted"
echo "largest:"; sort -k3,3 -g -r "$work/results" >"$work/sorted"; show <"$work/sorted"
fail=0
while read -r tool secs kb status movie; do
  if [ "$status" != ok ]; then
    echo "FAIL $tool crashed: $movie"; fail=1
  elif awk -v s="$secs" -v lim="$SECONDS_EACH" 'BEGIN{exit !(s > lim)}'; then
    echo "FAIL $tool took ${secs}s (over ${SECONDS_EACH}s): $movie"; fail=1
  elif [ "$kb" -gt $((MAX_MB * 1024)) ]; then
    echo "FAIL $tool used $((kb / 1024)) MB (over ${MAX_MB} MB): $movie"; fail=1
  fi
done <"$work/results"
if [ "$fail" -eq 0 ]; then
  echo "corpus sweep: every run ended cleanly within ${SECONDS_EACH}s and ${MAX_MB} MB"
fi
exit $fail
