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
# Broken envelopes in a file without ISA13: refused before the rewrite, with
# a message naming the line; the file, the tracker and the output folder
# stay as they were. A wrong GE count only is rebuilt into a sound file.
cp -r "$data" "$work/data"
sed '1s/\*000000101\*/*         */' "$src/data/demo/demo837.txt" > "$work/blank.txt"
tracker="$work/data/LastTransmissionIDUsed.bin"
for edit in '2a REF*XX*1~' '3d' '$d' '$a NM1*XX*1~' '5a 1UNCLOSED~' '2a GE*1*1~'; do
  sed "$edit" "$work/blank.txt" > "$work/broken.txt"
  cp "$work/broken.txt" "$work/in.txt"
  before=$(cat "$tracker")
  if "$vqrun" --data "$work/data" --params "$src/data/demo.cfg" --out "$work/refused" "$work/in.txt" > "$work/log" 2>&1; then
    echo "FAIL broken envelope ($edit): vqrun exited 0"; fail=1; continue
  fi
  grep -q 'cannot be processed: .*line [0-9]' "$work/log" || { echo "FAIL broken envelope ($edit): no line named"; cat "$work/log"; fail=1; }
  cmp -s "$work/broken.txt" "$work/in.txt" || { echo "FAIL broken envelope ($edit): the billing file changed"; fail=1; }
  [ "$(cat "$tracker")" = "$before" ] || { echo "FAIL broken envelope ($edit): the tracker moved"; fail=1; }
  [ ! -e "$work/refused" ] || { echo "FAIL broken envelope ($edit): outputs were written"; fail=1; }
done
grep -n '' "$work/blank.txt" | awk -F: '/:GE\*/ { print $1 }' > "$work/geline"
sed "$(cat "$work/geline")s/^GE\*[0-9]*/GE*7/" "$work/blank.txt" > "$work/gecount.txt"
"$vqrun" --data "$work/data" --params "$src/data/demo.cfg" --out "$work/gecount" "$work/gecount.txt" > "$work/log" 2>&1 || {
  echo "FAIL wrong GE count: refused"; cat "$work/log"; fail=1; }
if [ -d "$src/tests/x12check/node_modules/node-x12" ]; then node "$src/tests/x12check/check.js" "$work/gecount"/*.clm || fail=1; fi
[ "$fail" -eq 0 ] && echo "envelope checks passed"
exit "$fail"
