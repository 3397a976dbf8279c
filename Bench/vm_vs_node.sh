#!/usr/bin/env bash
# Runs the script machine's benchmark programs (bench_ScriptVm) and the same
# algorithms in node without its compiler (node --jitless, a plain
# interpreter), and prints the time of each and their ratio.
#
#   Bench/vm_vs_node.sh [build folder]     (default: build)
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

"$BENCH" --benchmark_filter='BM_Script/' --benchmark_min_time="${MIN_TIME:-1}" \
  --benchmark_format=json --benchmark_out="$work/vm.json" --benchmark_out_format=json >/dev/null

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
const out = {};
for (const [name, run] of Object.entries(programs)) {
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
"$NODE" --jitless "$work/programs.js" "${MIN_TIME:-1}" >"$work/node.json"

"$NODE" -e '
const fs = require("fs");
const vm = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
const node = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1000 };
console.log("program      player ms   node --jitless ms   ratio");
for (const b of vm.benchmarks) {
  const name = b.name.replace("BM_Script/", "");
  if (b.error_occurred) { console.log(name.padEnd(12), "error:", b.error_message); continue; }
  const ms = b.real_time * scale[b.time_unit];
  const n = node[name];
  console.log(name.padEnd(12), ms.toFixed(2).padStart(9), n.toFixed(2).padStart(19), (ms / n).toFixed(1).padStart(7) + "x");
}
' "$work/vm.json" "$work/node.json"
