#!/usr/bin/env bash
# Runs every fuzzer for a while, two at a time, from the committed corpus plus fresh seeds.
#   tools/fuzz/run_fuzzers.sh [build folder (build-address)] [seconds each (600)]
# New inputs go to <build>/fuzz-found/<name>/corpus; crashes, hangs (over 1 s) and leaks are saved
# beside it as crash-*, timeout-* and leak-*, and each run's log as <name>.log. Fold what was
# found into the committed corpus with tools/fuzz/merge_corpus.sh.
set -euo pipefail
build=${1:-build-address}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/../.." && pwd)
fuzzers=(state state_xml preset impulse)

rm -rf "$build/fuzz-seeds"
"$build/vesperine_fuzz_seeds" "$build/fuzz-seeds"

run_one() {
    local name=$1 out="$build/fuzz-found/$1"
    mkdir -p "$out/corpus"
    "$build/fuzz_$name" "$out/corpus" "$root/tests/fuzz/corpus/$name" "$build/fuzz-seeds/$name" \
        -max_total_time="$seconds" -timeout=1 -max_len=65536 -rss_limit_mb=4096 \
        -artifact_prefix="$out/" -print_final_stats=1 > "$out.log" 2>&1 || true
    local crashes
    crashes=$(find "$out" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
    echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out.log" || echo 'no stats') · findings: $crashes"
}

for ((i = 0; i < ${#fuzzers[@]}; i += 2)); do
    run_one "${fuzzers[i]}" &
    if ((i + 1 < ${#fuzzers[@]})); then run_one "${fuzzers[i + 1]}" & fi
    wait
done
