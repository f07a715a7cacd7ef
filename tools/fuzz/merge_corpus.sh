#!/usr/bin/env bash
# Folds the inputs the fuzzers found into the committed corpus, keeping only those that reach
# something new (libFuzzer's merge), so the corpus stays small enough for CI to replay in seconds.
#   tools/fuzz/merge_corpus.sh [build folder (build-address)]
set -euo pipefail
build=${1:-build-address}
root=$(cd "$(dirname "$0")/../.." && pwd)
for name in state state_xml preset impulse; do
    merged=$(mktemp -d)
    "$build/fuzz_$name" -merge=1 -timeout=5 -max_len=65536 "$merged" \
        "$root/tests/fuzz/corpus/$name" "$build/fuzz-seeds/$name" "$build/fuzz-found/$name/corpus" \
        > "$build/fuzz-found/$name-merge.log" 2>&1
    rm -rf "$root/tests/fuzz/corpus/$name"
    mv "$merged" "$root/tests/fuzz/corpus/$name"
    chmod 755 "$root/tests/fuzz/corpus/$name"
    echo "$name: $(ls "$root/tests/fuzz/corpus/$name" | wc -l) inputs, $(du -sh "$root/tests/fuzz/corpus/$name" | cut -f1)"
done
