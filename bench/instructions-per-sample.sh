#!/usr/bin/env bash
# processBlock cost per input sample at 48 kHz, block 512, for the four situations that matter:
# settled silence, silence just after a hit, and a dense track on mono and stereo input.
# Instructions come from callgrind (repeatable from run to run and machine to machine); the
# wall-clock figures are the fastest of several native runs (they vary with the machine's load).
# Valgrind computes without flush-to-zero, so under it the detector's envelopes decay through the
# subnormals and never settle: its settled-silence count is that of the full computation ("*").
# The native run says whether silence had settled (the "settled" column).
#
#   bench/instructions-per-sample.sh [build-dir]      (needs valgrind; default build-dir: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
driver="$build/bench/corvane_block_cost"
repeats=5

command -v valgrind > /dev/null || { echo "valgrind is not installed (scripts/install-deps.sh)" >&2; exit 1; }
cmake --build "$build" --target corvane_block_cost > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" <<< "$2"; }

printf '%-32s %14s %14s %12s %8s\n' "scenario" "instr/sample" "ns/sample" "x realtime" "settled"

for scenario in "settled-silence 1" "settled-silence 2" "after-hit 1" "after-hit 2" "dense 1" "dense 2"; do
    set -- $scenario
    native="$("$driver" "$1" "$2" "$repeats")"
    samples="$(field samples "$native")"

    out="$work/callgrind.out"
    valgrind --tool=callgrind --toggle-collect='*measuredBlocks*' --callgrind-out-file="$out" \
        "$driver" "$1" "$2" 1 > /dev/null 2> "$work/valgrind.log" || { cat "$work/valgrind.log" >&2; exit 1; }
    instructions="$(awk '/^(summary|totals):/ { print $2; exit }' "$out")"

    inputs=$([ "$2" = 1 ] && echo mono || echo stereo)
    settled="$(field settled "$native")"
    mark=$([ "$1" = settled-silence ] && echo "*" || echo " ")
    printf '%-32s %13.1f%s %14.2f %12s %8s\n' "$1 $inputs" \
        "$(awk -v i="$instructions" -v s="$samples" 'BEGIN { print i / s }')" "$mark" \
        "$(field ns_per_sample "$native")" "$(field x_realtime "$native")" "${settled:--}"
done
