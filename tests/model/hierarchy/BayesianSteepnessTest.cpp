/*
 * Checks the steepness computed from draws of strengths: one value per draw, the summary of these
 * values and the win sums of each individual. Simulated columns go through BayesianSteepnessOf on
 * one side and, draw by draw, through ReferenceSteepness on the other. Individuals are numbered
 * from 1, and the focal one has no column because its strength is fixed at 0. The later tests
 * cover the role of chain lengths, equality across thread counts and the exceptions for input that
 * cannot be used.
 */
#include "hierarchy/BayesianSteepness.h"

#include "HierarchyReference.h"
#include "analysis/Diagnostics.h"
#include "common/Errors.h"
#include "common/RandomStream.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace tallymere
{
namespace
{

// steepness_s from the definition: every individual's d (the focal one at
// 0), S_i summed over the others, the |OLS slope| on ranks from the means.
long double ReferenceSteepness(const std::vector<std::vector<double>>& columns, int focal,
                               std::size_t s, LinkFunction link,
                               std::vector<long double>* winSums = nullptr)
{
    // The focal 0 goes in when the list already holds focal - 1 entries. With focal 3, columns 0
    // and 1 come first, then the 0, and column 2 lands at index 3. A focal of 0 never matches, so
    // the columns stand alone.
    std::vector<long double> d;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (static_cast<int>(d.size()) + 1 == focal)
            d.push_back(0);
        d.push_back(columns[c][s]);
    }
    // A focal individual numbered after the sampled ones is not reached in the loop: with 4
    // columns and focal 5, the list holds 4 entries only once the loop has ended.
    if (static_cast<int>(d.size()) + 1 == focal)
        d.push_back(0);
    const std::vector<long double> sums = reference::WinSums(d, link == LinkFunction::Probit);
    if (winSums != nullptr)
        *winSums = sums;
    return reference::RankSlope(sums);
}

// R's quantile type 7 as its help page states it: h = (N - 1) p + 1 on the
// sorted values, linear between x[floor h] and x[floor h + 1].
long double ReferenceQuantile(std::vector<long double> x, long double p)
{
    std::sort(x.begin(), x.end());
    // For 400 values and p = 0.025, h = 399 * 0.025 + 1 = 10.975, so the result lies 0.975 of the
    // way from the 10th to the 11th smallest value. h counts from 1, hence the index low - 1
    // below. The list must not be empty.
    const long double h = (x.size() - 1) * p + 1;
    const auto low = static_cast<std::size_t>(std::floor(h));
    if (low >= x.size())
        return x.back();
    return x[low - 1] + (h - low) * (x[low] - x[low - 1]);
}

long double ReferenceMean(const std::vector<long double>& x)
{
    long double sum = 0;
    for (const long double v : x)
        sum += v;
    return sum / x.size();
}

struct SimulatedStrengths {
    std::vector<std::vector<double>> columns;
    StrengthDraws view;
};

// Two chains of `length` draws of `sampled` strengths, spread as a
// posterior of a steep hierarchy would be.
SimulatedStrengths SimulatedDraws(int sampled, int length, int focal, std::uint64_t seed)
{
    RandomStream random(seed);
    SimulatedStrengths draws;
    for (int c = 0; c < sampled; ++c) {
        std::vector<double> column;
        // Column c centres on 0.8 * (c - sampled / 2): for 4 columns -1.6, -0.8, 0 and 0.8. The
        // first `length` values are chain one, the rest chain two.
        for (int s = 0; s < 2 * length; ++s)
            column.push_back(0.8 * (c - sampled / 2.0) + 0.6 * random.Normal());
        draws.columns.push_back(column);
    }
    // Runs over the stored columns, so that whatever the view refers to lives in draws.columns and
    // not in the temporary of the loop above.
    for (const auto& column : draws.columns)
        draws.view.columns.emplace_back(column);
    draws.view.chainLengths = {length, length};
    draws.view.focal = focal > 0 ? Focal(focal) : std::nullopt;
    return draws;
}

TEST(BayesianSteepness, EveryDrawEqualsTheDefinition)
{
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
        // No focal individual, then the first, middle and last of five.
        for (const int focal : {0, 1, 3, 5}) {
            const SimulatedStrengths draws = SimulatedDraws(4, 150, focal, 7 + focal);
            const BayesianSteepness result = BayesianSteepnessOf(draws.view, link);
            ASSERT_EQ(result.perDraw.size(), 300u);
            for (std::size_t s = 0; s < result.perDraw.size(); ++s) {
                const long double expected = ReferenceSteepness(draws.columns, focal, s, link);
                EXPECT_NEAR(result.perDraw[s], static_cast<double>(expected),
                            1e-12 * static_cast<double>(expected))
                    << "draw " << s << " focal " << focal;
            }
        }
    }
}

