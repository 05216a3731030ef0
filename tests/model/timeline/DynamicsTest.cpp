/*
 * Checks the comparison of ranks between two periods, the stability of the order from one period
 * to the next, the bands over time, and their CSV, JSON and text forms. Draws are built from named
 * columns, turned into DynamicStrengths, and handed to DynamicsBetween, StabilitySteps or
 * BandsOverTime. The figures are held against a four-draw example worked out by hand and against
 * SlowDynamics, which recomputes them draw by draw on random data. Other tests cover thread
 * counts, cancellation and refused input. Indexes in the code count from 0, while column names
 * such as d[1,2] count from 1.
 */
#include "timeline/Dynamics.h"

#include "common/Errors.h"
#include "common/Quantile.h"
#include "common/TextFields.h"
#include "timeline/DynamicsFormats.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// One variable of the draws, such as d[2,1] for individual B in period 1. The chain count given to
// DrawsOfDynamicsColumns must not exceed the number of inner vectors here, because they are
// indexed by chain.
struct DynamicsColumn {
    std::string name;
    std::vector<std::vector<double>> chains; // one array per chain
};

// Chains are added before variables because values is indexed by chain and then by variable, and
// both must exist when a column is assigned. Columns are copied at whatever length they have, so
// the refusal tests can pass uneven or empty ones on to DynamicStrengthsOf.
Draws DrawsOfDynamicsColumns(const std::vector<DynamicsColumn>& columns, std::size_t chains)
{
    Draws draws;
    for (std::size_t c = 0; c < chains; ++c)
        draws.AddChain();
    for (const DynamicsColumn& column : columns) {
        const std::size_t v = draws.AddVariable(column.name);
        for (std::size_t c = 0; c < chains; ++c)
            draws.values[c][v] = column.chains[c];
    }
    return draws;
}

// Period k starts at 30k and ends at 30k + 29, so the first two are 0 to 29 and 30 to 59. The
// expectations below use only the labels and the positions of the periods.
std::vector<Period> DynamicsPeriodsLabelled(const std::vector<std::string>& labels)
{
    std::vector<Period> periods;
    for (std::size_t k = 0; k < labels.size(); ++k)
        periods.push_back({static_cast<int>(k) * 30, static_cast<int>(k) * 30 + 29, labels[k]});
    return periods;
}

// Three individuals, two periods, four draws (two chains of two), every
// figure worked out by hand in the tests below. Ranks by draw:
//   period 1: A B C | A C B | B C A | A B C
//   period 2: B C A | A B C | B C A | A B C
DynamicStrengths HandMadeStrengths()
{
    // The inner lists are chains, and the draws are read chain after chain: d[1,1] gives A the
    // strengths 3 3 1 3 in period 1. The tau column names no individual or period, and the
    // expected figures come from the d columns alone.
    const Draws draws = DrawsOfDynamicsColumns({{"d[1,1]", {{3, 3}, {1, 3}}},
                                                {"d[2,1]", {{2, 1}, {3, 2}}},
                                                {"d[3,1]", {{1, 2}, {2, 1}}},
                                                {"d[1,2]", {{1, 3}, {1, 3}}},
                                                {"d[2,2]", {{3, 2}, {3, 2}}},
                                                {"d[3,2]", {{2, 1}, {2, 1}}},
                                                {"tau", {{0.1, 0.2}, {0.3, 0.4}}}},
                                               2);
    return DynamicStrengthsOf(draws, {"A", "B", "C"},
                              DynamicsPeriodsLabelled({"2024-01", "2024-02"}));
}

// The rows in the test fill this by position, so the order of the fields matters: the chance of a
// change, then mean, limits and first-place share for the earlier period, then the same for the
// later one.
struct ExpectedRankChange {
    double pChanged;
    double fromMean;
    // With only four draws these limits coincide with the lowest and highest rank seen: B's ranks
    // 2 3 1 2 give 1 and 3.
    int fromLower, fromUpper;
    // The share of draws with rank 1: A is first in three of four draws in period 1, so 0.75.
    double fromFirst;
    double toMean;
    int toLower, toUpper;
    double toFirst;
};

