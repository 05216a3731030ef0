#!/usr/bin/env python3
"""Simulates the dated contest sequences of the dynamic model's reference runs.

    python3 simulate-dynamic.py OUT_DIR

Writes, from fixed seeds, three sequences of the dynamic hierarchy model
(README "Dated sequences"; periods are weeks counted from the first
contest's day, 8 of them):

  logit/          10 individuals, 300 contests, no draws, everyone present
  logit-draws/    10 individuals, 320 contests with draws (Davidson, nu 0.6),
                  and presence.csv with gaps, a late entry and an early leaver
  probit-draws/   9 individuals, 300 contests with draws (threshold theta 0.35)

each as contests.csv (winner,loser,date[,draw]) and, where used,
presence.csv (individual,start,end). The strengths follow the model: d[i,k]
~ Normal(0, s^2) at entry (s 1.2 here, so that the prior 1.5 of the fit is
not the truth), then a random walk with variance tau^2 per period (tau
0.45) over the periods an individual is present. A contest's day is drawn
uniformly from the 56 days, its pair uniformly from the individuals present
that day, its outcome from the link. Python's random.Random (Mersenne
Twister, seeded) makes the same files everywhere.
"""
import datetime
import math
import os
import random
import sys

PERIOD_DAYS = 7
PERIODS = 8
DAYS = PERIOD_DAYS * PERIODS
FIRST_DAY = datetime.date(2025, 1, 6)
TRUE_ENTRY_SD = 1.2
TRUE_TAU = 0.45


def phi(x):
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


def walk(rng, present_periods):
    """True strengths over the periods of one individual: {period: d}."""
    strengths, last = {}, None
    for k in present_periods:
        if last is None:
            strengths[k] = rng.gauss(0.0, TRUE_ENTRY_SD)
        else:
            strengths[k] = rng.gauss(strengths[last], TRUE_TAU * math.sqrt(k - last))
        last = k
    return strengths


def outcome(rng, link, term, a, b):
    """'win' (first beats second), 'loss' or 'draw', by the model's outcome probabilities."""
    if link == "logit":
        nu = term or 0.0
        weights = [math.exp(a), math.exp(b), nu * math.exp(0.5 * (a + b))]
        u = rng.random() * sum(weights)
        return "win" if u < weights[0] else ("loss" if u < weights[0] + weights[1] else "draw")
    theta = term or 0.0
    win = phi(a - b - theta)
    draw = phi(a - b + theta) - win
    u = rng.random()
    return "win" if u < win else ("draw" if u < win + draw else "loss")


def simulate(rng, names, stays, contests, link, term):
    """Contest rows in date order. stays[name]: list of (first_day, last_day), 0-based."""
    present_days = {n: {d for first, last in stays[n] for d in range(first, last + 1)} for n in names}
    periods = {n: sorted({d // PERIOD_DAYS for d in present_days[n]}) for n in names}
    truth = {n: walk(rng, periods[n]) for n in names}
    # The first and the last day hold a contest, so the sequence spans all periods.
    days = sorted([0, DAYS - 1] + [rng.randrange(DAYS) for _ in range(contests - 2)])
    rows = []
    for day in days:
        here = [n for n in names if day in present_days[n]]
        first, second = rng.sample(here, 2)
        k = day // PERIOD_DAYS
        result = outcome(rng, link, term, truth[first][k], truth[second][k])
        if result == "loss":
            first, second = second, first
        rows.append((first, second, day, result == "draw"))
    return rows, truth


def iso(day):
    return (FIRST_DAY + datetime.timedelta(days=day)).isoformat()


def write_set(folder, rows, with_draws, stays=None):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "contests.csv"), "w", newline="\n") as out:
        out.write("winner,loser,date,draw\n" if with_draws else "winner,loser,date\n")
        for winner, loser, day, draw in rows:
            cells = [winner, loser, iso(day)] + (["TRUE" if draw else "FALSE"] if with_draws else [])
            out.write(",".join(cells) + "\n")
    if stays is not None:
        with open(os.path.join(folder, "presence.csv"), "w", newline="\n") as out:
            out.write("individual,start,end\n")
            for name, spans in stays.items():
                for first, last in spans:
                    out.write(f"{name},{iso(first)},{iso(last)}\n")


def whole_sequence(names):
    return {n: [(0, DAYS - 1)] for n in names}


def summary(title, rows, truth):
    draws = sum(1 for r in rows if r[3])
    print(f"{title}: {len(truth)} individuals, {len(rows)} contests ({draws} draws), "
          f"{iso(rows[0][2])} to {iso(rows[-1][2])}")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."

    rng = random.Random(3101)
    names = [f"ind{n:02d}" for n in range(1, 11)]
    rows, truth = simulate(rng, names, whole_sequence(names), 300, "logit", None)
    write_set(os.path.join(out, "logit"), rows, with_draws=False)
    summary("logit", rows, truth)

    rng = random.Random(3102)
    names = [f"ind{n:02d}" for n in range(1, 11)]
    stays = whole_sequence(names)
    week = PERIOD_DAYS
    stays["ind03"] = [(0, 2 * week - 1), (4 * week, DAYS - 1)]  # away in weeks 3 and 4
    stays["ind05"] = [(0, 4 * week + 2), (6 * week + 3, DAYS - 1)]  # away in week 6 only
    stays["ind07"] = [(2 * week + 3, DAYS - 1)]  # joins in week 3
    stays["ind09"] = [(0, 6 * week - 1)]  # leaves after week 6
    rows, truth = simulate(rng, names, stays, 320, "logit", 0.6)
    write_set(os.path.join(out, "logit-draws"), rows, with_draws=True, stays=stays)
    summary("logit-draws", rows, truth)

    rng = random.Random(3103)
    names = [f"ind{n:02d}" for n in range(1, 10)]
    rows, truth = simulate(rng, names, whole_sequence(names), 300, "probit", 0.35)
    write_set(os.path.join(out, "probit-draws"), rows, with_draws=True)
    summary("probit-draws", rows, truth)


if __name__ == "__main__":
    main()
