#!/usr/bin/env bash
# Builds the model library and the suites whose code starts threads
# (tests/model/CMakeLists.txt lists them) with clang's ThreadSanitizer in
# build-tsan/ (scripts/trees.sh) and runs them; any data race or lock misuse
# fails the run. The reader's tests force several threads and tiny chunks on
# small texts, so the parallel read is exercised in seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/trees.sh"
build="$root/build-tsan"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

tallymere_configure_tsan
cmake --build "$build" --target model_thread_tests
# The calibration and reference runs (hundreds of fits, to test a sampler's
# distribution) are left to the test command: under ThreadSanitizer they take
# ten times as long, and the shorter fit tests run the same threaded code.
statistical='*Calibrat*:*AgreesWith*:*OnePeriodHasTheStaticFitsPosterior*'
"$build/tests/model/model_thread_tests" --gtest_brief=1 --gtest_filter="-$statistical"
