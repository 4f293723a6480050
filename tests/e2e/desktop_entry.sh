#!/usr/bin/env bash
# varnoquiste /RegServer installs the desktop entry and ends without a
# window; /UnregServer removes it.
set -euo pipefail
prog="$1"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/share" HOME="$work"
entry="$XDG_DATA_HOME/applications/varnoquiste.desktop"
fail() { echo "FAIL: $*"; exit 1; }
timeout 60 xvfb-run -a "$prog" /RegServer || fail "/RegServer did not end cleanly"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=$prog" "$entry" || grep -q "^Exec=.*varnoquiste" "$entry" || fail "entry does not name the program"
timeout 60 xvfb-run -a "$prog" -unregserver || fail "-unregserver did not end cleanly"
[ ! -e "$entry" ] || fail "desktop entry still there"
echo "desktop entry passed"