TEST(BayesianSteepness, TwoIndividualsByHand)
{
    // S = (F(1), F(-1)): the slope is F(1) - F(-1) = tanh(1/2) for the logit.
    const std::vector<double> column{1.0};
    // One draw of 1 for individual 1, with individual 2 as the focal one at 0.
    StrengthDraws draws{{column}, {}, 2};
    const BayesianSteepness result = BayesianSteepnessOf(draws, LinkFunction::Logit);
    EXPECT_NEAR(result.perDraw[0], std::tanh(0.5), 1e-15);
    // Index 1 is the focal individual, whose win sum is F(-1) = 1 / (1 + e), about 0.269; with one
    // draw the mean is that value.
    EXPECT_NEAR(result.individuals[1].mean, 1.0 / (1.0 + std::exp(1.0)), 1e-15);
    EXPECT_FALSE(result.steepness.sd) << "one draw has no sd";
}

TEST(BayesianSteepness, SummaryEqualsItsDefinition)
{
    const int focal = 2;
    const SimulatedStrengths draws = SimulatedDraws(5, 200, focal, 31);
    const BayesianSteepness result = BayesianSteepnessOf(draws.view, LinkFunction::Probit);
    const std::size_t count = result.perDraw.size();

    std::vector<long double> series;
    // Five sampled individuals and the focal one. The loop turns the sums of each draw into one
    // series per individual, the focal one at index 1.
    std::vector<std::vector<long double>> winSums(6);
    for (std::size_t s = 0; s < count; ++s) {
        std::vector<long double> sums;
        series.push_back(ReferenceSteepness(draws.columns, focal, s, LinkFunction::Probit, &sums));
        for (std::size_t i = 0; i < sums.size(); ++i)
            winSums[i].push_back(sums[i]);
    }
    const PosteriorSummary& summary = result.steepness;
    const long double mean = ReferenceMean(series);
    long double squares = 0;
    for (const long double v : series)
        squares += (v - mean) * (v - mean);
    EXPECT_NEAR(summary.mean, static_cast<double>(mean), 1e-12 * static_cast<double>(mean));
    ASSERT_TRUE(summary.sd);
    EXPECT_NEAR(*summary.sd, static_cast<double>(std::sqrt(squares / (count - 1))), 1e-12);
    EXPECT_NEAR(summary.low, static_cast<double>(ReferenceQuantile(series, 0.025L)), 1e-12);
    EXPECT_NEAR(summary.high, static_cast<double>(ReferenceQuantile(series, 0.975L)), 1e-12);

    // the package's figures of the series with its two chains of 200
    const std::span<const double> all(result.perDraw);
    // perDraw follows the order of the columns, chain after chain, so its two halves are the two
    // chains. The comparisons are exact because both sides work on the same doubles.
    const Chains chains{all.subspan(0, 200), all.subspan(200, 200)};
    EXPECT_EQ(summary.essMean, MeanEss(chains));
    EXPECT_EQ(summary.mcseMean, MeanMcse(chains));
    ASSERT_TRUE(summary.essMean && summary.mcseMean);

    ASSERT_EQ(result.individuals.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(result.individuals[i].mean, static_cast<double>(ReferenceMean(winSums[i])),
                    1e-12)
            << i;
        EXPECT_NEAR(result.individuals[i].low,
                    static_cast<double>(ReferenceQuantile(winSums[i], 0.025L)), 1e-12)
            << i;
        EXPECT_NEAR(result.individuals[i].high,
                    static_cast<double>(ReferenceQuantile(winSums[i], 0.975L)), 1e-12)
            << i;
    }
}

