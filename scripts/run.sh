#!/usr/bin/env bash
# Installs what is needed and builds; then starts the desktop program on the
# demo data folder when a display is available, or else processes the demo
# billing file headless with the demo data folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The program finds its data folder beside itself: build/bin/data,
  # installed from data/ where files are missing (a build never replaces the
  # site's files there); its demo practice works in build/bin/data/demo/.
  exec "$top/build/bin/varnoquiste"
fi
out="$top/out/demo"
mkdir -p "$out"
# vqrun rewrites its billing file in place: it works on a copy.
cp "$top/data/demo/demo837.txt" "$out/demo837.txt"
"$top/build/bin/vqrun" --data "$top/build/bin/data" --params "$top/data/demo.cfg" --out "$out" \
  "$out/demo837.txt"
