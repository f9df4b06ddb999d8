#!/usr/bin/env bash
# Loading a 64-file kit (one-second stereo 16-bit WAV files at 44.1 kHz) into an engine at 48 kHz,
# 96 kHz and the files' own rate, against a plain libsndfile decode of the same files, in the same
# run: instructions from callgrind, counting only the load or the decode (corvane_load_cost).
#
#   bench/loading-instructions.sh [build-dir]      (needs valgrind and libsndfile; default build-dir: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
driver="$build/bench/corvane_load_cost"

command -v valgrind > /dev/null || { echo "valgrind is not installed (scripts/install-deps.sh)" >&2; exit 1; }
cmake --build "$build" --target corvane_load_cost > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

count() {
    valgrind --tool=callgrind --toggle-collect='*measured*' --callgrind-out-file="$work/callgrind.out" \
        "$driver" "$@" > /dev/null 2> "$work/valgrind.log" || { cat "$work/valgrind.log" >&2; exit 1; }
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}

plain="$(count 48000 plain-decode)"
printf '%-34s %14s %8s\n' "64 files, 44.1 kHz" "instructions" "x plain"
printf '%-34s %14s %8s\n' "plain libsndfile decode" "$plain" "1.00"

for rate in 48000 96000 44100; do
    load="$(count "$rate" load)"
    printf '%-34s %14s %8.2f\n' "load into a ${rate} Hz engine" "$load" "$(awk -v l="$load" -v p="$plain" 'BEGIN { print l / p }')"
done
