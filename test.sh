#!/usr/bin/env bash
# Installs what building and testing need, checks that every C++ file is formatted, builds with
# assertions, runs every test, then runs the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# The first build is an optimised one (RelWithDebInfo, what packagers build) of the program and
# every test, so that a source that compiles only without optimisation fails here too; the
# assertions stay on. The sanitizer build is a Debug one of the program and the unit tests only,
# with line tables for its reports and no further debugging information (7 GB; with full debugging
# information for every test it took 13 GB beside the first build's 6, more than a CI machine has).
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

# Most tests spend their time waiting (for a window manager, a program's timer, a peer): ctest runs
# twice as many at a time as there are processors, and a test that keeps a processor busy counts
# as two (tests/CMakeLists.txt).
TEST_JOBS=$((2 * JOBS))

status=0
echo "packages checked at ${SECONDS} s"
tools/checkFormat.sh || status=1
tools/checkLayers.sh || status=1
echo "checks done at ${SECONDS} s"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$FLAGS" >/dev/null || exit 1
cmake --build build-test -j "$JOBS" || exit 1
echo "built at ${SECONDS} s"
(cd build-test && ctest --output-on-failure -j "$TEST_JOBS") || status=1
echo "tests done at ${SECONDS} s"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DDORVANE_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS="$FLAGS" >/dev/null || exit 1
cmake --build build-asan -j "$JOBS" --target unit_tests || exit 1
echo "built under the sanitizers at ${SECONDS} s"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest -L unit --output-on-failure -j "$TEST_JOBS") || status=1
echo "tests under the sanitizers done at ${SECONDS} s"

if [ -x fuzz/run.sh ]; then
    fuzz/run.sh 20000 || status=1
    echo "fuzzing done at ${SECONDS} s"
fi

echo "finished in ${SECONDS} s"
if [ $status -eq 0 ]; then echo "All test runs passed."; else echo "Some test runs FAILED."; fi
exit $status
