#!/usr/bin/env bash
# Checks that the "Process" road still writes the same bytes: for each size,
# generates the benchmark's billing file (gen837 BILLS 7; a size written
# BILLS/EVERY has every EVERY-th bill rejected and the bill after it kept
# with a warning, gen837 BILLS 7 EVERY), runs vqrun on it
# with the clock pinned, and compares the SHA-256 of every output (the
# rewritten billing file, the copy, the claim file, the index file and both
# reports) with bench/outputs.sha256. With --record, writes that file instead
# (only for a change that mends a fault, which its commit says).
# Usage: bash bench/check_outputs.sh [--record] BUILD_DIR BILLS[/EVERY]...
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
sums="$top/bench/outputs.sha256"
record=0
if [ "${1:-}" = --record ]; then record=1; shift; fi
build="$1"; shift
bin="$build/bin"
gen="$build/bench/gen837"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
# 2026-12-21 17:05 UTC, the date the generator writes into the file.
now=1797872700

got="$work/got"
: > "$got"
for n in "$@"; do
  d="$work/${n//\//_}"
  mkdir -p "$d"
  "$gen" "${n%%/*}" 7 $([ "${n#*/}" != "$n" ] && echo "${n#*/}") > "$d/bill.txt"
  if ! "$bin/vqrun" --data "$bin/data" --params "$top/data/demo.cfg" --now "$now" --out "$d/out" "$d/bill.txt" \
      > "$d/log" 2>&1; then
    echo "FAIL vqrun on $n bills:"; cat "$d/log"; exit 1
  fi
  for f in bill.txt out/000000500.cpy out/000000500.clm out/000000500.cli out/000000500.err.html \
           out/000000500.rpt.html; do
    if [ ! -f "$d/$f" ]; then echo "FAIL $n bills: no ${f#out/}"; exit 1; fi
    echo "$n ${f#out/} $(sha256sum < "$d/$f" | cut -d' ' -f1)" >> "$got"
  done
done

if [ "$record" -eq 1 ]; then
  # Keep the recorded sizes not run now.
  { [ -f "$sums" ] && awk 'NR == FNR { run[$1] = 1; next } !($1 in run)' "$got" "$sums"; cat "$got"; } \
    | sort -n -k1,1 -s > "$work/new"
  mv "$work/new" "$sums"
  echo "recorded $(wc -l < "$got") checksums in bench/outputs.sha256"
  exit 0
fi

fail=0
while read -r n name sum; do
  want=$(awk -v n="$n" -v f="$name" '$1 == n && $2 == f { print $3 }' "$sums")
  if [ -z "$want" ]; then echo "FAIL $n bills: no checksum recorded for $name"; fail=1
  elif [ "$want" != "$sum" ]; then echo "FAIL $n bills: $name changed ($sum, recorded $want)"; fail=1; fi
done < "$got"
[ "$fail" -eq 0 ] && echo "outputs of $* bills match bench/outputs.sha256"
exit "$fail"
