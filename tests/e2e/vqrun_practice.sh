#!/usr/bin/env bash
# Runs vqrun with its parameters from the configuration database: on a copy
# of the demo data folder, whose embedded configuration database vqrun
# creates on first use from configSeed.ctl. The claim file must equal the one
# made with the same parameters read from demo.cfg.
set -euo pipefail
vqrun="$1"; src="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
bill="$src/data/demo/demo837.txt"
cp -r "$(dirname "$vqrun")/data" "$work/data"
rm -f "$work/data/VarnoquisteConfig.db"

fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
"$vqrun" --data "$work/data" --practice DEMO --ins DEMOINS --out "$work/db" "$bill" > "$work/log" 2>&1 ||
  fail "vqrun --practice DEMO --ins DEMOINS"
[ "$(stat -c %a "$work/data/VarnoquisteConfig.db")" = 600 ] || fail "the configuration database is not owner-only"
"$vqrun" --data "$work/data" --params "$src/data/demo.cfg" --out "$work/file" "$bill" > "$work/log" 2>&1 ||
  fail "vqrun --params"
cmp "$work/db/"*.clm "$work/file/"*.clm || fail "claim files differ"
# The database made by the first run serves the next.
"$vqrun" --data "$work/data" --practice demo --ins demoins --out "$work/db2" "$bill" > "$work/log" 2>&1 ||
  fail "second run (keys in another case)"
cmp "$work/db/"*.clm "$work/db2/"*.clm || fail "claim files of the two database runs differ"
if "$vqrun" --data "$work/data" --practice NOPE --ins DEMOINS --out "$work/x" "$bill" > "$work/log" 2>&1; then
  fail "an unknown practice was accepted"
fi
grep -q "no parameters for practice NOPE" "$work/log" || fail "no clear message for an unknown practice"
echo "vqrun --practice passed"
