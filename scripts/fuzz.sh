#!/usr/bin/env bash
# Fuzzes the CODA reader, the decimal conversion and the sampler-format
# readers with libFuzzer (needs
# clang++ and its runtime, which scripts/deps.sh installs).
#
#   scripts/fuzz.sh              replays every regression input, then fuzzes
#                                each harness briefly (30 s each)
#   scripts/fuzz.sh --long SECS [reader|decimal|formats]
#                                fuzzes each harness (or the one named) for
#                                SECS seconds, growing the corpus kept in
#                                build-fuzz/corpus-<name>
#
# A finding stops the run and leaves the input in build-fuzz/artifacts/; keep
# it as a regression case in fuzz/regressions/<name>/ once the fault is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
harnesses=(reader_fuzz decimal_fuzz formats_fuzz)

mode=short
seconds=0
usage="usage: scripts/fuzz.sh [--long SECONDS [reader|decimal|formats]]"
if [ "${1:-}" = "--long" ] && [[ "${2:-}" =~ ^[0-9]+$ ]]; then
    mode=long
    seconds=$2
    case "${3:-}" in
    "") ;;
    reader | decimal | formats) harnesses=("$3_fuzz") ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
elif [ $# -gt 0 ]; then
    echo "$usage" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTALLYMERE_BUILD_FUZZ=ON \
    -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_BENCH=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" --target "${harnesses[@]}"

# A private German locale (decimal comma) lets decimal_fuzz check that the
# conversion ignores the process locale; glibc finds it through LOCPATH.
locales="$build/locales"
if [ ! -d "$locales/de_DE.UTF-8" ] && [ -f /usr/share/i18n/locales/de_DE ]; then
    mkdir -p "$locales"
    localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" || echo "localedef failed: fuzzing in the C locale"
fi
if [ -d "$locales/de_DE.UTF-8" ]; then
    export LOCPATH="$locales"
fi

if [ "$mode" = short ]; then
    exec ctest --test-dir "$build" --output-on-failure --timeout 300
fi

mkdir -p "$build/artifacts"
for harness in "${harnesses[@]}"; do
    name=${harness%_fuzz}
    corpus="$build/corpus-$name"
    mkdir -p "$corpus"
    echo "== $harness: $seconds s"
    "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
        -dict="$root/fuzz/coda.dict" \
        "$corpus" "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name"
done
