#!/usr/bin/env bash
# processBlock cost per input sample at 48 kHz, block 512, for the four situations that matter:
# settled silence, silence just after a hit, and a dense track on mono and stereo input; then
# settled silence inside the plug-in's VST3 process call (the framework's wrapper included) at
# block 64 and 512, where the fixed cost per block shows.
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
cmake --build "$build" --target corvane_block_cost corvane_vst3_block_cost > /dev/null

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

# Inside the VST3 process call: corvane_vst3_block_cost calls the built bundle's process directly,
# as a DAW's audio thread does, on a fresh instance that has heard only zeros. Its filters and
# envelopes hold exact zeros, so silence settles under valgrind too: the count is that of settled
# silence, and "settled" says so (every measured call ran the engine's settled-silence block).
# The dense rows play the drum track (the in-process dense rows' input), copied into the input
# buffers between the calls. Counted: the calls from the measured loop into the wrapper's
# process, inclusive (the driver's loop around them and its copies are not).
vst3driver="$build/bench/corvane_vst3_block_cost"
echo
printf '%-32s %14s %14s %12s %8s\n' "inside the VST3 process call" "instr/sample" "instr/block" "ns/sample" "settled"

for case in "1 64" "2 64" "1 512" "2 512" "1 512 dense" "2 512 dense"; do
    set -- $case
    scenario="${3:-}"
    native="$("$vst3driver" "$1" "$2" "$repeats" $scenario)"

    out="$work/callgrind-vst3.out"
    valgrind --tool=callgrind --toggle-collect='*measuredBlocks*' --compress-strings=no --callgrind-out-file="$out" \
        "$vst3driver" "$1" "$2" 1 $scenario > /dev/null 2> "$work/valgrind.log" || { cat "$work/valgrind.log" >&2; exit 1; }

    # The inclusive cost line follows each calls= line; calls are counted over the whole run,
    # costs only inside the measured loop. Silence that has settled stays so, so the measured
    # calls all ran settled when at least as many settled blocks ran as were measured.
    read -r inclusive calls settledBlocks < <(awk '
        /^fn=/  { fn = substr($0, 4); next }
        /^cfn=/ { callee = substr($0, 5); next }
        /^calls=/ {
            split($1, c, "="); costLine = 1
            if (fn ~ /measuredBlocks/ && callee ~ /JuceVST3Component::process\(/) { calls += c[2]; take = 1 }
            if (callee ~ /processSettledSilence/) settled += c[2]
            next
        }
        costLine { if (take) inclusive += $NF; costLine = 0; take = 0 }
        END { print inclusive + 0, calls + 0, settled + 0 }' "$out")

    [ "$calls" -gt 0 ] || { echo "no process call counted" >&2; exit 1; }
    inputs=$([ "$1" = 1 ] && echo mono || echo stereo)
    if [ "$scenario" = dense ]; then
        label="dense $inputs, block $2"
        settled="-"
    else
        label="settled silence $inputs, block $2"
        settled="$([ "$settledBlocks" -ge "$calls" ] && echo yes || echo no)"
    fi

    printf '%-32s %14.1f %14.0f %14.2f %8s\n' "$label" \
        "$(awk -v i="$inclusive" -v n="$calls" -v b="$2" 'BEGIN { print i / (n * b) }')" \
        "$(awk -v i="$inclusive" -v n="$calls" 'BEGIN { print i / n }')" \
        "$(field ns_per_sample "$native")" "$settled"
done
