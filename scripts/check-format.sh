#!/usr/bin/env bash
# Lists the C++ sources whose layout differs from .clang-format and fails if
# any does. With --fix, reformats those files in place instead.
#   scripts/check-format.sh [--fix] [file...]   (no files: every tracked source)
set -euo pipefail
cd "$(dirname "$0")/.."

FORMAT=${CLANG_FORMAT:-clang-format-14}
fix=false
if [ "${1:-}" = "--fix" ]; then
  fix=true
  shift
fi
if ! command -v "$FORMAT" >/dev/null; then
  echo "check-format: $FORMAT is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # Tracked sources only: build folders and generated files never count.
  mapfile -t files < <(git ls-files -- Engine Platform Player Vcl Src Tools Tests Bench |
    grep -E '\.(c|cc|cpp|cxx|h|hh|hpp)$')
fi

# One clang-format per file, spread over the cores; prints the files whose
# layout would change.
mapfile -t differ < <(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 16 -P "$(nproc)" sh -c 'for f; do "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' "$FORMAT" |
  sort)

if [ ${#differ[@]} -eq 0 ]; then
  echo "check-format: ${#files[@]} files as .clang-format lays them out"
  exit 0
fi
if $fix; then
  "$FORMAT" --style=file -i "${differ[@]}"
  echo "check-format: reformatted ${#differ[@]} files"
  exit 0
fi
printf '%s\n' "${differ[@]}"
echo "check-format: ${#differ[@]} files differ from .clang-format (scripts/check-format.sh --fix reformats them)" >&2
exit 1