TEST(Dynamics, HandMadeDrawsGiveTheFiguresWorkedOutByHand)
{
    const DynamicStrengths strengths = HandMadeStrengths();
    ASSERT_EQ(strengths.draws, 4);
    const DynamicsResult result = DynamicsBetween(strengths, 0, 1);

    const std::vector<ExpectedRankChange> expected{
        {0.25, 1.5, 1, 3, 0.75, 2.0, 1, 3, 0.5}, // A: 1 1 3 1 -> 3 1 3 1
        {0.5, 2.0, 1, 3, 0.25, 1.5, 1, 2, 0.5},  // B: 2 3 1 2 -> 1 2 1 2
        {0.5, 2.5, 2, 3, 0.0, 2.5, 2, 3, 0.0},   // C: 3 2 2 3 -> 2 3 2 3
    };
    // ASSERT stops the test on a wrong size, which keeps the loop from reading past the end of the
    // changes.
    ASSERT_EQ(result.changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(strengths.names[i]);
        const RankChange& c = result.changes[i];
        const ExpectedRankChange& e = expected[i];
        EXPECT_EQ(c.individual, static_cast<int>(i));
        EXPECT_DOUBLE_EQ(c.pChanged, e.pChanged);
        EXPECT_DOUBLE_EQ(c.from.mean, e.fromMean);
        EXPECT_EQ(c.from.lower, e.fromLower);
        EXPECT_EQ(c.from.upper, e.fromUpper);
        EXPECT_DOUBLE_EQ(c.from.pFirst, e.fromFirst);
        EXPECT_DOUBLE_EQ(c.to.mean, e.toMean);
        EXPECT_EQ(c.to.lower, e.toLower);
        EXPECT_EQ(c.to.upper, e.toUpper);
        EXPECT_DOUBLE_EQ(c.to.pFirst, e.toFirst);
    }

    // Draw 1 swaps A over B and A over C; draw 2 swaps C over B.
    ASSERT_EQ(result.reversals.size(), 3u);
    // Indexes of the one above in the first period and the one below. The three probabilities are
    // equal, so this also fixes the order among ties: by the index above, then the index below.
    const std::vector<std::pair<int, int>> pairs{{0, 1}, {0, 2}, {2, 1}};
    for (std::size_t r = 0; r < pairs.size(); ++r) {
        EXPECT_EQ(result.reversals[r].above, pairs[r].first);
        EXPECT_EQ(result.reversals[r].below, pairs[r].second);
        EXPECT_DOUBLE_EQ(result.reversals[r].probability, 0.25);
    }

    // n = 3, floor(9/2) = 4. Draw 1: C = 2 + 1 + 1, w = 1 (A, the top,
    // changed), S = 0; draw 2: C = 0 + 1 + 1, w = 0.5 (C, second, changed),
    // S = 0.75; draws 3 and 4 keep their order, S = 1.
    ASSERT_EQ(result.stability.size(), 1u);
    const StabilityStep& step = result.stability[0];
    EXPECT_EQ(step.period, 1);
    EXPECT_EQ(step.present, 3);
    // Exact comparison works here because 0, 0.75 and 1 have exact binary forms.
    EXPECT_EQ(step.perDraw, (std::vector<double>{0.0, 0.75, 1.0, 1.0}));
    EXPECT_DOUBLE_EQ(step.mean, 0.6875);
    // The 2.5% point of 0, 0.75, 1, 1 lies at position 0.025 x 3 = 0.075, between the first two
    // values, which gives 0.05625. The 97.5% point lies at 2.925, between two ones.
    EXPECT_DOUBLE_EQ(step.lower, 0.075 * 0.75);
    EXPECT_DOUBLE_EQ(step.upper, 1.0);
}

TEST(Dynamics, ComparingBackwardsSwapsThePeriodsAndTheReversals)
{
    const DynamicStrengths strengths = HandMadeStrengths();
    const DynamicsResult forward = DynamicsBetween(strengths, 0, 1);
    const DynamicsResult backward = DynamicsBetween(strengths, 1, 0);
    // The two results can be matched index by index because A, B and C are present in both
    // periods.
    for (std::size_t i = 0; i < forward.changes.size(); ++i) {
        EXPECT_DOUBLE_EQ(backward.changes[i].pChanged, forward.changes[i].pChanged);
        EXPECT_DOUBLE_EQ(backward.changes[i].from.mean, forward.changes[i].to.mean);
    }
    // B over A and C over A in period 2, the other way in period 1 (draw 1);
    // B over C in period 2 and C over B in period 1 (draw 2).
    ASSERT_EQ(backward.reversals.size(), 3u);
    // The pairs come out as B over A, B over C, C over A, so the first one is B over A.
    EXPECT_EQ(backward.reversals[0].above, 1);
    EXPECT_EQ(backward.reversals[0].below, 0);
}

