#pragma once

#include "common/WorkControl.h"
#include "input/Draws.h"
#include "timeline/Periods.h"

#include <string>
#include <vector>

namespace tallymere
{

// Change over time in the draws of a dynamic fit: how each individual's
// rank moves between two periods, which pairs swap order, and how stable
// the order is from each period to the next.
//
// In each draw, an individual's rank in period k is its place among the
// individuals present in k (those with a d[i,k]), 1 the strongest; equal
// strengths are placed by individual number, the lower first.
//
// The stability index S (McDonald and Shizuka 2013, weighted as Neumann et
// al. 2011, as the Elo timeline works it out) of the step from period k-1
// to k, in one draw: with n the individuals present in both, C the sum over
// them of |rank in k - rank in k-1| (the ranks of k-1 closed up over those
// who left, those who entered kept in k's ranks) and w the standardized
// strength in k-1 (0 the lowest, 1 the highest of the n) of the
// highest-ranked individual whose rank changed (0 when none did),
// S = 1 - C w / floor(n^2 / 2). S is 1 when the order holds; it is not
// defined for a step with fewer than two individuals present both times.
// Equal strengths share their mean rank in S, as in the Elo index; unlike
// it, S is not rounded.

// The strengths of a dynamic fit, pooled over its chains in chain order.
struct DynamicStrengths {
    std::vector<std::string> names; // individual i at index i - 1
    std::vector<Period> periods;    // period k at index k - 1
    int draws = 0;
    // (individuals x periods), row-major: the draws of d[i,k], empty when i
    // is absent from k.
    std::vector<std::vector<double>> columns;

    int Individuals() const { return static_cast<int>(names.size()); }
    int Periods() const { return static_cast<int>(periods.size()); }
    // Both 0-based.
    const std::vector<double>& Column(int individual, int period) const
    {
        return columns[static_cast<std::size_t>(individual) * periods.size() +
                       static_cast<std::size_t>(period)];
    }
    bool Present(int individual, int period) const { return !Column(individual, period).empty(); }
};

// The d[i,k] of `draws` (family "d", two indices) for the individuals
// `names` and the `periods`. Refuses (Refusal) draws without any d[i,k], an
// index outside 1..names.size() or 1..periods.size(), a variable with a bad
// cell, and chains whose d[i,k] differ in length.
DynamicStrengths DynamicStrengthsOf(const Draws& draws, std::vector<std::string> names,
                                    std::vector<Period> periods);

// The posterior of one individual's rank in one period.
struct RankPosterior {
    double mean = 0;
    // The 95% interval in whole ranks, as the ranks table finds it: with
    // cum(r) the draws at a rank <= r and N the draws, the smallest r with
    // 40 cum(r) >= N and the smallest with 40 cum(r) >= 39 N.
    int lower = 0;
    int upper = 0;
    double pFirst = 0; // P(rank 1)
};

// An individual present in both periods compared.
struct RankChange {
    int individual = 0;  // 0-based
    double pChanged = 0; // P(rank in `from` != rank in `to`)
    RankPosterior from;
    RankPosterior to;
};

// P(above ranks over below in `from` and below over above in `to`).
struct RankReversal {
    int above = 0; // 0-based: the higher of the two in `from`
    int below = 0;
    double probability = 0;
};

// S of the step into period `period` (from period - 1), over the draws.
struct StabilityStep {
    int period = 0;              // 0-based, >= 1
    int present = 0;             // n, individuals present in both periods
    std::vector<double> perDraw; // empty when S is not defined (n < 2)
    double mean = 0;
    double lower = 0; // 2.5% and 97.5% quantiles (R's type 7)
    double upper = 0;
};

struct DynamicsResult {
    int from = 0; // 0-based periods
    int to = 0;
    int draws = 0;
    std::vector<RankChange> changes; // by individual number
    // The pairs whose reversal probability exceeds kReversalShown, likeliest
    // first (equal ones by the numbers of above, then below).
    std::vector<RankReversal> reversals;
    std::vector<StabilityStep> stability; // steps 1 .. K-1 in order
};

inline constexpr double kReversalShown = 0.05;

// The change from period `from` to `to` (0-based) and the stability of
// every step, S's draws on `threads` worker threads (0: ThreadCount(0));
// the figures do not depend on the thread count. Refuses (Refusal)
// strengths of a single period, periods outside the strengths', `from`
// equal to `to`, and two periods with no individual present in both;
// throws WorkCancelled once `control` (may be null) is cancelled.
DynamicsResult DynamicsBetween(const DynamicStrengths& strengths, int from, int to,
                               unsigned threads = 0, const WorkControl* control = nullptr);

// S of every step from one period to the next, steps 1 .. K-1 in order, on
// `threads` worker threads as DynamicsBetween. Throws WorkCancelled once
// `control` (may be null) is cancelled, and std::bad_alloc.
std::vector<StabilityStep> StabilitySteps(const DynamicStrengths& strengths, unsigned threads = 0,
                                          const WorkControl* control = nullptr);

// One individual's posterior in one period, as the Timeline draws it.
struct PeriodBand {
    bool present = false;
    // The strength's 2.5%, 25%, 50%, 75% and 97.5% quantiles (R's type 7).
    double lower95 = 0;
    double lower50 = 0;
    double median = 0;
    double upper50 = 0;
    double upper95 = 0;
    RankPosterior rank; // among those present in the period
};

// Every individual's band in every period: bands[i * K + k].
struct StrengthBands {
    int individuals = 0;
    int periods = 0;
    std::vector<PeriodBand> bands;

    const PeriodBand& At(int individual, int period) const
    {
        return bands[static_cast<std::size_t>(individual) * static_cast<std::size_t>(periods) +
                     static_cast<std::size_t>(period)];
    }
};

// Throws only std::bad_alloc.
StrengthBands BandsOverTime(const DynamicStrengths& strengths);

// Each individual's rank in period `period` in every draw: ranks[s * N + i]
// (N individuals, 0 where i is absent). Throws only std::bad_alloc.
std::vector<int> RanksInPeriod(const DynamicStrengths& strengths, int period);

} // namespace tallymere
