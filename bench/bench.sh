#!/usr/bin/env bash
# Benchmark of the whole "Process" road through vqrun at 1,000, 10,000 and
# 100,000 bills, against a one-pass rewrite of the same file (the floor).
# Times are the best of three runs (five for the floor). Usage: bash bench/bench.sh [SIZES...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bin"
gen="$top/build/bench/gen837"
[ -x "$bin/vqrun" ] && [ -x "$gen" ] || bash "$top/scripts/build.sh" >/dev/null
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)

# best N CMD...: the shortest wall time of N runs (microsecond clock) and the
# largest peak resident size, as "seconds maxrss_kb".
best() {
  local runs=$1; shift
  local b="" m=0 t0 t1 k
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/t" "$@" >/dev/null 2>&1
    t1=$EPOCHREALTIME
    k=$(tail -n 1 "$work/t")
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { d = z - a; if (b == "" || d < b) print d; else print b }')
    [ "$k" -gt "$m" ] && m=$k
  done
  echo "$b $m"
}

printf '%8s %9s %8s %8s %12s %9s %8s %10s\n' bills "input MB" seconds "MB/s" "segments/s" "peak MB" floor "vs floor"
for n in "${sizes[@]}"; do
  in="$work/bill$n.txt"
  "$gen" "$n" 7 > "$in"
  bytes=$(stat -c %s "$in")
  segs=$(tr -cd '~' < "$in" | wc -c)
  read -r fs _ < <(best 5 sh -c "tr '~' '\n' < '$in' > '$work/floor.txt'")
  read -r vs vk < <(best 3 "$bin/vqrun" --data "$bin/data" --params "$top/data/demo.cfg" --out "$work/out" "$in")
  awk -v n="$n" -v b="$bytes" -v s="$segs" -v t="$vs" -v k="$vk" -v f="$fs" 'BEGIN {
    if (t <= 0) t = 0.001; if (f <= 0) f = 0.001;
    printf "%8d %9.1f %8.3f %8.1f %12.0f %9.1f %8.3f %9.1fx\n", n, b/1e6, t, b/1e6/t, s/t, k/1024, f, t/f }'
done
