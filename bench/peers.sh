#!/usr/bin/env bash
# Times the peers a user would otherwise use on the fit benchmark's data,
# side by side with tallymere: minimum bulk-ESS over the d[i] per second of
# each whole process's wall time (start-up, warm-up and writing included).
#
#   bash bench/peers.sh [BUILD_DIR] [--stan]
#
# Installs the Debian packages `jags` (and with --stan `r-cran-rstan` and the
# headers it compiles models against) when missing; they are never needed to
# build or test tallymere. JAGS runs two processes of two chains each (one per
# core), with and without its glm module, 1,000 burn-in + 5,000 kept
# iterations per chain as tallymere's defaults; Stan runs its defaults (4
# chains on 2 cores, 1,000 + 1,000) from a model compiled beforehand, untimed
# (about two minutes a link), so its wall time is R's start-up and the
# sampling. ESS comes from `tallymere-fit-bench --ess`, one estimator for
# every sampler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
stan=false
[ "${2:-}" = "--stan" ] || [ "${1:-}" = "--stan" ] && stan=true
[ "$build" = "--stan" ] && build=$root/build
peers=$root/bench/peers
bench=$build/bench/tallymere-fit-bench
cli=$build/cli/tallymere-cli

install_if_missing() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$1"
}
install_if_missing jags
install_if_missing bc
if $stan; then
    # rstan compiles each model against these headers; r-cran-rstan does not
    # pull all of them in.
    for package in r-cran-rstan r-cran-bh libboost-dev r-cran-rcppeigen r-cran-rcppparallel \
        r-cran-stanheaders; do
        install_if_missing "$package"
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-data "$work"

seconds() { date +%s.%N; }
report() { # name data link start end essdirs...
    local name=$1 data=$2 link=$3 start=$4 end=$5
    shift 5
    local ess wall
    ess=$("$bench" --ess "$@" | cut -d' ' -f1)
    wall=$(echo "$end - $start" | bc -l)
    printf '| %s | %s | %s | %.2f s | %s | %.0f |\n' "$data" "$link" "$name" "$wall" "$ess" \
        "$(echo "$ess / $wall" | bc -l)"
}

jags_run() { # module(glm|none) data link outdir chain-pair
    local module=$1 data=$2 link=$3 out=$4 pair=$5
    mkdir -p "$out"
    {
        [ "$module" = glm ] && echo "load glm"
        echo "model in \"$peers/model-$link.jags\""
        echo "data in \"$work/$data.data.R\""
        echo "compile, nchains(2)"
        for c in 1 2; do
            printf 'parameters in "%s/inits%d-%d.R", chain(%d)\n' "$work" "$pair" "$c" "$c"
        done
        echo "initialize"
        echo "update 1000"
        echo "monitor d"
        echo "update 5000"
        echo "coda *, stem(\"$out/CODA\")"
        echo "exit"
    } > "$out.cmd"
    jags "$out.cmd" > "$out.log"
}

echo "| data | link | sampler | wall time | min bulk-ESS | min bulk-ESS/s |"
echo "|---|---|---|---|---|---|"
for pair in 1 2; do
    for c in 1 2; do
        printf '.RNG.name <- "base::Mersenne-Twister"\n.RNG.seed <- %d\n' "$((pair * 10 + c))" \
            > "$work/inits$pair-$c.R"
    done
done
if $stan; then
    for link in logit probit; do
        cp "$peers/model-$link.stan" "$work/"
        Rscript "$peers/fit-stan.R" "$work/model-$link.stan" \
            > "${TMPDIR:-/tmp}/tallymere-peers-stan-compile-$link.log" 2>&1 || true
    done
fi
for data in contests12 contests30; do
    python3 "$peers/to-jags-data.py" "$work/$data.csv" 1.5 > "$work/$data.data.R"
    for link in logit probit; do
        if "$cli" fit --help > /dev/null 2>&1; then
            start=$(seconds)
            "$cli" fit "$work/$data.csv" --out "$work/tm-$data-$link" --link "$link" 2> /dev/null
            report tallymere "$data" "$link" "$start" "$(seconds)" "$work/tm-$data-$link"
        fi
        for module in glm none; do
            out="$work/jags-$module-$data-$link"
            start=$(seconds)
            jags_run "$module" "$data" "$link" "$out-a" 1 &
            jags_run "$module" "$data" "$link" "$out-b" 2 &
            wait
            report "JAGS ($module)" "$data" "$link" "$start" "$(seconds)" "$out-a" "$out-b"
        done
        if $stan; then
            start=$(seconds)
            log=${TMPDIR:-/tmp}/tallymere-peers-stan-$data-$link.log
            if Rscript "$peers/fit-stan.R" "$work/model-$link.stan" "$work/$data.data.R" \
                "$work/stan-$data-$link" > "$log" 2>&1; then
                report "rstan (NUTS)" "$data" "$link" "$start" "$(seconds)" "$work/stan-$data-$link"
            else
                echo "| $data | $link | rstan (NUTS) | failed: see $log | | |"
            fi
        fi
    done
done
