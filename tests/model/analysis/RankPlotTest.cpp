// The rank plots and trace envelopes of the diagnostics window, against
// slow references written from their definitions.
#include "analysis/RankPlot.h"

#include "DiagnosticsFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace tallymere
{
namespace
{

using test::ChainValues;

// The average rank of `x` among `all` by counting: the draws below it, plus
// the middle of the positions its ties take.
double CountedRank(double x, const std::vector<double>& all)
{
    // Ties share positions below + 1 to below + tied, whose middle is below + (tied + 1) / 2: five
    // equal draws give 0 + 6 / 2 = 3. A NaN equals nothing, not even itself, so it would get 0.5
    // here; the NaN test therefore writes its ranks out by hand.
    const auto below = std::count_if(all.begin(), all.end(), [x](double y) { return y < x; });
    const auto tied = std::count(all.begin(), all.end(), x);
    return static_cast<double>(below) + static_cast<double>(tied + 1) / 2.0;
}

// Bin b holds the ranks r with b N / bins <= r - 1 < (b + 1) N / bins.
bool InBin(double rank, int bin, std::size_t draws, int bins)
{
    // Both borders are multiplied by `bins`, so no quotient is rounded where a rank sits on a
    // border. With 8 draws in 2 bins, rank 4 scales to 6 and stays below 8 in bin 0, while rank 5
    // scales to exactly 8 and opens bin 1.
    const double scaled = (rank - 1.0) * bins; // exact: ranks are halves
    return static_cast<double>(bin) * static_cast<double>(draws) <= scaled &&
           scaled < static_cast<double>(bin + 1) * static_cast<double>(draws);
}

// Small integers, so that ties are common.
ChainValues TiedChains(const std::vector<std::size_t>& lengths, std::uint32_t seed)
{
    // A fixed seed repeats the draws from run to run. The references are computed from the same
    // draws, so no expectation depends on which values the distribution yields.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 9);
    ChainValues chains;
    for (const std::size_t length : lengths) {
        std::vector<double> chain(length);
        for (double& draw : chain)
            draw = value(random) * 0.5;
        chains.push_back(std::move(chain));
    }
    return chains;
}

struct RankCase {
    const char* name;
    ChainValues chains;
};

// The five equal draws each have rank 3, so a single bin holds them and the others must read 0:
// with 20 bins, (3 - 1) x 20 = 40 falls in bin 8, which covers 40 up to 45. The chain of one draw
// checks that a very short chain keeps its own row.
std::vector<RankCase> RankCases()
{
    return {
        {"ties over equal chains", TiedChains({40, 40, 40, 40}, 1)},
        {"unequal chain lengths", TiedChains({7, 31, 1, 18}, 2)},
        {"one chain", TiedChains({53}, 3)},
        {"all draws tied", {{2.0, 2.0, 2.0}, {2.0, 2.0}}},
        {"no ties", {{0.3, -1.0, 4.5}, {2.0, 0.1}}},
    };
}

TEST(RankPlot, PooledRanksAreTheAverageRanksByCounting)
{
    for (const RankCase& rankCase : RankCases()) {
        SCOPED_TRACE(rankCase.name);
        std::vector<double> all;
        // Chains are joined in order because PooledRanks answers in that order, and the ranks are
        // compared position by position.
        for (const auto& chain : rankCase.chains)
            all.insert(all.end(), chain.begin(), chain.end());
        const std::vector<double> ranks = PooledRanks(test::ChainViews(rankCase.chains));
        // A wrong size has to stop the test here, before the loop indexes `ranks` by the size of
        // `all`.
        ASSERT_EQ(ranks.size(), all.size());
        for (std::size_t k = 0; k < all.size(); ++k)
            EXPECT_EQ(ranks[k], CountedRank(all[k], all)) << "draw " << k;
    }
}

TEST(RankPlot, EachChainCountsItsRanksInEqualWidthBins)
{
    for (const RankCase& rankCase : RankCases()) {
        std::vector<double> all;
        for (const auto& chain : rankCase.chains)
            all.insert(all.end(), chain.begin(), chain.end());
        // One bin must take every draw, 7 does not divide the 160 draws of the first case evenly,
        // and 20 exceeds the five draws of the last two cases, which leaves bins empty.
        for (const int bins : {1, 3, 7, 20}) {
            SCOPED_TRACE(testing::Message() << rankCase.name << ", " << bins << " bins");
            const RankPlot plot = MakeRankPlot(test::ChainViews(rankCase.chains), bins);
            EXPECT_EQ(plot.draws, all.size());
            EXPECT_EQ(plot.bins, bins);
            ASSERT_EQ(plot.counts.size(), rankCase.chains.size());
            for (std::size_t c = 0; c < rankCase.chains.size(); ++c) {
                const std::vector<double>& chain = rankCase.chains[c];
                ASSERT_EQ(plot.counts[c].size(), static_cast<std::size_t>(bins));
                for (int b = 0; b < bins; ++b) {
                    // The rank is taken among the pooled draws, but the count runs over this chain
                    // alone; ranking within the chain would make every chain look even.
                    const auto expected = std::count_if(chain.begin(), chain.end(), [&](double x) {
                        return InBin(CountedRank(x, all), b, all.size(), bins);
                    });
                    EXPECT_EQ(plot.counts[c][static_cast<std::size_t>(b)],
                              static_cast<std::size_t>(expected))
                        << "chain " << c << ", bin " << b;
                }
                // The expectation uses the chain's own length, not the pool's: 40 draws in 7 bins
                // expect about 5.71 in each bin.
                EXPECT_DOUBLE_EQ(plot.expected[c], static_cast<double>(chain.size()) / bins);
            }
        }
    }
}

TEST(RankPlot, ChainsApartFillOppositeEndsAndMixedChainsAreEven)
{
    // Chain 1 holds the four lowest draws, chain 2 the four highest.
    const RankPlot apart = MakeRankPlot(test::ChainViews({{1, 2, 3, 4}, {5, 6, 7, 8}}), 2);
    EXPECT_EQ(apart.counts[0], (std::vector<std::size_t>{4, 0}));
    EXPECT_EQ(apart.counts[1], (std::vector<std::size_t>{0, 4}));
    // Interleaved: every bin of two ranks holds one draw of each chain.
    const RankPlot mixed = MakeRankPlot(test::ChainViews({{1, 3, 5, 7}, {2, 4, 6, 8}}), 4);
    EXPECT_EQ(mixed.counts[0], (std::vector<std::size_t>{1, 1, 1, 1}));
    EXPECT_EQ(mixed.counts[1], (std::vector<std::size_t>{1, 1, 1, 1}));
    // Four draws of each chain over four bins expect one per bin.
    EXPECT_EQ(mixed.expected, (std::vector<double>{1.0, 1.0}));
}

TEST(RankPlot, NaNDrawsRankLastAndTied)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.0 and 1.0 take ranks 1 and 2, and the two NaNs share positions 3 and 4, hence 3.5 each.
    // The result keeps the pooled order, chain after chain.
    EXPECT_EQ(PooledRanks(test::ChainViews({{nan, 1.0}, {nan, 0.0}})),
              (std::vector<double>{3.5, 2.0, 3.5, 1.0}));
}

TEST(RankPlot, BinsAreTwentyOrFewerSoThatTheShortestChainExpectsFivePerBin)
{
    // One bin per five draws, rounded down and held between 1 and 20: 99 draws give 19, while 0
    // and 4 draws still give one bin instead of none.
    const std::pair<std::size_t, int> cases[] = {{0, 1},   {4, 1},    {5, 1},       {10, 2},
                                                 {99, 19}, {100, 20}, {1000000, 20}};
    for (const auto& [shortest, bins] : cases)
        EXPECT_EQ(RankPlotBins(shortest), bins) << shortest << " draws";
}

TEST(TraceEnvelope, RunsCoverEveryDrawInOrderAndBoundIt)
{
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    std::vector<double> draws(1003);
    for (double& draw : draws)
        draw = normal(random);
    draws[500] = 40.0; // a spike a thinning by steps could skip
    struct Case {
        std::size_t size;
        std::size_t maxPoints;
    };
    for (const Case& test :
         {Case{1003, 7}, Case{1003, 1000}, Case{1003, 1003}, Case{5, 10}, Case{1, 1}, Case{0, 3}}) {
        SCOPED_TRACE(testing::Message() << test.size << " draws, " << test.maxPoints);
        const std::span<const double> chain(draws.data(), test.size);
        const std::vector<TraceRun> runs = TraceEnvelope(chain, test.maxPoints);
        // With fewer draws than points each draw gets its own run, and an empty chain gives no
        // runs.
        ASSERT_EQ(runs.size(), std::min(test.size, test.maxPoints));
        for (std::size_t k = 0; k < runs.size(); ++k) {
            // A run stores only where it begins, so its end is the next run's start or the end of
            // the chain. Starting at 0 and rising strictly is thus enough to show that no draw is
            // skipped or covered twice.
            const std::size_t end = k + 1 < runs.size() ? runs[k + 1].first : test.size;
            // An empty run must stop the test, since minmax_element would return the end iterator
            // and the code below dereferences it.
            ASSERT_LT(runs[k].first, end);
            if (k == 0) {
                EXPECT_EQ(runs[k].first, 0u);
            }
            const auto [low, high] =
                std::minmax_element(chain.begin() + static_cast<std::ptrdiff_t>(runs[k].first),
                                    chain.begin() + static_cast<std::ptrdiff_t>(end));
            EXPECT_EQ(runs[k].low, *low);
            EXPECT_EQ(runs[k].high, *high);
            // Runs are as even as can be.
            EXPECT_LE(end - runs[k].first, (test.size + test.maxPoints - 1) / test.maxPoints);
        }
        // The spike at index 500 lies inside the span only for the longer sizes. No normal draw
        // comes near 40, so the highest `high` must be the spike, however many draws its run
        // holds.
        if (test.size > 500 && !runs.empty()) {
            EXPECT_EQ(std::max_element(
                          runs.begin(), runs.end(),
                          [](const TraceRun& a, const TraceRun& b) { return a.high < b.high; })
                          ->high,
                      40.0);
        }
    }
}

} // namespace
} // namespace tallymere
