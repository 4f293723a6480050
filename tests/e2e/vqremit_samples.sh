#!/usr/bin/env bash
# Runs vqremit on every public 835 sample with the demo data folder: each
# becomes one ERA part named after the remittance and its payee, holding all
# its claims, and the remittance gets ".proc" appended; the part previews as
# a report. A copy of the data folder gets a claim limit of 2, which cuts the
# nine-claim sample into three parts. The samples are copied, never edited.
set -euo pipefail
vqremit="$1"; src="$2"
samples="$src/../shared/x12-samples/X221A1"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$vqremit")/data" "$work/data"
rm -f "$work/data/VarnoquisteConfig.db"
params="$src/data/demo.cfg"

fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
count() { tr -d '\r\n' < "$1" | awk -v RS='~' -v t="$2" -F'*' '$1 == t { n++ } END { print n + 0 }'; }
payee() { tr -d '\r\n' < "$1" | awk -v RS='~' -F'*' '$1 == "N1" && $2 == "PE" { print $3; exit }'; }
# Amounts in cents: BPR02 of a file, and the sum of its CLP04.
cents() { awk '{ printf "%d\n", ($1 < 0 ? $1 * 100 - 0.5 : $1 * 100 + 0.5) }'; }
bpr02() { tr -d '\r\n' < "$1" | awk -v RS='~' -F'*' '$1 == "BPR" { print $3; exit }' | cents; }
clp04() { tr -d '\r\n' < "$1" | awk -v RS='~' -F'*' '$1 == "CLP" { s += $5 } END { printf "%.2f\n", s }' | cents; }
x12check() {
  if [ -d "$src/tests/x12check/node_modules/node-x12" ]; then node "$src/tests/x12check/check.js" --era "$@" || fail "a part is not a sound interchange"; fi
}

n=0
for f in "$samples"/*.edi; do
  name="$(basename "$f" .edi).835"
  mkdir -p "$work/dl"
  cp "$f" "$work/dl/$name"
  "$vqremit" --data "$work/data" --params "$params" --era "$work/dl/$name" > "$work/log" 2>&1 || fail "era $name"
  [ ! -e "$work/dl/$name" ] && cmp -s "$f" "$work/dl/$name.proc" || fail "$name was not renamed to .proc"
  part="$work/dl/${name}1$(payee "$f").era"
  [ -f "$part" ] || fail "no part $part"
  [ "$(ls "$work/dl"/*.era | wc -l)" = 1 ] || fail "$name gave more than one part"
  [ "$(count "$part" CLP)" = "$(count "$f" CLP)" ] || fail "$name: claims lost"
  [ "$(bpr02 "$part")" = "$(bpr02 "$f")" ] || fail "$name: the payment total changed"
  x12check "$part"
  grep -q "Total Number of Remitted Claims Processed: $(count "$f" CLP)" "$work/log" || fail "$name: status text"
  "$vqremit" --data "$work/data" --params "$params" --download "$part" > "$work/log" 2>&1 || fail "preview $part"
  grep -q "Payee: $(payee "$f")" "$part.down.html" || fail "$part.down.html lacks the payee"
  tail -c 15 "$part.down.html" | grep -q '</TABLE></HTML>' || fail "$part.down.html is not closed"
  rm -rf "$work/dl"
  n=$((n + 1))
done
[ "$n" = 7 ] || fail "expected 7 samples, found $n"

# A claim limit of 2 (written "002": shorter lines are comments).
sed -i 's/^200$/002/' "$work/data/REMIT.835.ctl"
mkdir -p "$work/dl"
cp "$samples/multiple-claims-single-check.edi" "$work/dl/check.835"
"$vqremit" --data "$work/data" --params "$params" --era "$work/dl/check.835" > "$work/log" 2>&1 || fail "era with limit 2"
total=0
for k in 1 2 3; do
  p="$work/dl/check.835${k}BAN DDS LLC.era"
  [ "$(count "$p" CLP)" = 3 ] || fail "part $k does not hold 3 claims"
  [ "$(count "$p" IEA)" = 1 ] || fail "part $k has no single IEA"
  # Each part pays exactly its claims, and the parts pay the remittance.
  [ "$(bpr02 "$p")" = "$(clp04 "$p")" ] || fail "part $k: BPR02 $(bpr02 "$p") is not its claims' $(clp04 "$p") cents"
  total=$((total + $(bpr02 "$p")))
  x12check "$p"
done
[ "$total" = "$(bpr02 "$samples/multiple-claims-single-check.edi")" ] || fail "the parts pay $total cents, not the remittance's"

# A remittance cut short is refused: no part, no ".proc", a message.
rm -rf "$work/dl"; mkdir -p "$work/dl"
head -c 2000 "$samples/multiple-claims-single-check.edi" > "$work/dl/short.835"
if "$vqremit" --data "$work/data" --params "$params" --era "$work/dl/short.835" > "$work/log" 2>&1; then fail "a cut-short remittance was converted"; fi
grep -q 'cannot be processed: it ends without the SE trailer' "$work/log" || fail "no message for the cut-short remittance"
[ -e "$work/dl/short.835" ] && [ -z "$(ls "$work/dl"/*.era 2>/dev/null)" ] || fail "the cut-short remittance left parts or lost its name"

# A downloaded acknowledgment; a file of a kind without a table gives none.
printf '%s' 'ISA*00*          *00*          *ZZ*CLEARINGHOUSE  *ZZ*SUBMITTER01    *140401*0820*^*00501*000000501*0*P*:~GS*FA*CH*SUB*20140401*0820*9*X*005010X231A1~ST*999*0001*005010X231A1~AK1*HC*17*005010X222A1~AK2*837*0001~IK5*A~AK9*A*1*1*1~SE*6*0001~GE*1*9~IEA*1*000000501~' > "$work/dl/ack.999"
"$vqremit" --data "$work/data" --params "$params" --download "$work/dl/ack.999" > "$work/log" 2>&1 || fail "999 report"
grep -q "Group status A: 1 of 1 transaction sets accepted" "$work/dl/ack.999.down.html" || fail "999 report content"
sed 's/ST\*999/ST*277/' "$work/dl/ack.999" > "$work/dl/other.277"
if "$vqremit" --data "$work/data" --params "$params" --download "$work/dl/other.277" > "$work/log" 2>&1; then
  fail "a 277 without REPORT.277.ctl gave a report"
fi
[ ! -e "$work/dl/other.277.down.html" ] || fail "a report was left for the 277"
echo "vqremit samples passed"
