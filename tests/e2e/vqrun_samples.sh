#!/usr/bin/env bash
# Runs vqrun on the demo billing file and on every public 837 sample with its
# ISA13 blanked, then checks the transmission ids drawn from the tracker, the
# outputs named after them, the reports and their totals, and reads each
# claim file with an independent X12 parser. Inputs are copied first: vqrun
# rewrites its billing file in place, and the samples are never edited.
set -euo pipefail
vqrun="$1"; src="$2"
samples="$src/../shared/x12-samples/X222A1"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
data="$work/data"
cp -r "$(dirname "$vqrun")/data" "$data"
tracker="$data/LastTransmissionIDUsed.bin"
printf '000000041\r\n' > "$tracker"
# Some samples address another receiver: accept any GS03 for them.
grep -v '^RECNAME_GS03:' "$src/data/demo.cfg" > "$work/anyrecv.cfg"
echo "RECNAME_GS03: NCHK" >> "$work/anyrecv.cfg"
mkdir -p "$work/in" "$work/out"

fail() { echo "FAIL: $*"; exit 1; }
# Segment n (0-based) of a claim file, split at "~".
seg() { tr -d '\r\n' < "$1" | awk -v RS='~' -v n="$2" 'NR == n + 1 { print; exit }'; }
# Element e of the segment of a claim file whose tag is t.
elem() { tr -d '\r\n' < "$1" | awk -v RS='~' -F'*' -v t="$2" -v e="$3" '$1 == t { print $(e + 1); exit }'; }

