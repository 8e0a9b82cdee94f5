#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of runs
# (default 10 million), as many at a time as there are processors. Exits non-zero when any target
# finds a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-10000000}
BUILD=build-fuzz
JOBS=$(nproc)
# Line tables are all that a crash report needs.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DDORVANE_TESTS=OFF -DDORVANE_FUZZ=ON >/dev/null || exit 1
cmake --build "$BUILD" --target fuzz_all -j "$JOBS" >/dev/null || { echo "fuzz build failed"; exit 1; }
mkdir -p fuzz/out
TARGETS=(fuzz_payload fuzz_messageFile fuzz_yourData fuzz_lines fuzz_dates fuzz_queueFile)

# Runs one target on a copy of its corpus; a target that fails leaves fuzz/out/<target>.failed.
fuzz_one() {
    local target=$1 corpus
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$corpus/"
    "$BUILD/fuzz/$target" -runs="$RUNS" -max_len=4096 -timeout=10 -artifact_prefix="fuzz/out/$target-" \
        "$corpus" >"fuzz/out/$target.log" 2>&1 || touch "fuzz/out/$target.failed"
    rm -rf "$corpus"
}

rm -f fuzz/out/*.failed
for target in "${TARGETS[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
    fuzz_one "$target" &
done
wait

status=0
for target in "${TARGETS[@]}"; do
    if [ ! -e "fuzz/out/$target.failed" ]; then
        echo "fuzz: $target passed $RUNS runs"
    else
        echo "fuzz: $target FAILED (see fuzz/out/$target.log)"
        tail -n 30 "fuzz/out/$target.log"
        status=1
    fi
done
rm -rf /tmp/dorvane-fuzz-*
exit $status
