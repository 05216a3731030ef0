#!/usr/bin/env bash
# Whole-process figures: runs, as pairs one after the other, a process that
# only parses FILE with fast_float on one thread (tallymere-bench
# --bare-parse) and `tallymere-cli COMMAND FILE`, each under /usr/bin/time,
# and prints every pair's wall time and peak memory and the median ratio.
# Process start, reading, analysis, output and exit all count: this is what
# a user waits for.
#
#   bench/process-pairs.sh BUILD_DIR FILE [PAIRS] [COMMAND] [CLI]
#
# PAIRS defaults to 7, COMMAND to report; CLI is the tallymere-cli to time
# (default BUILD_DIR/cli/tallymere-cli), so that another build's program can
# be compared on the same file.
set -euo pipefail
build=${1:?usage: bench/process-pairs.sh BUILD_DIR FILE [PAIRS] [COMMAND] [CLI]}
file=${2:?usage: bench/process-pairs.sh BUILD_DIR FILE [PAIRS] [COMMAND] [CLI]}
pairs=${3:-7}
command=${4:-report}
cli=${5:-$build/cli/tallymere-cli}
bench="$build/bench/tallymere-bench"

# Prints "SECONDS KIB" for one run of the command given.
timed() {
    local figures
    figures=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$figures" "$@" >/dev/null
    cat "$figures"
    rm -f "$figures"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "| pair | bare parse (s) | bare peak (MiB) | $command (s) | $command peak (MiB) | ratio |"
echo "|---|---|---|---|---|---|"
ratios=()
bares=()
runs=()
for pair in $(seq 1 "$pairs"); do
    read -r bare bareKiB < <(timed "$bench" --bare-parse "$file")
    read -r run runKiB < <(timed "$cli" "$command" "$file")
    ratio=$(awk -v a="$run" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')
    ratios+=("$ratio")
    bares+=("$bare")
    runs+=("$run")
    awk -v p="$pair" -v b="$bare" -v bk="$bareKiB" -v r="$run" -v rk="$runKiB" -v q="$ratio" \
        'BEGIN { printf "| %d | %.2f | %.1f | %.2f | %.1f | %s |\n", p, b, bk / 1024, r, rk / 1024, q }'
done
echo
echo "median bare parse $(printf '%s\n' "${bares[@]}" | median) s," \
    "median $command $(printf '%s\n' "${runs[@]}" | median) s," \
    "median ratio $(printf '%s\n' "${ratios[@]}" | median)"