claims=()
# check_run OUT ID: the five outputs exist, the reports hold their frames and
# totals, and every control number of the claim file is the id.
check_run() {
  local out="$1" id="$2" input="$3" valid="${4:-}"
  for ext in clm cli err.html rpt.html cpy; do
    [ -f "$out/$id.$ext" ] || fail "$out/$id.$ext missing"
  done
  local rpt="$out/$id.rpt.html" err="$out/$id.err.html" clm="$out/$id.clm"
  grep -q '^<TITLE>Varnoquiste - .* - CLAIM REPORT</TITLE>' "$rpt" || fail "no claim report header in $rpt"
  grep -q '^<TITLE>Varnoquiste - .* - ERROR REPORT</TITLE>' "$err" || fail "no error report header in $err"
  grep -q "^<P>Transmission $id from" "$rpt" || fail "no transmission line in $rpt"
  grep -q '^VALID CLAIM TOTALS:' "$rpt" || fail "no totals in $rpt"
  grep -q '^INVALID CLAIM TOTALS:' "$err" || fail "no totals in $err"
  local nclm
  nclm=$(tr -d '\r\n' < "$input" | awk -v RS='~' '/^CLM\*/ { n++ } END { print n + 0 }')
  [ -z "$valid" ] || nclm="$valid"
  grep -q "^Total Claims: $nclm</br>" "$rpt" || fail "$rpt does not total $nclm claims"
  [ "$(grep -c '^<B>Claim ' "$rpt")" -eq "$nclm" ] || fail "$rpt does not list $nclm claims"
  awk -F'*' '{ if (NF < 14) { print "short index line: " $0; exit 1 } }' "$out/$id.cli"
  [ "$(elem "$clm" ISA 13)" = "$id" ] || fail "ISA13 of $clm is not $id"
  for te in GS:6 ST:2 SE:2 GE:2 IEA:2; do
    [ "$(elem "$clm" "${te%:*}" "${te#*:}")" = "$id" ] || fail "${te%:*} of $clm does not carry $id"
  done
  claims+=("$clm")
}

# The demo file carries its id: the tracker is not touched.
cp "$src/data/demo/demo837.txt" "$work/in/demo837.txt"
"$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/demo" "$work/in/demo837.txt" > "$work/log" || {
  echo "FAIL vqrun on the demo file:"; cat "$work/log"; exit 1; }
check_run "$work/demo" 000000101 "$src/data/demo/demo837.txt" 2
[ "$(head -c 9 "$tracker")" = 000000041 ] || fail "the demo run moved the tracker"

# Every sample with a blank ISA13 draws the next id.
next=41
n=0
if [ -d "$samples" ]; then
  for f in "$samples"/*.edi; do
    [ "$(head -c 3 "$f")" = ISA ] || fail "$f does not begin with ISA"
    name="$(basename "$f" | tr -c 'A-Za-z0-9.\n-' '_')"
    { head -c 90 "$f"; printf '%9s' ''; tail -c +100 "$f"; } > "$work/in/$name"
    next=$((next + 1)); n=$((n + 1))
    id=$(printf '%09d' "$next")
    out="$work/out/$name"
    "$vqrun" --data "$data" --params "$work/anyrecv.cfg" --out "$out" "$work/in/$name" > "$work/log" || {
      echo "FAIL vqrun on $f:"; cat "$work/log"; exit 1; }
    [ "$(head -c 9 "$tracker")" = "$id" ] || fail "tracker holds $(head -c 9 "$tracker") after $f, not $id"
    # The billing file now carries the id, one segment per line.
    [ "$(head -n 1 "$work/in/$name" | cut -c91-99)" = "$id" ] || fail "ISA13 of the rewritten $name is not $id"
    [ "$(grep -c $'~\r$' "$work/in/$name")" -ge 10 ] || fail "$name was not rewritten one segment per line"
    check_run "$out" "$id" "$f"
  done
fi

# A tracker that holds no number: no id, a clear message, the file as it was.
printf 'garbage\r\n' > "$tracker"
{ head -c 90 "$src/data/demo/demo837.txt"; printf '%9s' ''; tail -c +100 "$src/data/demo/demo837.txt"; } > "$work/in/blank.txt"
cp "$work/in/blank.txt" "$work/in/blank.orig"
if "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/bad" "$work/in/blank.txt" > "$work/log" 2>&1; then
  fail "vqrun succeeded with a tracker holding garbage"
fi
grep -q 'Cannot generate valid transmission ID.  Please try again later.' "$work/log" || {
  cat "$work/log"; fail "no transmission-id message"; }
cmp -s "$work/in/blank.txt" "$work/in/blank.orig" || fail "the billing file changed although no id was drawn"

# A billing file for another receiver is refused before anything is written.
if [ -f "$samples/COB-claim-from-billing-provider-to-payer-a.edi" ]; then
  cp "$samples/COB-claim-from-billing-provider-to-payer-a.edi" "$work/in/other.edi"
  if "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/other" "$work/in/other.edi" > "$work/log" 2>&1; then
    fail "vqrun accepted a billing file for another receiver"
  fi
  grep -q 'Mismatches between selected billing file and configuration' "$work/log" || { cat "$work/log"; fail "no mismatch message"; }
  [ ! -e "$work/other" ] || fail "outputs were written for a refused billing file"
fi

node "$src/tests/x12check/check.js" "${claims[@]}"

# The demo file: the bill whose claim charge differs from its lines is left
# out and reported; the bill with a zero-unit line is kept with a warning.
demo="$work/demo"
grep -q 'CLM\*26463774\*' "$demo"/*.clm && grep -q 'CLM\*26463775\*' "$demo"/*.clm || {
  echo "FAIL demo: a valid bill is missing from the claim file"; exit 1; }
if grep -q 'CLM\*26463776\*' "$demo"/*.clm; then echo "FAIL demo: the invalid bill reached the claim file"; exit 1; fi
grep -q 'CLAIM CHARGE DIFFERS FROM ITS LINE CHARGES' "$demo"/*.err.html || {
  echo "FAIL demo: the error report lacks the bill's error"; exit 1; }
grep -q 'Total Warnings: 1<' "$demo"/*.rpt.html || { echo "FAIL demo: the warning is not counted"; exit 1; }

# A bill without its SE cannot give a sound claim file: the run is refused
# before anything is written, with a message naming the line, and the
# billing file stays as it was.
crit="$work/critical"
cp "$src/data/demo/demo837-critical.txt" "$work/in/critical.txt"
if "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$crit" "$work/in/critical.txt" > "$work/log" 2>&1; then
  echo "FAIL critical demo: the run did not stop"; cat "$work/log"; exit 1
fi
grep -q 'segment 29 (line 29), "ST\*837\*0002.*has no SE trailer' "$work/log" || {
  echo "FAIL critical demo: no message naming the line"; cat "$work/log"; exit 1; }
cmp -s "$src/data/demo/demo837-critical.txt" "$work/in/critical.txt" || {
  echo "FAIL critical demo: the billing file was changed"; exit 1; }
if ls "$crit"/*.clm >/dev/null 2>&1; then echo "FAIL critical demo: a claim file was left"; exit 1; fi
# A bill whose receiver id asks for a payer id it does not carry is reported
# with a "missing" text and left out; nothing is sent in its place.
miss="$work/missing"
cp "$src/data/demo/demo837-missing.txt" "$work/in/missing.txt"
rc=0
"$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$miss" "$work/in/missing.txt" > "$work/log" 2>&1 || rc=$?
# Its only bill is left out: the run succeeds without a claim file (status 3).
[ "$rc" -eq 3 ] || { echo "FAIL missing demo: exit status $rc, not 3"; cat "$work/log"; exit 1; }
grep -q 'no claim file was written' "$work/log" || { echo "FAIL missing demo: no word of the missing claim file"; exit 1; }
grep -q 'RECEIVER ID Payer id missing (&lt;PAYORID&gt;)' "$miss"/*.err.html || {
  echo "FAIL missing demo: the error report lacks the missing payer id"; exit 1; }
if ls "$miss"/*.clm >/dev/null 2>&1; then echo "FAIL missing demo: the bill reached a claim file"; exit 1; fi
# Claim variables on "<V>" lines: the first bill's payer id stands before its
# ST and goes out in its receiver id; the second bill sends none, so it is
# reported as missing and left out, not sent with the first bill's.
vars="$work/variables"
cp "$src/data/demo/demo837-variables.txt" "$work/in/variables.txt"
"$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$vars" "$work/in/variables.txt" > "$work/log" 2>&1 || {
  echo "FAIL variables demo: the run failed"; cat "$work/log"; exit 1; }
[ "$(tr -d '\r\n' < "$vars"/*.clm | grep -o 'NM1\*40[^~]*')" = 'NM1*40*2*KEY INSURANCE COMPANY*****46*66783JJT' ] || {
  echo "FAIL variables demo: the receiver id is not the bill's payer id"; exit 1; }
grep -q 'CLM\*26463774\*' "$vars"/*.clm || { echo "FAIL variables demo: the first bill is missing"; exit 1; }
if grep -q 'CLM\*26463775\*' "$vars"/*.clm; then echo "FAIL variables demo: the bill without a payer id was sent"; exit 1; fi
grep -q 'RECEIVER ID Payer id missing (&lt;PAYORID&gt;)' "$vars"/*.err.html || {
  echo "FAIL variables demo: the error report lacks the second bill's missing payer id"; exit 1; }
if grep -q '<V>' "$vars"/*.clm; then echo "FAIL variables demo: a \"<V>\" line reached the claim file"; exit 1; fi
node "$src/tests/x12check/check.js" "$vars"/*.clm
echo "${#claims[@]} passed ($n samples with drawn ids), 0 failed"
