#!/usr/bin/env bash
# Runs vqrun on the demo billing file and on every public 837 sample, then
# reads each claim file with an independent X12 parser.
set -euo pipefail
vqrun="$1"; src="$2"
samples="$src/../shared/x12-samples/X222A1"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
data="$(dirname "$vqrun")/data"
files=("$src/data/demo/demo837.txt")
if [ -d "$samples" ]; then for f in "$samples"/*.edi; do files+=("$f"); done; fi
claims=()
for f in "${files[@]}"; do
  out="$work/$(basename "$f" | tr -c 'A-Za-z0-9.\n-' '_')"
  "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$out" "$f" > "$work/log" || {
    echo "FAIL vqrun on $f:"; cat "$work/log"; exit 1; }
  clm=$(ls "$out"/*.clm)
  cli=$(ls "$out"/*.cli)
  # Every index line carries the 13 bookkeeping fields before the segment.
  awk -F'*' '{ if (NF < 14) { print "short index line: " $0; exit 1 } }' "$cli"
  claims+=("$clm")
done
node "$src/tests/x12check/check.js" "${claims[@]}"
echo "${#claims[@]} passed, 0 failed"
