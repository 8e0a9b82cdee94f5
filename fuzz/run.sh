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

# Runs one target on a copy of its corpus; its exit status is the fuzzer's.
fuzz_one() {
    local target=$1 corpus result
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$corpus/"
    "$BUILD/fuzz/$target" -runs="$RUNS" -max_len=4096 -timeout=10 -artifact_prefix="fuzz/out/$target-" \
        "$corpus" >"fuzz/out/$target.log" 2>&1
    result=$?
    rm -rf "$corpus"
    return $result
}

declare -A running=()
declare -A failed=()
# Waits for one of the running targets to end and records how it ended.
wait_one() {
    local pid target
    wait -n -p pid "${!running[@]}"
    local result=$?
    target=${running[$pid]}
    unset "running[$pid]"
    [ $result -eq 0 ] || failed[$target]=1
}
for target in "${TARGETS[@]}"; do
    [ ${#running[@]} -ge "$JOBS" ] && wait_one
    fuzz_one "$target" &
    running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do
    wait_one
done

status=0
for target in "${TARGETS[@]}"; do
    if [ -z "${failed[$target]:-}" ]; then
        echo "fuzz: $target passed $RUNS runs"
    else
        echo "fuzz: $target FAILED (see fuzz/out/$target.log)"
        tail -n 30 "fuzz/out/$target.log"
        status=1
    fi
done
rm -rf /tmp/dorvane-fuzz-*
exit $status
