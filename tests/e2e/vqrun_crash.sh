#!/usr/bin/env bash
# Crash safety of "Process": runs vqrun on a large generated billing file with
# a blank ISA13 and kills it with SIGKILL at random moments (KILLS times, 50
# by default; SEED picks the moments). After each kill: the billing file is
# as it was or its complete rewrite, the tracker holds a number not below
# the last one drawn, the claim file is absent or one sound interchange; then
# the next run succeeds and no temporary file is left anywhere.
# usage: vqrun_crash.sh VQRUN SRCDIR GEN837 [BILLS]
set -euo pipefail
vqrun="$1"; src="$2"; gen="$3"; bills="${4:-4000}"
kills="${KILLS:-50}"
RANDOM="${SEED:-$$}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
data="$work/data"
cp -r "$(dirname "$vqrun")/data" "$data"
tracker="$data/LastTransmissionIDUsed.bin"
fail() { echo "FAIL (kill $k, after ${ms:-?} ms): $*"; exit 1; }
tracked() { head -c 9 "$tracker"; }
isnum() { [[ "$1" =~ ^[0-9]{9}$ ]]; }
# Files of an unfinished write (NAME.vqPID-XXXXXX.tmp), or of the older forms.
temps() { find "$work" \( -name '*.tmp*' -o -name '*.part*' \) | head -n 5; }
# Claim files are kept and read by the independent parser in one go at the end.
mkdir -p "$work/claims"
keep() { cp "$1" "$work/claims/$k-$2-$(basename "$1")"; }

# The input: a generated file whose ISA13 is blank, so every run draws an id.
"$gen" "$bills" 11 > "$work/gen.txt"
{ head -c 90 "$work/gen.txt"; printf '%9s' ''; tail -c +100 "$work/gen.txt"; } > "$work/orig.txt"

# The complete rewrite, from one run left alone; its time sets the range of
# the kill moments.
k=0
printf '000000100\r\n' > "$tracker"
cp "$work/orig.txt" "$work/ref.txt"
t0=$EPOCHREALTIME
"$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/refout" "$work/ref.txt" > "$work/log" 2>&1 || {
  cat "$work/log"; fail "the uninterrupted run failed"; }
t1=$EPOCHREALTIME
full_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%d", (b - a) * 1000 + 1 }')
[ "$(head -c 99 "$work/ref.txt" | tail -c 9)" = 000000101 ] || fail "the reference run did not draw 000000101"
rm -rf "$work/refout"

for ((k = 1; k <= kills; k++)); do
  cp "$work/orig.txt" "$work/bill.txt"
  before=$(tracked)
  ms=$((RANDOM % full_ms))
  "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/out" "$work/bill.txt" > /dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v m="$ms" 'BEGIN { printf "%.3f", m / 1000 }')"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  after=$(tracked)
  isnum "$after" || fail "the tracker holds '$after'"
  [ "$((10#$after))" -ge "$((10#$before))" ] || fail "the tracker went back from $before to $after"
  if ! cmp -s "$work/bill.txt" "$work/orig.txt"; then
    id=$(head -c 99 "$work/bill.txt" | tail -c 9)
    isnum "$id" || fail "the rewritten billing file has ISA13 '$id'"
    [ "$((10#$id))" -le "$((10#$after))" ] || fail "the billing file carries $id, above the tracker's $after"
    { head -c 90 "$work/bill.txt"; printf 000000101; tail -c +100 "$work/bill.txt"; } | cmp -s - "$work/ref.txt" ||
      fail "the billing file is neither as it was nor its complete rewrite"
  fi
  if [ -d "$work/out" ]; then
    for clm in "$work/out"/*.clm; do
      [ -e "$clm" ] && keep "$clm" killed
    done
  fi

  # The next run finishes and tidies up.
  "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/out" "$work/bill.txt" > "$work/log" 2>&1 || {
    cat "$work/log"; fail "the run after the kill failed"; }
  id=$(head -c 99 "$work/bill.txt" | tail -c 9)
  keep "$work/out/$id.clm" next
  left=$(temps)
  outs=$(cd "$work/out" && ls | sort | tr '\n' ' ')
  [ -z "$left" ] || fail "temporary files left behind: $left"
  [ "$outs" = "$id.cli $id.clm $id.cpy $id.err.html $id.rpt.html " ] || fail "the output folder holds $outs"
  rm -rf "$work/out"
done
k=end
node "$src/tests/x12check/check.js" "$work/claims"/*.clm || fail "a claim file left by a killed run or written after one is not sound"
echo "$(ls "$work/claims" | grep -c -- -killed-) complete claim files left by killed runs"
echo "$kills kills within ${full_ms} ms runs of $bills bills: all safe"
