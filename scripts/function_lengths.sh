#!/usr/bin/env bash
# Lists the functions of the given sources that run longer than N lines
# (default 150), longest first: "lines file:line name".
#
#   N=100 scripts/function_lengths.sh Player/Script/*.cpp Player/Script/Classes/*.cpp
#
# Uses universal-ctags for the extents; lambdas count toward the function
# that holds them.
set -euo pipefail
N=${N:-150}
command -v ctags >/dev/null || { echo "ctags (universal-ctags) is needed" >&2; exit 1; }
ctags --c++-kinds=f --fields=+ne -f - "$@" 2>/dev/null | awk -F'\t' -v n="$N" '{
  s = 0; e = 0
  for (i = 4; i <= NF; i++) {
    if ($i ~ /^line:/) s = substr($i, 6)
    if ($i ~ /^end:/) e = substr($i, 5)
  }
  if (e - s > n) print e - s, $2 ":" s, $1
}' | sort -rn
