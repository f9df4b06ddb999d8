#!/usr/bin/env bash
# Exploratory fuzzing for developers (not part of CI): every libFuzzer target side by side,
# unseeded and bounded by time, each growing its own scratch corpus from the committed seeds.
#
#   scripts/fuzz-explore.sh [seconds per target, default 600] [target ...]
#
# The time-out per input is CI's (60 s): a sample file whose header claims a long length at a tiny
# rate is decoded and resampled up to the per-file cap (2^27 values), which takes seconds under the
# sanitizers and more on a loaded machine, bounded all the same.
#
# A finding lands in build-fuzz/findings/<target>-crash-* (or leak-, timeout-, oom-). Replay it
# with build-fuzz/tests/fuzz/<target> <file>, fix the fault, then commit the input to
# tests/fuzz/corpus/<target>/ under a name that says what it found (crash-..., hang-...), so CI
# replays it on every run from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
shift || true
fuzzers=("$@")
[ "${#fuzzers[@]}" -gt 0 ] || fuzzers=(fuzz_state fuzz_sample_file fuzz_text)

scripts/install-deps.sh
if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_FUZZERS=ON \
          -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF > /dev/null
fi
cmake --build build-fuzz --target "${fuzzers[@]}" -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
# A leak inside a system codec library that no caller can free (the file says which).
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p build-fuzz/findings build-fuzz/logs

pids=()
for f in "${fuzzers[@]}"; do
    work="build-fuzz/corpus-explore/$f"
    mkdir -p "$work"
    ( build-fuzz/tests/fuzz/"$f" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
          -artifact_prefix="build-fuzz/findings/$f-" "$work" "tests/fuzz/corpus/$f" \
          > "build-fuzz/logs/$f.log" 2>&1 ) &
    pids+=("$!")
done

found=0
for i in "${!fuzzers[@]}"; do
    f="${fuzzers[$i]}"
    status=0
    wait "${pids[$i]}" || status=$?
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/$f.log" | grep -o '[0-9]*$' || true)"
    if [ "$status" -eq 0 ]; then
        echo "$f: ${runs:-?} inputs in ${seconds} s, nothing found"
    else
        echo "$f: FINDING after ${runs:-?} inputs (build-fuzz/findings/, log build-fuzz/logs/$f.log)"
        found=1
    fi
done
exit "$found"
