#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz and
# runs every one of them at once for FUZZ_SECONDS (60) seconds from freshly
# generated seeds. Fails when any target finds a crash, a leak or a hang;
# what it found is kept in build-fuzz/fuzz-artifacts.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
# A fixed seed makes a CI minute replay the start of what longer runs with the
# same seed have already explored; FUZZ_SEED=0 asks for a fresh random one.
FUZZ_SEED=${FUZZ_SEED:-1}

if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMANTARO_FUZZ=ON -DMANTARO_BENCH=OFF -DMANTARO_TESTS=ON >/dev/null
fi
cmake --build "$FUZZ_DIR" --target fuzz_all --parallel "$(nproc)"

# Qt keeps its font engines in a per-thread cache that the main thread never
# releases, so a check at exit reports them; libFuzzer's own check after each
# input that allocates more than it frees still catches what one input leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}leak_check_at_exit=0"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$FUZZ_DIR/fuzz-artifacts"
mkdir -p "$artifacts"
"$FUZZ_DIR/bin/fuzz_seeds" "$work/seeds"
# The reference movies beside the checkout, when there, seed the movie targets
# too (the small ones: a minute goes further on them).
CORPUS=../shared/corpus
if [ -d "$CORPUS" ]; then
  mkdir -p "$work/seeds/corpus"
  find "$CORPUS" -name '*.swf' -size -64k -type f | while read -r m; do
    ln -s "$(cd "$(dirname "$m")" && pwd)/$(basename "$m")" "$work/seeds/corpus/$(printf '%s' "$m" | md5sum | cut -c1-16).swf"
  done
  echo "fuzz: seeding the movie targets with $(ls "$work/seeds/corpus" | wc -l) reference movies"
else
  echo "fuzz: the reference movies are not beside this checkout; seeding from generated movies only"
fi

# Each target's generated seeds must run the code it is named for: a harness
# that builds its input wrong (a movie header a byte too long once sent every
# script input to the tag reader) fuzzes something else for as long as it
# runs. Tests/Fuzz/reach.txt names, per target, functions the seeds must
# cover; a target without a row there fails too.
reach_failed=0
for target in "$FUZZ_DIR"/bin/fuzz_*; do
  name=$(basename "$target")
  [ "$name" = fuzz_seeds ] && continue
  [ -x "$target" ] || continue
  read -r -a wanted <<<"$(awk -v t="$name" '$1 == t { $1 = ""; print substr($0, 2) }' Tests/Fuzz/reach.txt)"
  if [ "${#wanted[@]}" = 0 ]; then
    echo "fuzz: $name has no row in Tests/Fuzz/reach.txt"
    reach_failed=1
    continue
  fi
  seeds="$work/seeds/$name"
  [ -d "$seeds" ] || seeds="$work/seeds/movies"
  ASAN_OPTIONS=$ASAN_OPTIONS "$target" -runs=0 -print_coverage=1 "$seeds" 2>&1 \
    | sed -n 's/^COVERED_FUNC: hits: [0-9]* edges: [0-9\/]* //p' >"$work/$name.covered"
  for f in "${wanted[@]}"; do
    if ! grep -qE "$f" "$work/$name.covered"; then
      echo "fuzz: $name: its seeds never run $f"
      reach_failed=1
    fi
  done
done
if [ "$reach_failed" = 1 ]; then
  echo "fuzz: some targets' inputs do not reach their code"
  exit 1
fi
echo "fuzz: every target's seeds reach the code it is named for"

pids=()
names=()
declare -A run_args
for target in "$FUZZ_DIR"/bin/fuzz_*; do
  name=$(basename "$target")
  [ "$name" = fuzz_seeds ] && continue
  [ -x "$target" ] || continue
  seeds=("$work/seeds/$name")
  if [ ! -d "${seeds[0]}" ]; then
    seeds=("$work/seeds/movies")
    [ -d "$work/seeds/corpus" ] && seeds+=("$work/seeds/corpus")
  fi
  # Inputs that once broke a target, kept in the tree.
  [ -d "Tests/Fuzz/seeds/$name" ] && seeds+=("Tests/Fuzz/seeds/$name")
  # Scripts get little memory, so that one whose memory grows without bound
  # fails here instead of passing slowly.
  limits=(-rss_limit_mb=2048 -timeout=10)
  asan=$ASAN_OPTIONS
  if [ "$name" = fuzz_script_grammar ]; then
    # A program may use its long time budget (four frames of 1.5 s), and the
    # memory given back at once below slows the sanitizer's frees: a busy
    # machine has taken one input past 10 s that alone runs in under one. A
    # hang the budget fails to stop still fails here.
    limits=(-rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=30)
    # The limit is on the process's peak: freed memory the sanitizer keeps in
    # quarantine or does not give back would add up over the programs that
    # use most of a movie's budget (442 of them peaked at 1459 MB, at 434 MB
    # with these; the largest alone at 385 MB).
    asan="$asan:quarantine_size_mb=32:allocator_release_to_os_interval_ms=0"
  fi
  mkdir -p "$work/corpus/$name"
  run_args["$name"]="$asan|$target|$(printf '%s\037' "${limits[@]}")|$(printf '%s\037' "${seeds[@]}")"
  ASAN_OPTIONS=$asan "$target" -max_total_time="$FUZZ_SECONDS" -seed="$FUZZ_SEED" "${limits[@]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$work/corpus/$name" "${seeds[@]}" >"$work/$name.log" 2>&1 &
  pids+=("$!")
  names+=("$name")
done

# The leak checker's own tracer sometimes crashes while it stops the threads
# (a fault of the checker, not a finding: it names no leak and no input). A
# target that failed only that way runs once more, alone, from what it found.
checker_fault() {
  grep -q 'LeakSanitizer has encountered a fatal error' "$1" && grep -q 'Tracer caught signal' "$1" \
    && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|deadly signal|timeout after|out-of-memory' "$1"
}
rerun() {
  local name=$1 asan target limits seeds
  IFS='|' read -r asan target limits seeds <<<"${run_args[$name]}"
  IFS=$'\037' read -r -a limits <<<"$limits"
  IFS=$'\037' read -r -a seeds <<<"$seeds"
  ASAN_OPTIONS=$asan "$target" -max_total_time="$FUZZ_SECONDS" -seed="$FUZZ_SEED" "${limits[@]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$work/corpus/$name" "${seeds[@]}" >"$work/$name.log" 2>&1
}

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  ok=0
  if wait "${pids[$i]}"; then
    ok=1
  elif checker_fault "$work/$name.log"; then
    echo "fuzz: $name: the leak checker's tracer crashed (no finding); running it again"
    rerun "$name" && ok=1
  fi
  if [ "$ok" = 1 ]; then
    echo "fuzz: $name clean ($(grep -o 'Done [0-9]* runs' "$work/$name.log" | tail -1))"
  else
    echo "fuzz: $name FAILED"
    tail -n 60 "$work/$name.log"
    status=1
  fi
done
exit $status