// The figures straight from their definitions, slowly: a rank is one more
// than the number of individuals present with a greater strength, and S
// ranks the stayers among themselves before and everyone present after.
struct SlowDynamics {
    // Held by reference, so the strengths must outlive this object.
    const DynamicStrengths& s;

    double D(int i, int k, int draw) const
    {
        return s.Column(i, k)[static_cast<std::size_t>(draw)];
    }
    // The comparison is strict, so equal strengths share the better rank. The individual asked for
    // must itself be present in period k, which the callers see to.
    int Rank(int i, int k, int draw) const
    {
        int rank = 1;
        for (int j = 0; j < s.Individuals(); ++j)
            if (s.Present(j, k) && D(j, k, draw) > D(i, k, draw))
                ++rank;
        return rank;
    }
    double PChanged(int i, int a, int b) const
    {
        int changed = 0;
        for (int draw = 0; draw < s.draws; ++draw)
            changed += Rank(i, a, draw) != Rank(i, b, draw);
        return static_cast<double>(changed) / s.draws;
    }
    double MeanRank(int i, int k) const
    {
        double sum = 0;
        for (int draw = 0; draw < s.draws; ++draw)
            sum += Rank(i, k, draw);
        return sum / s.draws;
    }
    // Both comparisons are strict, so a draw that ties the two in either period does not count as
    // a swap.
    double Reversal(int i, int j, int a, int b) const
    {
        int swapped = 0;
        for (int draw = 0; draw < s.draws; ++draw)
            swapped += Rank(i, a, draw) < Rank(j, a, draw) && Rank(j, b, draw) < Rank(i, b, draw);
        return static_cast<double>(swapped) / s.draws;
    }
    // Stability of the step from period k - 1 into k, so k starts at 1. It needs at least two
    // stayers with different strengths: for one stayer floor(1/2) is 0, and high equals low, so
    // both divisions break down.
    double S(int k, int draw) const
    {
        std::vector<int> stayers;
        for (int i = 0; i < s.Individuals(); ++i)
            if (s.Present(i, k - 1) && s.Present(i, k))
                stayers.push_back(i);
        // Counts only stayers, while Rank counts everyone present in k. A newcomer at the top
        // therefore moves the others: four stayers in unchanged order go from 1 2 3 4 to 2 3 4 5,
        // a change of 4 with weight 1, and S = 1 - 4/8 = 0.5.
        const auto before = [&](int i) {
            int rank = 1;
            for (const int j : stayers)
                rank += D(j, k - 1, draw) > D(i, k - 1, draw);
            return rank;
        };
        double low = INFINITY, high = -INFINITY;
        for (const int i : stayers) {
            low = std::min(low, D(i, k - 1, draw));
            high = std::max(high, D(i, k - 1, draw));
        }
        double change = 0;
        // Larger than any real rank, so the first stayer whose rank changed always replaces it.
        int topRank = 1 << 30;
        double weight = 0;
        for (const int i : stayers) {
            change += std::abs(Rank(i, k, draw) - before(i));
            // Keeps the weight of the best-placed stayer whose rank changed: 1 for the strongest
            // before the step, 0 for the weakest. If no rank changed, the weight stays 0 and S is
            // 1.
            if (Rank(i, k, draw) != before(i) && before(i) < topRank) {
                topRank = before(i);
                weight = (D(i, k - 1, draw) - low) / (high - low);
            }
        }
        // n is a double so that the half survives until floor: 3 gives 4.5 and then 4, and 4 gives
        // 8. A newcomer can push the change past this bound: ranks 1 2 3 becoming 4 3 2 change by
        // 5, so S = 1 - 5/4 = -0.25.
        const double n = static_cast<double>(stayers.size());
        return 1.0 - change * weight / std::floor(n * n / 2);
    }
};

