#pragma once

// Contests simulated from the dominance model, for the fit's calibration
// tests.

#include "ContestTables.h"
#include "common/LinkFunction.h"
#include "common/RandomStream.h"
#include "fit/DominanceFit.h"

#include <algorithm>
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

// The same with draws: each contest between i and j is won by i, drawn or
// won by j as the model with draws says, straight from its definition:
// - logit (Davidson), with a = d_i, b = d_j: P(i wins) = e^a / (e^a + e^b +
//   nu e^((a+b)/2)), P(draw) = nu e^((a+b)/2) / (the same sum);
// - probit (threshold theta): with z = d_i - d_j + e, e standard normal, i
//   wins when z > theta, j when z < -theta, else a draw.
inline ContestTable SimulateContestsWithDraws(const std::vector<double>& d, int individuals,
                                              int contests, LinkFunction link, double drawParameter,
                                              RandomStream& random)
{
    const auto n = static_cast<std::size_t>(individuals);
    std::vector<std::vector<std::int64_t>> wins(n, std::vector<std::int64_t>(n, 0));
    std::vector<std::vector<std::int64_t>> draws(n, std::vector<std::int64_t>(n, 0));
    for (int k = 0; k < contests; ++k) {
        const auto i = static_cast<std::size_t>(random.Uniform() * individuals);
        auto j = static_cast<std::size_t>(random.Uniform() * (individuals - 1));
        if (j >= i)
            ++j;
        double iWins = 0.0;
        double drawn = 0.0;
        if (link == LinkFunction::Logit) {
            const double a = std::exp(d[i]);
            const double b = std::exp(d[j]);
            const double tie = drawParameter * std::exp(0.5 * (d[i] + d[j]));
            iWins = a / (a + b + tie);
            drawn = tie / (a + b + tie);
        } else {
            const double z = d[i] - d[j] + random.Normal();
            iWins = z > drawParameter ? 1.0 : 0.0;
            drawn = std::fabs(z) <= drawParameter ? 1.0 : 0.0;
        }
        const double u = random.Uniform();
        if (u < iWins)
            ++wins[i][j];
        else if (u < iWins + drawn)
            ++draws[std::min(i, j)][std::max(i, j)];
        else
            ++wins[j][i];
    }
    ContestTable table = TableOfWins(wins);
    AddDraws(table, draws);
    return table;
}

} // namespace tallymere::testing_support
