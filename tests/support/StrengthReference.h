#pragma once

// Posterior strength summaries worked out slowly from their definitions, for
// the tests of what computes and prints them: R's mean, sd and type-7
// quantile formulas written out by hand over a full sort.

#include "analysis/Strengths.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace tallymere::test
{

// R's quantile(type = 7) as R's quantile.default writes it: index =
// 1 + (n - 1) p, lo = floor(index), hi = ceiling(index) (1-based),
// h = index - lo, and (1 - h) x[lo] + h x[hi] unless index is whole or
// x[hi] == x[lo].
inline double Type7(const std::vector<double>& sorted, double p)
{
    const double index = 1 + (static_cast<double>(sorted.size()) - 1) * p;
    const double lo = std::floor(index);
    const double hi = std::ceil(index);
    const double atLow = sorted[static_cast<std::size_t>(lo) - 1];
    const double atHigh = sorted[static_cast<std::size_t>(hi) - 1];
    if (index > lo && atHigh != atLow) {
        const double h = index - lo;
        return (1 - h) * atLow + h * atHigh;
    }
    return atLow;
}

// R's mean() (a long double sum over n, plus the mean of the deviations) and
// sd() (sqrt of var(): double squared deviations from the double mean,
// summed as long double), with a full sort for the quantiles.
inline IndividualStrength StrengthReference(std::vector<double> draws)
{
    IndividualStrength row;
    const std::size_t n = draws.size();
    row.draws = static_cast<std::int64_t>(n);
    long double sum = 0;
    for (const double x : draws)
        sum += x;
    long double mean = sum / static_cast<long double>(n);
    long double correction = 0;
    for (const double x : draws)
        correction += x - mean;
    mean += correction / static_cast<long double>(n);
    row.mean = static_cast<double>(mean);
    long double squares = 0;
    for (const double x : draws) {
        const double deviation = x - row.mean;
        squares += deviation * deviation;
    }
    row.sd = n < 2 ? std::numeric_limits<double>::quiet_NaN()
                   : std::sqrt(static_cast<double>(squares / static_cast<long double>(n - 1)));
    std::sort(draws.begin(), draws.end());
    row.q2_5 = Type7(draws, 0.025);
    row.q25 = Type7(draws, 0.25);
    row.q50 = Type7(draws, 0.5);
    row.q75 = Type7(draws, 0.75);
    row.q97_5 = Type7(draws, 0.975);
    return row;
}

// Equal figures, NaN equal to NaN.
inline void ExpectSameFigures(const IndividualStrength& got, const IndividualStrength& want)
{
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    EXPECT_TRUE(same(got.mean, want.mean)) << got.mean << " != " << want.mean;
    EXPECT_TRUE(same(got.sd, want.sd)) << got.sd << " != " << want.sd;
    EXPECT_TRUE(same(got.q2_5, want.q2_5)) << got.q2_5 << " != " << want.q2_5;
    EXPECT_TRUE(same(got.q25, want.q25)) << got.q25 << " != " << want.q25;
    EXPECT_TRUE(same(got.q50, want.q50)) << got.q50 << " != " << want.q50;
    EXPECT_TRUE(same(got.q75, want.q75)) << got.q75 << " != " << want.q75;
    EXPECT_TRUE(same(got.q97_5, want.q97_5)) << got.q97_5 << " != " << want.q97_5;
    EXPECT_EQ(got.draws, want.draws);
}

} // namespace tallymere::test
