#!/usr/bin/env bash
# The outputs of vqrun as a set, as a user meets them on the demo files:
# - a write that fails under a file-size limit (ulimit -f) fails the run with
#   a message naming the file, and leaves nothing of the run;
# - links planted under the output names (to /dev/full, to a file elsewhere)
#   are replaced by the outputs, their targets never written;
# - after a good run, a refused file and a file whose every bill is left out,
#   both of the same id, leave the earlier outputs as they were and say so;
# - files of the user's whose names merely hold ".tmp" or ".part" stay.
# usage: vqrun_outputs.sh VQRUN SRCDIR
set -euo pipefail
vqrun="$1"; src="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
data="$work/data"
cp -r "$(dirname "$vqrun")/data" "$data"
demo="$src/data/demo"
fails=0
bad() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null || true; fails=1; }
# run OUT BILL: processes a copy of BILL into OUT; the status is vqrun's.
run() {
  cp "$2" "$work/in.txt"
  "$vqrun" --data "$data" --params "$src/data/demo.cfg" --now 1798000000 --out "$1" "$work/in.txt" > "$work/log" 2>&1
}
status() { set +e; "$@"; local rc=$?; set -e; echo "$rc"; }

# A file-size limit of 3 KB: the rewrite of the billing file, its copy, the
# claim file and the reports fit; the index file does not.
cp "$demo/demo837.txt" "$work/in.txt"
rc=$(set +e; (ulimit -f 3; "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/full" "$work/in.txt") \
       > "$work/log" 2>&1; echo $?)
[ "$rc" = 1 ] || bad "under a file-size limit vqrun exited $rc"
grep -q "System error while writing file $work/full/000000101.cli\." "$work/log" || bad "the message does not name the index file"
[ -z "$(ls -A "$work/full" 2>/dev/null)" ] || bad "the failed run left $(ls -A "$work/full")"

# A limit of 1 KB: the rewrite of a file that gives its id fails while the
# run reads it. The run says the rewrite failed, the file stays as it was,
# nothing of the run is left and the log holds the rewrite's failure alone.
cp "$demo/demo837.txt" "$work/in.txt"
log="$data/VarnoquisteSystemError.log"
: > "$log"
rc=$(set +e; (ulimit -f 1; "$vqrun" --data "$data" --params "$src/data/demo.cfg" --out "$work/full1" "$work/in.txt") \
       > "$work/log" 2>&1; echo $?)
[ "$rc" = 1 ] || bad "with the rewrite failing vqrun exited $rc"
grep -q "Cannot generate valid transmission ID" "$work/log" || bad "no message of the failed rewrite"
cmp -s "$demo/demo837.txt" "$work/in.txt" || bad "the failed rewrite changed the billing file"
[ -z "$(ls -A "$work/full1" 2>/dev/null)" ] || bad "the run beside a failed rewrite left $(ls -A "$work/full1")"
ls "$work" | grep -q '\.tmp$' && bad "a temporary file was left beside the billing file"
grep -q "Cannot write copy file (File too large)" "$log" || { cat "$log"; bad "the log lacks the rewrite's failure"; }
grep -q "Reading $work/in.txt" "$log" && { cat "$log"; bad "the run beside the failed rewrite logged its read"; }

# Links under the names of the index file and the reports.
mkdir -p "$work/links" "$work/elsewhere"
for ext in cli err.html rpt.html; do
  echo "the user's $ext" > "$work/elsewhere/$ext"
  ln -s "$work/elsewhere/$ext" "$work/links/000000101.$ext"
done
run "$work/links" "$demo/demo837.txt" || bad "with links planted vqrun failed"
mkdir -p "$work/devfull"
for ext in cli err.html rpt.html; do ln -s /dev/full "$work/devfull/000000101.$ext"; done
run "$work/devfull" "$demo/demo837.txt" || bad "with links to /dev/full vqrun failed"
for ext in cli err.html rpt.html; do
  [ "$(cat "$work/elsewhere/$ext")" = "the user's $ext" ] || bad "the target of the link at .$ext was written"
  for dir in links devfull; do
    [ -f "$work/$dir/000000101.$ext" ] && [ ! -L "$work/$dir/000000101.$ext" ] && [ -s "$work/$dir/000000101.$ext" ] ||
      bad "$dir: .$ext is not the run's own file"
  done
done

# A good run, then a refused file and a file whose every bill is left out,
# each of the same id (000000101): the good run's outputs stay.
mkdir -p "$work/out"
echo "the user's minutes" > "$work/out/minutes.tmp4194000.2024q1"
echo "the user's draft" > "$work/out/draft.clm.part4194000"
run "$work/out" "$demo/demo837.txt" || bad "the demo run failed"
sums() { (cd "$work/out" && sha256sum 000000101.*); }
before=$(sums)
rc=$(status run "$work/out" "$demo/demo837-critical.txt")
[ "$rc" = 1 ] || bad "the refused file: vqrun exited $rc"
grep -q "The claim file $work/out/000000101.clm of an earlier run of this transmission id is still there" "$work/log" ||
  bad "the refusal does not say the claim file there is an earlier run's"
[ "$(sums)" = "$before" ] || bad "the refused file changed the earlier run's outputs"
rc=$(status run "$work/out" "$demo/demo837-missing.txt")
[ "$rc" = 3 ] || bad "every bill left out: vqrun exited $rc"
grep -q "The claim file $work/out/000000101.clm of an earlier run of this transmission id is still there" "$work/log" ||
  bad "the run without a claim does not say the claim file there is an earlier run's"
[ "$(sums)" = "$before" ] || bad "the run without a claim changed the earlier run's outputs"
[ "$(cat "$work/out/minutes.tmp4194000.2024q1")" = "the user's minutes" ] || bad "the user's minutes were removed"
[ "$(cat "$work/out/draft.clm.part4194000")" = "the user's draft" ] || bad "the user's draft was removed"
left=$(cd "$work/out" && ls -A | grep -v -e '^000000101\.\(cli\|clm\|cpy\|err\.html\|rpt\.html\)$' -e '^minutes' -e '^draft' || true)
[ -z "$left" ] || bad "left in the output folder: $left"

# A file whose only transaction set holds no claim (the demo's header loops
# and nothing else) is no bill to send: no claim file, status 3.
awk '/^HL\*/ { exit } { print }' "$demo/demo837.txt" > "$work/noclaim.txt"
printf 'SE*6*0001~\nGE*1*101~\nIEA*1*000000101~\n' >> "$work/noclaim.txt"
rc=$(status run "$work/noclaim" "$work/noclaim.txt")
[ "$rc" = 3 ] || bad "a transaction set without a claim: vqrun exited $rc"
[ ! -e "$work/noclaim/000000101.clm" ] || bad "a transaction set without a claim gave a claim file"
grep -q "holds no claim (no CLM segment)" "$work/noclaim/000000101.err.html" || bad "the error report does not say why"

if [ -d "$src/tests/x12check/node_modules/node-x12" ]; then node "$src/tests/x12check/check.js" "$work/out/000000101.clm" || fails=1; fi
[ "$fails" -eq 0 ] && echo "outputs kept whole, replaced whole or failed whole"
exit "$fails"
