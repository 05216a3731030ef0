#!/usr/bin/env bash
# The build trees, configured in one place so that every script asking for
# a tree asks for it with the same options (a tree configured otherwise is
# rebuilt whole). Sourced by the other scripts; $root must be set.
#
#   build/       g++, Release: the program, every test and the benchmarks.
#                The test command, run.sh, the install and the .deb use it.
#   build-asan/  clang++, AddressSanitizer and UndefinedBehaviorSanitizer
#                with libFuzzer's coverage: the model and command-line tests
#                and the fuzz harnesses.
#   build-tsan/  clang++, ThreadSanitizer: the model and its threaded suites.

tallymere_configure_main() {
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON -DTALLYMERE_BUILD_BENCH=ON "$@"
}

# Line tables are all a sanitizer report needs to name files and lines, and
# cost far less to build than full debug information.
tallymere_sanitizer_flags="-O2 -gline-tables-only"

tallymere_configure_asan() {
    cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tallymere_sanitizer_flags" \
        -DTALLYMERE_SANITIZE=ON -DTALLYMERE_BUILD_FUZZ=ON -DTALLYMERE_BUILD_GUI=OFF \
        -DTALLYMERE_BUILD_BENCH=OFF -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}

tallymere_configure_tsan() {
    cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tallymere_sanitizer_flags" \
        -DTALLYMERE_SANITIZE_THREAD=ON -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF \
        -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}

# A private decimal-comma locale under $1/locales, found through LOCPATH, so
# that tests and fuzzers can check that numbers are read and written the same
# whatever the user's locale.
tallymere_comma_locale() {
    local locales="$1/locales"
    if [ ! -d "$locales/de_DE.UTF-8" ] && [ -f /usr/share/i18n/locales/de_DE ]; then
        mkdir -p "$locales"
        localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" ||
            echo "localedef failed: the locale checks will be skipped"
    fi
    if [ -d "$locales/de_DE.UTF-8" ]; then
        export LOCPATH="$locales"
    fi
}
