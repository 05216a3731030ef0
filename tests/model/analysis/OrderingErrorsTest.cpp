// The Monte Carlo error of every ordering's probability against the slow
// reference: the dense indicator series of each ordering, built sample by
// sample from FindOrder, through IndicatorMonteCarloError (which is checked
// against R's posterior package in DiagnosticsTest).
#include "analysis/OrderingErrors.h"

#include "ModelFixtures.h"
#include "WorkControls.h"
#include "analysis/IndicatorErrors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::StoreOf;

// How the strengths of one chain move from draw to draw.
enum class Motion {
    Independent, // fresh draws: orderings mix well
    Sticky,      // AR(1) with coefficient 0.97: orderings persist for long runs
    Alternating, // every other draw flips the sign of the spread: antithetic
};

struct StoreCase {
    const char* name;
    int chains;
    int chainLength;
    std::vector<double> means; // one per column
    double spread;             // standard deviation of the noise
    Motion motion;
    double chainShift = 0; // column j of chain c moves by c * j * chainShift
    unsigned seed = 1;
};

SampleStore MakeStore(const StoreCase& c)
{
    std::mt19937_64 random(c.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::vector<double>> columns(c.means.size());
    for (int chain = 0; chain < c.chains; ++chain) {
        std::vector<double> state(c.means.size(), 0.0);
        for (int draw = 0; draw < c.chainLength; ++draw) {
            for (std::size_t j = 0; j < c.means.size(); ++j) {
                const double noise = normal(random);
                if (c.motion == Motion::Sticky)
                    state[j] = 0.97 * state[j] + std::sqrt(1 - 0.97 * 0.97) * noise;
                else if (c.motion == Motion::Alternating)
                    state[j] = (draw % 2 == 0 ? 1 : -1) * (j % 2 == 0 ? 1 : -1) *
                               (1 + 0.3 * std::abs(noise));
                else
                    state[j] = noise;
                const double shift = chain * static_cast<double>(j) * c.chainShift;
                columns[j].push_back(c.means[j] + shift + c.spread * state[j]);
            }
        }
    }
    SampleStore store = StoreOf(std::move(columns));
    store.ChainLengths.assign(static_cast<std::size_t>(c.chains), c.chainLength);
    return store;
}

// shows[s] = 1 when pooled sample s is ordered as ordering r of the result.
std::vector<std::uint8_t> DenseSeries(const SampleStore& store, const AnalysisResult& result,
                                      std::size_t r)
{
    const int n = result.individualCount;
    const auto wanted = result.orderings.Order(r);
    std::vector<std::uint8_t> shows;
    for (std::int64_t s = 0; s < result.samplesTallied; ++s) {
        std::vector<double> strengths(static_cast<std::size_t>(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i) {
            if (result.mapping.IsFocal(i))
                continue; // strength 0
            const int column = result.mapping.columnOf[static_cast<std::size_t>(i)];
            strengths[static_cast<std::size_t>(i)] =
                store.Column(column)[static_cast<std::size_t>(s)];
        }
        std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
        FindOrder(n, strengths.data(), order.data());
        shows.push_back(std::memcmp(order.data(), wanted.data(), order.size()) == 0 ? 1 : 0);
    }
    return shows;
}

std::vector<std::uint32_t> PositionsOf(const std::vector<std::uint8_t>& shows)
{
    std::vector<std::uint32_t> positions;
    for (std::size_t s = 0; s < shows.size(); ++s)
        if (shows[s] != 0)
            positions.push_back(static_cast<std::uint32_t>(s));
    return positions;
}

void ExpectSameFigure(const char* what, std::optional<double> actual,
                      std::optional<double> expected)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-12 * std::abs(*expected));
    }
}

struct Tallies {
    int figures = 0; // orderings with an ESS
    int capped = 0;  // ESS above the number of draws (antithetic)
};

