#pragma once

#include "analysis/Diagnostics.h"

#include <cstddef>
#include <span>
#include <vector>

namespace tallymere
{

// The figures behind the diagnostics window's plots of one variable. Nothing
// here throws but std::bad_alloc.

// --- Rank plots (Vehtari, Gelman, Simpson, Carpenter and Buerkner 2021,
// "Rank-normalization, folding, and localization: an improved R-hat") ---
//
// All N draws of a variable, pooled over its chains, are ranked 1..N, tied
// draws taking the average of the ranks they span. Each chain then gets a
// histogram of its draws' ranks over `bins` equal-width bins: the ranks
// 1..N are read as the half-open interval [1, N + 1), cut into `bins` equal
// parts, so that rank r falls in bin floor((r - 1) * bins / N). When the
// chains mix well every chain's ranks are uniform over 1..N and each of its
// bins expects its length / bins draws. Chains may differ in length; NaN
// draws rank above all others, tied with each other.

// The ranks of the draws of `chains` pooled chain after chain, average ranks
// for ties.
std::vector<double> PooledRanks(const Chains& chains);

// The number of bins the window draws: 20, as the paper's plots have, or
// fewer for short chains so that every bin of the shortest chain expects at
// least five draws (one bin at least).
int RankPlotBins(std::size_t shortestChain);

struct RankPlot {
    std::size_t draws = 0; // N, over all chains
    int bins = 0;
    // counts[c][b]: the draws of chain c whose rank falls in bin b.
    std::vector<std::vector<std::size_t>> counts;
    // expected[c]: chain c's count in every bin were its ranks uniform,
    // its length / bins.
    std::vector<double> expected;
};

// The rank plot of `chains` over `bins` bins (precondition: bins >= 1); with
// no draws at all, every count is 0.
RankPlot MakeRankPlot(const Chains& chains, int bins);

// --- Trace plots of long chains ---
//
// A chain longer than the screen has pixels is drawn as its envelope: the
// draws cut into at most `maxPoints` runs of consecutive iterations, each
// drawn as a vertical stroke from its lowest to its highest draw at its
// first iteration (min/max decimation: every draw's value stays within the
// strokes drawn, so spikes are never thinned away). A chain of at most
// `maxPoints` draws keeps one point per draw (low == high).
struct TraceRun {
    std::size_t first = 0; // the run's first iteration, from 0
    double low = 0.0;
    double high = 0.0;
};
// Precondition: maxPoints >= 1. NaN draws are left out of low and high (a
// run of NaN alone gives NaN for both).
std::vector<TraceRun> TraceEnvelope(std::span<const double> draws, std::size_t maxPoints);

} // namespace tallymere
