#pragma once

#include "common/Focal.h"
#include "common/LinkFunction.h"
#include "common/WorkControl.h"
#include "input/SampleStore.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tallymere
{

// The steepness of the hierarchy in every posterior draw of the strengths.
// In draw s the summed winning probability of individual i is
//   S_i = sum over j != i of F(d_i - d_j),
// F the link, and steepness_s is the absolute OLS slope of the S_i against
// their ranks (rank 1 the largest; RankSlopeSteepness). With the focal model
// the focal individual takes part with d = 0.

// The draws the steepness is computed from: the pooled draws of each
// sampled individual (all of the same length, the chains one after another
// as SampleStore pools them), in individual order with the focal
// individual left out. The views must outlive the call.
struct StrengthDraws {
    std::vector<std::span<const double>> columns;
    // Lengths of the pooled chains in pooling order; empty for one chain.
    std::vector<std::int32_t> chainLengths;
    // The individual whose d is 0, if any. Individual k is column k - 1
    // before it and column k - 2 after it.
    Focal focal;

    int Individuals() const { return static_cast<int>(columns.size()) + (focal ? 1 : 0); }
    std::size_t Draws() const { return columns.empty() ? 0 : columns.front().size(); }
};

// The draws of `store` for the steepness: every column, with its chain
// lengths, and `focal` as the focal individual (none: every column is an
// individual). The views point into `store`. Never throws but
// std::bad_alloc.
StrengthDraws StrengthDrawsOf(const SampleStore& store, Focal focal);

// A posterior summary of a series of draws: mean, sample sd (nullopt below
// two draws), the 2.5% and 97.5% quantiles (R's type 7), and the `posterior`
// package's mcse_mean and ess_mean of the series with its chains (nullopt
// where it gives NA, and for chains of different lengths).
struct PosteriorSummary {
    double mean = 0.0;
    std::optional<double> sd;
    double low = 0.0;  // 2.5%
    double high = 0.0; // 97.5%
    std::optional<double> mcseMean;
    std::optional<double> essMean;
};

// Per individual: the mean and the 2.5% and 97.5% quantiles of S_i.
struct WinSumSummary {
    double mean = 0.0;
    double low = 0.0;
    double high = 0.0;
};

struct BayesianSteepness {
    LinkFunction link = LinkFunction::Logit;
    std::vector<double> perDraw; // steepness_s in pooled order
    std::vector<std::int32_t> chainLengths;
    PosteriorSummary steepness;
    std::vector<WinSumSummary> individuals; // in individual order, the focal one included
};

// The Bayesian steepness of `draws` under `link`, the draws on `threads`
// worker threads (0: ThreadCount(0)); the figures do not depend on the
// thread count. Throws Refusal when there are fewer than two individuals or
// no draws, std::invalid_argument when the columns differ in length or the
// chain lengths do not add up to it or the focal individual is none of the
// individuals, WorkCancelled once `control` (may be
// null) is cancelled, and std::bad_alloc.
BayesianSteepness BayesianSteepnessOf(const StrengthDraws& draws, LinkFunction link,
                                      unsigned threads = 0, const WorkControl* control = nullptr);

// The message of a steepness that runs out of memory.
inline constexpr std::string_view kSteepnessOutOfMemory =
    "There is not enough memory to work out the steepness.";

// S_i of one draw: `strengths` holds every individual's d (the focal one's
// 0 included), `sums` receives S_i in the same order.
void WinSums(std::span<const double> strengths, LinkFunction link, std::span<double> sums);

} // namespace tallymere
