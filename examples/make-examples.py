#!/usr/bin/env python3
"""Writes the simulated example studies of examples/lizards and examples/chameleons.

These are not field data: every individual, trait and contest is drawn here
from a fixed seed, so that the same command writes the same files on any
machine with Python 3 (random.Random is Python's Mersenne Twister, whose
seeded sequence Python keeps stable).

    python3 examples/make-examples.py [EXAMPLES_DIR]

The studies look like the ones the program is used for: a season of dated
contests between animals that meet their neighbours far more often than
animals living further off, so that many dyads are never seen fighting.
"""
import datetime
import math
import os
import random
import sys

LIZARD_SEED = 77
CHAMELEON_SEED = 35


def logistic(x):
    return 1.0 / (1.0 + math.exp(-x))


def meeting_weights(positions, reach):
    """Weight of every unordered pair: neighbours on the outcrop meet most."""
    pairs, weights = [], []
    for i in range(len(positions)):
        for j in range(i + 1, len(positions)):
            pairs.append((i, j))
            weights.append(math.exp(-abs(positions[i] - positions[j]) / reach))
    return pairs, weights


def season_dates(rng, start, days, count):
    """Sorted contest times over the season, in daylight hours."""
    times = []
    for _ in range(count):
        day = start + datetime.timedelta(days=rng.randrange(days))
        minute = rng.randrange(8 * 60, 17 * 60)
        times.append(datetime.datetime(day.year, day.month, day.day, minute // 60, minute % 60))
    times.sort()
    return times


def play_contests(rng, names, strengths, positions, reach, count, start, days):
    """Contest rows (winner, loser, date) in date order; the winner by Bradley-Terry."""
    pairs, weights = meeting_weights(positions, reach)
    rows = []
    for when in season_dates(rng, start, days, count):
        i, j = rng.choices(pairs, weights)[0]
        if rng.random() < logistic(strengths[i] - strengths[j]):
            winner, loser = i, j
        else:
            winner, loser = j, i
        rows.append((names[winner], names[loser], when.strftime("%Y-%m-%d %H:%M")))
    return rows


def write_contests(path, rows):
    with open(path, "w", newline="\n") as out:
        out.write("winner,loser,date\n")
        for winner, loser, when in rows:
            out.write(f"{winner},{loser},{when}\n")


def standardised(values):
    mean = sum(values) / len(values)
    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
    return [(v - mean) / sd for v in values]


def make_lizards(folder):
    """77 male flat lizards on one outcrop, four traits, 1,200 contests over a spring."""
    rng = random.Random(LIZARD_SEED)
    count = 77
    names = [f"lizard{n:02d}" for n in range(1, count + 1)]
    morphs = ["orange", "yellow", "white"]
    age = [rng.choice([1, 1, 2, 2, 2, 3, 3, 4, 5]) for _ in range(count)]
    svl = [round(rng.gauss(62 + 3.5 * a, 3.0), 1) for a in age]  # snout-vent length, mm
    mass = [round(max(4.0, 0.000035 * s ** 3 * math.exp(rng.gauss(0, 0.08))), 2) for s in svl]
    morph = [rng.choices(morphs, [0.45, 0.35, 0.20])[0] for _ in range(count)]
    # Strength: bigger, heavier-for-length and orange males win more; age adds little.
    z_svl, z_mass, z_age = standardised(svl), standardised(mass), standardised(age)
    morph_effect = {"orange": 0.5, "yellow": 0.0, "white": -0.4}
    strengths = [0.9 * z_svl[i] + 0.4 * z_mass[i] + 0.1 * z_age[i] + morph_effect[morph[i]]
                 + rng.gauss(0, 0.6) for i in range(count)]
    positions = [rng.uniform(0, 100) for _ in range(count)]
    rows = play_contests(rng, names, strengths, positions, reach=6.0, count=1200,
                         start=datetime.date(2024, 9, 2), days=84)
    os.makedirs(folder, exist_ok=True)
    write_contests(os.path.join(folder, "contests.csv"), rows)
    with open(os.path.join(folder, "traits.csv"), "w", newline="\n") as out:
        out.write("name,mass,svl,morph,age\n")
        for i in range(count):
            out.write(f"{names[i]},{mass[i]},{svl[i]},{morph[i]},{age[i]}\n")
    return names, strengths, rows


def make_chameleons(folder):
    """35 male chameleons in one enclosure, 420 contests over ten weeks."""
    rng = random.Random(CHAMELEON_SEED)
    count = 35
    names = [f"Chameleon{n}" for n in range(1, count + 1)]
    strengths = [rng.gauss(0, 1.3) for _ in range(count)]
    positions = [rng.uniform(0, 30) for _ in range(count)]
    rows = play_contests(rng, names, strengths, positions, reach=8.0, count=420,
                         start=datetime.date(2025, 3, 3), days=70)
    os.makedirs(folder, exist_ok=True)
    write_contests(os.path.join(folder, "contests.csv"), rows)
    return names, strengths, rows


def print_summary(title, names, strengths, rows):
    wins = {n: 0 for n in names}
    losses = {n: 0 for n in names}
    dyads = set()
    for winner, loser, _ in rows:
        wins[winner] += 1
        losses[loser] += 1
        dyads.add(frozenset((winner, loser)))
    n = len(names)
    print(f"{title}: {n} individuals, {len(rows)} contests, "
          f"{len(dyads)} of {n * (n - 1) // 2} dyads seen, {rows[0][2]} to {rows[-1][2]}")
    order = sorted(range(n), key=lambda i: -strengths[i])
    print("  strongest (true strength, wins, losses):",
          ", ".join(f"{names[i]} {strengths[i]:.2f} {wins[names[i]]}-{losses[names[i]]}"
                    for i in order[:5]))


def main():
    examples = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    print_summary("lizards", *make_lizards(os.path.join(examples, "lizards")))
    print_summary("chameleons", *make_chameleons(os.path.join(examples, "chameleons")))


if __name__ == "__main__":
    main()
