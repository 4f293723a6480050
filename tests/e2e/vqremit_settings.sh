#!/usr/bin/env bash
# The ERA conversion's installation settings, read by vqremit from the data
# folder's settings.ctl: a remittance whose group holds two transaction sets
# gives two parts, or one when its sender (ISA06) is the exempt sender; a
# claim number with blanks gets "_" for them, or "-" when it is in the
# hyphen bill-number list.
set -euo pipefail
vqremit="$1"; src="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$vqremit")/data" "$work/data"
rm -f "$work/data/VarnoquisteConfig.db"
{ cat "$src/data/demo.cfg"; printf 'REMITCHARTREPLACE: YES\n'; } > "$work/params.cfg"

fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
segs() { tr -d '\r\n' < "$1" | tr '~' '\n'; }
# ISA, GS, the sample's transaction set twice (the first claim number with
# blanks), GE and IEA.
sample="$src/../shared/x12-samples/X221A1/tertiary-payments.edi"
segs "$sample" | awk '
  /^ISA\*/ || /^GS\*/ { print; next }
  /^GE\*/ { ge = $0; next }
  /^IEA\*/ { iea = $0; next }
  { set[++n] = $0 }
  END {
    for (i = 1; i <= n; i++) { s = set[i]; if (s ~ /^CLP\*/) sub(/^CLP\*[^*]*/, "CLP*AB 12 3", s); print s }
    for (i = 1; i <= n; i++) { s = set[i]; sub(/\*0001$/, "*0002", s); print s }
    sub(/^GE\*1/, "GE*2", ge); print ge; print iea
  }' | tr '\n' '~' > "$work/remit.835"

convert() {  # convert NAME: the remittance as NAME.835 in its own folder
  mkdir -p "$work/$1"
  cp "$work/remit.835" "$work/$1/r.835"
  "$vqremit" --data "$work/data" --params "$work/params.cfg" --era "$work/$1/r.835" > "$work/log" 2>&1 ||
    fail "era $1"
}
clp01() { segs "$1" | awk -F'*' '$1 == "CLP" { print $2; exit }'; }

convert plain
[ "$(ls "$work/plain"/*.era | wc -l)" = 2 ] || fail "two transaction sets did not give two parts"
part="$work/plain/r.8351ACME MEDICAL CENTER.era"
[ "$(clp01 "$part")" = "AB_12_3" ] || fail "blanks of a claim number not in the list: $(clp01 "$part")"

printf '// installation settings\nRemitExemptSender: 123456789\nRemitHyphenBillNumbers: XY 9 8; AB 12 3\n' \
  > "$work/data/settings.ctl"
convert exempt
[ "$(ls "$work/exempt"/*.era | wc -l)" = 1 ] || fail "the exempt sender's transaction sets were split"
part="$work/exempt/r.8351ACME MEDICAL CENTER.era"
[ "$(segs "$part" | grep -c '^ST\*')" = 2 ] || fail "the exempt part does not hold both transaction sets"
[ "$(clp01 "$part")" = "AB-12-3" ] || fail "a claim number of the hyphen list: $(clp01 "$part")"
segs "$part" | grep -q '^CLP\*AB 12 3' && fail "blanks left in the claim number"

# A line the conversion cannot use is logged, and the rest still applies.
printf 'RemitExemptSender: 123456789\nRemitHyphenList: AB 12 3\n' > "$work/data/settings.ctl"
convert logged
grep -q "Setting skipped: .*settings.ctl line 2: unknown setting RemitHyphenList" \
  "$work/data/VarnoquisteSystemError.log" || fail "the unknown setting was not logged"
[ "$(ls "$work/logged"/*.era | wc -l)" = 1 ] || fail "the exempt sender of the file was not applied"
echo "vqremit settings passed"
