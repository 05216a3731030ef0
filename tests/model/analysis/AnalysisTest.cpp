#include "analysis/Analysis.h"

#include "ModelFixtures.h"
#include "WorkControls.h"
#include "analysis/Tally.h"
#include "common/Capacity.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace tallymere
{
namespace
{

// The exchange pass written out as literally as possible, to hold the fast
// ordering against.
std::vector<int> ExchangeReference(const std::vector<double>& strengths)
{
    const int n = static_cast<int>(strengths.size()) - 1;
    std::vector<int> order(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k)
        order[k] = k;
    for (int p = 1; p <= n; ++p)
        for (int q = p + 1; q <= n; ++q)
            if (strengths[order[q]] > strengths[order[p]]) {
                const int kept = order[p];
                order[p] = order[q];
                order[q] = kept;
            }
    return {order.begin() + 1, order.end()};
}

std::vector<int> Ordered(const std::vector<double>& oneBased)
{
    std::vector<std::uint8_t> order(oneBased.size() - 1);
    FindOrder(static_cast<int>(order.size()), oneBased.data(), order.data());
    return {order.begin(), order.end()};
}

using test::StoreOf;

struct Record {
    std::vector<int> order;
    int count;
};

std::vector<Record> RecordsOf(const RankList& list)
{
    std::vector<Record> records;
    for (std::size_t r = 0; r < list.size(); ++r) {
        const auto order = list.Order(r);
        records.push_back({{order.begin(), order.end()}, list.counts[r]});
    }
    return records;
}

void ExpectRecords(const RankList& list, const std::vector<Record>& expected)
{
    const std::vector<Record> actual = RecordsOf(list);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(actual[r].order, expected[r].order) << "record " << r;
        EXPECT_EQ(actual[r].count, expected[r].count) << "record " << r;
    }
}

// --- column mapping ---

TEST(ColumnMapping, WithoutFocalEachIndividualHasItsOwnColumn)
{
    const ColumnMapping mapping = SetColumnMapping(3, std::nullopt);
    EXPECT_EQ(mapping.individualCount, 3);
    EXPECT_EQ(mapping.columnOf, (std::vector<int>{0, 1, 2, 3}));
    for (int k = 0; k <= 4; ++k)
        EXPECT_FALSE(mapping.IsFocal(k)) << k;
}

TEST(ColumnMapping, FocalIndividualHasNoColumnAndTheOthersShareTheFileInOrder)
{
    const ColumnMapping mapping = SetColumnMapping(3, 2);
    EXPECT_EQ(mapping.individualCount, 4);
    EXPECT_EQ(mapping.columnOf, (std::vector<int>{0, 1, 0, 2, 3}));
    for (int k = 0; k <= 5; ++k)
        EXPECT_EQ(mapping.IsFocal(k), k == 2) << k;
}

TEST(ColumnMapping, OutOfRangeInputIsClampedIntoTheTables)
{
    struct Case {
        int columns;
        Focal focal;
        int expectedCount;
        Focal expectedFocal;
    };
    const Case cases[] = {
        {150, std::nullopt, 99, std::nullopt}, {150, 100, 100, 100}, {3, 0, 4, 1}, {3, 9, 4, 4},
        {-5, std::nullopt, 0, std::nullopt},   {0, 3, 1, 1},
    };
    for (const Case& c : cases) {
        const ColumnMapping mapping = SetColumnMapping(c.columns, c.focal);
        SCOPED_TRACE(std::to_string(c.columns) + " " + std::to_string(c.focal.value_or(0)));
        EXPECT_EQ(mapping.individualCount, c.expectedCount);
        ASSERT_EQ(mapping.columnOf.size(), static_cast<std::size_t>(c.expectedCount) + 1);
        for (int k = 1; k <= c.expectedCount; ++k)
            EXPECT_EQ(mapping.IsFocal(k), c.expectedFocal == k) << k;
    }
}

// --- FindOrder ---

TEST(FindOrder, TiesComeOutAsTheExchangePassLeavesThem)
{
    const double negativeZero = -0.0;
    struct Case {
        std::vector<double> strengths; // 1-based: slot 0 unused
        std::vector<int> order;
    };
    const Case cases[] = {
        {{0, 1, 3, 3}, {2, 3, 1}},
        {{0, 3, 1, 3}, {1, 3, 2}},
        {{0, 0.25, 0.25}, {1, 2}},
        {{0, negativeZero, 0.0}, {1, 2}},
        {{0, 0.0, negativeZero, 1.0}, {3, 2, 1}},
        {{0, 0.1, 0.7, -0.3, 0.4}, {2, 4, 1, 3}},
        {{0, 5.0}, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ordered(c.strengths), c.order);
}

TEST(FindOrder, EqualsTheExchangePassOnManyVectorsWithTies)
{
    std::mt19937 random(20240601);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> fewValues{-1.5, -0.0, 0.0, 0.5, 2.0};
    const std::vector<double> withNan{-1.0, 0.0, -0.0, 1.0, nan};
    std::uniform_real_distribution<double> spread(-3.0, 3.0);
    for (int trial = 0; trial < 60000; ++trial) {
        const int n = trial < 50000 ? 1 + static_cast<int>(random() % 12)
                                    : 1 + static_cast<int>(random() % kTableSize);
        const int kind = trial % 4;
        std::vector<double> strengths(static_cast<std::size_t>(n) + 1, 0.0);
        for (int k = 1; k <= n; ++k) {
            if (kind == 0)
                strengths[k] = fewValues[random() % fewValues.size()];
            else if (kind == 1)
                strengths[k] = withNan[random() % withNan.size()];
            else if (kind == 2)
                strengths[k] = spread(random);
            else // mostly distinct, with the odd tie
                strengths[k] = random() % 8 == 0 ? 0.0 : spread(random);
        }
        ASSERT_EQ(Ordered(strengths), ExchangeReference(strengths)) << "trial " << trial;
    }
}

TEST(FindOrder, CountOutsideTheTableWritesNothing)
{
    std::vector<double> strengths(200, 1.0);
    std::vector<std::uint8_t> order(200, 0xEE);
    FindOrder(kTableSize + 1, strengths.data(), order.data());
    FindOrder(-1, strengths.data(), order.data());
    for (const std::uint8_t entry : order)
        EXPECT_EQ(entry, 0xEE);
}

// --- Tally ---

TEST(Tally, KeepsFirstAppearanceOrderAndTheCountsOfAListScan)
{
    std::mt19937 random(7);
    for (const int n : {1, 3, 5, 9, 17, 40}) {
        OrderingTally tally;
        std::vector<Record> reference;
        for (int sample = 0; sample < 5000; ++sample) {
            std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k)
                order[k] = static_cast<std::uint8_t>(k + 1);
            // few distinct orderings: shuffle only a short prefix
            std::shuffle(order.begin(), order.begin() + std::min(n, 4), random);
            tally.Tally(order);
            const std::vector<int> asInts(order.begin(), order.end());
            bool matched = false;
            for (Record& r : reference)
                if (r.order == asInts) {
                    ++r.count;
                    matched = true;
                }
            if (!matched)
                reference.push_back({asInts, 1});
        }
        ExpectRecords(tally.Orderings(), reference);
    }
}

TEST(Tally, ManyDistinctOrderingsAreEachCountedOnceThenAgain)
{
    OrderingTally tally;
    std::vector<std::uint8_t> order{1, 2, 3, 4, 5, 6, 7};
    std::vector<std::vector<std::uint8_t>> seen;
    for (int k = 0; k < 5040; ++k) {
        seen.push_back(order);
        tally.Tally(order);
        std::next_permutation(order.begin(), order.end());
    }
    for (const auto& again : seen)
        tally.Tally(again);
    const RankList& list = tally.Orderings();
    ASSERT_EQ(list.size(), 5040u);
    for (std::size_t r = 0; r < list.size(); ++r) {
        EXPECT_EQ(list.counts[r], 2);
        ASSERT_TRUE(std::equal(seen[r].begin(), seen[r].end(), list.Order(r).begin()));
    }
}

TEST(Tally, OrderingOfTheWrongLengthIsRejectedAndTheListUnchanged)
{
    OrderingTally tally;
    tally.Tally(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_THROW(tally.Tally(std::vector<std::uint8_t>{1, 2}), std::invalid_argument);
    ExpectRecords(tally.Orderings(), {{{1, 2, 3}, 1}});
}

TEST(Tally, WalkOverConsecutiveRangesCountsAsOneWalk)
{
    // The walk may be cut into sample ranges; first appearance and counts
    // must not depend on where the cuts fall.
    const std::vector<double> a{0.5, 0.7, 0.1, 0.2, 0.9, -1.0, 0.3};
    const std::vector<double> b{-0.2, 0.4, 0.9, 0.2, 0.1, 0.0, 0.8};
    const std::vector<MappedColumn> mapped{{1, a.data()}, {3, b.data()}}; // 2 is focal
    OrderingTally whole(3);
    whole.Walk(mapped, 0, a.size());
    for (const std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
        OrderingTally pieces(3);
        pieces.Walk(mapped, 0, cut);
        pieces.Walk(mapped, cut, a.size());
        ExpectRecords(pieces.Orderings(), RecordsOf(whole.Orderings()));
    }
    // Sample 3 ties 1 and 3 at 0.2, sample 5 ties 2 and 3 at 0.
    ExpectRecords(whole.Orderings(),
                  {{{1, 2, 3}, 1}, {{1, 3, 2}, 3}, {{3, 1, 2}, 2}, {{2, 3, 1}, 1}});
}

// --- the tally walk ---

TEST(TallyWalk, OneIndividualGivesOneRecordCountingEverySample)
{
    const SampleStore store = StoreOf({{0.3, -1.0, 2.5, 0.0}});
    ExpectRecords(TallyWalk(store, SetColumnMapping(1, std::nullopt)), {{{1}, 4}});
}

TEST(TallyWalk, CountsOrderingsInFirstAppearanceOrder)
{
    const SampleStore store = StoreOf({{0.5, 0.7, 0.1, 0.2}, {-0.2, 0.4, 0.9, 0.2}});
    // the tie in the last sample orders as (1, 2)
    ExpectRecords(TallyWalk(store, SetColumnMapping(2, std::nullopt)), {{{1, 2}, 3}, {{2, 1}, 1}});
}

TEST(TallyWalk, FocalIndividualHasStrengthZeroInEverySample)
{
    // F = 2 of four: individuals 1, 3, 4 take columns 1, 2, 3
    const SampleStore store = StoreOf({{-0.5, 0.5}, {-0.1, -0.2}, {-0.3, 0.7}});
    ExpectRecords(TallyWalk(store, SetColumnMapping(3, 2)), {{{2, 3, 4, 1}, 1}, {{4, 1, 2, 3}, 1}});
}

TEST(TallyWalk, StopsWithTheShortestMappedColumn)
{
    const SampleStore store = StoreOf({{1.0, 2.0, 3.0}, {0.0, 0.0}, {9.0, 9.0, 9.0}});
    // column 3 is not mapped
    ExpectRecords(TallyWalk(store, SetColumnMapping(2, std::nullopt)), {{{1, 2}, 2}});
}

TEST(TallyWalk, NoSampleToWalkLeavesTheListEmpty)
{
    struct Case {
        const char* what;
        SampleStore store;
        int columns;
        Focal focal;
    };
    const Case cases[] = {
        {"an empty mapped column", StoreOf({{1.0, 2.0}, {}}), 2, std::nullopt},
        {"a column that was not read", StoreOf({{1.0, 2.0}}), 2, std::nullopt},
        {"no mapped column at all", StoreOf({}), 0, 1},
    };
    for (const Case& c : cases) {
        const ColumnMapping mapping = SetColumnMapping(c.columns, c.focal);
        const RankList list = TallyWalk(c.store, mapping);
        EXPECT_TRUE(list.empty()) << c.what;
        EXPECT_EQ(list.individuals, mapping.individualCount) << c.what;
    }
}

// The walk as first written: the exchange pass on every sample and a scan of
// the whole list for each ordering.
std::vector<Record> LiteralWalk(const std::vector<std::vector<double>>& columns, int n, Focal focal)
{
    std::vector<Record> records;
    for (std::size_t s = 0; s < columns.front().size(); ++s) {
        std::vector<double> strengths(static_cast<std::size_t>(n) + 1, 0.0);
        for (int i = 1, column = 0; i <= n; ++i)
            strengths[i] = focal == i ? 0.0 : columns[column++][s];
        const std::vector<int> order = ExchangeReference(strengths);
        bool matched = false;
        for (Record& r : records)
            if (r.order == order) {
                ++r.count;
                matched = true;
            }
        if (!matched)
            records.push_back({order, 1});
    }
    return records;
}

TEST(TallyWalk, MatchesTheLiteralWalkOnSamplesWithTiesAndRuns)
{
    std::mt19937 random(31);
    const std::vector<double> values{-1.0, -0.0, 0.0, 0.5, 0.75};
    for (int trial = 0; trial < 40; ++trial) {
        const int columnCount = 1 + trial % 7;
        const Focal focal = trial % 2 == 1
                                ? Focal(1 + static_cast<int>(random() % (columnCount + 1)))
                                : std::nullopt;
        std::vector<std::vector<double>> columns(static_cast<std::size_t>(columnCount));
        // runs of repeated samples, so that orderings often carry over
        while (columns.front().size() < 700) {
            const std::size_t run = 1 + random() % 40;
            for (std::vector<double>& column : columns)
                column.insert(column.end(), run, values[random() % values.size()]);
        }
        const SampleStore store = StoreOf(columns);
        const ColumnMapping mapping = SetColumnMapping(columnCount, focal);
        ExpectRecords(TallyWalk(store, mapping),
                      LiteralWalk(columns, mapping.individualCount, focal));
    }
}

// Enough samples for several batches between polls, with a short last one.
SampleStore ManyBatchesOfSamples()
{
    std::mt19937 random(7);
    std::vector<std::vector<double>> columns(3);
    for (std::size_t k = 0; k < 2 * kAnalysisBatch + 17; ++k)
        for (std::vector<double>& column : columns)
            column.push_back(static_cast<double>(random() % 5));
    return StoreOf(columns);
}

// The walk with a control, on one thread and on three.
struct ControlledWalk {
    const char* name;
    unsigned threads;
    std::size_t reports; // batches reported, 0 when not fixed
};

const ControlledWalk kControlledWalks[] = {
    {"one thread", 1, 3},
    {"three threads", 3, 0},
};

TEST(TallyWalk, WithAControlCountsAsTheWholeWalkAndReportsItsProgress)
{
    const SampleStore store = ManyBatchesOfSamples();
    const ColumnMapping mapping = SetColumnMapping(3, std::nullopt);
    const RankList plain = TallyWalk(store, mapping, WalkTuning{1, 0});
    for (const ControlledWalk& walk : kControlledWalks) {
        test::ProgressRecorder control;
        const RankList controlled =
            TallyWalk(store, mapping, WalkTuning{walk.threads, 0, &control});
        const std::vector<double> reports = control.Reports();
        EXPECT_EQ(controlled.counts, plain.counts) << walk.name;
        EXPECT_EQ(controlled.orders, plain.orders) << walk.name;
        if (walk.reports != 0) {
            EXPECT_EQ(reports.size(), walk.reports) << walk.name;
        }
        ASSERT_FALSE(reports.empty()) << walk.name;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << walk.name;
        EXPECT_DOUBLE_EQ(reports.back(), 1.0) << walk.name;
    }
}

TEST(Analyze, ACancelDuringTheWalkThrowsWorkCancelled)
{
    const SampleStore store = ManyBatchesOfSamples();
    for (const ControlledWalk& walk : kControlledWalks) {
        test::CancelAtFirstReport control;
        EXPECT_THROW(Analyze(store, AnalysisSettings{}, WalkTuning{walk.threads, 0, &control}),
                     WorkCancelled)
            << walk.name;
        EXPECT_EQ(control.Reports(), 1) << walk.name;
    }
}

// --- the walk on several threads ---

// Strengths that give each sample the ordering listed for it (individual
// numbers, strongest first): columns[i - 1] holds individual i's values.
std::vector<std::vector<double>> ColumnsGiving(const std::vector<std::vector<int>>& orderings)
{
    std::vector<std::vector<double>> columns(orderings.front().size());
    for (const std::vector<int>& order : orderings)
        for (std::size_t position = 0; position < order.size(); ++position)
            columns[static_cast<std::size_t>(order[position]) - 1].push_back(
                -static_cast<double>(position));
    return columns;
}

WalkTuning Forced(unsigned threads)
{
    return {threads, 0};
}

TEST(ParallelTallyWalk, AnOrderingFirstSeenInAMiddleRangeKeepsItsPlace)
{
    // Three ranges of two samples: X Y | Z Y | W Z. Y reappears after range
    // 0, Z after range 1 and W is new in the last range.
    const std::vector<int> x{1, 2, 3}, y{2, 1, 3}, z{3, 2, 1}, w{1, 3, 2};
    const SampleStore store = StoreOf(ColumnsGiving({x, y, z, y, w, z}));
    const ColumnMapping mapping = SetColumnMapping(3, std::nullopt);
    ExpectRecords(TallyWalk(store, mapping, Forced(3)), {{x, 1}, {y, 2}, {z, 2}, {w, 1}});
}

TEST(ParallelTallyWalk, GivesTheSequentialListForAnyThreadCount)
{
    struct Case {
        const char* what;
        int columns;
        std::size_t samples;
        // values drawn from a few, in runs (many ties and repeats), or from
        // a continuum (almost every sample a new ordering)
        bool tieHeavy;
    };
    const Case cases[] = {
        {"ties and runs, 3 columns", 3, 900, true},
        {"ties and runs, 6 columns", 6, 1500, true},
        {"every sample new, 9 columns", 9, 1200, false},
        {"fewer samples than threads", 4, 3, false},
    };
    std::mt19937 random(77);
    const std::vector<double> few{-1.0, -0.0, 0.0, 0.5, 0.75};
    std::normal_distribution<double> normal;
    for (const Case& c : cases) {
        std::vector<std::vector<double>> columns(static_cast<std::size_t>(c.columns));
        while (columns.front().size() < c.samples) {
            const std::size_t run = c.tieHeavy ? 1 + random() % 30 : 1;
            for (std::vector<double>& column : columns)
                column.insert(column.end(), run,
                              c.tieHeavy ? few[random() % few.size()] : normal(random));
        }
        for (std::vector<double>& column : columns)
            column.resize(c.samples);
        const SampleStore store = StoreOf(columns);
        for (const Focal focal : {Focal(), Focal(2)}) {
            const ColumnMapping mapping = SetColumnMapping(c.columns, focal);
            const std::vector<Record> expected =
                LiteralWalk(columns, mapping.individualCount, focal);
            if (!c.tieHeavy) {
                ASSERT_EQ(expected.size(), c.samples) << c.what;
            }
            for (const unsigned threads : {1U, 2U, 3U, 8U}) {
                SCOPED_TRACE(std::string(c.what) + (focal ? ", focal" : "") + ", threads " +
                             std::to_string(threads));
                ExpectRecords(TallyWalk(store, mapping, Forced(threads)), expected);
            }
        }
    }
}

} // namespace
} // namespace tallymere
