/*
 * Checks the rank and pair probabilities computed from tallied orderings against counts taken
 * directly from the samples. Raw columns go two ways: CountSamples orders and counts each sample
 * by itself, while TallyOf condenses the same columns into distinct orderings with counts, which
 * ComputeRankProbabilities then reduces. ExpectMatchesDefinitions compares the two results cell by
 * cell for several thread counts. The remaining tests pass orderings and counts in by hand, to
 * reach sums past 32 bits, exact interval borders, an empty tally and malformed input.
 */
#include "analysis/RankProbabilities.h"

#include "ModelFixtures.h"
#include "analysis/Analysis.h"
#include "common/Capacity.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// What the definitions say, counted sample by sample over the raw columns:
// each sample's strengths (a focal individual at 0), its ordering from
// FindOrder, then every rank and pair looked at directly.
struct ReferenceCounts {
    int n = 0;
    std::int64_t samples = 0;
    std::vector<std::vector<std::int64_t>> atRank; // [i][r], 1-based
    std::vector<std::vector<std::int64_t>> above;  // [i][j], 1-based
};

// Needs at least one column, and columns of equal length, because the first one sets the number of
// samples.
ReferenceCounts CountSamples(const std::vector<std::vector<double>>& columns, Focal focal)
{
    ReferenceCounts ref;
    // The focal individual has no column of its own, so it adds one to the number of individuals.
    ref.n = static_cast<int>(columns.size()) + (focal ? 1 : 0);
    // Row and column 0 stay unused, which lets individuals and ranks index the tables by their own
    // 1-based numbers.
    ref.atRank.assign(ref.n + 1, std::vector<std::int64_t>(ref.n + 1, 0));
    ref.above = ref.atRank;
    for (std::size_t s = 0; s < columns.front().size(); ++s) {
        std::vector<double> strengths(kTableSize + 1, 0.0);
        int column = 0;
        // `column` advances only for individuals that have a column. With focal 2 and two columns,
        // individuals 1 and 3 read columns 0 and 1, and individual 2 gets 0. Without a focal
        // individual the comparison is never true and each individual reads the next column.
        for (int i = 1; i <= ref.n; ++i)
            strengths[i] = focal == i ? 0.0 : columns[column++][s];
        std::vector<std::uint8_t> order(ref.n);
        FindOrder(ref.n, strengths.data(), order.data());
        ++ref.samples;
        for (int r = 1; r <= ref.n; ++r)
            ++ref.atRank[order[r - 1]][r];
        // Each pair is counted once per sample, in the direction the ordering gives it, so
        // above[i][j] + above[j][i] equals the number of samples.
        for (int p = 0; p < ref.n; ++p)
            for (int q = p + 1; q < ref.n; ++q)
                ++ref.above[order[p]][order[q]];
    }
    return ref;
}

// The tally of the same columns, as an analysis makes it.
RankList TallyOf(const std::vector<std::vector<double>>& columns, Focal focal)
{
    // The mapping is built from the store's own column count and the same focal individual
    // CountSamples gets; otherwise the two sides would number individuals differently.
    const SampleStore store = test::StoreOf(columns);
    return TallyWalk(store, SetColumnMapping(store.ColumnsRead, focal));
}

RankProbabilities FromTally(const RankList& list, const WalkTuning& tuning = {})
{
    return ComputeRankProbabilities(list.individuals, list.orders, list.counts, tuning);
}

// One thread, and several forced onto however few orderings there are, so
// that ranges hold one ordering, several, or none.
const unsigned kThreadCounts[] = {1, 2, 3, 7};

WalkTuning OnThreads(unsigned threads)
{
    return {threads, 0};
}

// Every number of `got` against the definitions applied to `ref`.
void ExpectMatchesDefinitions(const RankProbabilities& got, const ReferenceCounts& ref)
{
    const int n = ref.n;
    // Each expected probability is one division of two integers turned into doubles. The
    // comparison is exact, so the tested code has to divide the same whole counts and cannot add
    // up rounded fractions.
    const std::int64_t total = ref.samples;
    ASSERT_EQ(got.individuals, n);
    ASSERT_EQ(got.samples, total);
    for (int i = 1; i <= n; ++i) {
        std::int64_t weighted = 0;
        std::int64_t cumulative = 0;
        int low = 0;
        int high = 0;
        for (int r = 1; r <= n; ++r) {
            EXPECT_EQ(got.RankCount(i, r), ref.atRank[i][r]) << "i " << i << " r " << r;
            EXPECT_EQ(got.RankProbability(i, r),
                      static_cast<double>(ref.atRank[i][r]) / static_cast<double>(total));
            weighted += r * ref.atRank[i][r];
            cumulative += ref.atRank[i][r];
            // The interval runs from the first rank where the cumulative count reaches 1/40 of the
            // samples (2.5%) to the first where it reaches 39/40 (97.5%). Whole-number products
            // keep a count that sits exactly on a border from being rounded to the wrong side. At
            // the last rank the cumulative count equals the total, so both ends are always found.
            if (low == 0 && 40 * cumulative >= total)
                low = r;
            if (high == 0 && 40 * cumulative >= 39 * total)
                high = r;
        }
        EXPECT_EQ(got.MeanRank(i), static_cast<double>(weighted) / static_cast<double>(total));
        EXPECT_EQ(got.RankLow(i), low) << "individual " << i;
        EXPECT_EQ(got.RankHigh(i), high) << "individual " << i;
        for (int j = 1; j <= n; ++j) {
            if (i == j)
                continue;
            EXPECT_EQ(got.AboveCount(i, j), ref.above[i][j]) << "i " << i << " j " << j;
            EXPECT_EQ(got.AboveProbability(i, j),
                      static_cast<double>(ref.above[i][j]) / static_cast<double>(total));
        }
    }
}

