#!/usr/bin/env bash
# Folds the inputs the fuzzers found into the committed corpus: libFuzzer's merge keeps those that
# reach something new, and of those only the ones under 8 KB join, so the corpus stays small enough
# for CI to replay in seconds. Inputs already in the corpus (the named regression inputs) stay.
#   tools/fuzz/merge_corpus.sh [build folder (build-address)]
set -euo pipefail
build=${1:-build-address}
root=$(cd "$(dirname "$0")/../.." && pwd)
for name in state state_xml preset impulse; do
    merged=$(mktemp -d)
    "$build/fuzz_$name" -merge=1 -timeout=5 -max_len=65536 "$merged" \
        "$root/tests/fuzz/corpus/$name" "$build/fuzz-seeds/$name" "$build/fuzz-found/$name/corpus" \
        > "$build/fuzz-found/$name-merge.log" 2>&1
    find "$merged" -type f -size -8k -exec cp {} "$root/tests/fuzz/corpus/$name/" \;
    rm -rf "$merged"
    echo "$name: $(ls "$root/tests/fuzz/corpus/$name" | wc -l) inputs, $(du -sh "$root/tests/fuzz/corpus/$name" | cut -f1)"
done
