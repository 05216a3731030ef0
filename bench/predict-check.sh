#!/usr/bin/env bash
# Out-of-sample check of `tallymere-cli predict` on a real dated sequence:
# the dynamic model is fitted on the first 80% of the contests (in table
# order) and predicts the last 20%; its mean log score is set beside a
# coin's (log 0.5) and beside Elo's, whose ratings come from `tallymere-cli
# elo` on the same 80% with its maximum-likelihood k (--optimize-k) and are
# frozen at the split (each individual's last rating; P(win) from the elo
# command's normal curve, Phi(D / (200 sqrt 2))).
#
#   bash bench/predict-check.sh [BUILD_DIR [CONTESTS.csv PRESENCE.csv|- [PERIOD]]]
#
# By default the Gombe males and then the Gombe females (bench/data: their
# contests and presence), each by year. The presence of the fitted part is cut at its last day, so that
# nothing after the split reaches the fit; a contest after the split whose
# individual the fitted part never names is left out (the count is printed):
# neither method can rate it. Needs python3. Prints the figures and exits 0
# when predict beats both on every sequence, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli=$build/cli/tallymere-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check CONTESTS PRESENCE|- PERIOD: the figures of one sequence; fails when
# predict does not beat both.
check() {
local contests=$1 presence=$2 period=$3
rm -rf "$work/fit"
echo "== $contests"

# The split: train.csv, test.csv and train-presence.csv in $work.
python3 - "$contests" "$presence" "$work" <<'EOF'
import csv, sys
contests, presence, work = sys.argv[1:4]
with open(contests, newline='') as f:
    reader = csv.reader(f)
    header = next(reader)
    rows = [r for r in reader if any(cell.strip() for cell in r)]
lower = [h.strip().lower() for h in header]
w, l = lower.index('winner'), lower.index('loser')
split = len(rows) * 8 // 10
train, test = rows[:split], rows[split:]
seen = {r[w] for r in train} | {r[l] for r in train}
kept = [r for r in test if r[w] in seen and r[l] in seen]
for name, part in (('train', train), ('test', kept)):
    with open(f'{work}/{name}.csv', 'w', newline='') as f:
        out = csv.writer(f, lineterminator='\n')
        out.writerow(header)
        out.writerows(part)
if presence != '-':
    last = train[-1][lower.index('date')][:10]
    with open(presence, newline='') as f, open(f'{work}/train-presence.csv', 'w') as out:
        table = csv.reader(f)
        out.write(','.join(next(table)) + '\n')
        for r in table:
            if r and r[0] in seen and r[1] <= last:
                out.write(f'{r[0]},{r[1]},{min(r[2], last)}\n')
print(f'contests: {len(rows)}; fitted: the first {split} (to {train[-1][lower.index("date")]}); '
      f'predicted: {len(kept)} of the last {len(test)} '
      f'({len(test) - len(kept)} left out: an individual the fitted part never names)')
EOF

local presenceOption=()
if [[ "$presence" != "-" ]]; then
    presenceOption=(--presence "$work/train-presence.csv")
fi

echo "fit: dynamic, --period $period, defaults otherwise, --seed 1"
/usr/bin/time -f "fit: %e s wall, %U s user, %M KB peak" \
    "$cli" fit "$work/train.csv" --period "$period" "${presenceOption[@]}" --out "$work/fit" \
    --seed 1 2> "$work/fit.log" >/dev/null || { cat "$work/fit.log" >&2; exit 1; }
grep -A4 '^Convergence' "$work/fit.log" || true
tail -1 "$work/fit.log"
/usr/bin/time -f "predict: %e s wall, %U s user, %M KB peak" -o "$work/predict.time" \
    "$cli" predict "$work/fit" "$work/test.csv" --format json > "$work/predict.json"
cat "$work/predict.time"

"$cli" elo "$work/train.csv" "${presenceOption[@]}" --optimize-k > "$work/k.json"
local k
k=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["best_k"])' "$work/k.json")
"$cli" elo "$work/train.csv" "${presenceOption[@]}" --k "$k" --trajectories > "$work/elo.csv"

python3 - "$work" "$k" <<'EOF'
import csv, json, math, sys
work, k = sys.argv[1], sys.argv[2]
predicted = json.load(open(f'{work}/predict.json'))
rating = {}
for r in csv.DictReader(open(f'{work}/elo.csv')):
    rating[r['individual']] = float(r['rating'])  # the last one, at the split
scores = []
for r in predicted['rows']:
    gap = rating[r['winner']] - rating[r['loser']]
    scores.append(math.log(0.5 * math.erfc(-gap / (200 * math.sqrt(2)) / math.sqrt(2))))
elo = sum(scores) / len(scores)
ours, coin = predicted['mean_log_score'], math.log(0.5)
print(f'mean log score over {predicted["contests"]} contests:')
print(f'  predict (dynamic fit)      {ours:.4f}')
print(f'  coin (log 0.5)             {coin:.4f}')
print(f'  Elo (k = {k}, frozen)      {elo:.4f}')
better = ours > coin and ours > elo
print('predict beats both' if better else 'predict does not beat both')
sys.exit(0 if better else 1)
EOF
}

if [[ $# -ge 3 ]]; then
    check "$2" "$3" "${4:-year}"
    exit
fi
status=0
for group in gombe-males gombe-females; do
    check "$root/bench/data/$group/contests.csv" "$root/bench/data/$group/presence.csv" year ||
        status=1
    echo
done
exit $status
