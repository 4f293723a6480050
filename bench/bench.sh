#!/usr/bin/env bash
# Benchmark of the whole "Process" road through vqrun at 1,000, 10,000 and
# 100,000 bills, against a one-pass rewrite of the same file (the floor).
# Each figure is the best of three runs. Usage: bash bench/bench.sh [SIZES...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bench"
[ -x "$bin/vqrun" ] && [ -x "$bin/gen837" ] || bash "$top/scripts/build.sh" >/dev/null
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)

best() {  # best of three: prints "seconds maxrss_kb"
  local b="" m=""
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>&1
    read -r s k < "$work/t"
    if [ -z "$b" ] || awk -v a="$s" -v b="$b" 'BEGIN{exit !(a<b)}'; then b=$s; fi
    if [ -z "$m" ] || [ "$k" -gt "$m" ]; then m=$k; fi
  done
  echo "$b $m"
}

printf '%8s %9s %8s %8s %12s %9s %8s %10s\n' bills "input MB" seconds "MB/s" "segments/s" "peak MB" floor "vs floor"
for n in "${sizes[@]}"; do
  in="$work/bill$n.txt"
  "$bin/gen837" "$n" 7 > "$in"
  bytes=$(stat -c %s "$in")
  segs=$(tr -cd '~' < "$in" | wc -c)
  read -r fs _ < <(best sh -c "tr '~' '\n' < '$in' > '$work/floor.txt'")
  read -r vs vk < <(best "$bin/vqrun" --data "$bin/data" --params "$top/data/demo.cfg" --out "$work/out" "$in")
  awk -v n="$n" -v b="$bytes" -v s="$segs" -v t="$vs" -v k="$vk" -v f="$fs" 'BEGIN {
    if (t <= 0) t = 0.001; if (f <= 0) f = 0.001;
    printf "%8d %9.1f %8.2f %8.1f %12.0f %9.1f %8.2f %9.1fx\n", n, b/1e6, t, b/1e6/t, s/t, k/1024, f, t/f }'
done
