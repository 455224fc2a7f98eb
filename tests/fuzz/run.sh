#!/bin/sh
# Builds the option reader's fuzz target with clang's libFuzzer and runs it for the given number
# of seconds (default 60), starting from the corpus kept beside this script.
set -eu
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
sh scripts/install-deps.sh clang libclang-rt-14-dev
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc -Iinclude tests/fuzz/options_fuzz.cpp src/options.cpp -o "$work/options_fuzz"
cp -r tests/fuzz/corpus "$work/corpus"
"$work/options_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 \
    "$work/corpus" 2>"$work/log" || { cat "$work/log"; exit 1; }
tail -1 "$work/log"
echo "fuzzing: 1 passed, 0 failed"