bool SameFigure(std::optional<double> a, std::optional<double> b)
{
    return a.has_value() == b.has_value() &&
           (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
}

// The figures computed on several threads are those of one, bit for bit.
void ExpectSameOnAnyThreadCount(const SampleStore& store, const AnalysisResult& result,
                                const OrderingErrors& oneThread)
{
    for (const unsigned threads : {2U, 3U, 8U}) {
        const OrderingErrors errors =
            OrderingMonteCarloErrors(store, result, WalkTuning{threads, 0});
        ASSERT_EQ(errors.errors.size(), oneThread.errors.size()) << threads << " threads";
        for (std::size_t r = 0; r < errors.errors.size(); ++r) {
            EXPECT_TRUE(SameFigure(errors.errors[r].ess, oneThread.errors[r].ess))
                << threads << " threads, ordering " << r;
            EXPECT_TRUE(SameFigure(errors.errors[r].mcse, oneThread.errors[r].mcse))
                << threads << " threads, ordering " << r;
        }
    }
}

// Every ordering's figures, from the whole store and from its positions
// alone with the FFT never taken, equal the dense reference, on one thread
// or several.
Tallies ExpectMatchesDenseReference(const SampleStore& store, const AnalysisSettings& settings)
{
    const auto result = Analyze(store, settings);
    const OrderingErrors errors = OrderingMonteCarloErrors(store, *result, WalkTuning{1});
    EXPECT_EQ(errors.unavailable, "");
    EXPECT_EQ(errors.errors.size(), result->OrderingCount());
    ExpectSameOnAnyThreadCount(store, *result, errors);
    Tallies tallies;
    for (std::size_t r = 0; r < result->OrderingCount() && r < errors.errors.size(); ++r) {
        SCOPED_TRACE("ordering " + std::to_string(r) + " of " +
                     std::to_string(result->OrderingCount()));
        const auto shows = DenseSeries(store, *result, r);
        const IndicatorError expected = IndicatorMonteCarloError(shows, store.ChainLengths);
        ExpectSameFigure("ess", errors.errors[r].ess, expected.ess);
        ExpectSameFigure("mcse", errors.errors[r].mcse, expected.mcse);
        const IndicatorError exact =
            SparseIndicatorError(PositionsOf(shows), store.ChainLengths, DenseFallback::Never);
        ExpectSameFigure("exact ess", exact.ess, expected.ess);
        ExpectSameFigure("exact mcse", exact.mcse, expected.mcse);
        if (!expected.ess)
            continue;
        ++tallies.figures;
        if (*expected.ess > static_cast<double>(result->samplesTallied))
            ++tallies.capped;
    }
    return tallies;
}

// Stores that mix well and badly, with rare and common orderings, orderings
// confined to one chain, antithetic chains and odd chain lengths.
TEST(OrderingErrorsTest, EveryOrderingMatchesTheDenseReference)
{
    const StoreCase cases[] = {
        {"WellMixedFourIndividuals", 3, 200, {0, 0.3, 0.6, 0.9}, 1, Motion::Independent},
        {"ManyRareOrderings", 4, 150, {0, 0, 0, 0, 0}, 1, Motion::Independent, 0, 2},
        {"StickyChains", 2, 400, {0, 0.2, 0.4}, 1, Motion::Sticky, 0, 3},
        {"ChainsInDifferentModes", 3, 120, {0, 0.1, 0.2}, 0.3, Motion::Sticky, -0.4, 4},
        {"OddLengthChains", 2, 101, {0, 0.5, 1}, 1, Motion::Independent, 0, 5},
        {"AntitheticChains", 2, 60, {0, 0.1, 0.2, 0.3}, 1, Motion::Alternating, 0, 6},
        {"OneCommonOrderingAndRareOnes", 3, 90, {0, 2, 4}, 0.9, Motion::Independent, 0, 7},
        {"ShortestSplittableChains", 2, 6, {0, 0.1}, 1, Motion::Independent, 0, 8},
        // Orderings seen a few times in 3000 draws: long stretches of lags
        // without a pair.
        {"RareOrderingsInLongChains", 2, 3000, {0, 1.8, 3.6}, 1, Motion::Independent, 0, 10},
    };
    int capped = 0;
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Tallies tallies = ExpectMatchesDenseReference(MakeStore(c), {});
        EXPECT_GT(tallies.figures, 0);
        capped += tallies.capped;
    }
    // The antithetic chains reach the cap of the ESS.
    EXPECT_GT(capped, 0);
}

