#!/usr/bin/env bash
# Opens what a hostile author hands the suite in every program that reads it,
# each run under a 2 GB address-space limit (ulimit -v 2000000):
#   trace_check   each movie's scripts for three frames, its trace compared
#   render_frame  each movie's first frame
#   mzrprojector  each movie appended to a copy of the projector, played for
#                 SETTLE seconds and then ended by SIGTERM
#   mantaro       each movie selected in the browser (the preview plays it)
#   drovane       each movie, the one with 60,000 annotations among them
#   pellum        the 1.9 MB page of unclosed tables
#   kelvo         a 20 MB script of one line
# The files come from hostile_fixtures (Tools/hostile_fixtures.cpp). A window
# program runs until its main window shows (MANTARO_READY_FILE), then SETTLE
# seconds more, then gets SIGTERM and must close cleanly. Fails on a crash,
# an abort, a sanitizer or allocator report, a wrong trace, a run over
# SECONDS (for a window program: to show its window, and again to close), or
# one over MAX_MB of memory. Prints "program seconds peak-MB status file" for
# every run. Needs hostile_fixtures, trace_check, render_frame, mzrprojector,
# mantaro, drovane, pellum, kelvo and idle_movie built; a sanitizer build runs without the
# address-space limit (its shadow memory needs more).
#
#   Tests/Hostile/run_hostile.sh BIN_DIR [SECONDS] [MAX_MB] [SETTLE]
#
# HOSTILE_PROGRAMS="trace_check render_frame" runs only those programs (a
# sanitizer build of the tools alone, say).
set -uo pipefail
BIN=$(cd "$1" && pwd)
LIMIT=${2:-20}
MAX_MB=${3:-1024}
SETTLE=${4:-3}
VMEM_KB=2000000
compare_traces=yes
PROGRAMS=" ${HOSTILE_PROGRAMS:-trace_check render_frame mzrprojector mantaro drovane pellum kelvo} "

for p in hostile_fixtures $PROGRAMS; do
  if [ ! -x "$BIN/$p" ]; then
    echo "hostile: $BIN/$p is not built"
    exit 1
  fi
done
# Without its idle movie the browser stops at a message before it shows a movie.
if [[ "$PROGRAMS" == *" mantaro "* ]] && [ ! -f "$BIN/Data/Default.mzr" ]; then
  echo "hostile: the browser's idle movie is not built (target idle_movie)"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixtures="$work/fixtures"
"$BIN/hostile_fixtures" "$fixtures" || { echo "hostile: cannot write the fixtures"; exit 1; }

if ldd "$BIN/trace_check" | grep -q libasan; then
  # The sanitizer's shadow memory needs more address space than the limit gives.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  VMEM_KB=unlimited
  # Several times slower, a script may meet the player's time budget there
  # (the 200,000-link chain does): the traces are the normal build's check.
  compare_traces=no
  preload=""
