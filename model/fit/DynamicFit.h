#pragma once

#include "common/LinkFunction.h"
#include "common/WorkControl.h"
#include "fit/DominanceFit.h"
#include "fit/DrawModels.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tallymere
{

// The dynamic dominance model: strengths that walk over periods.
// - d[i,k] exists for each individual i present in period k. At its first
//   present period d[i,first] ~ Normal(0, s^2), s = priorSd. Between
//   consecutive present periods k1 < k2 of i,
//   d[i,k2] ~ Normal(d[i,k1], tau^2 (k2 - k1)); tau ~ Half-Normal(0, t^2),
//   t = tauSd.
// - A contest in period k between w and l has the outcome model of
//   DrawModels.h with a = d[w,k], b = d[l,k]. With draws in the data the
//   draw term is sampled too: log nu ~ Normal(0, 1) (logit), theta ~
//   Half-Normal(0, 1) (probit); without draws there is none.
// The sampler is exact for this model: every step leaves the posterior
// invariant. Given the augmentation variables (Polya-Gamma for the logit,
// normal latents for the probit) the strengths are jointly Gaussian with a
// precision that is block-tridiagonal in time, and are drawn at once by a
// banded Cholesky factorisation.

// One contest (or `count` identical ones) in 0-based period `period`,
// individuals 0-based; of a draw, winner and loser are its two individuals.
struct DynamicContest {
    int winner = 0;
    int loser = 0;
    int period = 0;
    std::int64_t count = 1;
    bool draw = false;
};

struct DynamicData {
    int individuals = 0;
    int periods = 0;
    // individuals x periods, row-major: whether d[i,k] exists. Every
    // contest's two individuals are present in its period.
    std::vector<char> present;
    std::vector<DynamicContest> contests;

    bool Present(int individual, int period) const
    {
        return present[static_cast<std::size_t>(individual) * static_cast<std::size_t>(periods) +
                       static_cast<std::size_t>(period)] != 0;
    }
    bool HasDraws() const;
};

// The defaults are the static fit's (FitSettings): 4 chains of 5,000 kept
// draws after 1,000 warm-up sweeps.
struct DynamicSettings {
    LinkFunction link = LinkFunction::Logit;
    double priorSd = 1.5; // s
    double tauSd = 1.0;   // t
    int chains = 4;
    int samples = 5000;
    int warmup = 1000;
    std::uint64_t seed = 1;
    int threads = 0; // 0: one per usable CPU, never more than the chains
};

// The draws of a dynamic fit, chain by chain in the static fit's layout
// (FitChain: draws[c * samples + s]). Columns: the strengths in
// `strengthOfColumn` order (individual-major: i = 1..N, then its present
// periods in order), then tau, then nu or theta when `drawTerm` says so.
struct DynamicResult {
    std::vector<std::pair<int, int>> strengthOfColumn; // (individual, period), both 1-based
    DrawTermKind drawTerm = DrawTermKind::None;
    int samples = 0;
    std::vector<FitChain> chains;

    int StrengthColumns() const { return static_cast<int>(strengthOfColumn.size()); }
    int TauColumn() const { return StrengthColumns(); }
    int DrawTermColumn() const { return StrengthColumns() + 1; } // only with a draw term
    int Columns() const
    {
        return StrengthColumns() + 1 + (drawTerm == DrawTermKind::None ? 0 : 1);
    }
    double Draw(int chain, int column, int sample) const
    {
        return chains[static_cast<std::size_t>(chain)]
            .draws[static_cast<std::size_t>(column) * static_cast<std::size_t>(samples) +
                   static_cast<std::size_t>(sample)];
    }
};

// Throws FitSettingsError naming the first setting out of range (chains,
// samples, warmup, threads as CheckFitSettings; priorSd and tauSd positive
// and finite), and Refusal for data the model cannot take (no contest, a
// contest with an absent individual or outside the periods).
void CheckDynamicFit(const DynamicData& data, const DynamicSettings& settings);

// Fits the model, the chains on worker threads (RunWorkers), progress and
// cancel through `control` as RunFit. The same data, settings (threads
// aside) and seed give the same draws bit for bit.
DynamicResult RunDynamicFit(const DynamicData& data, const DynamicSettings& settings,
                            const WorkControl* control = nullptr);

} // namespace tallymere
