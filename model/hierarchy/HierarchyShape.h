#pragma once

#include "common/LinkFunction.h"
#include "common/WorkControl.h"
#include "hierarchy/BayesianSteepness.h"
#include "hierarchy/WinMatrix.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tallymere
{

// The shape of a hierarchy (Sanchez-Tojar, Schroeder and Farine 2018): how
// the chance that the higher-ranked of two individuals wins grows with
// their rank difference k = 1..n-1, under one order of the individuals
// (strongest first).

// The model's curve in one draw: curve[k - 1] is the mean over the pairs k
// ranks apart of F(d_higher - d_lower). `strengths` holds every
// individual's d (the focal one's 0 included), `order` the individuals by
// rank. Never throws.
void ShapeOfDraw(std::span<const double> strengths, std::span<const int> order, LinkFunction link,
                 std::span<double> curve);

// The observed shares: at each k, the contests between individuals k ranks
// apart, and the share of them the higher-ranked won (nullopt without any).
// Counted by contest, as aniDom's plot_hierarchy_shape counts them.
struct ObservedShare {
    std::int64_t contests = 0;
    std::optional<double> share;
};
std::vector<ObservedShare> ObservedShares(const WinMatrix& matrix, std::span<const int> order);

// One rank difference of the shape.
struct ShapePoint {
    int rankDifference = 0;
    // The posterior of the curve over the draws: mean and the 2.5%, 25%,
    // 75% and 97.5% quantiles (R's type 7); none without draws.
    std::optional<double> mean, q025, q25, q75, q975;
    ObservedShare observed; // no contests without a contest table
};

struct HierarchyShape {
    std::vector<int> order; // the individuals by rank, strongest first
    std::vector<ShapePoint> points;
};

// The posterior mean order: individuals by their mean d over the draws,
// largest first, equal means by number (the focal individual at 0).
std::vector<int> PosteriorMeanOrder(const StrengthDraws& draws);

// The shape of the draws under their posterior mean order, with the shares
// observed in `contests` (may be null; its individuals those of the draws)
// under the same order. The draws on `threads` threads (0: ThreadCount(0));
// the figures do not depend on it. Throws Refusal below two individuals or
// without draws, WorkCancelled once `control` (may be null) is cancelled,
// and std::bad_alloc.
HierarchyShape PosteriorShapeOf(const StrengthDraws& draws, LinkFunction link,
                                const WinMatrix* contests, unsigned threads = 0,
                                const WorkControl* control = nullptr);

// The observed shape of a win matrix under `order` (its I&SI order), without
// a posterior. Never throws but std::bad_alloc.
HierarchyShape ObservedShapeOf(const WinMatrix& matrix, std::vector<int> order);

} // namespace tallymere
