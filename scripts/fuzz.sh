#!/usr/bin/env bash
# Fuzzing runs of the libFuzzer targets of the sanitized tree, every target
# (or those named) at once, each in its own process.
#
#   bash scripts/fuzz.sh --runs N [TARGET[:N]...]
#       The test command's run: each target replays its committed inputs
#       (tests/fuzz/corpus/TARGET and the public samples), then makes N
#       executions in all (or the N after its name) from seed 1, never a
#       duration. What a run tries depends on the commit, not on the
#       machine's speed or load: the inputs are given in a fixed order, the
#       scratch folder has a fixed name and is in memory, the clock is
#       pinned, address randomisation, the process id and the letters of
#       temporary names are fixed, and the mutations learnt from compared
#       values (some of them addresses) are off. New inputs go to
#       build-asan/fuzz-runs/TARGET, emptied first.
#
#   bash scripts/fuzz.sh [--jobs J] SECONDS [TARGET...]
#       A long run bounded by time (with J worker processes per target in
#       libFuzzer's fork mode). It starts from, and adds to, the corpus in
#       $VQ_FUZZ_DIR/TARGET (default ~/.cache/varnoquiste-fuzz), outside the
#       source tree; its scratch files go to /dev/shm where there is one. A
#       finding from such a run is made a committed input of
#       tests/fuzz/corpus/TARGET together with its fix.
#
# A finding is saved as OUT/TARGET-crash-* (or -leak-, -timeout-, -oom-),
# where OUT is build-asan/fuzz-runs or $VQ_FUZZ_DIR, and fails the run; its
# log is OUT/TARGET.log. FUZZ_ARGS adds libFuzzer options; VQ_FUZZ_BIN names
# another folder of the targets (a copy, so that a long run goes on while the
# tree is rebuilt).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
b="$top/build-asan"
bin="${VQ_FUZZ_BIN:-$b/tests}"
runs="" jobs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) break ;;
  esac
done
secs=""
if [ -z "$runs" ]; then secs="${1:-600}"; shift || true; fi
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(fuzz_billfile fuzz_remit fuzz_ctl fuzz_money)
for t in "${targets[@]}"; do [ -x "$bin/${t%%:*}" ] || bash "$top/scripts/test-asan.sh" --build-only >/dev/null; done
source "$top/scripts/sanitizer-env.sh"
samples="$top/../shared/x12-samples"

if [ -n "$runs" ]; then
  out="$b/fuzz-runs"
else
  out="${VQ_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varnoquiste-fuzz}"
fi
mkdir -p "$out"

# Without address randomisation where the system allows it: nothing of a run
# may depend on where things were loaded.
# The process ids are fixed too where the system allows a namespace of
# them: temporary names carry the writer's id, and its digits would count.
norand=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norand=(setarch "$(uname -m)" -R); fi
if unshare -p -f --kill-child true 2>/dev/null; then
  norand=(unshare -p -f --kill-child -- sh -c '"$@"; exit $?' sh "${norand[@]}")
elif unshare -U -r -p -f --kill-child true 2>/dev/null; then
  norand=(unshare -U -r -p -f --kill-child -- sh -c '"$@"; exit $?' sh "${norand[@]}")
fi

# Scratch files in memory where there is a memory file system: there a
# folder lists its files in the same order whatever was removed from it.
shm=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=/dev/shm

pids=()
for i in "${!targets[@]}"; do
  t="${targets[$i]%%:*}" n="$runs"
  [ "$t" = "${targets[$i]}" ] || n="${targets[$i]#*:}"
  targets[$i]="$t"
  seeds=("$top/tests/fuzz/corpus/$t")
  opts=(-timeout=60 -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$out/$t-")
  case "$t" in
    fuzz_billfile) [ -d "$samples/X222A1" ] && seeds+=("$samples/X222A1") ;;
    fuzz_remit) [ -d "$samples/X221A1" ] && seeds+=("$samples/X221A1") ;;
  esac
  case "$t" in
    fuzz_billfile|fuzz_remit) opts+=(-max_len=65536 -dict="$top/tests/fuzz/x12.dict") ;;
  esac
  rm -f "$out/$t-crash-"* "$out/$t-leak-"* "$out/$t-timeout-"* "$out/$t-oom-"* "$out/$t-slow-unit-"*
  if [ -n "$runs" ]; then
    # The seeds as one sorted list: the order a directory lists its files in
    # differs from one file system to the next.
    list="$out/$t.seeds"
    find "${seeds[@]}" -type f 2>/dev/null | LC_ALL=C sort | paste -sd, - > "$list"
    rm -rf "$out/$t"; mkdir -p "$out/$t"
    scratch="$shm/vqfuzz-runs/$t"
    rm -rf "$scratch"; mkdir -p "$(dirname "$scratch")"
    # shellcheck disable=SC2086
    (cd "$out" && VQ_FUZZ_SCRATCH="$scratch" "${norand[@]}" "$bin/$t" -runs="$n" -seed=1 -use_cmp=0 -use_memmem=0 "${opts[@]}" \
       -seed_inputs=@"$list" ${FUZZ_ARGS:-} "$out/$t" > "$out/$t.log" 2>&1; rc=$?; rm -rf "$scratch"; exit $rc) &
  else
    mkdir -p "$out/$t"
    [ -d /dev/shm ] && export TMPDIR=/dev/shm
    mode=()
    [ "$jobs" -gt 1 ] && mode=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
    # shellcheck disable=SC2086
    (cd "$out" && "$bin/$t" -max_total_time="$secs" "${mode[@]}" "${opts[@]}" ${FUZZ_ARGS:-} \
       "$out/$t" "${seeds[@]}" > "$out/$t.log" 2>&1) &
  fi
  pids+=($!)
done
failed=0 nfailed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    n="$(grep -E '^stat::number_of_executed_units' "$out/$t.log" | awk '{ s += $2 } END { print s + 0 }')"
    cov="$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$out/$t.log" | tail -n 1)"
    echo "$t: $n runs, ${cov:-no coverage line}, no finding"
  else
    failed=1 nfailed=$((nfailed + 1))
    echo "$t: FINDING (log $out/$t.log)"
    grep -E 'INVARIANT BROKEN|ERROR: |runtime error|SUMMARY|Test unit written|Base64' "$out/$t.log" | head -n 8
  fi
done
# The closing line counts the targets that ran without a finding.
echo "fuzz: $(( ${#targets[@]} - nfailed )) passed, $nfailed failed"
exit "$failed"