// Series given by their positions: one that is cheaper through the FFT (half
// of one chain's draws, none of the other's, so Geyer's sequence runs to the
// last lag), one seen only in the middle draws that the split leaves out,
// one seen five times in one chain of three, one seen in a block of 300
// draws in each half of that chain, whose sequence stays positive through a
// long stretch of lags without a pair, and one positive to the last pair.
TEST(OrderingErrorsTest, SeriesGivenByTheirPositions)
{
    std::mt19937_64 random(11);
    std::vector<std::uint8_t> halfOfFirstChain(8000, 0);
    for (std::size_t s = 0; s < 4000; ++s)
        halfOfFirstChain[s] = static_cast<std::uint8_t>(random() % 2);
    std::vector<std::uint8_t> middleDraws(14, 0);
    middleDraws[3] = middleDraws[10] = 1;
    std::vector<std::uint8_t> fewInFirstChain(6000, 0);
    for (const std::size_t s : {17, 18, 400, 1300, 1302})
        fewInFirstChain[s] = 1;
    std::vector<std::uint8_t> blocksInFirstChain(6000, 0);
    for (std::size_t s = 0; s < 300; ++s)
        blocksInFirstChain[s] = blocksInFirstChain[1000 + s] = 1;
    // Halves of 36 draws, the first chain's nearly all ones (its two zeros
    // 32 lags apart): the sequence stays positive to its last pair, whose
    // lags, 32 and 33, lie just beyond a window of 32 lags.
    std::vector<std::uint8_t> toTheLastPair(216, 0);
    for (std::size_t s = 0; s < 72; ++s)
        toTheLastPair[s] = s == 1 || s == 33 ? 0 : 1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> shows;
        std::vector<std::int32_t> chainLengths;
    } rows[] = {
        {"CheaperThroughTheFft", halfOfFirstChain, {4000, 4000}},
        {"OnlyInMiddleDraws", middleDraws, {7, 7}},
        {"FewInOneChainOnly", fewInFirstChain, {2000, 2000, 2000}},
        {"BlocksInOneChainOnly", blocksInFirstChain, {2000, 2000, 2000}},
        {"PositiveToTheLastPair", toTheLastPair, {72, 72, 72}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const IndicatorError expected = IndicatorMonteCarloError(row.shows, row.chainLengths);
        for (const DenseFallback fallback : {DenseFallback::WhenCheaper, DenseFallback::Never}) {
            const IndicatorError error =
                SparseIndicatorError(PositionsOf(row.shows), row.chainLengths, fallback);
            ExpectSameFigure("ess", error.ess, expected.ess);
            ExpectSameFigure("mcse", error.mcse, expected.mcse);
        }
    }
}

TEST(OrderingErrorsTest, FocalModelOrdersTheFocalIndividualAtZero)
{
    const StoreCase c{"Focal", 2, 80, {-0.5, 0.5}, 1, Motion::Sticky, 0, 9};
    AnalysisSettings settings;
    settings.focal = 2;
    ExpectMatchesDenseReference(MakeStore(c), settings);
}

