#!/usr/bin/env bash
# Configures and builds into build/.
#
# With GCC the build is guided by a profile of the "Process" road: an
# instrumented tree, build-pgo/ (only the programs the training runs), runs
# vqrun on a billing file of 20,000 bills made by gen837 (a seed of its own,
# every 50th bill rejected, so the error paths are trained too), at a fixed date and
# on a fresh copy of its data folder, so every machine trains on the same
# run; build/ is then built with the profile the run left in
# build-pgo/profile/. build/ keeps the profile's folder in its configuration,
# so a plain `cmake --build build` builds with the profile last trained.
# The training runs again whenever a program it runs or its data folder
# changed, or the profile is missing. With another compiler build/ is built
# without a profile.
# JOBS sets the number of parallel jobs (all processors by default).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
build="$top/build"
pgo="$top/build-pgo"
profile="$pgo/profile"
config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)

# The compiler CMake found for a tree (VQ_CXX_COMPILER_ID in its cache).
compiler_of() { sed -n 's/^VQ_CXX_COMPILER_ID:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null; }

# build/ keeps the compiler it was first configured with (a tree configured
# before its cache named the compiler is configured again to learn it).
if [ ! -f "$build/build.ninja" ] || [ -z "$(compiler_of "$build")" ]; then
  cmake -S "$top" -B "$build" "${config[@]}" >/dev/null
fi
if [ "$(compiler_of "$build")" = GNU ]; then
  if [ ! -f "$pgo/build.ninja" ] || [ -z "$(compiler_of "$pgo")" ]; then
    # The instrumented tree uses build/'s compiler.
    cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:FILEPATH=//p' "$build/CMakeCache.txt")"
    cmake -S "$top" -B "$pgo" "${config[@]}" -DCMAKE_CXX_COMPILER="$cxx" -DVQ_PROFILE_GENERATE="$profile" >/dev/null
  fi
  cmake --build "$pgo" -j"$jobs" --target vqrun gen837 vq_data
  # What the training depends on: its file's recipe, its two programs, the
  # data folder it copies and the parameters. The profile is trained again when any of it changed.
  sum="$pgo/profile.sum"
  train=(20000 3 50)  # gen837's bills, seed and rejected bills
  now_sum="$( (cd "$pgo" && echo "${train[*]}" && sha256sum bin/vqrun bench/gen837 && find bin/data -type f -print0 |
                sort -z | xargs -0 sha256sum && sha256sum "$top/data/demo.cfg") | sha256sum)"
  if [ ! -d "$profile" ] || [ ! -f "$sum" ] || [ "$(cat "$sum")" != "$now_sum" ]; then
    echo "Training the build's profile on the Process road"
    # The translation units rebuilt since the last training: a plain build of
    # build/ in between compiled them against the old profile, so their
    # objects there are rebuilt with the new one.
    stale=()
    [ -f "$sum" ] && mapfile -t stale < <(cd "$pgo" && find . -name '*.o' -newer "$sum")
    rm -rf "$profile" "$sum"
    work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
    cp -r "$pgo/bin/data" "$work/data"
    if "$pgo/bench/gen837" "${train[@]}" > "$work/bill.txt" &&
       "$pgo/bin/vqrun" --data "$work/data" --params "$top/data/demo.cfg" --now 1797872700 \
         --out "$work/out" "$work/bill.txt" > "$work/log" 2>&1; then
      echo "$now_sum" > "$sum"
      for o in "${stale[@]}"; do rm -f "$build/$o"; done
    else
      # A program that fails its training is built without a profile; the
      # suite then shows the fault.
      cat "$work/log" >&2 || true
      echo "warning: the training run failed; building without a profile" >&2
      rm -rf "$profile"
    fi
    rm -rf "$work"
  fi
  if ! grep -qxF "VQ_PROFILE_USE:PATH=$profile" "$build/CMakeCache.txt"; then
    cmake -S "$top" -B "$build" -DVQ_PROFILE_USE="$profile" >/dev/null
  fi
fi
cmake --build "$build" -j"$jobs"
