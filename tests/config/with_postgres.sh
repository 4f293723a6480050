#!/usr/bin/env bash
# Runs a test binary against a private PostgreSQL server reached through
# psqlODBC:   with_postgres.sh TEST-BINARY SOURCE-DIR [test arguments]
# (TEST-BINARY may be "bash" with a script among the arguments; VQTEST_PG_PSQL
# names the psql client.)
#
# The server is a new cluster in a folder of its own under /tmp, listening on
# 127.0.0.1 at a free port, owned and run by an unprivileged user (nobody
# when this runs as root, as in CI). A template database gets the
# configuration schema of config/sql/postgresql/configdb.sql through psql;
# the tests copy it for every case. The server is stopped and its folder
# removed at the end, whatever happens.
#
# When no server can be started here the tests are skipped (exit 77) with the
# reason; with CI=true that is a failure instead.
set -uo pipefail
bin="$1"; src="$2"; shift 2

skip() {
  if [ "${CI:-}" = "true" ]; then echo "FAILED: PostgreSQL tests cannot run: $*" >&2; exit 1; fi
  echo "SKIPPED: PostgreSQL tests not run: $*" >&2
  exit 77
}

pgbin=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then pgbin="$d"; break; fi
done
[ -n "$pgbin" ] || skip "no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)"
psql="$pgbin/psql"
[ -x "$psql" ] || psql="$(command -v psql || true)"
[ -n "$psql" ] || skip "no psql (package postgresql-client)"
driver=""
for f in /usr/lib/*/odbc/psqlodbca.so /usr/lib/odbc/psqlodbca.so; do
  if [ -f "$f" ]; then driver="$f"; break; fi
done
[ -n "$driver" ] || skip "no psqlODBC driver (package odbc-postgresql)"

work="$(mktemp -d /tmp/vqpg.XXXXXX)" || skip "cannot make a folder under /tmp"
runas=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  command -v runuser >/dev/null || skip "running as root without runuser"
  chown nobody "$work" || skip "cannot give $work to user nobody"
  runas=(runuser -u nobody --)
fi
cleanup() {
  if [ -f "$work/data/postmaster.pid" ]; then
    "${runas[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh password for every run, with characters an ODBC connection string
# must quote.
password="vq;$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')}x"
( umask 077; printf '%s\n' "$password" > "$work/pw" )
[ ${#runas[@]} -eq 0 ] || chown nobody "$work/pw"
if ! "${runas[@]}" "$pgbin/initdb" -D "$work/data" -U vqtest --pwfile="$work/pw" --auth=scram-sha-256 \
     -E UTF8 --locale=C > "$work/initdb.log" 2>&1; then
  cat "$work/initdb.log" >&2
  skip "initdb failed"
fi
rm -f "$work/pw"

port=""
for attempt in 1 2 3 4 5 6 7 8; do
  p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
  if "${runas[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
       -o "-p $p -k $work -c listen_addresses=127.0.0.1 -c fsync=off" start > /dev/null 2>&1; then
    port="$p"; break
  fi
done
if [ -z "$port" ]; then
  tail -n 20 "$work/server.log" >&2 2>/dev/null
  skip "the server did not start"
fi

export PGPASSWORD="$password"
pg() { "$psql" -h 127.0.0.1 -p "$port" -U vqtest -qX -v ON_ERROR_STOP=1 "$@"; }
pg -d postgres -c "CREATE DATABASE vqtemplate" || exit 1
pg -d vqtemplate -f "$src/config/sql/postgresql/configdb.sql" || exit 1
unset PGPASSWORD

echo "PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port, driver $driver"
VQTEST_PG_SERVER="127.0.0.1,$port" VQTEST_PG_USER=vqtest VQTEST_PG_PASSWORD="$password" \
  VQTEST_PG_DRIVER="$driver" VQTEST_PG_TEMPLATE=vqtemplate VQTEST_PG_PSQL="$psql" "$bin" "$@"