// Five individuals over four periods with comings and goings: E enters in
// period 2, A leaves after period 2, C is away in period 3; random draws.
DynamicStrengths RandomStrengthsWithGaps(int draws)
{
    // The seed makes runs repeatable with one standard library, but normal_distribution may give
    // other numbers with another. Figures from these draws are therefore compared with
    // SlowDynamics or with each other, not with literals.
    std::mt19937_64 random(31);
    std::normal_distribution<double> normal(0.0, 1.0);
    // One row per individual, A to E, listing period numbers from 1. A pair left out gets no
    // column, and that is what makes the individual absent.
    const std::vector<std::vector<int>> presentIn{
        {1, 2}, {1, 2, 3, 4}, {1, 2, 4}, {1, 2, 3, 4}, {2, 3, 4}};
    std::vector<DynamicsColumn> columns;
    for (std::size_t i = 0; i < presentIn.size(); ++i)
        for (const int k : presentIn[i]) {
            DynamicsColumn column{"d[" + std::to_string(i + 1) + "," + std::to_string(k) + "]",
                                  {{}, {}, {}}};
            // Each of the three chains gets draws / 3 values, so draws should be a multiple of
            // three. The shift of 0.3 per individual makes later ones stronger on average, from 0
            // for A to 1.2 for E.
            for (auto& chain : column.chains)
                for (int s = 0; s < draws / 3; ++s)
                    chain.push_back(normal(random) + 0.3 * static_cast<double>(i));
            columns.push_back(column);
        }
    return DynamicStrengthsOf(DrawsOfDynamicsColumns(columns, 3), {"A", "B", "C", "D", "E"},
                              DynamicsPeriodsLabelled({"p1", "p2", "p3", "p4"}));
}

TEST(Dynamics, RandomDrawsWithComingsAndGoingsAgreeWithTheDefinitions)
{
    const DynamicStrengths strengths = RandomStrengthsWithGaps(300);
    const SlowDynamics slow{strengths};
    // The whole span, two neighbouring periods, and a comparison backwards in time. Those in both
    // are B C D, then B D E, then B C D E.
    for (const auto& [a, b] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{3, 1}}) {
        SCOPED_TRACE(std::to_string(a) + " to " + std::to_string(b));
        const DynamicsResult result = DynamicsBetween(strengths, a, b);
        std::vector<int> inBoth;
        for (int i = 0; i < strengths.Individuals(); ++i)
            if (strengths.Present(i, a) && strengths.Present(i, b))
                inBoth.push_back(i);
        ASSERT_EQ(result.changes.size(), inBoth.size());
        for (std::size_t c = 0; c < inBoth.size(); ++c) {
            const int i = inBoth[c];
            EXPECT_EQ(result.changes[c].individual, i);
            EXPECT_DOUBLE_EQ(result.changes[c].pChanged, slow.PChanged(i, a, b));
            EXPECT_DOUBLE_EQ(result.changes[c].from.mean, slow.MeanRank(i, a));
            EXPECT_DOUBLE_EQ(result.changes[c].to.mean, slow.MeanRank(i, b));
        }
        std::size_t shown = 0;
        // Ordered pairs, since i over j and j over i are separate reversals. Only those strictly
        // above 0.05 are listed: of 300 draws 15 are too few and 16 are enough. The count
        // afterwards rules out extra entries.
        for (const int i : inBoth)
            for (const int j : inBoth)
                if (i != j && slow.Reversal(i, j, a, b) > 0.05) {
                    ++shown;
                    const auto found = std::find_if(
                        result.reversals.begin(), result.reversals.end(),
                        [&](const RankReversal& r) { return r.above == i && r.below == j; });
                    ASSERT_NE(found, result.reversals.end()) << i << " over " << j;
                    EXPECT_DOUBLE_EQ(found->probability, slow.Reversal(i, j, a, b));
                }
        EXPECT_EQ(result.reversals.size(), shown);
        EXPECT_TRUE(std::is_sorted(result.reversals.begin(), result.reversals.end(),
                                   [](const RankReversal& x, const RankReversal& y) {
                                       return x.probability > y.probability;
                                   }));
    }

    const DynamicsResult result = DynamicsBetween(strengths, 0, 3);
    ASSERT_EQ(result.stability.size(), 3u);
    for (const StabilityStep& step : result.stability) {
        SCOPED_TRACE("step into " + std::to_string(step.period));
        ASSERT_EQ(step.perDraw.size(), 300u);
        double sum = 0;
        for (int draw = 0; draw < strengths.draws; ++draw) {
            // A tolerance is needed because the two computations may round differently. The
            // entries of perDraw must be in draw order for this match to hold.
            EXPECT_NEAR(step.perDraw[static_cast<std::size_t>(draw)], slow.S(step.period, draw),
                        1e-12);
            sum += slow.S(step.period, draw);
        }
        EXPECT_NEAR(step.mean, sum / strengths.draws, 1e-12);
        // Sorted in a copy because QuantileOfSorted needs ascending values. With 300 draws the
        // 2.5% point lies at 0.025 x 299 = 7.475, between the eighth and ninth smallest.
        std::vector<double> sorted = step.perDraw;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(step.lower, QuantileOfSorted(sorted, 0.025));
        // A mean can fall outside such limits for very skewed values, so this is a property of
        // these draws and not a general rule.
        EXPECT_LE(step.lower, step.mean);
        EXPECT_GE(step.upper, step.mean);
    }
    // present counts the stayers, not everyone in the later period, where E would make it five.
    EXPECT_EQ(result.stability[0].present, 4); // A B C D stay, E enters
    EXPECT_EQ(result.stability[1].present, 3); // B D E: A left, C away
    EXPECT_EQ(result.stability[2].present, 3); // B D E, C back
}

