#!/usr/bin/env bash
# Times the dynamic hierarchy's fit side by side with Stan on the same model
# and data: the bulk ESS of tau per second of each run, for the program's
# whole process (`tallymere-cli fit --period week`, its defaults: 4 chains
# x 5,000 draws after 1,000 warm-up sweeps) and for Stan both as a whole
# process (Rscript bench/peers/dynamic-stan.R: R's start-up, loading the
# compiled model, sampling and writing the draws) and by its own sampling
# time (warm-up and kept iterations of the slowest chain, from
# get_elapsed_time). Stan runs its defaults, 4 chains of 1,000 warm-up and
# 1,000 kept iterations, the chains on 4 cores (cores = 4).
#
#   bash bench/dynamic-peers.sh [BUILD_DIR] [ROUNDS] [CPUS]
#
# CPUS (default 2-5) is the taskset list both programs are pinned to, one
# core per chain. The data are bench/peers/simulate-dynamic.py's three
# sequences (logit without draws; logit with draws and presence gaps;
# probit with draws), each with ROUNDS (default 3) pairs of runs, the
# program and Stan one after the other, other seeds each round. The ESS of
# both comes from the same estimator (`tallymere-fit-bench --ess ... --vars
# tau`, the program's FitConvergence). Stan's model is compiled once before
# the runs and not timed. Installs Debian's r-cran-rstan when missing; it is
# never needed to build or test tallymere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
cpus=${3:-2-5}
peers=$root/bench/peers
cli=$build/cli/tallymere-cli
ess=$build/bench/tallymere-fit-bench

if ! Rscript -e 'library(rstan)' >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends r-cran-rstan
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$peers/simulate-dynamic.py" "$work/data" >/dev/null
cp "$peers/dynamic-logit.stan" "$peers/dynamic-probit.stan" "$work/"
echo "Compiling the Stan models (not timed)..."
for link in logit probit; do
    Rscript "$peers/dynamic-stan.R" "$work/dynamic-$link.stan" >/dev/null 2>&1
done

link_of() { case $1 in probit*) echo probit ;; *) echo logit ;; esac; }
presence_of() { [ -f "$work/data/$1/presence.csv" ] && echo "$work/data/$1/presence.csv" || echo -; }

wall() { # OUT_FILE COMMAND...: the whole process's wall seconds into OUT_FILE
    local out=$1
    shift
    /usr/bin/time -f "%e" -o "$out" "$@"
}

printf '%-13s %5s  %9s %9s  %8s %9s %9s  %8s %9s  %7s %7s\n' set round ours_s ours_ess ours_es/s \
    stan_s stan_samp stan_ess stan_es/s ratio ratio_samp
for set in logit logit-draws probit-draws; do
    link=$(link_of "$set")
    presence=$(presence_of "$set")
    python3 "$peers/dynamic-to-stan-data.py" "$work/data/$set/contests.csv" "$presence" 7 1.5 1 \
        "$work/data/$set/stan" 2>/dev/null
    presence_option=()
    [ "$presence" != - ] && presence_option=(--presence "$presence")
    for round in $(seq "$rounds"); do
        ours=$work/ours-$set-$round
        wall "$ours.time" taskset -c "$cpus" "$cli" fit "$work/data/$set/contests.csv" --period week \
            "${presence_option[@]}" --link "$link" --seed "$((round * 31))" --out "$ours" \
            2>"$ours.log"
        stan=$work/stan-$set-$round
        wall "$stan.time" taskset -c "$cpus" Rscript "$peers/dynamic-stan.R" \
            "$work/dynamic-$link.stan" "$work/data/$set/stan" "$stan" 4 1000 1000 "$round" 4 draws \
            >"$stan.log" 2>&1
        ours_s=$(tail -1 "$ours.time")
        stan_s=$(tail -1 "$stan.time")
        # Stan's chains run side by side: its sampling lasts as long as the slowest chain.
        stan_sampling=$(awk -F, 'NR > 1 { t = $2 + $3; if (t > max) max = t } END { print max }' \
            "$stan/timing.txt")
        ours_ess=$("$ess" --ess "$ours" --vars tau | awk '{ print $1 }')
        stan_ess=$("$ess" --ess "$stan" --vars tau | awk '{ print $1 }')
        awk -v set="$set" -v round="$round" -v os="$ours_s" -v oe="$ours_ess" -v ss="$stan_s" \
            -v sp="$stan_sampling" -v se="$stan_ess" 'BEGIN {
                printf "%-13s %5d  %9.2f %9.0f  %8.1f %9.2f %9.2f  %8.0f %9.1f  %7.1f %7.1f\n",
                    set, round, os, oe, oe / os, ss, sp, se, se / ss, (oe / os) / (se / ss),
                    (oe / os) / (se / sp) }'
    done
done
