#!/usr/bin/env bash
# Whole-process figures: runs, as pairs one after the other, the limit (a
# process that only parses FILE with fast_float, cut into one range per
# thread: tallymere-bare-parse --threads N) and `tallymere-cli COMMAND FILE`,
# each under /usr/bin/time, and prints every pair's wall time, CPU time
# (user + system) and peak memory and the median ratios. On a busy machine
# the CPU time is the steadier figure; the wall time is what a user waits
# for. Process start, reading, analysis, output and exit all count.
#
#   [taskset -c CPUS] bench/process-pairs.sh BUILD_DIR FILE [PAIRS] [COMMAND] [CLI]
#
# PAIRS defaults to 7, COMMAND to report; CLI is the tallymere-cli to time
# (default BUILD_DIR/cli/tallymere-cli), so that another build's program can
# be compared on the same file. Both processes run on the CPUs the script
# may use (taskset limits both); the limit takes one thread per CPU (nproc),
# or THREADS, and tallymere-cli its own rule, or --threads THREADS too when
# THREADS is set.
set -euo pipefail
build=${1:?usage: bench/process-pairs.sh BUILD_DIR FILE [PAIRS] [COMMAND] [CLI]}
file=${2:?usage: bench/process-pairs.sh BUILD_DIR FILE [PAIRS] [COMMAND] [CLI]}
pairs=${3:-7}
command=${4:-report}
cli=${5:-$build/cli/tallymere-cli}
limit="$build/bench/tallymere-bare-parse"
threads=${THREADS:-$(nproc)}
cliThreads=()
if [[ -n ${THREADS:-} ]]; then
    cliThreads=(--threads "$THREADS")
fi

# Prints "WALL CPU KIB" (seconds, seconds, KiB) for one run of the command
# given. The wall time is taken around /usr/bin/time to the millisecond
# (its own %e has hundredths, too coarse for a limit of 0.06 s).
timed() {
    local figures start end
    figures=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$figures" "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) '{ printf "%.3f %.2f %s\n", ns / 1e9, $1 + $2, $3 }' "$figures"
    rm -f "$figures"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$(nproc) CPUs; the limit on $threads threads"
echo
echo "| pair | limit wall / CPU (s) | peak (MiB) | $command wall / CPU (s) | peak (MiB) | wall ratio | CPU ratio |"
echo "|---|---|---|---|---|---|---|"
ratios=()
cpuRatios=()
for pair in $(seq 1 "$pairs"); do
    read -r bare bareCpu bareKiB < <(timed "$limit" --threads "$threads" "$file")
    read -r run runCpu runKiB < <(timed "$cli" "$command" "$file" "${cliThreads[@]}")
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
