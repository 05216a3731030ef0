#pragma once

// Posterior strength summaries worked out slowly from their definitions, for
// the tests of what computes and prints them: a full sort, the type-7
// quantile formula by hand and a two-pass sd.

#include "analysis/Strengths.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace tallymere::test
{

// Type-7 quantile of probability permille / 1000 over the sorted draws:
// h = (n - 1) p, s[floor h] + (h - floor h)(s[floor h + 1] - s[floor h]).
inline double Type7(const std::vector<double>& sorted, long permille)
{
    const long n = static_cast<long>(sorted.size());
    const long whole = (n - 1) * permille / 1000;
    const long thousandths = (n - 1) * permille - whole * 1000;
    const double low = sorted[static_cast<std::size_t>(whole)];
    if (thousandths == 0)
        return low;
    return low + static_cast<double>(thousandths) / 1000.0 *
                     (sorted[static_cast<std::size_t>(whole + 1)] - low);
}

inline IndividualStrength StrengthReference(std::vector<double> draws)
{
    IndividualStrength row;
    const std::size_t n = draws.size();
    row.draws = static_cast<std::int64_t>(n);
    long double sum = 0;
    for (const double x : draws)
        sum += x;
    const long double mean = sum / static_cast<long double>(n);
    long double squares = 0;
    for (const double x : draws)
        squares += (x - mean) * (x - mean);
    row.mean = static_cast<double>(mean);
    row.sd = n < 2 ? std::numeric_limits<double>::quiet_NaN()
                   : static_cast<double>(std::sqrt(squares / (n - 1)));
    std::sort(draws.begin(), draws.end());
    row.q2_5 = Type7(draws, 25);
    row.q25 = Type7(draws, 250);
    row.q50 = Type7(draws, 500);
    row.q75 = Type7(draws, 750);
    row.q97_5 = Type7(draws, 975);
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