struct SampleCase {
    const char* name;
    std::vector<std::vector<double>> columns;
    Focal focal;
};

// The seven possible values run from -1.5 to 1.5 and include 0, so draws tie with the focal
// individual's strength as well as with each other.
std::vector<std::vector<double>> RandomColumns(int columns, int samples, unsigned seed)
{
    std::mt19937 random(seed);
    // Few distinct values, so that ties are common.
    std::uniform_int_distribution<int> value(-3, 3);
    std::vector<std::vector<double>> result(columns);
    for (auto& column : result)
        for (int s = 0; s < samples; ++s)
            column.push_back(value(random) * 0.5);
    return result;
}

TEST(RankProbabilities, MatchTheDefinitionsCountedOverTheRawSamples)
{
    // The focal individual is tried in the middle and after the last column. In the case with
    // focal 3 it ties with individual 1 in the first sample (0, 1, 0) and with individual 2 in the
    // second (-1, 0, 0).
    const std::vector<SampleCase> cases{
        {"ties follow the tally's exchange rule",
         {{1.0, 3.0, 0.0, 2.0, 2.0}, {3.0, 1.0, 0.0, 2.0, 5.0}, {3.0, 3.0, 0.0, 1.0, 5.0}},
         std::nullopt},
        {"focal individual takes part with strength 0",
         {{-0.5, 0.5, 0.2, -1.0}, {-0.1, -0.2, 0.3, 0.0}, {-0.3, 0.7, -0.4, 1.0}},
         2},
        {"focal individual last, tied with zeros", {{0.0, -1.0}, {1.0, 0.0}}, 3},
        {"only two samples", {{0.5, -0.5}, {0.1, 0.9}, {-2.0, 3.0}}, std::nullopt},
        {"one individual", {{0.3, -1.0, 2.5}}, std::nullopt},
        {"random with ties, 6 individuals", RandomColumns(6, 4000, 7), std::nullopt},
        {"random with ties and focal 4, 8 individuals", RandomColumns(7, 3000, 11), 4},
        {"random, 13 individuals (more than one vector row)", RandomColumns(13, 2000, 5),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Tally and reference are made once per case, so the thread count of the reduction is the
        // one thing that changes between comparisons.
        const RankList tally = TallyOf(c.columns, c.focal);
        const ReferenceCounts reference = CountSamples(c.columns, c.focal);
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            ExpectMatchesDefinitions(FromTally(tally, OnThreads(threads)), reference);
        }
    }
}

TEST(RankProbabilities, OrderOfTheOrderingsDoesNotMatterAndPairsAddUpToOne)
{
    const auto columns = RandomColumns(5, 500, 3);
    RankList list = TallyOf(columns, std::nullopt);
    const RankProbabilities forward = FromTally(list);
    std::vector<std::uint8_t> orders;
    std::vector<std::int32_t> counts;
    // The test comes before the decrement, so `d` runs from size - 1 down to 0 and the loop ends
    // without using the unsigned value that wraps past 0.
    for (std::size_t d = list.size(); d-- > 0;) {
        const auto order = list.Order(d);
        orders.insert(orders.end(), order.begin(), order.end());
        counts.push_back(list.counts[d]);
    }
    const RankProbabilities backward = ComputeRankProbabilities(5, orders, counts);
    EXPECT_EQ(backward.rankCounts, forward.rankCounts);
    EXPECT_EQ(backward.aboveCounts, forward.aboveCounts);
    for (int i = 1; i <= 5; ++i) {
        for (int j = i + 1; j <= 5; ++j) {
            EXPECT_EQ(forward.AboveCount(i, j) + forward.AboveCount(j, i), forward.samples);
        }
    }
}

