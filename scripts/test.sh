#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout against .clang-format,
# builds, and runs every test:
#   1. the unit and integration tests (ctest) of the normal build, whose test
#      programs run under glibc's checking allocator;
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the libFuzzer targets of that build for a minute each, and the Release
#      configuration's projector runtime and templates;
#   4. with the reference movies beside the checkout (../shared/corpus), the
#      movie tools over every one of them, one process per movie (and in the
#      sanitizer build too when MANTARO_SWEEP_SANITIZED is set); the unit
#      tests then include the conformance gate over its trace and picture tests.
# Every stage runs even when an earlier one failed; the script fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen

bash scripts/setup.sh || exit 1

failed=()
# Each stage reports its wall and processor time (its children's included):
# what CI costs is the sum of the processor times, not the wall time alone.
stage() {
  local name=$1
  shift
  echo "=== $name"
  local TIMEFORMAT="=== $name: %0R s wall, %0U s user, %0S s system"
  if time "$@"; then
    echo "=== $name: passed"
  else
    echo "=== $name: FAILED"
    failed+=("$name")
  fi
}

stage "source format" bash scripts/check-format.sh

# Warnings are errors in every build, a reused build folder included. Test
# builds carry file-and-line debug information only: enough for every stack
# trace a failure prints, at a third less build time.
TIMEFORMAT="=== build: %0R s wall, %0U s user, %0S s system"
time bash scripts/build.sh -DMANTARO_WERROR=ON -DMANTARO_DEBUG_INFO=lines || exit 1

stage "unit tests" ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600

# One clang build with the sanitizers serves the unit tests and the fuzz
# targets alike (clang builds it in a fraction of the time GCC takes with the
# sanitizers on, and libFuzzer needs clang).
sanitized() {
  BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo bash scripts/build.sh -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DMANTARO_SANITIZE=ON -DMANTARO_FUZZ=ON -DMANTARO_BENCH=OFF \
    -DMANTARO_WERROR=ON -DMANTARO_DEBUG_INFO=lines &&
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 900
}
stage "unit tests under ASan and UBSan" sanitized

stage "fuzzing" env FUZZ_BUILD_DIR=build-asan bash scripts/fuzz.sh

# The Release configuration packagers build (-O3, no debug information):
# the optimiser finds warnings (errors here) the default build never sees,
# and makes the projector runtime its templates hold. A second full build
# would cost CI most of its time again, so this builds the projector
# runtime and its templates only: they need the platform, engine and player
# libraries, where the optimiser's warnings arise (the programs' windows add
# Qt glue only, built the same way in the default configuration).
release_configuration() {
  BUILD_DIR=build-release BUILD_TYPE=Release BUILD_TARGETS="projector_templates" \
    bash scripts/build.sh -DMANTARO_WERROR=ON -DMANTARO_TESTS=OFF -DMANTARO_BENCH=OFF
}
stage "Release configuration" release_configuration

CORPUS=../shared/corpus

if [ -d "$CORPUS" ]; then
  # Each movie must end within seconds of processor time: a busy machine makes runs wait, not work.
  stage "corpus sweep" bash scripts/corpus_sweep.sh build/bin "$CORPUS" 5
  # The sanitized sweep takes several times longer; it runs when asked.
  if [ -n "${MANTARO_SWEEP_SANITIZED:-}" ]; then
    stage "corpus sweep under ASan and UBSan" bash scripts/corpus_sweep.sh build-asan/bin "$CORPUS" 20
  fi
else
  echo "=== corpus sweep: skipped, the reference movies are not beside this checkout ($CORPUS)"
fi

# The whole run's processor time: this shell's children, every stage's included.
times_file=$(mktemp)
times >"$times_file" # in this shell: a subshell's children would be none
echo "=== processor time of the run (user, system): $(tail -n 1 "$times_file")"
rm -f "$times_file"

if [ ${#failed[@]} -ne 0 ]; then
  echo "test: FAILED stages: ${failed[*]}"
  exit 1
fi
echo "test: every stage passed"
