#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/deps.sh"
if [ ! -d "$top/tests/x12check/node_modules/node-x12" ]; then
  (cd "$top/tests/x12check" && npm ci --no-audit --no-fund --silent)
fi
bash "$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"
