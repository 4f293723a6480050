#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the suite in the
# normal tree (build/), the same suite in the sanitized tree (build-asan/:
# clang, AddressSanitizer and UndefinedBehaviorSanitizer), then a fixed number
# of fuzzing executions of every fuzz target (all at once, from a fixed seed:
# the same executions on every machine, so a commit's verdict does not depend
# on the machine's speed or load).
# With --quick, only the normal tree's suite.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
quick=false
[ "${1:-}" = --quick ] && quick=true
bash "$top/scripts/deps.sh"
if [ ! -d "$top/tests/x12check/node_modules/node-x12" ]; then
  (cd "$top/tests/x12check" && npm ci --no-audit --no-fund --silent)
fi
if $quick; then
  bash "$top/scripts/build.sh"
else
  # The sanitized tree builds beside the normal one.
  bash "$top/scripts/test-asan.sh" --build-only > "$top/build-asan.log" 2>&1 &
  asan=$!
  bash "$top/scripts/build.sh"
  wait "$asan" || { tail -n 50 "$top/build-asan.log"; exit 1; }
fi
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)")
$quick && exit 0
bash "$top/scripts/test-asan.sh"
bash "$top/scripts/fuzz.sh" --runs 25000 fuzz_billfile fuzz_remit fuzz_ctl fuzz_money:2000000
