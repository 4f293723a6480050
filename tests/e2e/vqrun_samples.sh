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

# The demo file: the bill whose claim charge differs from its lines is left
# out and reported; the bill with a zero-unit line is kept with a warning.
demo="$work/demo837.txt"
grep -q 'CLM\*26463774\*' "$demo"/*.clm && grep -q 'CLM\*26463775\*' "$demo"/*.clm || {
  echo "FAIL demo: a valid bill is missing from the claim file"; exit 1; }
if grep -q 'CLM\*26463776\*' "$demo"/*.clm; then echo "FAIL demo: the invalid bill reached the claim file"; exit 1; fi
grep -q 'CLAIM CHARGE DIFFERS FROM ITS LINE CHARGES' "$demo"/*.err.html || {
  echo "FAIL demo: the error report lacks the bill's error"; exit 1; }
grep -q 'Total Warnings: 1<' "$demo"/*.rpt.html || { echo "FAIL demo: the warning is not counted"; exit 1; }

# A critical check ends the run with its message and leaves no claim file.
crit="$work/critical"
if "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$crit" "$src/data/demo/demo837-critical.txt" \
     > "$work/log"; then
  echo "FAIL critical demo: the run did not stop"; cat "$work/log"; exit 1
fi
grep -q 'TRANSACTION SET STARTED BEFORE THE PREVIOUS ONE ENDED' "$work/log" || {
  echo "FAIL critical demo: no check message"; cat "$work/log"; exit 1; }
if ls "$crit"/*.clm >/dev/null 2>&1; then echo "FAIL critical demo: a claim file was left"; exit 1; fi
echo "${#claims[@]} passed, 0 failed"