TEST(Dynamics, TheStabilityIsTheSameOnAnyNumberOfThreadsAndStopsAtACancel)
{
    const DynamicStrengths strengths = RandomStrengthsWithGaps(600);
    const std::vector<StabilityStep> alone = StabilitySteps(strengths, 1);
    // A thread count of 0 must be accepted too and give the same figures.
    for (const unsigned threads : {2u, 5u, 0u}) {
        const std::vector<StabilityStep> shared = StabilitySteps(strengths, threads);
        ASSERT_EQ(shared.size(), alone.size());
        for (std::size_t k = 0; k < alone.size(); ++k) {
            // Compared exactly, so no sum may depend on how the draws are shared out among
            // threads, as a different order of addition can change the last bits.
            EXPECT_EQ(shared[k].perDraw, alone[k].perDraw) << threads << " threads";
            EXPECT_EQ(shared[k].mean, alone[k].mean);
        }
    }
    // Cancelled before the work starts, so the outcome does not depend on timing. Both entry
    // points must pass the control on and let the exception out.
    WorkControl cancelled;
    cancelled.Cancel();
    EXPECT_THROW(StabilitySteps(strengths, 2, &cancelled), WorkCancelled);
    EXPECT_THROW(DynamicsBetween(strengths, 0, 3, 2, &cancelled), WorkCancelled);
}

TEST(Dynamics, BandsOverTimeAreTheQuantilesAndRanksOfEachPresentPeriod)
{
    // The strengths are a temporary that is gone after this line, so the bands must hold their own
    // figures.
    const StrengthBands hand = BandsOverTime(HandMadeStrengths());
    // A in period 1: 3 3 1 3, sorted 1 3 3 3.
    const PeriodBand& a = hand.At(0, 0);
    EXPECT_TRUE(a.present);
    // Positions in the sorted four run from 0 to 3: 0.025 x 3 = 0.075 gives 1 + 0.075 x 2 = 1.15,
    // and 0.25 x 3 = 0.75 gives 2.5.
    EXPECT_DOUBLE_EQ(a.lower95, 1.15);
    EXPECT_DOUBLE_EQ(a.lower50, 2.5);
    EXPECT_DOUBLE_EQ(a.median, 3.0);
    EXPECT_DOUBLE_EQ(a.upper50, 3.0);
    EXPECT_DOUBLE_EQ(a.upper95, 3.0);
    EXPECT_DOUBLE_EQ(a.rank.mean, 1.5);
    EXPECT_EQ(a.rank.upper, 3);
    // B in period 2: ranks 1 2 1 2.
    EXPECT_DOUBLE_EQ(hand.At(1, 1).rank.mean, 1.5);
    EXPECT_EQ(hand.At(1, 1).rank.upper, 2);

    const DynamicStrengths gaps = RandomStrengthsWithGaps(30);
    const StrengthBands bands = BandsOverTime(gaps);
    for (int i = 0; i < gaps.Individuals(); ++i)
        for (int k = 0; k < gaps.Periods(); ++k) {
            EXPECT_EQ(bands.At(i, k).present, gaps.Present(i, k));
            // For an absent individual only the present flag is checked, not the quantiles.
            if (!gaps.Present(i, k))
                continue;
            const PeriodBand& band = bands.At(i, k);
            EXPECT_LE(band.lower95, band.lower50);
            EXPECT_LE(band.lower50, band.median);
            EXPECT_LE(band.median, band.upper50);
            EXPECT_LE(band.upper50, band.upper95);
        }
    // 79 is the length of the header with its newline and has to follow any change to the columns.
    EXPECT_EQ(StrengthBandsCsv(bands, gaps).substr(0, 79),
              "period,label,individual,q2.5,q25,q50,q75,q97.5,mean_rank,rank_lower,rank_upper\n");
}

