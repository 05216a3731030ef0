#pragma once

#include "common/Errors.h"
#include "common/Focal.h"
#include "common/LinkFunction.h"
#include "common/WorkControl.h"
#include "fit/DrawModels.h"
#include "input/ContestTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tallymere
{

// The dominance model: in each contest individual i beats j with
// probability F(d_i - d_j), F the link (LinkFunction, common/LinkFunction.h);
// a priori the d_i are independent Normal(0, priorSd^2). With a focal
// individual its d is 0 and only the others are sampled.
//
// A table with drawn contests is fitted with a draw term (DrawModels.h):
// Davidson's nu with the logit link, log nu ~ Normal(0, 1), or the probit's
// threshold theta ~ Half-Normal(0, 1). Without draws in the table there is
// no draw term (theta = 0, no nu) and the model is the plain one above.
//
// With predictors the strengths are a regression instead: a priori
// d_i ~ Normal(x_i' beta, sigma^2) independently given beta and sigma, with
// beta_k ~ Normal(0, 1.5^2) independently and sigma ~ half-Normal(0,
// priorSd). There is no intercept: only differences of strength are
// identified.

// The prior sd of each regression coefficient beta_k. Numeric predictors
// are scaled to one standard deviation and text ones are 0/1, so a
// coefficient is on the scale of the strengths themselves, and gets the
// strengths' own default prior sd.
inline constexpr double kCoefficientPriorSd = 1.5;

// The design matrix of a fit with predictors: row i is x_i, the predictors
// of individual i + 1. Its rows number the contest table's individuals
// first, then any individuals without contests; `terms` == 0 is the plain
// model.
struct StrengthPredictors {
    int individuals = 0;
    int terms = 0;
    std::vector<double> values; // row-major: values[i * terms + k]

    double At(int individual, int term) const // both 0-based
    {
        return values[static_cast<std::size_t>(individual) * static_cast<std::size_t>(terms) +
                      static_cast<std::size_t>(term)];
    }
};

// How a fit runs. The defaults are the program's: 4 chains of 5,000 kept
// draws each, after 1,000 warm-up sweeps. Each sweep is a block Gibbs
// update (Polya-Gamma or truncated-normal augmentation; with the probit and
// no predictors also a rescaling of the latents and a move of each strength
// with its latents) followed by one Metropolis step per individual, and
// with draws an update of the draw term; the warm-up lets each chain forget
// its start (a draw from the prior) and sizes the Metropolis steps and the
// draw term's slices, which stay fixed for the kept draws.
struct FitSettings {
    LinkFunction link = LinkFunction::Logit;
    double priorSd = 1.5;
    int chains = 4;
    int samples = 5000; // kept draws per chain
    int warmup = 1000;  // sweeps per chain discarded first
    std::uint64_t seed = 1;
    // Worker threads; 0 means one per usable CPU, never more than there are
    // chains. The draws do not depend on it: each chain has its own stream.
    int threads = 0;
    // 1..individuals of the table; none by default.
    Focal focal;
    // The regression of the strengths on predictors, or none (0 terms).
    StrengthPredictors predictors;
};

// One chain's kept draws, column by column: draws[c * samples + s] is
// draw s of column c.
struct FitChain {
    std::vector<double> draws;
};

// What a fit gives back: the draws of every chain for the columns in
// individual order (all individuals, or all but the focal one). With
// predictors each chain holds more columns after the strengths: beta_1 ..
// beta_terms, then sigma. With a draw term its column (nu or theta) comes
// after every other.
struct FitResult {
    std::vector<int> individualOfColumn; // 1-based individual numbers
    int samples = 0;
    std::vector<FitChain> chains;
    int terms = 0; // of the regression on predictors; 0 for none
    DrawTermKind drawTerm = DrawTermKind::None;

    // The strength columns.
    int Columns() const { return static_cast<int>(individualOfColumn.size()); }
    // Every column of a chain: the strengths, then beta and sigma if any,
    // then the draw term if any.
    int ParameterColumns() const
    {
        return Columns() + (terms > 0 ? terms + 1 : 0) + (drawTerm != DrawTermKind::None ? 1 : 0);
    }
    int CoefficientColumn(int term) const { return Columns() + term; } // 0-based term
    int SigmaColumn() const { return Columns() + terms; }
    // Of nu or theta; only with a draw term.
    int DrawTermColumn() const { return ParameterColumns() - 1; }
    double Draw(int chain, int column, int sample) const
    {
        return chains[static_cast<std::size_t>(chain)]
            .draws[static_cast<std::size_t>(column) * static_cast<std::size_t>(samples) +
                   static_cast<std::size_t>(sample)];
    }
};

// Settings a fit refuses; what() names the setting, e.g. "--chains must be
// at least 1". A Refusal, so that a front end shows it as any other; the
// command line tells it apart to exit as for a bad argument.
class FitSettingsError : public Refusal
{
public:
    using Refusal::Refusal;
};

// A seed for a run whose user gave none, drawn from the system's entropy
// source; shown to the user so that the run can be repeated.
std::uint64_t FreshFitSeed();

// Checks `settings` against a table of `individuals`; throws
// FitSettingsError naming the first setting that is out of range, or
// saying that a focal individual and predictors do not go together.
// Predictors must have a row for each of the table's individuals (and may
// have more): their design comes from BuildPredictorDesign, which sees to
// that. `withDrawTerm` counts the draw term's column in the limit on
// --samples.
void CheckFitSettings(const FitSettings& settings, int individuals, bool withDrawTerm = false);

// The draw term a fit of `table` has under `link`: Nu (logit) or Theta
// (probit) when the table holds drawn contests, else None.
DrawTermKind DrawTermOf(const ContestTable& table, LinkFunction link);

// Fits the model to `table`, the chains on worker threads (RunWorkers; on
// the calling thread alone when no other can be started). With a `control`,
// reports the fraction of sweeps done over all chains, from the calling
// thread, each time another thousandth is done and once at the end, and
// stops with WorkCancelled soon after it is cancelled (each chain polls it
// every sweep). The same table, settings (threads aside) and seed give the
// same draws bit for bit. Throws FitSettingsError as CheckFitSettings does,
// before any work; otherwise WorkCancelled or std::bad_alloc.
FitResult RunFit(const ContestTable& table, const FitSettings& settings,
                 const WorkControl* control = nullptr);

// One chain, run on the calling thread from the stream `random` seeds: the
// sampler itself, for tests that look at a single chain.
FitChain RunChain(const ContestTable& table, const FitSettings& settings, std::uint64_t streamSeed);

} // namespace tallymere
