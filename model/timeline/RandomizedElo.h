#pragma once

#include "common/WorkControl.h"
#include "input/ContestTable.h"
#include "timeline/EloRatings.h"

#include <cstdint>
#include <vector>

namespace tallymere
{

// Randomised Elo (Sanchez-Tojar et al. 2018): the final ratings over many
// random orders of the contests, which shows how much the ratings owe to
// the order the contests happened to come in. Each order walks the whole
// sequence, dates and presence aside, every individual at the start value
// from the first contest, by the rules of RunElo (k, curve, draws, rounding
// half to even).

// Most orders one run may take.
inline constexpr std::int64_t kMaxRandomOrders = 1'000'000;

struct RandomOrders {
    std::int64_t orders = 1000;
    std::uint64_t seed = 0;
    unsigned threads = 0; // 0: as ThreadCount(0)
};

struct RandomizedRating {
    double mean = 0;
    double lower = 0; // 2.5% quantile over the orders (R's type 7)
    double upper = 0; // 97.5% quantile
};

struct RandomizedElo {
    std::vector<RandomizedRating> individuals; // the table's order
    // Repeatability of the ratings across orders: the share of their
    // variance that lies between individuals (one-way ANOVA estimate of the
    // intraclass correlation, 0 when the between part comes out negative).
    double repeatability = 0;
};

// Order r is shuffled by the random stream StreamSeed(seed, r), so that a
// seed gives the same result at any thread count. Orders are split among
// worker threads (RunWorkers). Refuses as ContestK does; throws
// WorkCancelled when `control` is.
RandomizedElo RandomizeElo(const ContestTable& table, const EloSettings& settings,
                           const RandomOrders& orders, const WorkControl* control = nullptr);

// The repeatability of `values` (orders x individuals, row-major).
double OrdersRepeatability(const std::vector<double>& values, std::size_t orders,
                           std::size_t individuals);

} // namespace tallymere