TEST(Dynamics, AStepWithFewerThanTwoStayersHasNoS)
{
    // A is present only in period 1 and C only in period 2, which leaves B as the single stayer.
    const Draws draws = DrawsOfDynamicsColumns(
        {{"d[1,1]", {{1, 2}}}, {"d[2,1]", {{2, 1}}}, {"d[2,2]", {{0, 0}}}, {"d[3,2]", {{1, 1}}}},
        1);
    const DynamicStrengths strengths =
        DynamicStrengthsOf(draws, {"A", "B", "C"}, DynamicsPeriodsLabelled({"p1", "p2"}));
    const DynamicsResult result = DynamicsBetween(strengths, 0, 1);
    ASSERT_EQ(result.stability.size(), 1u);
    EXPECT_EQ(result.stability[0].present, 1);
    // An undefined S shows as no values per draw and a NaN mean. JSON has no NaN, so it is written
    // there as null.
    EXPECT_TRUE(result.stability[0].perDraw.empty());
    EXPECT_TRUE(std::isnan(result.stability[0].mean));
    // B is the only one in both: rank 1 then 2 in draw 1, 2 then 2 in draw 2.
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_DOUBLE_EQ(result.changes[0].pChanged, 0.5);
    EXPECT_NE(DynamicsText(result, strengths).find("not defined"), std::string::npos);
    EXPECT_NE(DynamicsJson(result, strengths).find("\"mean\": null"), std::string::npos);
}

TEST(Dynamics, RefusesWhatCannotBeCompared)
{
    const DynamicStrengths strengths = HandMadeStrengths();
    // A period against itself, then an index just past the two periods, then a negative one.
    EXPECT_THROW(DynamicsBetween(strengths, 1, 1), Refusal);
    EXPECT_THROW(DynamicsBetween(strengths, 0, 2), Refusal);
    EXPECT_THROW(DynamicsBetween(strengths, -1, 0), Refusal);

    // Building these strengths must succeed, as each individual is present somewhere. The refusal
    // belongs to the comparison, which finds nobody in both periods.
    const Draws apart = DrawsOfDynamicsColumns({{"d[1,1]", {{1}}}, {"d[2,2]", {{2}}}}, 1);
    const DynamicStrengths noOneInBoth =
        DynamicStrengthsOf(apart, {"A", "B"}, DynamicsPeriodsLabelled({"p1", "p2"}));
    EXPECT_THROW(DynamicsBetween(noOneInBoth, 0, 1), Refusal);

    const Draws single = DrawsOfDynamicsColumns({{"d[1,1]", {{1}}}, {"d[2,1]", {{2}}}}, 1);
    EXPECT_THROW(DynamicsBetween(
                     DynamicStrengthsOf(single, {"A", "B"}, DynamicsPeriodsLabelled({"p1"})), 0, 0),
                 Refusal);
}

