#pragma once

#include "analysis/Analysis.h"
#include "analysis/StrengthFormats.h" // the CSV, TSV, JSON and text forms of these rows
#include "input/SampleStore.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tallymere
{

// Each individual's posterior strength: the mean, standard deviation and
// quantiles of its draws, over the draws one analysis tallied. Pure
// functions; nothing here throws but std::bad_alloc.
//
// The draws of individual k are the first result.samplesTallied values of
// its column (result.mapping.columnOf[k]) in the store: the pooled chains in
// the order the analysis walked them (a column shorter than that gives what
// it holds).
//
// Definitions over the n draws x[0..n-1], each figure the very double R's
// mean(), sd() and quantile() give for the same draws:
//  - mean: R's mean(), the sum in pooled order in extended precision (long
//    double) over n, corrected by the extended sum of the deviations from
//    it over n, then rounded to double;
//  - sd: R's sd(), the square root of var(): the squared deviations from the
//    (double) mean, each in double, summed in extended precision, over
//    n - 1 and rounded to double; NaN for n = 1 (R gives NA);
//  - the quantiles of probability 2.5%, 25%, 50%, 75% and 97.5%: R's type 7
//    in R's arithmetic (common/Quantile.h), found by selection rather than a
//    full sort. A zero quantile is +0, never -0.
//  - with no draw (n = 0) every figure is NaN, and so is every figure of an
//    individual one of whose draws is NaN;
//  - the focal individual of the focal model has strength 0 in every draw:
//    every figure is 0 and `focal` is set.

// One individual's posterior strength summary, over the draws an analysis
// tallied.
struct IndividualStrength {
    int individual = 0; // 1-based number
    bool focal = false; // the focal individual of the focal model: every figure is 0
    double mean = 0, sd = 0, q2_5 = 0, q25 = 0, q50 = 0, q75 = 0, q97_5 = 0;
    std::int64_t draws = 0; // n, the draws summarised (the focal individual's count too)
};

// Rows in number order 1..result.individualCount.
std::vector<IndividualStrength> ComputeStrengths(const SampleStore& store,
                                                 const AnalysisResult& result);

// The summary of one run of draws as ComputeStrengths defines it (not
// focal; `individual` left 0). Sorts a copy of the draws, not the draws.
IndividualStrength SummarizeDraws(std::span<const double> draws);

// Individual numbers sorted by posterior mean, largest first; equal means by
// number. A NaN mean sorts after every other mean.
std::vector<int> StrengthOrder(const std::vector<IndividualStrength>& rows);

} // namespace tallymere
