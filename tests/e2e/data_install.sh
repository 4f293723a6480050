#!/usr/bin/env bash
# A site's data folder survives every build: the data folder's rule of the
# program's build (cmake/VqDataFolder.cmake, in a build tree of its own) is
# built, the site sets up its folder the way an office does (the
# configuration database made at the first start, a connection table written
# by vqconntable, an edited settings.ctl, credentials, a
# transmission id drawn by a run, a billing file rewritten in place), and a
# plain rebuild, the vq_data target and a rebuild after every source file
# was touched leave all of it as it was. The program tables follow data/:
# one changed there is refreshed; a file new in data/ is installed.
#   data_install.sh SOURCE-DIR BIN-DIR
set -euo pipefail
src="$1"; bin="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
cp -r "$src/data" "$work/src"
b="$work/build"; data="$b/bin/data"
cmake -S "$src/tests/data_install" -B "$b" -G Ninja -DVQ_TOP="$src" -DVQ_DATA_SOURCE="$work/src" \
  > "$work/log" 2>&1 || fail "configure"
ninja -C "$b" > "$work/log" 2>&1 || fail "first build"
diff -r "$work/src" "$data" > "$work/log" 2>&1 || fail "the first build did not install data/ as it is"
[ "$(stat -c %a "$data/connectionTable.ctl")" = 600 ] || fail "the installed connection table is not owner-only"

# The site's set-up. Its first start makes the embedded configuration
# database (here a run through the demo table); then the site's own table.
cp "$work/src/demo/demo837.txt" "$work/first.txt"
# The demo practice-management database comes from the program's own build.
cp "$bin/data/DemoPractice.db" "$data/"
"$bin/vqrun" --data "$data" --practice DEMO --ins DEMOINS --out "$work/first" "$work/first.txt" > "$work/log" 2>&1 ||
  fail "the first run"
[ -s "$data/VarnoquisteConfig.db" ] || fail "the first run made no configuration database"
printf 'S1te-pw\n' | "$bin/vqconntable" --data "$data" --server site.example,1433 --database SiteConfig --user site \
  > "$work/log" 2>&1 || fail "vqconntable"
printf 'OdbcDriver: /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n' >> "$data/settings.ctl"
printf '$argon2id$v=19$m=65536,t=2,p=1$site$hash\n' > "$data/credentials.ctl"
# A run draws the next transmission id for a billing file whose ISA13 is
# blank, and rewrites that file in place (here the demo practice's own).
bill="$data/demo/demo837.txt"
sed -i '1s/\*00501\*[0-9]\{9\}\*/*00501*         */' "$bill"
"$bin/vqrun" --data "$data" --params "$work/src/demo.cfg" --out "$work/out" "$bill" > "$work/log" 2>&1 ||
  fail "vqrun on the demo billing file"
[ "$(head -c 9 "$data/LastTransmissionIDUsed.bin")" = 000000002 ] || fail "the run did not advance the tracker"
grep -q '\*00501\*000000002\*' "$bill" || fail "the run did not give the billing file its id"
site=(connectionTable.ctl settings.ctl credentials.ctl LastTransmissionIDUsed.bin demo/demo837.txt
      VarnoquisteConfig.db)
for f in connectionTable.ctl settings.ctl LastTransmissionIDUsed.bin demo/demo837.txt; do
  cmp -s "$work/src/$f" "$data/$f" && fail "$f is still the demo's"
done
(cd "$data" && sha256sum "${site[@]}") > "$work/site.sum"
check() {
  (cd "$data" && sha256sum -c --quiet "$work/site.sum") > "$work/log" 2>&1 || fail "$1 replaced a site's file"
  [ "$(stat -c %a "$data/connectionTable.ctl")" = 600 ] || fail "$1 changed the connection table's mode"
}

ninja -C "$b" > "$work/log" 2>&1 || fail "plain rebuild"
check "a plain rebuild"
ninja -C "$b" vq_data > "$work/log" 2>&1 || fail "ninja vq_data"
check "ninja vq_data"
find "$work/src" -type f -exec touch {} +
ninja -C "$b" > "$work/log" 2>&1 || fail "rebuild after touching data/"
check "a rebuild after every file of data/ was touched"

# A program table changed in data/ is refreshed; a new file is installed;
# the site's files still stand.
printf '// a binding added with the code\n' >> "$work/src/SegmentID.ctl"
printf 'new demo file\n' > "$work/src/demo/new.txt"
ninja -C "$b" > "$work/log" 2>&1 || fail "rebuild after a change in data/"
cmp -s "$work/src/SegmentID.ctl" "$data/SegmentID.ctl" || fail "the changed program table was not refreshed"
cmp -s "$work/src/demo/new.txt" "$data/demo/new.txt" || fail "the new file of data/ was not installed"
check "a rebuild after a change in data/"
# A site's file taken away is installed again from data/.
rm "$data/demo/demo837-missing.txt"
ninja -C "$b" vq_data > "$work/log" 2>&1 || fail "vq_data after a removal"
cmp -s "$work/src/demo/demo837-missing.txt" "$data/demo/demo837-missing.txt" || fail "a missing file was not installed"
check "installing a missing file"
echo "the site's data folder survived every build"
