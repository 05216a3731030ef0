#!/usr/bin/env bash
# Every whole-process figure of the README's speed table in one run:
# bench/process-pairs.sh for report, ranks and pairs on the 1,000,000 x 20
# file and for report on the 20,011 x 30 file (the small-file guard), first
# with this build's tallymere-cli, then, when OTHER_CLI is given, with that
# program (another build, `main` say) on the same files right after. Prints
# the commit, the time and the load average before each table, since on a
# shared machine the wall times depend on them; the CPU times are the
# steadier figures. Makes the two benchmark files in /tmp when they are
# missing (a minute or two, 330 MB). Ends with the in-process figures of
# the same build on the large file (tallymere-bench, one round), so that the
# whole-process and the in-process ratios come from one run. Every process
# runs on the CPUs the script may use:
#
#   taskset -c 11,12 bench/speed-figures.sh BUILD_DIR [OTHER_CLI] [PAIRS]   # 2 CPUs
#
# PAIRS defaults to 7.
set -euo pipefail
build=${1:?usage: bench/speed-figures.sh BUILD_DIR [OTHER_CLI] [PAIRS]}
other=${2:-}
pairs=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/tallymere-bench"
large=/tmp/tallymere-bench-1000000x20-20260101.txt
small=/tmp/tallymere-bench-20011x30-20260101.txt

if [[ ! -f $large ]]; then
    "$bench" --rounds 1 --keep --orderings 0 --explorer-samples 0 >/dev/null
fi
if [[ ! -f $small ]]; then
    "$bench" --rounds 1 --keep --samples 20011 --individuals 30 --orderings 0 \
        --explorer-samples 0 >/dev/null
fi

echo "commit $(git -C "$here" rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC')"
run() {
    local title=$1 file=$2 command=$3 cli=$4
    echo
    echo "### $title"
    echo
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
    "$here/process-pairs.sh" "$build" "$file" "$pairs" "$command" "$cli"
}
for command in report ranks pairs; do
    run "$command, 1,000,000 x 20, this build" "$large" "$command" "$build/cli/tallymere-cli"
    if [[ -n $other ]]; then
        run "$command, 1,000,000 x 20, $other" "$large" "$command" "$other"
    fi
done
run "report, 20,011 x 30, this build" "$small" report "$build/cli/tallymere-cli"
if [[ -n $other ]]; then
    run "report, 20,011 x 30, $other" "$small" report "$other"
fi
echo
echo "### In process, this build, 1,000,000 x 20"
echo
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" --file "$large" --rounds 1 --orderings 0 --explorer-samples 0
