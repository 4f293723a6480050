#!/usr/bin/env bash
# Builds the sanitized tree (build-asan: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer coverage and the fuzz targets) and
# runs the whole suite in it with the init-order and leak checks on; any
# sanitizer report fails its test. With --build-only it only builds.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
b="$top/build-asan"
if [ ! -f "$b/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=ON >/dev/null
fi
cmake --build "$b" -j"${JOBS:-$(nproc)}"
[ "${1:-}" = --build-only ] && exit 0
if [ ! -d "$top/tests/x12check/node_modules/node-x12" ]; then
  (cd "$top/tests/x12check" && npm ci --no-audit --no-fund --silent)
fi
source "$top/scripts/sanitizer-env.sh"
cd "$b"
ctest --output-on-failure -j"${JOBS:-$(nproc)}" "${VQ_ASAN_CTEST_ARGS[@]}"
