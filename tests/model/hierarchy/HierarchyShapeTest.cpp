/*
 * Checks the curve that gives, for each rank difference, the mean chance that the higher ranked
 * individual beats the lower one. Two references written from the definitions, one for the curve
 * of a draw and one for quantiles, supply the expected numbers. The first test compares single
 * draws, the second carries five hand-written draws through order, curve, quantiles and observed
 * shares, and the last two cover shapes without draws and refused input. Orders are 0-based here,
 * while the focal individual is numbered from 1.
 */
#include "hierarchy/HierarchyShape.h"

#include "HierarchyReference.h"
#include "WinMatrices.h"
#include "common/Errors.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

namespace tallymere
{
namespace
{

// The curve of one draw straight from its definition: every pair of ranks,
// grouped by their difference.
std::vector<double> SlowShapeCurve(const std::vector<double>& d, const std::vector<int>& order,
                                   bool probit)
{
    // Index k of both vectors stands for rank difference k, so index 0 stays unused. Difference k
    // has n - k pairs, at least one for k up to n - 1, so the division below never meets a zero
    // count.
    const std::size_t n = order.size();
    std::vector<double> sum(n, 0.0);
    std::vector<int> pairs(n, 0);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b) {
            // Higher ranked minus lower ranked: a positive gap gives more than 0.5 under either
            // link, and a gap of 0 gives exactly 0.5.
            const double gap = d[order[a]] - d[order[b]];
            // The erfc form is the standard normal distribution function at `gap`; the other
            // branch is the logistic function.
            sum[b - a] +=
                probit ? 0.5 * std::erfc(-gap / std::sqrt(2.0)) : 1.0 / (1.0 + std::exp(-gap));
            ++pairs[b - a];
        }
    std::vector<double> curve;
    for (std::size_t k = 1; k < n; ++k)
        curve.push_back(sum[k] / pairs[k]);
    return curve;
}

// R's type 7 quantile, from its definition.
double Type7ByDefinition(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Five values at p = 0.025 give h = 0.1, a tenth of the way from the smallest to the second; p
    // = 0.975 gives h = 3.9, between the last two.
    const double h = (static_cast<double>(values.size()) - 1) * p;
    const auto low = static_cast<std::size_t>(std::floor(h));
    // At p = 1, `low` is already the last index, and the minimum keeps `high` inside the vector.
    // The values must not be empty.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (h - static_cast<double>(low)) * (values[high] - values[low]);
}

TEST(HierarchyShape, EachDrawMatchesTheDefinitionUnderBothLinks)
{
    std::mt19937_64 engine(7);
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit})
        for (int n : {2, 3, 6}) {
            std::vector<double> d;
            for (int i = 0; i < n; ++i)
                d.push_back(static_cast<double>(engine() % 1000) / 250.0 - 2.0);
            std::vector<int> order(static_cast<std::size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), engine); // any order, not only by d
            // The caller sizes the buffer to n - 1, one entry for each rank difference. Expected
            // values lie strictly between 0 and 1, so an entry left at 0 would fail.
            std::vector<double> curve(static_cast<std::size_t>(n - 1));
            ShapeOfDraw(d, order, link, curve);
            const std::vector<double> expected =
                SlowShapeCurve(d, order, link == LinkFunction::Probit);
            for (std::size_t k = 0; k < curve.size(); ++k)
                EXPECT_NEAR(curve[k], expected[k], 1e-14) << "n " << n << " k " << k + 1;
        }
}

