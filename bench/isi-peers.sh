#!/usr/bin/env bash
# The exact I&SI of tallymere beside the randomised search of EloRating
# (ISI, 5000 runs, its default) on the published matrices EloRating ships,
# and the search alone on simulated matrices of 20 to 40 individuals.
#
#   bash bench/isi-peers.sh [BUILD_DIR]
#
# Needs R with the EloRating package (and its dependencies zoo, sna and
# network, which Debian packages as r-cran-zoo, r-cran-sna, r-cran-network);
# EloRating itself is not a Debian package: install its source with
# `R CMD INSTALL`. It is never needed to build or test tallymere. Prints per
# matrix EloRating's
# I and SI and seconds, then tallymere's I, SI, count of optimal orders,
# whether proven and the whole process's wall time and peak memory
# (/usr/bin/time), then tallymere-isi-bench's table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli=$build/cli/tallymere-cli
if ! Rscript -e 'library(EloRating)' >/dev/null 2>&1; then
    echo "isi-peers.sh: R's EloRating package is missing (R CMD INSTALL its source)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "EloRating ISI: matrix,individuals,I,SI,seconds"
Rscript "$root/bench/peers/elorating-isi.R" "$work"
echo
echo "tallymere: matrix,I,SI,optimal orders,proven,seconds,peak KB"
for table in "$work"/*.csv; do
    name=$(basename "$table" .csv)
    rows=$(/usr/bin/time -f "%e,%M" -o "$work/time" "$cli" hierarchy "$table" --format csv \
        --randomizations 0 | awk -F, '/^isi_/ {printf ",%s", $2}')
    echo "$name$rows,$(cat "$work/time")"
done
echo
"$build/bench/tallymere-isi-bench"
