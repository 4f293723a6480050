#!/usr/bin/env bash
# Runs vqrun on the demo billing file (two bills) with one-batch mode on and
# off, and checks the envelope of each claim file: the ISA at its X12 width,
# control numbers equal to their trailers, SE01 right, and HL numbers that
# run on across bills in one-batch mode and restart per bill otherwise.
set -euo pipefail
vqrun="$1"; src="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
data="$(dirname "$vqrun")/data"
fail=0
for mode in YES NO; do
  grep -v '^ONEBATCH:' "$src/data/demo.cfg" > "$work/$mode.cfg"
  echo "ONEBATCH: $mode" >> "$work/$mode.cfg"
  "$vqrun" --data "$data" --params "$work/$mode.cfg" --out "$work/$mode" "$src/data/demo/demo837.txt" > "$work/log" || {
    echo "FAIL vqrun ONEBATCH $mode:"; cat "$work/log"; exit 1; }
  clm=$(ls "$work/$mode"/*.clm)
  if [ "$mode" = YES ]; then want="1: 2:1 3: 4:3"; bhts=1; else want="1: 2:1 1: 2:1"; bhts=2; fi
  got=$(tr '~' '\n' < "$clm" | awk -F'*' -v want="$want" -v bhts="$bhts" '
    $1 == "ISA" { if (length($0) + 1 != 106) print "ISA is " length($0) + 1 " characters"; isa13 = $14 }
    $1 == "GS"  { gs06 = $7 }
    $1 == "ST"  { st02 = $3; st = NR }
    $1 == "BHT" { nbht++ }
    $1 == "HL"  { hl = hl (hl == "" ? "" : " ") $2 ":" $3 }
    $1 == "SE"  { if ($2 != NR - st + 1) print "SE01 " $2 " but " NR - st + 1 " segments"; if ($3 != st02) print "ST02 " st02 " SE02 " $3 }
    $1 == "GE"  { if ($3 != gs06) print "GS06 " gs06 " GE02 " $3 }
    $1 == "IEA" { if ($3 != isa13) print "ISA13 " isa13 " IEA02 " $3 }
    END { if (hl != want) print "HL numbers " hl " (want " want ")"; if (nbht != bhts) print nbht " BHT segments" }')
  if [ -n "$got" ]; then echo "FAIL ONEBATCH $mode: $got"; fail=1; fi
  if [ -d "$src/tests/x12check/node_modules/node-x12" ]; then node "$src/tests/x12check/check.js" "$clm" || fail=1; fi
done
[ "$fail" -eq 0 ] && echo "envelope checks passed"
exit "$fail"
