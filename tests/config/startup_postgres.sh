#!/usr/bin/env bash
# A site's set-up on a PostgreSQL server on a port of its own, run through
# tests/config/with_postgres.sh:
#   startup_postgres.sh BIN-DIR SOURCE-DIR STARTUP-TEST
# A configuration database gets the demo practice and its parameters; a copy
# of the demo data folder gets the ODBC driver in its settings file and a
# connection table written by vqconntable (password on standard input).
# Then the desktop program's start-up (STARTUP-TEST) and vqrun --practice
# reach the server through that table alone, the table stays owner-only,
# and the claim file equals the one made from the parameter file.
set -euo pipefail
bindir="$1"; src="$2"; startup="$3"
work="$(mktemp -d)"
host="${VQTEST_PG_SERVER%,*}"; port="${VQTEST_PG_SERVER##*,}"
db="vqstart_$$"
pg() { PGPASSWORD="$VQTEST_PG_PASSWORD" "$VQTEST_PG_PSQL" -h "$host" -p "$port" -U "$VQTEST_PG_USER" -qX \
         -v ON_ERROR_STOP=1 "$@"; }
cleanup() {
  pg -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }

[ "$port" != 5432 ] || fail "the server is on the default port"
pg -d postgres -c "CREATE DATABASE $db TEMPLATE $VQTEST_PG_TEMPLATE"
{
  echo "INSERT INTO VqINS VALUES ('DEMOINS', 'Key Insurance Company');"
  echo "INSERT INTO Practice VALUES ('DEMO', 'Demo Family Practice', 'demo', 'Y', 'DEMOINS', '9876543210', 'N', 'DemoPractice.db');"
  # Every "TAG: value" line of the demo parameters as a configuration row.
  sed -n 's/^\([A-Z0-9_]*\): *\(.*\)$/\1\t\2/p' "$src/data/demo.cfg" | tr -d '\r' |
    while IFS=$'\t' read -r tag value; do
      printf "SELECT dbo.Insert_Or_Update_Config_Values('DEMO', 'DEMOINS', '%s', '%s');\n" \
        "$tag" "${value//\'/\'\'}"
    done
} | pg -d "$db" >/dev/null

prog="$work/prog"; data="$prog/data"
mkdir -p "$prog"
cp -r "$bindir/data" "$data"
rm -f "$data/VarnoquisteConfig.db" "$data/connectionTable.ctl"
rm -rf "$data/demo/output"
printf 'OdbcDriver: %s\n' "$VQTEST_PG_DRIVER" > "$data/settings.ctl"

# The table is written from the password on standard input, never an argument.
printf '%s\n' "$VQTEST_PG_PASSWORD" |
  "$bindir/vqconntable" --data "$data" --server "$VQTEST_PG_SERVER" --database "$db" --user "$VQTEST_PG_USER" \
    --check > "$work/log" 2>&1 || fail "vqconntable --check"
grep -q '^connected: Data Source="'"$VQTEST_PG_SERVER"'"' "$work/log" || fail "vqconntable did not connect"
table="$data/connectionTable.ctl"
[ "$(stat -c %a "$table")" = 600 ] || fail "the connection table is not owner-only"
grep -qF "$VQTEST_PG_PASSWORD" "$table" && fail "the connection table holds the password in clear"
grep -q "^$VQTEST_PG_SERVER, data source" "$table" || fail "the data source lost its port"
# A wrong password is refused by the server and never shown.
printf 'not-the-password\n' |
  "$bindir/vqconntable" --data "$work" --server "$VQTEST_PG_SERVER" --database "$db" --user "$VQTEST_PG_USER" \
    --check > "$work/log" 2>&1 && fail "a wrong password connected"
grep -q "Connection Error: There was an error connecting to VQSQL using" "$work/log" || fail "no connection error"
grep -q "not-the-password" "$work/log" && fail "the password was shown"

# The desktop program's start-up on this install folder.
VQTEST_STARTUP_INSTALL="$prog" "$startup" > "$work/log" 2>&1 || fail "start-up test"
grep -q '^\[  PASSED  \] 1 test' "$work/log" && ! grep -q SKIPPED "$work/log" || fail "the start-up test did not run"
[ "$(stat -c %a "$table")" = 600 ] || fail "the start-up left the table readable by others"

# A table left readable by others is tightened by the next run, which logs it.
chmod 664 "$table"
bill="$work/demo837.txt"
cp "$src/data/demo/demo837.txt" "$bill"
"$bindir/vqrun" --data "$data" --practice DEMO --ins DEMOINS --out "$work/db" "$bill" > "$work/log" 2>&1 ||
  fail "vqrun --practice DEMO --ins DEMOINS"
[ "$(stat -c %a "$table")" = 600 ] || fail "the run did not make the table owner-only"
grep -q "Connection table $table was readable by others (mode 0664)" "$data/VarnoquisteSystemError.log" ||
  fail "the tightened mode was not logged"
# The same (now rewritten) billing file, so both runs carry one transmission id.
"$bindir/vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/file" "$bill" > "$work/log" 2>&1 ||
  fail "vqrun --params"
cmp "$work/db/"*.clm "$work/file/"*.clm || fail "the claim files of the server and file parameters differ"
echo "start-up through the connection table to PostgreSQL on port $port passed"
