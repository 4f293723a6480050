#!/usr/bin/env bash
# vqconntable writes a data folder's connection table: owner-only, the
# password from standard input (never an argument) stored scrambled, the
# server's port kept; values the file cannot carry and a missing password
# write nothing. --check tries the values on an existing configuration
# database before it writes (here the embedded database of a copy of the demo
# data folder).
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

# --check on the embedded database: it opens an existing database only. A
# database that is not there (a mistyped name, or one never made) is said to
# be missing, is not created, and the table is not written.
bindir="$(dirname "$tool")"
cp -r "$bindir/data" "$work/data"
rm -f "$work/data/VarnoquisteConfig.db"
table="$work/data/connectionTable.ctl"
cp "$table" "$work/before"
for name in VarnoquisteConfig.db VarnoquisteConfg.db; do
  if printf 'demo\n' | "$tool" --data "$work/data" --server SQLITE --database "$name" --user demo --check \
       > "$work/log" 2>&1; then
    fail "--check reported $name, which does not exist, as reached"
  fi
  grep -q "there is no database \"$name\" in the data folder" "$work/log" || fail "--check did not say $name is missing"
  grep -q '^connected' "$work/log" && fail "--check said connected to a missing $name"
  [ ! -e "$work/data/$name" ] || fail "--check created $name"
  cmp -s "$table" "$work/before" || fail "a failed --check wrote the table"
done
# A database without the configuration tables (the practice-management one).
if printf 'demo\n' | "$tool" --data "$work/data" --server SQLITE --database DemoPractice.db --user demo --check \
     > "$work/log" 2>&1; then
  fail "--check accepted a database without the configuration tables"
fi
grep -q "without the configuration tables" "$work/log" || fail "--check did not say the tables are missing"
cmp -s "$table" "$work/before" || fail "a failed --check wrote the table"
# A port that is no port is refused before anything is tried.
if printf 'pw\n' | "$tool" --data "$work/data" --server site.example,99999 --database VQSQL --user vq --check \
     > "$work/log" 2>&1; then
  fail "port 99999 was accepted"
fi
grep -q "the port 99999 of the data source is not a port (1 to 65535)" "$work/log" || fail "no reason for port 99999"
cmp -s "$table" "$work/before" || fail "a refused port wrote the table"
# The desktop program makes the embedded database at its first start (here
# vqrun through the demo table); then --check reaches it and writes the table.
cp "$(dirname "$0")/../../data/demo/demo837.txt" "$work/bill.txt"
"$bindir/vqrun" --data "$work/data" --practice DEMO --ins DEMOINS --out "$work/out" "$work/bill.txt" \
  > "$work/log" 2>&1 || fail "the first run did not make the embedded database"
[ -s "$work/data/VarnoquisteConfig.db" ] || fail "no embedded database after the first run"
printf 'demo2\n' | "$tool" --data "$work/data" --server SQLITE --database VarnoquisteConfig.db --user demo --check \
  > "$work/log" 2>&1 || fail "--check on the existing embedded database"
grep -q '^connected: Data Source="SQLITE"' "$work/log" || fail "--check did not say it connected"
cmp -s "$table" "$work/before" && fail "a passed --check did not write the table"
[ "$(stat -c %a "$table")" = 600 ] || fail "the checked table was not written owner-only"
echo "vqconntable passed"