// Counts whose sum passes 2^32 must still be exact: the rank and pair
// tables are 64-bit whatever the fast path keeps in between.
TEST(RankProbabilities, CountsBeyondThirtyTwoBitsStayExact)
{
    // Four counts of 2147483647 and one of 5 add up to 8589934593, just above 2^33. Single cells
    // overflow 32 bits too: individual 1 is first in three of the large orderings, 6442450941
    // samples. The ordering 1 2 3 appears twice, and its counts must simply add.
    constexpr std::int32_t kBig = std::numeric_limits<std::int32_t>::max();
    const std::vector<std::uint8_t> orders{1, 2, 3, 2, 1, 3, 1, 2, 3, 3, 2, 1, 1, 3, 2};
    const std::vector<std::int32_t> counts{kBig, kBig, kBig, 5, kBig};

    // Billions of samples cannot be laid out as raw columns, so the reference is summed from the
    // weighted orderings instead of coming from CountSamples.
    ReferenceCounts ref;
    ref.n = 3;
    ref.atRank.assign(4, std::vector<std::int64_t>(4, 0));
    ref.above = ref.atRank;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        ref.samples += counts[d];
        for (int p = 0; p < 3; ++p) {
            ref.atRank[orders[d * 3 + p]][p + 1] += counts[d];
            for (int q = p + 1; q < 3; ++q)
                ref.above[orders[d * 3 + p]][orders[d * 3 + q]] += counts[d];
        }
    }
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ExpectMatchesDefinitions(ComputeRankProbabilities(3, orders, counts, OnThreads(threads)),
                                 ref);
    }
}

// Two individuals; individual 1 is first in `first` samples and second in
// `second`. The interval's borders sit exactly where 40 cum reaches N and
// 39 N.
TEST(RankProbabilities, IntervalBordersAreInclusive)
{
    struct Row {
        const char* name;
        std::int32_t first;
        std::int32_t second;
        int low;
        int high;
    };
    // In the first row N = 40: rank 1 reaches the low border, as 40 x 1 = 40, but misses the high
    // one, as 40 is less than 39 x 40 = 1560. In the fourth row N = 39 and 40 x 38 = 1520 falls
    // one short of 1521, which moves the high end to rank 2.
    const std::vector<Row> rows{
        {"40 x 1 = N: low is rank 1", 1, 39, 1, 2},
        {"40 x 1 < N: low is rank 2", 1, 40, 2, 2},
        {"40 x 39 = 39 N: high is rank 1", 39, 1, 1, 1},
        {"40 x 38 < 39 x 39: high is rank 2", 38, 1, 1, 2},
        {"never first", 0, 7, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The orderings are 1 2 and 2 1, so the two counts are the samples where individual 1 is
        // first and second. A count of 0 is valid input, as the last row shows.
        const RankProbabilities got =
            ComputeRankProbabilities(2, std::vector<std::uint8_t>{1, 2, 2, 1},
                                     std::vector<std::int32_t>{row.first, row.second});
        EXPECT_EQ(got.RankLow(1), row.low);
        EXPECT_EQ(got.RankHigh(1), row.high);
    }
}

TEST(RankProbabilities, NothingTalliedGivesNoProbabilities)
{
    // An empty tally is accepted, unlike the malformed ones below. Its probabilities are NaN since
    // there is nothing to divide by, while the interval ends still come out as rank 1: with no
    // samples, 40 x 0 >= 0 already holds there.
    const RankProbabilities got = ComputeRankProbabilities(3, {}, {});
    EXPECT_EQ(got.samples, 0);
    EXPECT_TRUE(std::isnan(got.RankProbability(1, 1)));
    EXPECT_TRUE(std::isnan(got.MeanRank(2)));
    EXPECT_TRUE(std::isnan(got.AboveProbability(1, 2)));
    EXPECT_EQ(got.RankLow(3), 1);
    EXPECT_EQ(got.RankHigh(3), 1);
}

TEST(RankProbabilities, InputThatIsNotATallyIsRefused)
{
    struct Row {
        const char* name;
        int individuals;
        std::vector<std::uint8_t> orders;
        std::vector<std::int32_t> counts;
    };
    // Each row breaks one rule. An ordering of two needs two bytes per count, so five bytes or two
    // bytes cannot match two counts. The last two rows pass no orderings, leaving the number of
    // individuals as the sole reason to refuse; a byte reaches 255, so 256 is the first number too
    // large.
    const std::vector<Row> rows{
        {"more bytes than orderings", 2, {1, 2, 2, 1, 1}, {1, 1}},
        {"fewer bytes than orderings", 2, {1, 2}, {1, 1}},
        {"negative count", 2, {1, 2}, {-1}},
        {"individual 0", 2, {0, 1}, {1}},
        {"individual beyond the count", 2, {1, 3}, {1}},
        {"negative individual count", -1, {}, {}},
        {"more individuals than a byte numbers", 256, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(ComputeRankProbabilities(row.individuals, row.orders, row.counts),
                     std::invalid_argument);
    }
}

} // namespace
} // namespace tallymere
