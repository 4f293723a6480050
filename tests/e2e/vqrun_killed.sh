#!/usr/bin/env bash
# Kills vqrun while it writes the claim file of a large billing file: the
# partial claim file stays behind, and the next run over the same output
# folder removes it (and a leftover of a rewrite beside the billing file),
# while the file of a run still alive is kept, and so are the user's files
# whose names merely hold ".tmp" or ".part".
set -euo pipefail
vqrun="$1"; src="$2"
work="$(mktemp -d)"; trap 'kill "${holder:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
data="$(dirname "$vqrun")/data"
fail() { echo "FAIL: $*"; ls -la "$work/out" 2>/dev/null || true; exit 1; }

# 20,000 copies of the demo's first bill.
awk -v RS='~' -v ORS='~\n' '
  NR == 1 || NR == 2 { head = head $0 ORS; next }
  /^[\r\n]*ST\*/ { inbill = 1 }
  inbill { bill = bill $0 ORS }
  /^[\r\n]*SE\*/ { if (inbill) exit }
  END { printf "%s", head; for (i = 0; i < 20000; i++) printf "%s", bill; printf "GE*1*101~\nIEA*1*000000101~\n" }
' "$src/data/demo/demo837.txt" | sed '/^$/d' > "$work/big.txt"

run() { "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/out" "$1"; }

cp "$work/big.txt" "$work/in.txt"
# vqrun itself in the background (not a subshell running the function), so
# the kill below ends the run and not only its parent shell.
"$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/out" "$work/in.txt" > "$work/log" 2>&1 &
pid=$!
for _ in $(seq 1 500); do
  ls "$work/out"/*.clm.vq*.tmp >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
left=$(ls "$work/out"/*.clm.vq*.tmp 2>/dev/null || true)
[ -n "$left" ] || fail "the killed run left no partial claim file to clean up (did it finish first?)"
[ ! -e "$work/out/000000101.clm" ] || fail "the killed run left a claim file"

# A leftover of a killed rewrite beside the billing file, and the partial
# claim file of a run that is still alive (this shell's sleeping child).
sleep 0.3 &
dead=$!; wait "$dead"
: > "$work/in.txt.vq$dead-AbCdEf.tmp"
sleep 60 & holder=$!
: > "$work/out/000000101.clm.vq$holder-AbCdEf.tmp"
# Files of the user's, beside the billing file and in the output folder.
users="$work/minutes.tmp$dead.2024q1 $work/out/minutes.tmp$dead.2024q1 $work/out/draft.clm.part$dead $work/draft.clm.part$dead"
for f in $users; do echo "the user's" > "$f"; done

run "$work/in.txt" > "$work/log" 2>&1 || { cat "$work/log"; fail "the second run failed"; }
for f in $left "$work/in.txt.vq$dead-AbCdEf.tmp"; do [ ! -e "$f" ] || fail "$f was not removed"; done
[ -e "$work/out/000000101.clm.vq$holder-AbCdEf.tmp" ] || fail "the file of a live run was removed"
for f in $users; do [ "$(cat "$f" 2>/dev/null)" = "the user's" ] || fail "the user's file $f was removed"; done
[ -s "$work/out/000000101.clm" ] || fail "the second run wrote no claim file"
if [ -d "$src/tests/x12check/node_modules/node-x12" ]; then node "$src/tests/x12check/check.js" "$work/out/000000101.clm"; fi
echo "leftovers of killed runs removed"