// An ordering in every sample, and chains too short to split into halves
// of three draws, have no figures.
TEST(OrderingErrorsTest, FiguresThePackageLeavesNa)
{
    const struct {
        const char* name;
        StoreCase store;
    } rows[] = {
        {"OrderingInEverySample", {"Fixed", 2, 50, {0, 10, 20}, 0.1, Motion::Independent}},
        {"HalvesOfTwoDraws", {"Short", 3, 5, {0, 0, 0}, 1, Motion::Independent}},
        {"SingleDrawChains", {"Single", 4, 1, {0, 0}, 1, Motion::Independent}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SampleStore store = MakeStore(row.store);
        const auto result = Analyze(store, {});
        const OrderingErrors errors = OrderingMonteCarloErrors(store, *result);
        ASSERT_EQ(errors.errors.size(), result->OrderingCount());
        EXPECT_EQ(errors.unavailable, "");
        for (const IndicatorError& error : errors.errors) {
            EXPECT_FALSE(error.ess);
            EXPECT_FALSE(error.mcse);
        }
    }
}

// The figures need chains of equal length that make up the tallied samples;
// otherwise every figure is NA and the reason is given.
TEST(OrderingErrorsTest, ChainsThatCannotBeSplitGiveNaAndTheReason)
{
    const struct {
        const char* name;
        std::vector<std::int32_t> chainLengths;
        std::string reason;
    } rows[] = {
        {"DifferentLengths",
         {20, 20, 10},
         "The chains have 20, 20 and 10 draws; mcse and ess are NA, as their estimators need "
         "chains of equal length."},
        {"TwoDifferentLengths",
         {30, 20},
         "The chains have 30 and 20 draws; mcse and ess are NA, as their estimators need chains "
         "of equal length."},
        {"NoChains", {}, "The samples do not come from known chains, so mcse and ess are NA."},
        {"LengthsShortOfTheSamples",
         {20, 20},
         "The chains hold 40 draws but 50 samples were tallied, so mcse and ess are NA."},
    };
    SampleStore store = MakeStore({"Pool", 1, 50, {0, 0.1, 0.2}, 1, Motion::Independent});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.ChainLengths = row.chainLengths;
        const auto result = Analyze(store, {});
        const OrderingErrors errors = OrderingMonteCarloErrors(store, *result);
        EXPECT_EQ(errors.unavailable, row.reason);
        ASSERT_EQ(errors.errors.size(), result->OrderingCount());
        for (const IndicatorError& error : errors.errors)
            EXPECT_FALSE(error.ess || error.mcse);
    }
}

TEST(OrderingErrorsTest, AnAnalysisOfAnotherStoreIsRefused)
{
    const SampleStore store = MakeStore({"Fixed", 2, 20, {0, 10, 20}, 0.1, Motion::Independent});
    test::Columns columns = test::ColumnsOf(store.columns);
    std::swap(columns[0], columns[2]);
    SampleStore reversed = store;
    reversed.columns = SampleColumns(columns);
    for (auto& column : columns)
        column.pop_back();
    SampleStore shorter = store;
    shorter.columns = SampleColumns(columns);
    const auto result = Analyze(store, {});
    for (const unsigned threads : {1U, 3U}) {
        EXPECT_THROW(OrderingMonteCarloErrors(reversed, *result, WalkTuning{threads, 0}),
                     std::invalid_argument);
        EXPECT_THROW(OrderingMonteCarloErrors(shorter, *result, WalkTuning{threads, 0}),
                     std::invalid_argument);
    }
}

// Both passes report rising progress that ends with the whole, and a cancel
// at the first report stops them, on one thread or several.
TEST(OrderingErrorsTest, ReportsProgressAndStopsWhenCancelled)
{
    const SampleStore store =
        MakeStore({"Many", 4, 150, {0, 0, 0, 0, 0}, 1, Motion::Independent, 0, 2});
    const auto result = Analyze(store, {});
    ASSERT_GT(result->OrderingCount(), 64U); // more than one block of orderings
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        test::ProgressRecorder recorder;
        OrderingMonteCarloErrors(store, *result, WalkTuning{threads, 0, &recorder});
        const std::vector<double> reports = recorder.Reports();
        ASSERT_GE(reports.size(), 2U);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_DOUBLE_EQ(reports.front(), 0.5); // the samples are one batch
        EXPECT_DOUBLE_EQ(reports.back(), 1.0);

        test::CancelAtFirstReport cancelling;
        EXPECT_THROW(OrderingMonteCarloErrors(store, *result, WalkTuning{threads, 0, &cancelling}),
                     WorkCancelled);
        EXPECT_EQ(cancelling.Reports(), 1);
    }
}

} // namespace
} // namespace tallymere
