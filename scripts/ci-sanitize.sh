#!/usr/bin/env bash
# Builds the model library, the command-line program and their tests with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs the
# tests there; any report fails the run. Leaks are caught by LeakSanitizer,
# or by valgrind when this machine does not let LeakSanitizer work (it needs
# ptrace, which some sandboxes forbid). TALLYMERE_LEAK_CHECK=valgrind takes
# the valgrind road anyway.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLYMERE_SANITIZE=ON -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF \
    -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" --target model_tests cli_tests tallymere-cli

# Proves that a leak really fails a run here before trusting a clean one.
leak_sanitizer_works() {
    local probe="$build/leak-probe"
    printf '#include <cstdlib>\nint main() { volatile void* p = std::malloc(64); p = nullptr; return p != nullptr; }\n' \
        >"$probe.cpp"
    "${CXX:-c++}" -fsanitize=address -g "$probe.cpp" -o "$probe"
    ! "$probe" >/dev/null 2>"$probe.log" && grep -q 'LeakSanitizer: detected memory leaks' "$probe.log"
}

if [ "${TALLYMERE_LEAK_CHECK:-}" != valgrind ] && leak_sanitizer_works; then
    echo "LeakSanitizer works here: leaks fail the sanitizer run"
    ctest --test-dir "$build" --output-on-failure --timeout 300
else
    echo "Checking leaks with valgrind instead of LeakSanitizer"
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    ctest --test-dir "$build" --output-on-failure --timeout 300
    valgrind_build="$root/build-valgrind"
    cmake -S "$root" -B "$valgrind_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF -DBUILD_TESTING=ON \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build "$valgrind_build" --target model_tests cli_tests
    # The tests themselves passed above; valgrind only adds the leak check.
    # Its own verdict on them is not used: it computes long double in 64
    # bits, so the extended-precision tests fail under it.
    for tests in "$valgrind_build/tests/model/model_tests" "$valgrind_build/tests/cli/cli_tests"; do
        echo "== valgrind leak check: $tests"
        status=0
        valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect \
            --undef-value-errors=no --suppressions="$root/scripts/valgrind.supp" \
            --error-exitcode=99 --quiet "$tests" --gtest_brief=1 >/dev/null || status=$?
        if [ "$status" -eq 99 ]; then
            echo "valgrind found a leak or a memory error in $tests" >&2
            exit 1
        fi
    done
fi
