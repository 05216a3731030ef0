#pragma once

#include "common/LinkFunction.h"
#include "common/RandomStream.h"
#include "fit/DrawModels.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tallymere
{

// Updates of a fit's draw term (DrawModels.h) that leave the posterior
// invariant, written for any sampler that knows the strength gap of each
// pair of individuals: the static fit uses them, and so can a fit whose
// strengths change over time (one PairOutcomes per pair and period).
//
// Priors: log nu ~ Normal(0, 1) for Davidson's nu (logit link), and
// theta ~ Half-Normal(0, 1) for the probit's threshold.

// The contests of one pair at one strength gap (first minus second).
struct PairOutcomes {
    double gap = 0.0;
    std::int64_t firstWins = 0;
    std::int64_t secondWins = 0;
    std::int64_t draws = 0;
};

// log of the probability of a pair's outcomes under `link` and `term`
// (counts of 0 contribute nothing, even where their probability is 0).
double PairOutcomesLogLikelihood(LinkFunction link, DrawTerm term, const PairOutcomes& pair);

// The log prior density, up to a constant, of u = log nu (Normal(0, 1)) or
// u = log theta (the Half-Normal(0, 1) density of e^u times e^u); 0 for
// DrawTermKind::None.
double DrawTermLogPriorOfLog(DrawTermKind kind, double u);

// One slice-sampling step (Neal 2003, Annals of Statistics 31:705: a level
// under the density at `x`, an interval of `width` placed at random around
// it, stepped out at most 20 widths in all, then shrunk towards `x` until a
// point above the level is drawn) for the density exp(logDensity). Any
// width leaves the density invariant; `width` > 0.
double SliceStep(const std::function<double(double)>& logDensity, double x, double width,
                 RandomStream& random);

// A slice step on the log of the term's value (nu or theta) given the
// strength gaps of `pairs`, the augmentation (if any) integrated out: the
// density of u = log value is prior(e^u) e^u times the pairs' likelihood.
// `width` is the slice's initial interval on the log scale. Returns the
// new term, of the same kind; a term of kind None is returned as it is.
DrawTerm SliceDrawTerm(LinkFunction link, DrawTerm term, const std::vector<PairOutcomes>& pairs,
                       double width, RandomStream& random);

// The Gibbs draw of the probit's theta given the latents z of every
// contest (z ~ N(gap, 1); a win of the first above theta, a draw within
// (-theta, theta), a win of the second below -theta): its Half-Normal(0, 1)
// prior cut to (lowest, highest), lowest the largest |z| of a draw (>= 0)
// and highest the smallest |z| of a decided contest (infinite for none).
// Returns `theta` unchanged when rounding leaves no room.
double DrawThresholdGivenLatents(double theta, double lowest, double highest, RandomStream& random);

} // namespace tallymere
