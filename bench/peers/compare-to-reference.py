#!/usr/bin/env python3
"""How far a fit's draws are from a reference summary, in Monte Carlo errors.

    python3 compare-to-reference.py FIT_DIR SUMMARY.csv

FIT_DIR holds index-and-chains output (tallymere-cli fit's folder);
SUMMARY.csv is a reference of tests/model/fixtures/dynamic-reference
(variable,mean,mean_se,sd,sd_se,...). Every variable is summarised as the
reference is (batch means, 50 batches per chain; the sd's error by the delta
method) and compared: z = (ours - reference) / hypot(both errors). Prints
tau, nu and theta, and the three largest |z| of all the comparisons.
"""
import csv, glob, math, os, sys
fit, ref = sys.argv[1:3]
index = [l.split() for l in open(os.path.join(fit, 'CODAindex.txt')) if l.strip()]
chains = []
for p in sorted(glob.glob(os.path.join(fit, 'CODAchain*.txt'))):
    vals = [float(l.split()[1]) for l in open(p) if l.strip()]
    chains.append({n: vals[int(a)-1:int(b)] for n, a, b in index})
def bm(x, B=50):
    s = len(x)//B
    return [sum(x[b*s:(b+1)*s])/s for b in range(B)]
def me(v):
    k=len(v); m=sum(v)/k; return m, math.sqrt(sum((a-m)**2 for a in v)/(k-1)/k)
worst = []
for row in list(csv.reader(open(ref)))[1:]:
    name = row[0]; rm, rse, rsd, rsdse = map(float, row[1:5])
    allx = [x for c in chains for x in c[name]]
    ov = sum(allx)/len(allx)
    means = [m for c in chains for m in bm(c[name])]
    sq = [m for c in chains for m in bm([(x-ov)**2 for x in c[name]])]
    m, mse = me(means); v, vse = me(sq); sd = math.sqrt(v); sdse = vse/(2*sd)
    zm = (m-rm)/math.hypot(mse, rse); zs = (sd-rsd)/math.hypot(sdse, rsdse)
    worst.append((abs(zm), name, 'mean', m, rm, zm)); worst.append((abs(zs), name, 'sd', sd, rsd, zs))
    if name in ('tau','nu','theta'):
        print(f'{name}: mean {m:.4f} (se {mse:.4f}) vs Stan {rm:.4f} (se {rse:.4f}), z {zm:+.2f}; sd {sd:.4f} vs {rsd:.4f}, z {zs:+.2f}')
worst.sort(reverse=True)
print('largest |z| of', len(worst), 'comparisons:', ', '.join(f'{n} {w} z {z:+.2f}' for _, n, w, a, b, z in worst[:3]))
