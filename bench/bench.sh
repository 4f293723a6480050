#!/usr/bin/env bash
# Benchmark of the whole "Process" road through vqrun (validation, rewrite,
# copy, segment loop with checks and reports, claim and index files) at
# 1,000, 10,000 and 100,000 bills, against a one-pass rewrite of the same file
# (`tr`, the floor) and the streaming X12 parser x12-parser from npm (parse
# only, the peer; installed into build/bench/peer when npm is present).
#
# First checks that every output of the generated files still has the
# checksum in bench/outputs.sha256 (bench/check_outputs.sh), and says which
# sizes have none. Then each round runs the floor, vqrun and the peer one
# after the other on the same file, so all three see the same load; every
# figure is the best of the rounds and the ratios are taken between those
# bests. Before each timed run every output of that command is removed,
# untimed, so each writes fresh files (writing over an existing file costs
# more); vqrun starts every round on a fresh copy of the file (it rewrites its
# input in place). After each timed run its outputs are checked: the floor's
# size, the peer's segment count, and every output of vqrun against the
# recorded checksums of its size.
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
sums="$top/bench/outputs.sha256"
recorded=()
for n in "${sizes[@]}"; do
  if grep -q "^$n " "$sums"; then recorded+=("$n")
  else echo "(no checksum recorded for $n bills: its outputs are checked for being there and not empty only)"; fi
done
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
# run, as "seconds maxrss_kb"; the command's output goes to $work/out.log,
# which is removed first, untimed.
timed() {
  local t0 t1
  rm -f "$work/out.log" "$work/t"
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/t" "$@" > "$work/out.log" 2>&1 || { echo "FAIL: $*" >&2; cat "$work/out.log" >&2; exit 1; }
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v z="$t1" -v k="$(tail -n 1 "$work/t")" 'BEGIN { printf "%.6f %d\n", z - a, k }'
}
bad() { echo "FAIL: $*" >&2; exit 1; }

# The outputs of one timed vqrun on n bills: each against the checksum
# recorded for its size, or, with none recorded, there and not empty.
check_run() {
  local n="$1" f name sum want
  for f in "$work/run.txt" "$work/out/000000500.cpy" "$work/out/000000500.clm" "$work/out/000000500.cli" \
           "$work/out/000000500.err.html" "$work/out/000000500.rpt.html"; do
    [ -s "$f" ] || bad "$n bills: the timed run left no ${f##*/}"
    name="${f##*/}"; [ "$name" = run.txt ] && name=bill.txt
    want=$(awk -v n="$n" -v f="$name" '$1 == n && $2 == f { print $3 }' "$sums")
    [ -z "$want" ] && continue
    sum=$(sha256sum < "$f" | cut -d' ' -f1)
    [ "$sum" = "$want" ] || bad "$n bills: $name of a timed run changed ($sum, recorded $want)"
  done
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
  # The peer counts the line end after the last "~" as one more segment.
  peerSegs=$((segs + $([ "$(tail -c 1 "$in" | od -An -c | tr -d ' ')" = '\n' ] && echo 1 || echo 0)))
  fs="" vs="" vk="" ps="" pk=""
  for ((r = 0; r < rounds; r++)); do
    rm -f "$work/floor.txt"
    read -r t _ < <(timed sh -c "tr '~' '\n' < '$in' > '$work/floor.txt'")
    fs=$(min "$fs" "$t")
    [ "$(stat -c %s "$work/floor.txt")" = "$bytes" ] || bad "$n bills: the floor's output is not the input's size"
    rm -rf "$work/out" "$work/run.txt"; cp "$in" "$work/run.txt"
    read -r t k < <(timed "$bin/vqrun" --data "$bin/data" --params "$top/data/demo.cfg" --now 1797872700 --out "$work/out" \
      "$work/run.txt")
    vs=$(min "$vs" "$t"); vk=$(max "$vk" "$k")
    check_run "$n"
    if [ "$havePeer" -eq 1 ]; then
      read -r t k < <(timed node "$peer/parse.js" "$in")
      ps=$(min "$ps" "$t"); pk=$(max "$pk" "$k")
      [ "$(tail -n 1 "$work/out.log")" = "$peerSegs" ] ||
        bad "$n bills: the peer counted $(tail -n 1 "$work/out.log") segments, not $peerSegs"
    fi
  done
  awk -v n="$n" -v b="$bytes" -v s="$segs" -v t="$vs" -v k="$vk" -v f="$fs" -v p="$ps" -v pk="$pk" 'BEGIN {
    printf "%8s %9.1f %8.3f %8.1f %12.0f %8.1f %8.3f %8.1fx", n, b/1e6, t, b/1e6/t, s/t, k/1024, f, t/f
    if (p != "") printf " %8.3f %7.2fx %8.1f\n", p, t/p, pk/1024; else printf " %8s %8s %8s\n", "-", "-", "-" }'
done
echo "($rounds rounds; each figure the best round, ratios between the bests; vs peer below 1 is faster than the peer)"
