#!/usr/bin/env bash
# Builds everything (installing what is missing) in build/ and runs every
# test there, on all the CPUs this process may use: the model, command-line
# and widget suites, and a replay of every fuzzing seed and regression input.
# (CI then fuzzes, under the sanitizers: scripts/ci-sanitize.sh.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
source "$root/scripts/trees.sh"
tallymere_configure_main
cmake --build "$root/build"
export QT_QPA_PLATFORM=offscreen
tallymere_comma_locale "$root/build"
ctest --test-dir "$root/build" --output-on-failure --timeout 300 -j "$(nproc)"
