#!/usr/bin/env bash
# Installs what building and testing need, checks that every C++ file is formatted, builds with
# assertions, runs every test, then runs the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# The first build is an optimised one (RelWithDebInfo, what packagers build) of the program and
# every test, so that a source that compiles only without optimisation fails here too; the
# assertions stay on. The sanitizer build is a Debug one of the program and the unit tests only.
# Both carry line tables for the reports of a crash or a sanitizer and no further debugging
# information: with full debugging information the optimised build took 1.4 times as long and
# 6 GB in place of 2, and the sanitizer build 13 GB in place of 7, more than a CI machine has.
set -uo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
# shellcheck disable=SC2086
ensure_packages $RUN_PACKAGES $TEST_PACKAGES || { echo "package installation failed"; exit 1; }

JOBS=$(nproc)
FLAGS="-D_GLIBCXX_ASSERTIONS -DQT_FORCE_ASSERTS"
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d /tmp/dorvane-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# Most tests spend their time waiting (for a window manager, a program's timer, a peer) and use a
# third of a processor or less: ctest runs three at a time for each processor, two under the
# sanitizers (where they use more). A test that keeps a processor busy, or checks that something
# takes less than a second or two, takes one of the processors named in ctest's resource file
# (tests/CMakeLists.txt): no more of those run at a time than there are processors.
TEST_JOBS=$((3 * JOBS))
SANITIZER_TEST_JOBS=$((2 * JOBS))
# Writes ctest's resource file: one slot of "processors" for each processor.
write_processors() {
    local slots=() i
    for ((i = 0; i < JOBS; i++)); do slots+=("{\"id\":\"$i\",\"slots\":1}"); done
    local IFS=,
    printf '{"version":{"major":1,"minor":0},"local":[{"processors":[%s]}]}\n' "${slots[*]}" >"$1"
}

status=0
echo "packages checked at ${SECONDS} s"
tools/checkFormat.sh || status=1
tools/checkLayers.sh || status=1
echo "checks done at ${SECONDS} s"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$FLAGS" >/dev/null || exit 1
cmake --build build-test -j "$JOBS" || exit 1
echo "built at ${SECONDS} s"
write_processors build-test/processors.json
(cd build-test && ctest --output-on-failure -j "$TEST_JOBS" --resource-spec-file processors.json) || status=1
echo "tests done at ${SECONDS} s"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DDORVANE_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS="$FLAGS" >/dev/null || exit 1
cmake --build build-asan -j "$JOBS" --target unit_tests || exit 1
echo "built under the sanitizers at ${SECONDS} s"
write_processors build-asan/processors.json
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest -L unit --output-on-failure \
    -j "$SANITIZER_TEST_JOBS" --resource-spec-file processors.json) || status=1
echo "tests under the sanitizers done at ${SECONDS} s"

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh 20000 || status=1
    echo "fuzzing done at ${SECONDS} s"
fi

echo "finished in ${SECONDS} s"
if [ $status -eq 0 ]; then echo "All test runs passed."; else echo "Some test runs FAILED."; fi
exit $status
