#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test; where
# clang++ is present it then replays the fuzz regression inputs and fuzzes the
# CODA reader for about a minute (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON -DTALLYMERE_BUILD_BENCH=ON
cmake --build "$root/build"
export QT_QPA_PLATFORM=offscreen
# A private decimal-comma locale, found through LOCPATH, lets the tests check
# that numbers are read and written the same whatever the user's locale.
locales="$root/build/locales"
if [ ! -d "$locales/de_DE.UTF-8" ] && [ -f /usr/share/i18n/locales/de_DE ]; then
    mkdir -p "$locales"
    localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" ||
        echo "localedef failed: the locale tests will be skipped"
fi
[ -d "$locales/de_DE.UTF-8" ] && export LOCPATH="$locales"
ctest --test-dir "$root/build" --output-on-failure --timeout 300
if command -v clang++ >/dev/null; then
    bash "$root/scripts/fuzz.sh"
else
    echo "clang++ not found: skipping the short fuzzing run"
fi
