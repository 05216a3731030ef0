#!/usr/bin/env bash
# Times the desktop fit of a contest table against `tallymere-cli fit` on
# two data sets of the R package BradleyTerry2: the chameleons (35
# individuals, 106 contests) and the flat lizards (77 individuals, 100
# contests), with the default settings (4 chains x 5,000 draws after 1,000
# warm-up sweeps) and one seed.
#
#   bash bench/desktop-fit.sh [BUILD_DIR] [ROUNDS] [CORES]
#
# CORES (a taskset list, e.g. 2-4) pins both programs to the same cores;
# the rounds alternate the two. The command line is timed as a whole process
# with /usr/bin/time (start-up, reading the table, the fit, its summary and
# writing the draws); the desktop by tallymere-desktop-fit-bench, from the
# fit dialog's OK to the Settings window's show event, offscreen. Installs
# R and BradleyTerry2 (Debian r-cran-bradleyterry2) on demand to export the
# data; neither is ever needed to build or test tallymere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
cores=${3:-}
cli=$build/cli/tallymere-cli
desktop=$build/bench/tallymere-desktop-fit-bench
for program in "$cli" "$desktop"; do
    [ -x "$program" ] || {
        echo "no $program: build with -DTALLYMERE_BUILD_BENCH=ON (and the desktop program)" >&2
        exit 2
    }
done

install_if_missing() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$1"
}
install_if_missing r-base-core
install_if_missing r-cran-bradleyterry2
install_if_missing bc

work=$(mktemp -d /tmp/tallymere-desktop-fit.XXXXXX)
trap 'rm -rf "$work"' EXIT
Rscript "$root/bench/peers/bradleyterry2-tables.R" "$work"

pinned() {
    if [ -n "$cores" ]; then taskset -c "$cores" "$@"; else "$@"; fi
}
seed=1
for data in chameleons flatlizards; do
    table=$work/$data.csv
    for round in $(seq "$rounds"); do
        rm -rf "$work/out"
        cli_seconds=$( { pinned /usr/bin/time -f '%e' "$cli" fit "$table" --out "$work/out" \
            --seed "$seed" 2>&1 >/dev/null; } | tail -1)
        desktop_seconds=$(QT_QPA_PLATFORM=offscreen pinned "$desktop" "$table" --seed "$seed" |
            sed -n 's/^OK to Settings shown: \([0-9.]*\) s.*/\1/p')
        printf '%s round %d: tallymere-cli fit %s s, desktop %s s, ratio %.2f\n' "$data" \
            "$round" "$cli_seconds" "$desktop_seconds" \
            "$(echo "$desktop_seconds / $cli_seconds" | bc -l)"
    done
done
