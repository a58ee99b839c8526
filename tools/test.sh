#!/usr/bin/env bash
# Sets up, builds and runs every test: all of them under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded ones also under ThreadSanitizer, and every reader of
# outside bytes under libFuzzer for a short while.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/ubsan.supp"

# One test process per core; VELMAR_TEST_JOBS sets another number.
jobs="${VELMAR_TEST_JOBS:-$(nproc)}"

# Code that runs on several threads is also checked by ThreadSanitizer: the suites named *Threads,
# one process per test as below, so they run side by side.
tsan="$here/build/tsan"
"$here/tools/build.sh" "$tsan" -DCMAKE_BUILD_TYPE=Debug -DVELMAR_TSAN=ON -DVELMAR_BUILD_BENCH=OFF -- velmar_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
(cd "$tsan" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --no-tests=error -j "$jobs" -R 'Threads[./]')

# Everything under AddressSanitizer and UndefinedBehaviorSanitizer, one process per test.
folder="$here/build/test"
"$here/tools/build.sh" "$folder" -DCMAKE_BUILD_TYPE=Debug -DVELMAR_SANITIZE=ON -DVELMAR_BUILD_BENCH=OFF
(cd "$folder" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --no-tests=error -j "$jobs")

# Each fuzz target for a short fixed time (README: the long run), as many at once as tests above;
# built unoptimised, which a run this short gains by.
VELMAR_FUZZ_OPT=-O0 VELMAR_FUZZ_JOBS="$jobs" "$here/tools/fuzz.sh" 10
