#!/usr/bin/env bash
# Whole-process figures: runs, as pairs one after the other, a process that
# only parses FILE with fast_float on one thread (tallymere-bench
# --bare-parse) and `tallymere-cli COMMAND FILE`, each under /usr/bin/time,
# and prints every pair's wall time, CPU time (user + system) and peak memory
# and the median ratios. On a busy machine the CPU time is the steadier
# figure; the wall time is what a user waits for.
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

# Prints "WALL CPU KIB" (seconds, seconds, KiB) for one run of the command
# given.
timed() {
    local figures
    figures=$(mktemp)
    /usr/bin/time -f '%e %U %S %M' -o "$figures" "$@" >/dev/null
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$figures"
    rm -f "$figures"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "| pair | bare parse wall / CPU (s) | peak (MiB) | $command wall / CPU (s) | peak (MiB) | wall ratio | CPU ratio |"
echo "|---|---|---|---|---|---|---|"
ratios=()
cpuRatios=()
for pair in $(seq 1 "$pairs"); do
    read -r bare bareCpu bareKiB < <(timed "$bench" --bare-parse "$file")
    read -r run runCpu runKiB < <(timed "$cli" "$command" "$file")
    ratio=$(awk -v a="$run" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')
    cpuRatio=$(awk -v a="$runCpu" -v b="$bareCpu" 'BEGIN { printf "%.2f", a / b }')
    ratios+=("$ratio")
    cpuRatios+=("$cpuRatio")
    printf '| %d | %s / %s | %.1f | %s / %s | %.1f | %s | %s |\n' "$pair" "$bare" "$bareCpu" \
        "$(awk -v k="$bareKiB" 'BEGIN { print k / 1024 }')" "$run" "$runCpu" \
        "$(awk -v k="$runKiB" 'BEGIN { print k / 1024 }')" "$ratio" "$cpuRatio"
done
echo
echo "median wall ratio $(printf '%s\n' "${ratios[@]}" | median)," \
    "median CPU ratio $(printf '%s\n' "${cpuRatios[@]}" | median)"
