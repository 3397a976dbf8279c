#!/bin/bash
# Runs the behaviour tables in the second player and in ours and shows where
# they differ. With --record, tables that have no recorded trace yet get the
# second player's (read them before committing: they are the rule).
#   Tools/peer_tables.sh [--record] [BUILD_DIR] [GTEST_NAME_FILTER]
# Needs the second player set up in /tmp/peer (see its README). On a busy
# machine its start can eat the frames' time: PEER_SECONDS=N plays each
# movie for N seconds instead (for tables whose trace is all in frame one).
# A table's input lies beside its movie (.input.json) and goes to both.
set -euo pipefail
record=0
if [[ ${1:-} == --record ]]; then record=1; shift; fi
build=${1:-build}
filter=${2:-*}
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d /tmp/peer-tables.XXXXXX)
MANTARO_TABLE_OUT=$out QT_QPA_PLATFORM=offscreen "$build/bin/player_tests" \
    --gtest_filter="BehaviourTables.$filter" >/dev/null 2>&1 || true
# A table's movies have a .frames file; the movies they load lie beside them without one.
tables() { for f in "$out"/*.swf; do if [[ -e ${f%.swf}.frames ]]; then echo "$f"; fi; done; }
[[ -n $(tables) ]] || { echo "no table movies written (filter: $filter)" >&2; exit 1; }
# Chromium's start dominates a run: play several at once.
tables | xargs -P "${PEER_JOBS:-4}" -I{} bash -c \
    'f={}; node /tmp/peer/peer.mjs "$f" ${PEER_SECONDS:+--seconds $PEER_SECONDS} \
        ${PEER_SECONDS:---frames "$(cat "${f%.swf}.frames")"} \
        $([[ -e ${f%.swf}.input.json ]] && echo --input "${f%.swf}.input.json") 2>/dev/null \
        | grep -v "^$" > "${f%.swf}.peer.txt" || true'
differ=0
for f in $(tables); do
    stem=$(basename "${f%.swf}")
    if ! diff -q <(grep -v '^$' "${f%.swf}.ours.txt") "${f%.swf}.peer.txt" >/dev/null; then
        differ=$((differ + 1))
        echo "== $stem: ours (<) and the second player (>) differ"
        diff <(grep -v '^$' "${f%.swf}.ours.txt") "${f%.swf}.peer.txt" | head -${DIFF_LINES:-30} || true
    fi
    recorded=$src/Tests/Player/Tables/$stem.txt
    if [[ $record == 1 && ! -e $recorded ]]; then
        cp "${f%.swf}.peer.txt" "$recorded"
        echo "recorded $recorded"
    fi
done
echo "$(tables | wc -l) movies, $differ differ; files in $out"
