#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the libFuzzer
# targets for a minute each (ASan + UBSan), then the test suites.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/fuzz.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
