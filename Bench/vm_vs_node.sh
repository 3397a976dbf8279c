#!/usr/bin/env bash
# Runs the script machine's benchmark programs (bench_ScriptVm) and the same
# algorithms in node without its compiler (node --jitless, a plain
# interpreter), and prints the time of each and their ratio.
#
#   Bench/vm_vs_node.sh [build folder]     (default: build)
#   PROGRAMS="calls fib" ROUNDS=5 Bench/vm_vs_node.sh   (some programs, more rounds)
#
# Each program is timed in both, one right after the other, ROUNDS times
# (default 3): a shared machine's speed drifts over seconds, so only runs
# taken together make a fair ratio. Printed: each side's best round (a
# shared virtual machine runs now and then at half speed for seconds, for
# whichever program holds it: the best of as many equal rounds on each side
# is the speed of a quiet machine) and their ratio, then the median of the
# paired ratios with their range.
#
# Node is only a yardstick here: the script installs Debian's nodejs package
# when it is missing; nothing of the suite needs it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
BENCH="$BUILD_DIR/bin/bench_ScriptVm"
if [ ! -x "$BENCH" ]; then
  echo "$BENCH is missing: build the bench_ScriptVm target first" >&2
  exit 1
fi
NODE=$(command -v node || command -v nodejs || true)
if [ -z "$NODE" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y nodejs >&2
  NODE=$(command -v node || command -v nodejs)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same programs, sizes and answers as Bench/ScriptVm.cpp.
cat >"$work/programs.js" <<'EOF'
const programs = {
  arith() { let s = 0; for (let i = 0; i < 300000; i++) s = (s + i * 3) % 1000003; return s; },
  strbuild() { let s = ""; for (let i = 0; i < 80000; i++) s += "ab"; return s.length; },
  strops() {
    const t = "the quick brown fox jumps over the lazy dog";
    let c = 0;
    for (let i = 0; i < 100000; i++) {
      c += t.indexOf("fox");
      c += t.substr(i % 20, 5).length;
      if (t.charAt(i % 43) == "o") c++;
    }
    return c;
  },
  props() { const o = { x: 1, y: 2 }; for (let i = 0; i < 200000; i++) { o.x = o.x + o.y; o.y = o.x % 7; } return o.x; },
  calls() {
    function add(a, b) { return a + b; }
    let s = 0;
    for (let i = 0; i < 200000; i++) s = add(s, i) % 1000003;
    return s;
  },
  objects() {
    let s = 0;
    for (let i = 0; i < 100000; i++) { const p = { x: i, y: i + 1 }; s = (s + p.x + p.y) % 1000003; }
    return s;
  },
  sort() {
    const a = [];
    for (let i = 0; i < 20000; i++) a[i] = i * 7919 % 20000;
    a.sort(function (x, y) { return x - y; });
    return a[123];
  },
  fib() { function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } return fib(22); },
};
const minMs = Number(process.argv[2]) * 1000;
const only = process.argv[3];
const out = {};
for (const [name, run] of Object.entries(programs)) {
  if (only && name !== only) continue;
  run();
  let runs = 0, spent = 0;
  while (spent < minMs || runs < 3) {
    const t0 = process.hrtime.bigint();
    run();
    spent += Number(process.hrtime.bigint() - t0) / 1e6;
    runs++;
  }
  out[name] = spent / runs;
}
console.log(JSON.stringify(out));
EOF
PROGRAMS=${PROGRAMS:-"arith strbuild strops props calls objects sort fib"}
ROUNDS=${ROUNDS:-3}
for round in $(seq 1 "$ROUNDS"); do
  for name in $PROGRAMS; do
    "$BENCH" --benchmark_filter="BM_Script/$name\$" --benchmark_min_time="${MIN_TIME:-1}" \
      --benchmark_format=json --benchmark_out="$work/vm-$name-$round.json" --benchmark_out_format=json >/dev/null
    "$NODE" --jitless "$work/programs.js" "${MIN_TIME:-1}" "$name" >"$work/node-$name-$round.json"
  done
done

"$NODE" -e '
const fs = require("fs");
const [dir, rounds, ...names] = process.argv.slice(1);
const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1000 };
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
console.log("program      player ms   node --jitless ms   ratio of bests   paired ratios: median of " + rounds + ", lowest-highest");
for (const name of names) {
  const player = [], node = [], ratio = [];
  let failed = "";
  for (let r = 1; r <= Number(rounds); r++) {
    const b = JSON.parse(fs.readFileSync(`${dir}/vm-${name}-${r}.json`, "utf8")).benchmarks[0];
    if (!b || b.error_occurred) { failed = b ? b.error_message : "no result"; break; }
    const ms = b.real_time * scale[b.time_unit];
    const n = JSON.parse(fs.readFileSync(`${dir}/node-${name}-${r}.json`, "utf8"))[name];
    player.push(ms); node.push(n); ratio.push(ms / n);
  }
  if (failed) { console.log(name.padEnd(12), "error:", failed); continue; }
  const spread = `${Math.min(...ratio).toFixed(1)}-${Math.max(...ratio).toFixed(1)}`;
  const best = Math.min(...player) / Math.min(...node);
  console.log(name.padEnd(12), Math.min(...player).toFixed(2).padStart(9), Math.min(...node).toFixed(2).padStart(19),
              (best.toFixed(1) + "x").padStart(16), (median(ratio).toFixed(1) + "x").padStart(9), " " + spread);
}
' "$work" "$ROUNDS" $PROGRAMS
