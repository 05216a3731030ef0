#!/usr/bin/env bash
# Builds the model library, the command-line program, their tests and the
# fuzz harnesses with clang's AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ (scripts/trees.sh), runs the tests there, then replays every
# fuzzing seed and regression input and fuzzes each harness for a short while
# (TALLYMERE_FUZZ_SECONDS, 30 s). Any report fails the run.
#
# Leaks are caught by LeakSanitizer, or, where this machine does not let it
# work (it needs ptrace, which some sandboxes forbid), by valgrind over the
# suites that own memory across calls, in build/ that the test command has
# built. TALLYMERE_LEAK_CHECK=valgrind takes the valgrind road anyway.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/trees.sh"
build="$root/build-asan"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0

tallymere_configure_asan
cmake --build "$build"
tallymere_comma_locale "$build"

# Proves that a leak really fails a run here before trusting a clean one.
leak_sanitizer_works() {
    local probe="$build/leak-probe"
    printf '#include <cstdlib>\nint main() { volatile void* p = std::malloc(64); p = nullptr; return p != nullptr; }\n' \
        >"$probe.cpp"
    clang++ -fsanitize=address -g "$probe.cpp" -o "$probe"
    ! "$probe" >/dev/null 2>"$probe.log" && grep -q 'LeakSanitizer: detected memory leaks' "$probe.log"
}

# The calibration runs (hundreds of fits each, to test the sampler's
# distribution) are left to the test command: under the sanitizers they take
# ten times as long, and the shorter fit tests run the same code here.
statistical='^(FitCalibration|DynamicFitCalibration|PredictorReferenceFit|DynamicReferenceFit)|SliceUpdateLeavesTheConditionalOfLogSigmaInvariant|OnePeriodHasTheStaticFitsPosterior'
run_tests() {
    ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" -E "$statistical"
}

if [ "${TALLYMERE_LEAK_CHECK:-}" != valgrind ] && leak_sanitizer_works; then
    echo "LeakSanitizer works here: leaks fail the sanitizer run"
    run_tests
    exit 0
fi

echo "Checking leaks with valgrind instead of LeakSanitizer"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
run_tests

# The suites that build and drop what outlives one call: readers and their
# stores, the workspace, the fit and its output, the analysis, the report
# and every command-line command. The tests themselves passed above;
# valgrind only adds the leak check. Its own verdict on them is not used: it
# computes long double in 64 bits, so the extended-precision tests fail
# under it.
main="$root/build"
if [ ! -x "$main/tests/model/model_tests" ] || [ ! -x "$main/tests/cli/cli_tests" ]; then
    source "$root/scripts/deps.sh"
    tallymere_configure_main
    cmake --build "$main" --target model_tests cli_tests
fi
leak_suites='ReadCodaFile*:ReadCodaText*:CodaReader*:Cases/*:Formats/*:ContestTable*:ParallelRead*:SampleFilesTest*:SampleBuffer*:LoadingTest*:DominanceFit.*:FitOutputTest*:FitProvenance*:Analyze*:Tally*:ParallelTallyWalk*:HtmlReport*:ReportFile*:Strengths*:DiagnosticsTest*'
for tests in "$main/tests/model/model_tests --gtest_filter=$leak_suites" "$main/tests/cli/cli_tests"; do
    echo "== valgrind leak check: $tests"
    status=0
    # shellcheck disable=SC2086
    valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --undef-value-errors=no --suppressions="$root/scripts/valgrind.supp" \
        --error-exitcode=99 --quiet $tests --gtest_brief=1 >/dev/null || status=$?
    if [ "$status" -eq 99 ]; then
        echo "valgrind found a leak or a memory error in $tests" >&2
        exit 1
    fi
done
