#pragma once

#include "common/Quantile.h" // QuantileOfSorted, R's type 7
#include "common/WorkControl.h"
#include "input/Draws.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallymere
{

// Convergence diagnostics of Vehtari, Gelman, Simpson, Carpenter and Buerkner
// (2021, Bayesian Analysis 16(2), 667-718), computed as R's `posterior`
// package (1.4) computes them: every chain is split in half (the middle
// draw of an odd-length chain is left out), ranks over all draws are
// normalised to z-scores with ties taking their average rank, autocovariances
// are combined across chains and truncated by Geyer's initial monotone
// sequence.
//
// Each function takes the chains of one variable, all of the same length
// (precondition), and returns nullopt where the package gives NA: for
// constant draws (max - min below the double epsilon), fewer than three
// draws per split chain (the ESS figures), or an empty input. A single chain
// works through the split. Never throw but std::bad_alloc.
using Chains = std::vector<std::span<const double>>;

// posterior::rhat: the larger of the split R-hat of the rank-normalised draws
// and of the rank-normalised distances from the median.
std::optional<double> RankNormalizedRhat(const Chains& chains);

// The split R-hat of the rank-normalised draws alone: the first of the two
// that RankNormalizedRhat takes the larger of (the fit's summary shows it).
std::optional<double> BulkRhat(const Chains& chains);

// posterior::ess_bulk: the ESS of the rank-normalised split chains.
std::optional<double> BulkEss(const Chains& chains);

// posterior::ess_tail: the smaller ESS of the indicators of lying at or below
// the 5% and the 95% quantile (R's default quantile, type 7).
std::optional<double> TailEss(const Chains& chains);

// posterior::ess_mean: the ESS of the split chains as they are. Applied to
// an indicator series (1 where a sample shows an ordering, else 0) it gives
// the ESS of that ordering's probability.
std::optional<double> MeanEss(const Chains& chains);

// posterior::mcse_mean: the sample standard deviation of all draws over the
// square root of MeanEss; for an indicator, the Monte Carlo standard error of
// the ordering's probability.
std::optional<double> MeanMcse(const Chains& chains);

// The Monte Carlo error of the share of samples that show something (an
// ordering): `shows[s]` is 1 when pooled sample s shows it, else 0, and the
// samples are the chains of `chainLengths` one after another, as
// SampleStore::ChainLengths gives them. ess and mcse are MeanEss and
// MeanMcse of the indicator series; both nullopt when the chains differ in
// length, when the lengths do not add up to shows.size(), or where those
// give NA (an ordering seen in every sample or in none).
struct IndicatorError {
    std::optional<double> ess;
    std::optional<double> mcse;
};
IndicatorError IndicatorMonteCarloError(std::span<const std::uint8_t> shows,
                                        const std::vector<std::int32_t>& chainLengths);

// The figures `tallymere-cli diagnose` prints for one variable.
struct VariableDiagnostics {
    std::string name;
    std::optional<double> rhat;
    std::optional<double> essBulk;
    std::optional<double> essTail;
};

// The diagnostics of a choice of draws: one per chosen variable, in the
// order chosen; or none, with `note` saying why (chains of different
// lengths, which the estimators cannot take).
struct Diagnosis {
    std::vector<VariableDiagnostics> variables;
    std::string note; // empty when there are diagnostics
};

// Diagnoses every chosen variable: RankNormalizedRhat, BulkEss and TailEss
// of its chains, each exactly as those give it (the rank normalisation the
// bulk R-hat and the bulk ESS both use is worked out once), the variables shared
// among the cores when there are enough draws to be worth it; the result does
// not depend on how many threads ran. With a `control`, polls it before each
// variable and throws WorkCancelled once it is cancelled; an uncancelled run
// gives what a run without one gives. Throws std::bad_alloc too.
Diagnosis Diagnose(const ChosenDraws& chosen, const WorkControl* control = nullptr);

// The CSV that `tallymere-cli diagnose` prints: the header
// "variable,rhat,ess_bulk,ess_tail", then one row per variable, each figure
// in the shortest text that reads back as the same double, NA where there is
// none. A name holding a comma or a quote is quoted as CSV quotes it. Every
// line ends with a line feed.
std::string DiagnosticsCsv(const std::vector<VariableDiagnostics>& diagnostics);

// The variable's chains of `chosen`: chains[c][variable] for every chain c.
Chains ChainsOf(const ChosenDraws& chosen, std::size_t variable);

// --- the pieces of the ESS, exposed for the ordering errors ---

// The mean as R computes it: an extended-precision sum divided by n, then
// corrected by the mean residual. Precondition: one value or more.
double SampleMean(std::span<const double> x);

// Sample variance (divisor n - 1) as R computes it: the mean by an
// extended-precision sum corrected by the mean residual, then the squared
// deviations summed in extended precision. Precondition: two values or more.
double SampleVariance(std::span<const double> x);

// Autocovariances of `x` at lags 0..n-1, normalised as the package does:
// lag 0 is the variance with divisor n, and every lag t is the sum of
// (x[i] - mean)(x[i + t] - mean) over i < n - t, divided by n. Computed by
// FFT, so each value carries a rounding error of the order of the double
// epsilon times lag 0. A constant series gives zeros.
std::vector<double> Autocovariance(std::span<const double> x);

// The ESS of `columns` split chains of `length` draws each (length >= 3)
// from their autocovariances: `meanAutocovariance(t)` is the mean over the
// columns of their autocovariance at lag t, and `betweenVariance` the sample
// variance of the column means (0 for a single column). Lags are asked for
// in increasing order, 0, 1, 2, ..., each once, and only as far as Geyer's
// initial positive sequence reaches; then the initial monotone sequence and
// the cap at S log10(S) are applied as the package applies them.
double GeyerEss(std::size_t length, std::size_t columns, double betweenVariance,
                const std::function<double(std::size_t)>& meanAutocovariance);

} // namespace tallymere