TEST(Dynamics, RefusesDrawsThatAreNotADynamicFitOfTheseIndividualsAndPeriods)
{
    const std::vector<Period> twoPeriods = DynamicsPeriodsLabelled({"p1", "p2"});
    // Each case is run with two names and two periods, so the index 3 is just out of range. The
    // uneven case gives two variables of the same chain two draws and one draw.
    const std::vector<std::pair<std::string, std::vector<DynamicsColumn>>> cases{
        {"static strengths", {{"d[1]", {{1}}}, {"d[2]", {{2}}}}},
        {"individual beyond the names", {{"d[3,1]", {{1}}}}},
        {"period beyond the periods", {{"d[1,3]", {{1}}}}},
        {"chains of different lengths", {{"d[1,1]", {{1, 2}}}, {"d[2,1]", {{1}}}}},
        {"no draws", {{"d[1,1]", {{}}}}},
    };
    for (const auto& [name, columns] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DynamicStrengthsOf(DrawsOfDynamicsColumns(columns, 1), {"A", "B"}, twoPeriods),
                     Refusal);
    }
}

TEST(DynamicsFormats, EachFormHoldsTheHandMadeFigures)
{
    const DynamicStrengths strengths = HandMadeStrengths();
    const DynamicsResult result = DynamicsBetween(strengths, 0, 1);

    const std::string csv = DynamicsCsv(result, strengths);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "quantity,individual,other,from,to,p,mean,lower,upper");
    // The newlines at both ends make the search match a whole line, not part of a longer one.
    EXPECT_NE(csv.find("\nrank_change,B,NA,2024-01,2024-02,0.5,NA,NA,NA\n"), std::string::npos);
    // A rank row describes a single period, so its label fills both from and to, and p holds the
    // share of draws in first place.
    EXPECT_NE(csv.find("\nrank,A,NA,2024-01,2024-01,0.75,1.5,1,3\n"), std::string::npos);
    EXPECT_NE(csv.find("\nrank,B,NA,2024-02,2024-02,0.5,1.5,1,2\n"), std::string::npos);
    EXPECT_NE(csv.find("\nreversal,C,B,2024-01,2024-02,0.25,NA,NA,NA\n"), std::string::npos);
    // R's type 7 puts the 2.5% point a hair below 0.075 x 0.75.
    const std::string lower =
        ShortestText(QuantileOfSorted(std::vector{0.0, 0.75, 1.0, 1.0}, 0.025));
    EXPECT_NE(csv.find("\nstability,NA,NA,2024-01,2024-02,NA,0.6875," + lower + ",1\n"),
              std::string::npos);
    // One header, three lines for each of the three individuals (the change and a rank in each
    // period), three reversals and one stability step: 14 lines, the last also ending in a
    // newline.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 9 + 3 + 1);

    const std::string json = DynamicsJson(result, strengths);
    EXPECT_TRUE(json.starts_with(
        "{\"from\": \"2024-01\", \"to\": \"2024-02\", \"draws\": 4, \"individuals\": ["))
        << json;
    EXPECT_NE(
        json.find("{\"individual\": \"A\", \"p_rank_changed\": 0.25, \"from\": "
                  "{\"mean_rank\": 1.5, \"lower\": 1, \"upper\": 3, \"p_rank1\": 0.75}, "
                  "\"to\": {\"mean_rank\": 2, \"lower\": 1, \"upper\": 3, \"p_rank1\": 0.5}}"),
        std::string::npos);
    // The reversal pair by names: A is above C in the first period and C above A in the second.
    EXPECT_NE(
        json.find("{\"above_in_from\": \"A\", \"above_in_to\": \"C\", \"probability\": 0.25}"),
        std::string::npos);
    EXPECT_NE(json.find("\"stability\": [{\"from\": \"2024-01\", \"to\": \"2024-02\", "
                        "\"present\": 3, \"mean\": 0.6875, \"lower\": " +
                        lower + ", \"upper\": 1}]}"),
              std::string::npos);

    const std::string text = DynamicsText(result, strengths);
    // The text numbers periods from 1, so indexes 0 and 1 appear as period 1 and period 2.
    EXPECT_NE(text.find("from 2024-01 (period 1) to 2024-02 (period 2), over 4 draws"),
              std::string::npos);
    EXPECT_NE(text.find(StabilityDefinition()), std::string::npos);
    EXPECT_NE(text.find("0.6875"), std::string::npos);
}

} // namespace
} // namespace tallymere
