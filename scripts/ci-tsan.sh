#!/usr/bin/env bash
# Builds the model library and its tests with ThreadSanitizer in build-tsan/
# and runs them there; any data race or lock misuse fails the run. The
# reader's tests force several threads and tiny chunks on small texts, so the
# parallel read is exercised in seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tsan"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLYMERE_SANITIZE_THREAD=ON -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF \
    -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" --target model_tests
"$build/tests/model/model_tests" --gtest_brief=1
