#pragma once

#include "Random.h"
#include "hierarchy/WinMatrix.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tallymere::bench
{

// A win matrix of `individuals` whose strengths are Normal(0, sd): each
// plays `contestsEach` contests on average against uniformly drawn others,
// winning with the logistic probability of the strength difference. The
// same seed gives the same matrix.
inline WinMatrix SimulatedWinMatrix(int individuals, double sd, int contestsEach,
                                    std::uint64_t seed)
{
    Random random(seed);
    std::vector<double> d;
    for (int i = 0; i < individuals; ++i)
        d.push_back(sd * random.Normal());
    const auto n = static_cast<std::size_t>(individuals);
    WinMatrix matrix{individuals, std::vector<std::int64_t>(n * n, 0)};
    for (int k = 0; k < contestsEach * individuals; ++k) {
        const auto i = static_cast<std::size_t>(random.Below(n));
        auto j = static_cast<std::size_t>(random.Below(n - 1));
        if (j >= i)
            ++j;
        const bool iWins = random.Uniform() < 1.0 / (1.0 + std::exp(d[j] - d[i]));
        ++matrix.wins[iWins ? i * n + j : j * n + i];
    }
    return matrix;
}

} // namespace tallymere::bench
