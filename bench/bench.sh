#!/usr/bin/env bash
# Benchmark of the whole "Process" road through vqrun (validation, rewrite,
# copy, segment loop with checks and reports, claim and index files) at
# 1,000, 10,000 and 100,000 bills, against a one-pass rewrite of the same file
# (`tr`, the floor) and the streaming X12 parser x12-parser from npm (parse
# only, the peer; installed into build/bench/peer when npm is present).
#
# First checks that every output of the generated files still has the
# checksum in bench/outputs.sha256 (bench/check_outputs.sh). Then each round
# runs the floor, vqrun and the peer one after the other on the same file, so
# all three see the same load; every figure is the best of the rounds and the
# ratios are taken between those bests. vqrun starts every round on a fresh
# copy of the file (it rewrites its input in place).
# Usage: bash bench/bench.sh [--rounds N] [SIZES...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build"
bin="$build/bin"
gen="$build/bench/gen837"
rounds=5
if [ "${1:-}" = --rounds ]; then rounds="$2"; shift 2; fi
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
[ -x "$bin/vqrun" ] && [ -x "$gen" ] || bash "$top/scripts/build.sh" >/dev/null
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

# The outputs must not change: a checksum that differs ends the benchmark.
recorded=()
for n in "${sizes[@]}"; do grep -q "^$n " "$top/bench/outputs.sha256" && recorded+=("$n"); done
if [ ${#recorded[@]} -gt 0 ]; then bash "$top/bench/check_outputs.sh" "$build" "${recorded[@]}" || exit 1; fi

# The peer parser, from the lock file beside this script.
peer="$build/bench/peer"
if [ ! -d "$peer/node_modules/x12-parser" ] && command -v npm >/dev/null; then
  mkdir -p "$peer"
  cp "$top/bench/peer/package.json" "$top/bench/peer/package-lock.json" "$peer/"
  (cd "$peer" && npm ci --no-audit --no-fund --silent >/dev/null 2>&1) || echo "(x12-parser could not be installed)"
fi
havePeer=0
[ -d "$peer/node_modules/x12-parser" ] && command -v node >/dev/null && havePeer=1
cp "$top/bench/peer/parse.js" "$peer/" 2>/dev/null || true

# timed CMD...: wall time (microsecond clock) and peak resident size of one
# run, as "seconds maxrss_kb"; the command's output goes to $work/out.log.
timed() {
  local t0 t1
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/t" "$@" > "$work/out.log" 2>&1 || { echo "FAIL: $*" >&2; cat "$work/out.log" >&2; exit 1; }
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v z="$t1" -v k="$(tail -n 1 "$work/t")" 'BEGIN { printf "%.6f %d\n", z - a, k }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b > a) ? b : a }'; }

printf '%8s %9s %8s %8s %12s %8s %8s %9s %8s %8s %8s\n' bills "input MB" seconds "MB/s" "segments/s" "peak MB" \
  floor "vs floor" peer "vs peer" "peer MB"
for n in "${sizes[@]}"; do
  in="$work/bill$n.txt"
  "$gen" "${n%%/*}" 7 $([ "${n#*/}" != "$n" ] && echo "${n#*/}") > "$in"
  bytes=$(stat -c %s "$in")
  segs=$(tr -cd '~' < "$in" | wc -c)
  fs="" vs="" vk="" ps="" pk=""
  for ((r = 0; r < rounds; r++)); do
    read -r t _ < <(timed sh -c "tr '~' '\n' < '$in' > '$work/floor.txt'")
    fs=$(min "$fs" "$t")
    cp "$in" "$work/run.txt"; rm -rf "$work/out"
    read -r t k < <(timed "$bin/vqrun" --data "$bin/data" --params "$top/data/demo.cfg" --now 1797872700 --out "$work/out" \
      "$work/run.txt")
    vs=$(min "$vs" "$t"); vk=$(max "$vk" "$k")
    if [ "$havePeer" -eq 1 ]; then
      read -r t k < <(timed node "$peer/parse.js" "$in")
      ps=$(min "$ps" "$t"); pk=$(max "$pk" "$k")
    fi
  done
  awk -v n="$n" -v b="$bytes" -v s="$segs" -v t="$vs" -v k="$vk" -v f="$fs" -v p="$ps" -v pk="$pk" 'BEGIN {
    printf "%8s %9.1f %8.3f %8.1f %12.0f %8.1f %8.3f %8.1fx", n, b/1e6, t, b/1e6/t, s/t, k/1024, f, t/f
    if (p != "") printf " %8.3f %7.2fx %8.1f\n", p, t/p, pk/1024; else printf " %8s %8s %8s\n", "-", "-", "-" }'
done
echo "($rounds rounds; each figure the best round, ratios between the bests; vs peer below 1 is faster than the peer)"
