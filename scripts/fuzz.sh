#!/usr/bin/env bash
# Fuzzes the CODA reader, the decimal conversion and the sampler-format
# readers with libFuzzer, in the sanitizer tree build-asan/ that CI's
# sanitizer run also uses (needs clang++ and its runtime, which
# scripts/deps.sh installs).
#
#   scripts/fuzz.sh              replays every regression input, then fuzzes
#                                each harness briefly (30 s each)
#   scripts/fuzz.sh --long SECS [reader|decimal|formats]
#                                fuzzes each harness (or the one named) for
#                                SECS seconds, growing the corpus kept in
#                                build-asan/corpus-<name>
#
# A finding stops the run and leaves the input in build-asan/fuzz/artifacts/; keep
# it as a regression case in fuzz/regressions/<name>/ once the fault is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/trees.sh"
build="$root/build-asan"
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

tallymere_configure_asan
cmake --build "$build" --target "${harnesses[@]}"

# decimal_fuzz checks that the conversion ignores the process locale in a
# decimal-comma locale where one can be made.
tallymere_comma_locale "$build"

if [ "$mode" = short ]; then
    exec ctest --test-dir "$build" --output-on-failure --timeout 300 -R _fuzz_ -j "$(nproc)"
fi

mkdir -p "$build/fuzz/artifacts"
for harness in "${harnesses[@]}"; do
    name=${harness%_fuzz}
    corpus="$build/corpus-$name"
    mkdir -p "$corpus"
    echo "== $harness: $seconds s"
    "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/" \
        -dict="$root/fuzz/coda.dict" \
        "$corpus" "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name"
done
