#!/usr/bin/env bash
# Builds Dorvane and the benchmark in Release (build-bench/), measures the receive road against
# baselines of our own in one run, prints the table and puts it at the top of bench/results.md
# (what the file held stays below it).
# Needs root for a network namespace of its own (otherwise port 9001 must be free).
#   bench/run.sh [dorvaneBench options, e.g. --runs 11 --messages 1000]
#   bench/run.sh --case busy   (one case only: printed, bench/results.md is left as it is)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
# shellcheck disable=SC2086
ensure_packages $RUN_PACKAGES iproute2 || { echo "package installation failed"; exit 1; }

JOBS=${BENCH_JOBS:-$(nproc)}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF -DDORVANE_BENCH=ON >/dev/null
cmake --build build-bench -j "$JOBS" --target dorvaneBench

COMMIT=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then COMMIT="$COMMIT (with local changes)"; fi
case " $* " in
*" --case "*) exec build-bench/bench/dorvaneBench --commit "$COMMIT" "$@" ;;
esac
# The new run goes on top; what the file held before (earlier runs and the studies written
# beside them) stays below it, its first heading made one of the file's sections.
NEW=$(mktemp)
trap 'rm -f "$NEW"' EXIT
status=0
build-bench/bench/dorvaneBench --out "$NEW" --commit "$COMMIT" "$@" || status=$?
[ -s "$NEW" ] || exit "$status"
if [ -f bench/results.md ]; then
    { cat "$NEW"; echo; sed '1s/^# .*/## An earlier run/' bench/results.md; } > bench/results.md.new
    mv bench/results.md.new bench/results.md
else
    cp "$NEW" bench/results.md
fi
echo "Written to bench/results.md"
exit "$status"
