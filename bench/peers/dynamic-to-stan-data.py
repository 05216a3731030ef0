#!/usr/bin/env python3
"""Turns a dated contest table (and its presence table) into the data of
dynamic.stan, for periods of a fixed number of days.

    python3 dynamic-to-stan-data.py CONTESTS.csv PRESENCE.csv|- DAYS S T OUT_DIR

DAYS is the period's length in days, counted from the first contest's day
(7 for `--period week`); S the prior sd of a strength at entry, T the
prior scale of tau. It writes OUT_DIR/data.R (R's dump format, for rstan)
and OUT_DIR/nodes.csv (node,variable: which d[i,k] each of the model's
strengths is, i the individual's number by first appearance in the table
as individuals.csv numbers it, k the period's number).

Presence follows the program's rule: with a presence table (long form
individual,start,end), i is present in period k when it is present on at
least one day of k within the sequence; without one, from the period of its
first contest to the period of its last. The strengths are numbered
individual by individual, each one's present periods in order, so that a
strength's predecessor in the walk always comes before it.
"""
import csv
import datetime
import os
import sys


def day_of(text):
    return datetime.date.fromisoformat(text.strip()[:10]).toordinal()


def read_contests(path):
    names, contests = [], []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            row = {k.lower(): v for k, v in row.items()}
            for name in (row["winner"], row["loser"]):
                if name not in names:
                    names.append(name)
            draw = row.get("draw", "").strip().lower() in ("true", "1", "yes")
            count = int(row.get("count") or 1)
            contests += [(names.index(row["winner"]), names.index(row["loser"]),
                          day_of(row["date"]), draw)] * count
    return names, contests


def presence_by_period(names, contests, presence_path, first_day, last_day, period_days):
    periods = (last_day - first_day) // period_days + 1
    present = [[False] * periods for _ in names]
    if presence_path == "-":
        for i in range(len(names)):
            ks = [(day - first_day) // period_days for w, l, day, _ in contests if i in (w, l)]
            for k in range(min(ks), max(ks) + 1):
                present[i][k] = True
        return periods, present
    with open(presence_path, newline="") as f:
        for row in csv.DictReader(f):
            row = {k.lower(): v for k, v in row.items()}
            i = names.index(row["individual"])
            start = max(day_of(row["start"]), first_day)
            end = min(day_of(row["end"]), last_day)
            for day in range(start, end + 1):
                present[i][(day - first_day) // period_days] = True
    return periods, present


def r_vector(values):
    return "c(" + ", ".join(str(v) for v in values) + ")" if len(values) != 1 else f"array({values[0]})"


def main():
    contests_path, presence_path, period_days, s, t, out = sys.argv[1:7]
    period_days = int(period_days)
    names, contests = read_contests(contests_path)
    first_day, last_day = contests[0][2], contests[-1][2]
    periods, present = presence_by_period(names, contests, presence_path, first_day, last_day,
                                          period_days)
    node_of, variables, previous, gaps = {}, [], [], []
    for i in range(len(names)):
        last = None
        for k in range(periods):
            if not present[i][k]:
                continue
            node_of[(i, k)] = len(variables) + 1
            variables.append(f"d[{i + 1},{k + 1}]")
            previous.append(0 if last is None else node_of[(i, last)])
            gaps.append(0 if last is None else k - last)
            last = k
    winner, loser, draw = [], [], []
    for w, l, day, is_draw in contests:
        k = (day - first_day) // period_days
        winner.append(node_of[(w, k)])
        loser.append(node_of[(l, k)])
        draw.append(1 if is_draw else 0)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "data.R"), "w") as f:
        f.write(f"M <- {len(variables)}\nC <- {len(contests)}\n")
        f.write(f"previous <- {r_vector(previous)}\ngap <- {r_vector(gaps)}\n")
        f.write(f"winner <- {r_vector(winner)}\nloser <- {r_vector(loser)}\n")
        f.write(f"is_draw <- {r_vector(draw)}\nhas_draws <- {1 if any(draw) else 0}\n")
        f.write(f"s <- {s}\nt <- {t}\n")
    with open(os.path.join(out, "nodes.csv"), "w") as f:
        f.write("node,variable\n")
        for m, name in enumerate(variables, start=1):
            f.write(f'{m},"{name}"\n')  # quoted: the name holds a comma
    print(f"{contests_path}: {len(names)} individuals, {periods} periods, {len(variables)} "
          f"strengths, {len(contests)} contests ({sum(draw)} draws)", file=sys.stderr)


if __name__ == "__main__":
    main()