TEST(BayesianSteepness, ChainsOfDifferentLengthsHaveNoMonteCarloError)
{
    SimulatedStrengths draws = SimulatedDraws(3, 100, 0, 5);
    // 120 + 80 still covers all 200 draws, so the call is accepted; only the figures that need
    // chains of equal length are absent.
    draws.view.chainLengths = {120, 80};
    const BayesianSteepness result = BayesianSteepnessOf(draws.view, LinkFunction::Logit);
    EXPECT_FALSE(result.steepness.essMean);
    EXPECT_FALSE(result.steepness.mcseMean);
    EXPECT_TRUE(result.steepness.sd);

    // No lengths at all means one chain of all 200 draws.
    draws.view.chainLengths = {};
    const BayesianSteepness one = BayesianSteepnessOf(draws.view, LinkFunction::Logit);
    EXPECT_EQ(one.steepness.essMean, MeanEss(Chains{std::span<const double>(one.perDraw)}));
}

TEST(BayesianSteepness, SameFiguresOnAnyNumberOfThreads)
{
    const SimulatedStrengths draws = SimulatedDraws(6, 500, 0, 17);
    const BayesianSteepness one = BayesianSteepnessOf(draws.view, LinkFunction::Logit, 1);
    const BayesianSteepness three = BayesianSteepnessOf(draws.view, LinkFunction::Logit, 3);
    // Exact equality, not a tolerance: a sum whose rounding depended on how the draws are split
    // among threads would fail here.
    EXPECT_EQ(one.perDraw, three.perDraw);
    EXPECT_EQ(one.steepness.mean, three.steepness.mean);
    EXPECT_EQ(one.individuals.back().high, three.individuals.back().high);
}

TEST(BayesianSteepness, RefusesWhatItCannotSummarize)
{
    // One column without a focal individual leaves a single individual, for whom there is no slope
    // over ranks. This and columns without draws raise Refusal, while arguments that contradict
    // each other raise std::invalid_argument.
    const std::vector<double> column{0.5, 1.0};
    EXPECT_THROW(
        BayesianSteepnessOf(StrengthDraws{{column}, {}, std::nullopt}, LinkFunction::Logit),
        Refusal);
    const std::vector<double> empty;
    EXPECT_THROW(
        BayesianSteepnessOf(StrengthDraws{{empty, empty}, {}, std::nullopt}, LinkFunction::Logit),
        Refusal);
    // The chain lengths add up to 3, but each column has 2 draws.
    EXPECT_THROW(BayesianSteepnessOf(StrengthDraws{{column, column}, {1, 2}, std::nullopt},
                                     LinkFunction::Logit),
                 std::invalid_argument);
    EXPECT_THROW(BayesianSteepnessOf(StrengthDraws{{column, column}, {}, 0}, LinkFunction::Logit),
                 std::invalid_argument); // individual 0 is nobody, not "no focal individual"
    // Cancelled before the call, so even this tiny job must end with the exception and not with a
    // result.
    WorkControl cancelled;
    cancelled.Cancel();
    EXPECT_THROW(BayesianSteepnessOf(StrengthDraws{{column, column}, {}, std::nullopt},
                                     LinkFunction::Logit, 1, &cancelled),
                 WorkCancelled);
}

} // namespace
} // namespace tallymere
