#!/usr/bin/env bash
# Installs what is needed, builds, and processes the demo billing file with
# the demo data folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
out="$top/out/demo"
mkdir -p "$out"
# vqrun rewrites its billing file in place: it works on a copy.
cp "$top/data/demo/demo837.txt" "$out/demo837.txt"
"$top/build/bench/vqrun" --data "$top/build/bench/data" --params "$top/data/demo.cfg" --out "$out" \
  "$out/demo837.txt"
