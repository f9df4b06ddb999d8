#!/usr/bin/env bash
# Sanitizer and fuzzing checks, beside or after the plain suite (scripts/run-tests.sh):
#   build-asan  the whole suite, host tests included, under AddressSanitizer + UBSan (gcc);
#   build-tsan  the concurrency stress test under ThreadSanitizer (gcc);
#   build-fuzz  the libFuzzer targets (clang): each replays its committed corpus, then tries a fixed
#               number of new inputs from a fixed seed.
#
#   scripts/run-hardening.sh [all|build|check]     (default: all = build, then check)
#
# build: the three trees configure and build side by side, each only the targets its checks run;
#        the framework's large unity files dominate and compile on one core each.
# check: the fuzzers and the TSan stress test run beside the ASan suite, whose window session
#        keeps one core busy for minutes while the others are free.
# Every check runs to its end; the script fails if any of them failed.
# CORVANE_FUZZ_RUNS sets the number of new inputs for every fuzzer (defaults below); exploratory runs
# bounded by time are scripts/fuzz-explore.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-all}"
case "$mode" in
    all | build | check) ;;
    *) echo "usage: $0 [all|build|check]" >&2; exit 2 ;;
esac

cores="$(nproc)"
fuzzers=(fuzz_state fuzz_sample_file fuzz_text)
# New inputs per target, for about a minute each on an idle 8-core machine (a sample file input
# decodes audio, a text input only parses it).
declare -A fuzz_runs=([fuzz_state]=30000 [fuzz_sample_file]=6000 [fuzz_text]=100000)
if [ -n "${CORVANE_FUZZ_RUNS:-}" ]; then
    for f in "${fuzzers[@]}"; do fuzz_runs[$f]="$CORVANE_FUZZ_RUNS"; done
fi
logs="build-logs"
mkdir -p "$logs"

export ASAN_OPTIONS="detect_leaks=1"
# A leak inside a system codec library that no caller can free (the file says which).
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

section() { printf '\n==== %s ====\n' "$1"; }
seconds_since() { echo $(( $(date +%s) - $1 )); }

build_trees() {
    scripts/install-deps.sh

    section "configure"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=address \
          -DCORVANE_BUILD_BENCHMARKS=OFF > "$logs/configure-asan.log"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_FUZZERS=ON \
          -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF > "$logs/configure-fuzz.log"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=thread \
          -DCORVANE_BUILD_BENCHMARKS=OFF > "$logs/configure-tsan.log"

    # The ASan tree is the largest (the framework twice: plug-in and test host); it gets most
    # cores, the two small trees share the rest.
    local small_jobs=2
    local asan_jobs=$(( cores > small_jobs + 1 ? cores - small_jobs : 1 ))
    section "build (asan with $asan_jobs jobs; fuzz, then tsan, with $small_jobs beside it)"
    local pids=() names=() start
    start="$(date +%s)"
    ( cmake --build build-asan -j"$asan_jobs" > "$logs/build-asan.log" 2>&1
      echo "asan tree: $(seconds_since "$start") s" ) &
    pids+=("$!")
    names+=("asan")
    ( cmake --build build-fuzz --target "${fuzzers[@]}" -j"$small_jobs" > "$logs/build-fuzz.log" 2>&1
      echo "fuzz tree: $(seconds_since "$start") s"
      cmake --build build-tsan --target corvane_stress_tests -j"$small_jobs" > "$logs/build-tsan.log" 2>&1
      echo "tsan tree: $(seconds_since "$start") s" ) &
    pids+=("$!")
    names+=("fuzz+tsan")

    local failed=0 i
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            echo "BUILD FAILED: ${names[$i]}"
            failed=1
        fi
    done

    if [ "$failed" -ne 0 ]; then
        tail -n 60 "$logs"/build-*.log
        return 1
    fi
    echo "built: asan, fuzz, tsan"
}

start_fuzzers() {
    mkdir -p build-fuzz/artifacts
    fuzz_pids=()
    local f work
    for f in "${fuzzers[@]}"; do
        # A bounded count from a fixed seed, never a time limit: the same commit tries the same
        # inputs on any machine, however fast or loaded, so the verdict cannot change by chance.
        # New inputs go to a scratch corpus made empty first; the committed corpus stays as it is.
        work="build-fuzz/corpus-work/$f"
        rm -rf "$work"
        mkdir -p "$work"
        ( build-fuzz/tests/fuzz/"$f" -seed=1 -runs="${fuzz_runs[$f]}" -timeout=60 -rss_limit_mb=4096 \
              -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$f-" \
              "$work" "tests/fuzz/corpus/$f" > "$logs/$f.log" 2>&1 ) &
        fuzz_pids+=("$!")
    done
}

# Prints each fuzzer's verdict; returns the number that failed.
finish_fuzzers() {
    local failed=0 i f status runs
    for i in "${!fuzzers[@]}"; do
        f="${fuzzers[$i]}"
        status=0
        wait "${fuzz_pids[$i]}" || status=$?
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$f.log" | grep -o '[0-9]*$' || true)"
        if [ "$status" -eq 0 ]; then
            echo "$f: ${runs:-?} inputs, no crash, leak or undefined behaviour"
        else
            echo "FUZZER FAILED: $f after ${runs:-?} inputs (reproducer in build-fuzz/artifacts/)"
            tail -n 80 "$logs/$f.log"
            failed=$(( failed + 1 ))
        fi
    done
    return "$failed"
}

run_checks() {
    local start failed=0 fuzz_failed=0
    start="$(date +%s)"

    start_fuzzers

    section "AddressSanitizer + UndefinedBehaviorSanitizer: whole suite"
    # Three cores stay with the fuzzers.
    local asan_jobs=$(( cores > 4 ? cores - 3 : 1 ))
    ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$asan_jobs" || failed=1
    echo "asan suite: $(seconds_since "$start") s"

    section "ThreadSanitizer: concurrency stress"
    ctest --test-dir build-tsan -L stress --no-tests=error --output-on-failure || failed=1

    section "libFuzzer: the committed corpus, then a fixed number of new inputs per target from seed 1"
    finish_fuzzers || fuzz_failed=$?
    echo "checks: $(seconds_since "$start") s"

    local passed=$(( ${#fuzzers[@]} - fuzz_failed ))
    echo "fuzz: ${passed} passed, ${fuzz_failed} failed"
    [ "$failed" -eq 0 ] && [ "$fuzz_failed" -eq 0 ]
}

case "$mode" in
    build) build_trees ;;
    check) run_checks ;;
    all) build_trees && run_checks ;;
esac
