#!/usr/bin/env python3
"""Writes a contest table (win matrix or contest list CSV) as JAGS data in R
dump format: per pair of individuals that met, the first one's wins and the
meetings; individuals numbered as the program numbers them."""
import csv
import sys

def read_table(path):
    rows = list(csv.reader(open(path, newline='', encoding='utf-8-sig')))
    header = [h.strip() for h in rows[0]]
    lower = [h.lower() for h in header]
    names, wins = [], {}
    def number(name):
        if name not in names:
            names.append(name)
        return names.index(name)
    if 'winner' in lower:
        w, l = lower.index('winner'), lower.index('loser')
        c = lower.index('count') if 'count' in lower else None
        for row in rows[1:]:
            if not any(cell.strip() for cell in row):
                continue
            first, second = (w, l) if w < l else (l, w)
            a, b = number(row[first].strip()), number(row[second].strip())
            winner, loser = (a, b) if first == w else (b, a)
            wins[(winner, loser)] = wins.get((winner, loser), 0) + (int(row[c]) if c is not None else 1)
    else:
        for name in header[1:]:
            number(name)
        for i, row in enumerate(rows[1:]):
            for j, cell in enumerate(row[1:]):
                if cell.strip() and i != j:
                    wins[(i, j)] = wins.get((i, j), 0) + int(cell)
    return names, wins

def main(path, prior_sd):
    names, wins = read_table(path)
    first, second, won, met = [], [], [], []
    for i in range(len(names)):
        for j in range(i + 1, len(names)):
            m = wins.get((i, j), 0) + wins.get((j, i), 0)
            if m > 0:
                first.append(i + 1); second.append(j + 1)
                won.append(wins.get((i, j), 0)); met.append(m)
    vec = lambda xs: 'c(' + ', '.join(str(x) for x in xs) + ')'
    print(f'N <- {len(names)}\nP <- {len(first)}\ns <- {prior_sd}')
    print(f'first <- {vec(first)}\nsecond <- {vec(second)}')
    print(f'wins <- {vec(won)}\nmeetings <- {vec(met)}')

if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else '1.5')
