#!/usr/bin/env bash
# Sanitizer and fuzzing checks, after the plain suite (scripts/run-tests.sh):
#   build-asan  the whole suite, host tests included, under AddressSanitizer + UBSan (gcc);
#   build-tsan  the concurrency stress test under ThreadSanitizer (gcc);
#   build-fuzz  the libFuzzer targets (clang), each run for a bounded time on its seed corpus.
# The three trees build side by side (the framework's large files dominate each build and
# compile on one core each); the checks then run one after another.
# CORVANE_FUZZ_SECONDS sets the time per fuzzer (default 45).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cores="$(nproc)"
# The ASan tree is the largest (the framework twice: plug-in and test host); it gets most cores.
small_jobs=2
asan_jobs=$(( cores > small_jobs + 1 ? cores - small_jobs : 1 ))
fuzz_seconds="${CORVANE_FUZZ_SECONDS:-45}"
fuzzers=(fuzz_state fuzz_sample_file fuzz_text)
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

section() { printf '\n==== %s ====\n' "$1"; }

section "configure"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=address \
      -DCORVANE_BUILD_BENCHMARKS=OFF > "$logs/configure-asan.log"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_FUZZERS=ON \
      -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF > "$logs/configure-fuzz.log"
if [ -d tests/stress ]; then
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=thread \
          -DCORVANE_BUILD_BENCHMARKS=OFF > "$logs/configure-tsan.log"
fi

section "build (asan with $asan_jobs jobs; fuzz, then tsan, with $small_jobs beside it)"
pids=()
names=()
build() {
    local name="$1" jobs="$2"; shift 2
    ( cmake --build "$@" -j"$jobs" > "$logs/build-$name.log" 2>&1 ) &
    pids+=("$!")
    names+=("$name")
}
build asan "$asan_jobs" build-asan
(
    cmake --build build-fuzz --target "${fuzzers[@]}" -j"$small_jobs" > "$logs/build-fuzz.log" 2>&1
    if [ -d tests/stress ]; then
        cmake --build build-tsan --target corvane_stress_tests -j"$small_jobs" > "$logs/build-tsan.log" 2>&1
    fi
) &
pids+=("$!")
names+=("fuzz+tsan")

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "built: ${names[$i]}"
    else
        echo "BUILD FAILED: ${names[$i]}"
        tail -n 60 "$logs"/build-*.log
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1

section "AddressSanitizer + UndefinedBehaviorSanitizer: whole suite"
ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$cores"

if [ -d tests/stress ]; then
    section "ThreadSanitizer: concurrency stress"
    ctest --test-dir build-tsan -L stress --no-tests=error --output-on-failure
fi

section "libFuzzer: ${fuzz_seconds} s per target, side by side"
mkdir -p build-fuzz/artifacts
pids=()
for f in "${fuzzers[@]}"; do
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work="build-fuzz/corpus-work/$f"
    mkdir -p "$work"
    # A fixed seed makes the run repeatable: a failure here replays the same way on any machine,
    # and long exploratory runs (README) look for new inputs instead.
    ( build-fuzz/tests/fuzz/"$f" -seed=1 -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=4096 \
          -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$f-" \
          "$work" "tests/fuzz/corpus/$f" > "$logs/$f.log" 2>&1 ) &
    pids+=("$!")
done

failed=0
for i in "${!fuzzers[@]}"; do
    f="${fuzzers[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$f.log" | grep -o '[0-9]*$' || true)"
        echo "$f: ${runs:-?} inputs, no crash, leak or undefined behaviour"
    else
        echo "FUZZER FAILED: $f (reproducer in build-fuzz/artifacts/)"
        tail -n 80 "$logs/$f.log"
        failed=$(( failed + 1 ))
    fi
done

passed=$(( ${#fuzzers[@]} - failed ))
echo "fuzz: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
