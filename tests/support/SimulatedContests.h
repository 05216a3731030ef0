#pragma once

// Contests simulated from the dominance model, for the fit's calibration
// tests.

#include "ContestTables.h"
#include "common/LinkFunction.h"
#include "common/RandomStream.h"
#include "fit/DominanceFit.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tallymere::testing_support
{

// `contests` contests between uniformly drawn pairs of the first
// `individuals` of `d`, decided by the model: a table of those individuals.
inline ContestTable SimulateContests(const std::vector<double>& d, int individuals, int contests,
                                     LinkFunction link, RandomStream& random)
{
    const auto n = static_cast<std::size_t>(individuals);
    std::vector<std::vector<std::int64_t>> wins(n, std::vector<std::int64_t>(n, 0));
    for (int k = 0; k < contests; ++k) {
        const auto i = static_cast<std::size_t>(random.Uniform() * individuals);
        auto j = static_cast<std::size_t>(random.Uniform() * (individuals - 1));
        if (j >= i)
            ++j;
        if (random.Uniform() < WinProbability(link, d[i] - d[j]))
            ++wins[i][j];
        else
            ++wins[j][i];
    }
    return TableOfWins(wins);
}

} // namespace tallymere::testing_support
