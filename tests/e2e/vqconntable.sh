#!/usr/bin/env bash
# vqconntable writes a data folder's connection table: owner-only, the
# password from standard input (never an argument) stored scrambled, the
# server's port kept; values the file cannot carry and a missing password
# write nothing. --check connects through the new table (here to the
# embedded database of a copy of the demo data folder).
set -euo pipefail
tool="$1"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
mkdir -p "$work/d"
table="$work/d/connectionTable.ctl"

printf 'Secr3t;pw\n' | "$tool" --data "$work/d" --server db.example.org,1433 --database VQSQL --user vq \
  > "$work/log" 2>&1 || fail "write"
[ "$(stat -c %a "$table")" = 600 ] || fail "the table is not owner-only"
grep -q 'Secr3t' "$table" && fail "the password is in clear"
grep -q '^db.example.org,1433, data source' "$table" || fail "the port was not kept"
grep -q 'Secr3t' "$work/log" && fail "the password was printed"

# A looser table is replaced by an owner-only one.
chmod 644 "$table"
printf 'other\n' | "$tool" --data "$work/d" --server srv --database VQSQL --user vq > "$work/log" 2>&1 || fail "rewrite"
[ "$(stat -c %a "$table")" = 600 ] || fail "the rewritten table is not owner-only"
cp "$table" "$work/before"

# Refusals leave the table as it was.
if "$tool" --data "$work/d" --server srv --database VQSQL --user vq --password pw < /dev/null > "$work/log" 2>&1; then
  fail "a password argument was accepted"
fi
if "$tool" --data "$work/d" --server srv --database VQSQL --user vq < /dev/null > "$work/log" 2>&1; then
  fail "no password was accepted"
fi
grep -q "no password given; nothing written" "$work/log" || fail "no message for a missing password"
if printf 'ab)cd\n' | "$tool" --data "$work/d" --server srv --database VQSQL --user vq > "$work/log" 2>&1; then
  fail "a password the file cannot carry was accepted"
fi
grep -q "password holds characters the file cannot carry" "$work/log" || fail "no reason for the refused password"
cmp -s "$table" "$work/before" || fail "a refusal changed the table"

# A trusted login needs no password.
"$tool" --data "$work/d" --server srv --database VQSQL --user TRUSTED < /dev/null > "$work/log" 2>&1 ||
  fail "trusted login"
[ "$(grep -c , "$table")" = 3 ] || fail "a trusted table holds a password line"

# --check through the new table, on the embedded database.
cp -r "$(dirname "$tool")/data" "$work/data"
rm -f "$work/data/VarnoquisteConfig.db" "$work/data/connectionTable.ctl"
printf 'demo\n' | "$tool" --data "$work/data" --server SQLITE --database VarnoquisteConfig.db --user demo --check \
  > "$work/log" 2>&1 || fail "--check on the embedded database"
grep -q '^connected: Data Source="SQLITE"' "$work/log" || fail "--check did not say it connected"
echo "vqconntable passed"
