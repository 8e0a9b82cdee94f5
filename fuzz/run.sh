#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of runs
# (default 10 million). Exits non-zero when any target finds a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-10000000}
BUILD=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANE_TESTS=OFF \
    -DDORVANE_FUZZ=ON >/dev/null || exit 1
cmake --build "$BUILD" --target fuzz_all -j "$(nproc)" >/dev/null || { echo "fuzz build failed"; exit 1; }
mkdir -p fuzz/out
status=0
for target in fuzz_payload fuzz_messageFile fuzz_yourData fuzz_lines fuzz_dates fuzz_queueFile; do
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$corpus/"
    if "$BUILD/fuzz/$target" -runs="$RUNS" -max_len=4096 -timeout=10 -artifact_prefix="fuzz/out/$target-" \
        "$corpus" >"fuzz/out/$target.log" 2>&1; then
        echo "fuzz: $target passed $RUNS runs"
    else
        echo "fuzz: $target FAILED (see fuzz/out/$target.log)"
        tail -n 30 "fuzz/out/$target.log"
        status=1
    fi
    rm -rf "$corpus"
done
rm -rf /tmp/dorvane-fuzz-*
exit $status
