#!/usr/bin/env bash
# Fuzzing runs of the libFuzzer targets of the sanitized tree, all targets at
# once, each in its own process.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]    (60 seconds; every target)
# Inputs found to reach new code are kept in build-asan/fuzz/TARGET (the next
# run starts from them too); the committed inputs in tests/fuzz/corpus/TARGET
# and the public samples are read, never written. A finding is saved as
# build-asan/fuzz/TARGET-crash-* (or -leak-, -timeout-, -oom-) and fails the
# run; its log is build-asan/fuzz/TARGET.log. FUZZ_ARGS adds libFuzzer options.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
b="$top/build-asan"
secs="${1:-60}"; shift || true
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(fuzz_billfile fuzz_remit fuzz_ctl fuzz_money)
for t in "${targets[@]}"; do [ -x "$b/tests/$t" ] || bash "$top/scripts/test-asan.sh" --build-only >/dev/null; done
source "$top/scripts/sanitizer-env.sh"
samples="$top/../shared/x12-samples"
work="$b/fuzz"; mkdir -p "$work"
pids=()
for t in "${targets[@]}"; do
  dirs=("$work/$t" "$top/tests/fuzz/corpus/$t")
  case "$t" in
    fuzz_billfile) [ -d "$samples/X222A1" ] && dirs+=("$samples/X222A1") ;;
    fuzz_remit) [ -d "$samples/X221A1" ] && dirs+=("$samples/X221A1") ;;
  esac
  mkdir -p "$work/$t"
  # shellcheck disable=SC2086
  (cd "$work" && "$b/tests/$t" -max_total_time="$secs" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
     -artifact_prefix="$work/$t-" ${FUZZ_ARGS:-} "${dirs[@]}" > "$work/$t.log" 2>&1) &
  pids+=($!)
done
failed=0 nfailed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "$t: $(grep -E '^stat::number_of_executed_units' "$work/$t.log" | awk '{ print $2 }') runs, no finding"
  else
    failed=1 nfailed=$((nfailed + 1))
    echo "$t: FINDING (log $work/$t.log)"
    grep -E 'INVARIANT BROKEN|ERROR: |runtime error|SUMMARY|Test unit written' "$work/$t.log" | head -n 8
  fi
done
# The closing line counts the targets that ran without a finding.
echo "fuzz: $(( ${#targets[@]} - nfailed )) passed, $nfailed failed"
exit "$failed"