TEST(HierarchyShape, PosteriorOverDrawsUnderThePosteriorMeanOrderWithTheFocalAtZero)
{
    // individual 2 is focal (d = 0); the others' draws in columns
    const std::vector<double> first{1.5, 0.2, 2.5, 0.9, 1.1};
    const std::vector<double> third{-0.7, -1.5, 0.1, -0.3, -2.0};
    const std::vector<double> fourth{0.4, 0.6, -0.2, 0.8, 0.1};
    StrengthDraws draws;
    draws.columns = {first, third, fourth};
    // Individual 2 has no column of its own: the three columns belong to individuals 1, 3 and 4,
    // in that order.
    draws.focal = 2;
    // means: 1.24, 0, -0.88, 0.34: order 1, 4, 2, 3
    const std::vector<int> order{0, 3, 1, 2};
    EXPECT_EQ(PosteriorMeanOrder(draws), order);

    const WinMatrix contests =
        test::WinMatrixFrom({{0, 2, 1, 0}, {1, 0, 3, 0}, {0, 1, 0, 0}, {4, 2, 0, 0}});
    const HierarchyShape shape = PosteriorShapeOf(draws, LinkFunction::Logit, &contests, 2);
    EXPECT_EQ(shape.order, order);
    ASSERT_EQ(shape.points.size(), 3u);
    std::vector<std::vector<double>> byDifference(3);
    for (std::size_t s = 0; s < first.size(); ++s) {
        // Puts the focal's 0 back at index 1, so that the indices in `order` fit the vector.
        const std::vector<double> curve =
            SlowShapeCurve({first[s], 0.0, third[s], fourth[s]}, order, false);
        for (std::size_t k = 0; k < 3; ++k)
            byDifference[k].push_back(curve[k]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const ShapePoint& point = shape.points[k];
        const std::vector<double>& series = byDifference[k];
        EXPECT_EQ(point.rankDifference, static_cast<int>(k) + 1);
        EXPECT_NEAR(*point.mean, std::accumulate(series.begin(), series.end(), 0.0) / 5, 1e-14);
        EXPECT_NEAR(*point.q025, Type7ByDefinition(series, 0.025), 1e-14);
        EXPECT_NEAR(*point.q25, Type7ByDefinition(series, 0.25), 1e-14);
        EXPECT_NEAR(*point.q75, Type7ByDefinition(series, 0.75), 1e-14);
        EXPECT_NEAR(*point.q975, Type7ByDefinition(series, 0.975), 1e-14);
    }
    // observed under 1, 4, 2, 3 (0-based 0, 3, 1, 2): at k = 1 the pairs
    // (1,4) 0-4, (4,2) 2-0, (2,3) 3-1; at k = 2 (1,2) 2-1, (4,3) none; at
    // k = 3 (1,3) 1-0
    EXPECT_EQ(shape.points[0].observed.contests, 10);
    // Contests are pooled over the pairs before dividing: 0 + 2 + 3 won by the higher ranked out
    // of 10. Averaging the three pairs' own shares would give about 0.58 instead.
    EXPECT_DOUBLE_EQ(*shape.points[0].observed.share, 5.0 / 10.0);
    EXPECT_EQ(shape.points[1].observed.contests, 3);
    EXPECT_DOUBLE_EQ(*shape.points[1].observed.share, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(*shape.points[2].observed.share, 1.0);

    const HierarchyShape alone = PosteriorShapeOf(draws, LinkFunction::Logit, nullptr, 1);
    EXPECT_FALSE(alone.points[0].observed.share) << "no contests, no observed share";
    // Exact equality, with no tolerance: the number of threads must not change even the last bit.
    EXPECT_EQ(*alone.points[2].mean, *shape.points[2].mean) << "the same on one thread";
}

TEST(HierarchyShape, ObservedSharesWithoutContestsAtADifferenceAreNone)
{
    // a line 0 > 1 > 2 where only neighbours met
    const WinMatrix line = test::WinMatrixFrom({{0, 3, 0}, {1, 0, 2}, {0, 0, 0}});
    // Built from contests alone, so the points carry observed shares but no posterior mean.
    // Neighbours met 3 + 1 + 2 = 6 times and the higher ranked won 5.
    const HierarchyShape shape = ObservedShapeOf(line, {0, 1, 2});
    ASSERT_EQ(shape.points.size(), 2u);
    EXPECT_DOUBLE_EQ(*shape.points[0].observed.share, 5.0 / 6.0);
    EXPECT_FALSE(shape.points[1].observed.share);
    EXPECT_FALSE(shape.points[0].mean);
}

TEST(HierarchyShape, RefusesTooFewIndividualsOrDraws)
{
    // One individual forms no pair, so no rank difference exists.
    const std::vector<double> one{0.5};
    StrengthDraws single;
    single.columns = {one};
    EXPECT_THROW(PosteriorShapeOf(single, LinkFunction::Logit, nullptr), Refusal);
    // Two individuals would do, but with no draws there is nothing to average.
    const std::vector<double> none;
    StrengthDraws empty;
    empty.columns = {none, none};
    EXPECT_THROW(PosteriorShapeOf(empty, LinkFunction::Logit, nullptr), Refusal);
}

} // namespace
} // namespace tallymere
