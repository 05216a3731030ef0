#!/usr/bin/env bash
# Builds the model library, the command-line program and their tests with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs the
# tests there; any report fails the run. Leaks are caught by LeakSanitizer,
# or by valgrind when this machine does not let LeakSanitizer work (it needs
# ptrace, which some sandboxes forbid).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLYMERE_SANITIZE=ON -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF
cmake --build "$build" --target model_tests cli_tests tallymere-cli

# Proves that a leak really fails a run here before trusting a clean one.
leak_sanitizer_works() {
    local probe="$build/leak-probe"
    printf '#include <cstdlib>\nint main() { volatile void* p = std::malloc(64); p = nullptr; return p != nullptr; }\n' \
        >"$probe.cpp"
    "${CXX:-c++}" -fsanitize=address -g "$probe.cpp" -o "$probe"
    ! "$probe" >/dev/null 2>"$probe.log" && grep -q 'LeakSanitizer: detected memory leaks' "$probe.log"
}

if leak_sanitizer_works; then
    echo "LeakSanitizer works here: leaks fail the sanitizer run"
    ctest --test-dir "$build" --output-on-failure
else
    echo "LeakSanitizer cannot run here: checking leaks with valgrind instead"
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    ctest --test-dir "$build" --output-on-failure
    valgrind_build="$root/build-valgrind"
    cmake -S "$root" -B "$valgrind_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF
    cmake --build "$valgrind_build" --target model_tests cli_tests
    for tests in "$valgrind_build/tests/model/model_tests" "$valgrind_build/tests/cli/cli_tests"; do
        valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect \
            --error-exitcode=1 --quiet "$tests"
    done
fi