else
  preload=$(ls /lib/*-linux-gnu/libc_malloc_debug.so.0 /usr/lib/*-linux-gnu/libc_malloc_debug.so.0 2>/dev/null | head -n1 || true)
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Settings, caches and the programs' own folders stay inside the run.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail=0
n=0
asked() { [[ "$PROGRAMS" == *" $1 "* ]]; }

report() { # program seconds kb status file log
  local status=$4
  if [ "$status" = ok ] && grep -qE 'ERROR: AddressSanitizer|runtime error:|malloc\(\)|free\(\)|corrupted|double free' "$6"; then
    status=REPORT
  fi
  if [ "$status" = ok ] && [ "$3" -gt $((MAX_MB * 1024)) ]; then
    status=MEMORY
  fi
  printf '%-12s %7.2f s %6d MB  %-7s %s\n' "$1" "$2" $(($3 / 1024)) "$status" "$5"
  if [ "$status" != ok ]; then
    fail=1
    sed 's/^/    /' "$6" | tail -n 20
  fi
}

# A command-line tool, limited; its exit status and output decide.
tool() { # name file expected-output command...
  local name=$1 file=$2 expected=$3
  shift 3
  local log="$work/log.$((n += 1))" rc=0 status=ok
  (ulimit -v "$VMEM_KB"; LD_PRELOAD=${preload:+$preload} MALLOC_CHECK_=${preload:+3} MALLOC_PERTURB_=${preload:+165} \
    /usr/bin/time -f '%e %M' -o "$log.time" timeout -s KILL "$LIMIT" "$@") >"$log.out" 2>"$log" || rc=$?
  read -r secs kb < <(tail -n1 "$log.time" 2>/dev/null || echo "$LIMIT 0")
  if [ "$rc" -ne 0 ]; then
    status="EXIT$rc"
  elif [ -n "$expected" ]; then
    local want="$expected"
    # A busy machine may take a script past the player's time budget; the
    # player then stops the movie's scripts for good, so what it printed
    # must be the start of the expected trace.
    if grep -q "the movie's scripts were stopped" "$log"; then
      want="$log.want"
      grep -v '^$' "$expected" | head -n "$(grep -vc '^$' "$log.out")" >"$want"
    fi
    if ! diff -q <(grep -v '^$' "$want") <(grep -v '^$' "$log.out") >/dev/null; then
      status=TRACE
      diff <(grep -v '^$' "$want") <(grep -v '^$' "$log.out") >>"$log"
    fi
  fi
  report "$name" "$secs" "${kb:-0}" "$status" "$file" "$log"
}

# The projector with `movie` appended (and its 8-byte trailer: signature,
# then the movie's length), played until SETTLE seconds have passed: only
# the SIGTERM that timeout then sends may end it (status 124).
projector() { # file movie
  local file=$1 movie=$2 log="$work/log.$((n += 1))" exe="$work/projector.$n" rc=0 status=ok len
  len=$(stat -c %s "$movie")
  # The stripped template a projector is made of, when built: a fraction of the size.
  local program="$BIN/mzrprojector"
  [ -f "$BIN/Data/Template6.bin" ] && program="$BIN/Data/Template6.bin"
  { cat "$program" "$movie"
    printf '\x56\x34\x12\xfa'
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((len & 255)) $((len >> 8 & 255)) $((len >> 16 & 255)) $((len >> 24 & 255)))"
  } >"$exe"
  chmod +x "$exe"
  (ulimit -v "$VMEM_KB"; LD_PRELOAD=${preload:+$preload} MALLOC_CHECK_=${preload:+3} MALLOC_PERTURB_=${preload:+165} \
    /usr/bin/time -f '%e %M' -o "$log.time" timeout -s TERM "$SETTLE" "$exe") >"$log" 2>&1 || rc=$?
  read -r secs kb < <(tail -n1 "$log.time" 2>/dev/null || echo "$SETTLE 0")
  [ "$rc" -eq 124 ] || status="EXIT$rc"
  report mzrprojector "$secs" "${kb:-0}" "$status" "$file" "$log"
  rm -f "$exe"
}

# A window program: shown within LIMIT, SETTLE seconds up, closed by SIGTERM within LIMIT.
window() { # name file command...
  local name=$1 file=$2
  shift 2
  local log="$work/log.$((n += 1))" ready="$work/ready.$n" status=ok
  (ulimit -v "$VMEM_KB"; MANTARO_READY_FILE="$ready" LD_PRELOAD=${preload:+$preload} MALLOC_CHECK_=${preload:+3} \
    MALLOC_PERTURB_=${preload:+165} exec /usr/bin/time -f '%e %M %x' -o "$log.time" "$@") >"$log" 2>&1 &
  local pid=$! start shown="" closing=""
  start=$(date +%s.%N)
  while kill -0 "$pid" 2>/dev/null; do
    if [ -s "$ready" ]; then shown=$(date +%s.%N); break; fi
    if awk -v s="$start" -v now="$(date +%s.%N)" -v lim="$LIMIT" 'BEGIN{exit !(now - s > lim)}'; then break; fi
    sleep 0.1
  done
  if [ -z "$shown" ]; then
    status=NOSHOW
  else
    sleep "$SETTLE"
    # The program, not the timer around it: time passes the signal on, but
    # only the program's own handling closes it cleanly.
    local child
    child=$(cat "$ready")
    kill -TERM "$child" 2>/dev/null
    closing=$(date +%s.%N)
    while kill -0 "$pid" 2>/dev/null; do
      if awk -v s="$closing" -v now="$(date +%s.%N)" -v lim="$LIMIT" 'BEGIN{exit !(now - s > lim)}'; then
        status=NOCLOSE
        # Where it stands, for the report.
        if command -v gdb >/dev/null; then
          gdb -p "$child" -batch -ex "thread apply all bt 25" >>"$log" 2>&1
        fi
        break
      fi
      sleep 0.1
    done
  fi
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$(cat "$ready" 2>/dev/null || echo "$pid")" 2>/dev/null
    pkill -KILL -P "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  local secs kb rc
  read -r secs kb rc < <(tail -n1 "$log.time" 2>/dev/null || echo "0 0 0")
  [ "$status" = ok ] && [ "${rc:-0}" != 0 ] && status="EXIT$rc"
  # For a window program the time is the time to show the window; the
  # time it took to close follows the file.
  [ -n "$shown" ] && secs=$(awk -v s="$start" -v e="$shown" 'BEGIN{printf "%.2f", e - s}')
  local closed=""
  [ -n "${closing:-}" ] && closed=$(awk -v s="$closing" -v e="$(date +%s.%N)" 'BEGIN{printf " (closed in %.2f s)", e - s}')
  report "$name" "$secs" "${kb:-0}" "$status" "$file$closed" "$log"
}

echo "hostile: runs under ulimit -v $VMEM_KB, $LIMIT s and $MAX_MB MB each"
for dir in "$fixtures"/*/; do
  movie="${dir}test.swf"
  [ -f "$movie" ] || continue
  label=$(basename "$dir")
  expected="${dir}output.txt"
  # A movie without one is judged by how it ends alone.
  [ "$compare_traces" = yes ] && [ -f "$expected" ] || expected=""
  asked trace_check && tool trace_check "$label" "$expected" "$BIN/trace_check" --play "${dir}test.toml"
  asked render_frame && tool render_frame "$label" "" "$BIN/render_frame" "$movie" 1 "$work/frame.png" 240 180
  asked mzrprojector && projector "$label" "$movie"
  asked mantaro && window mantaro "$label" "$BIN/mantaro" "$movie"
  asked drovane && window drovane "$label" "$BIN/drovane" "$movie"
done
asked drovane && window drovane annotated.swf "$BIN/drovane" "$fixtures/annotated.swf"
asked pellum && window pellum table.html "$BIN/pellum" "$fixtures/table.html"
asked kelvo && window kelvo one-line.as "$BIN/kelvo" "$fixtures/one-line.as"

if [ "$fail" -eq 0 ]; then
  echo "hostile: every run ended cleanly"
fi
exit $fail
