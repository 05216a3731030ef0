/*
 * Checks the rating walk, the stability index and the search for k against figures worked by hand
 * and against slower calculations. Contests and stays go in as CSV text, are read into a
 * ContestTable and a Presence, and RunElo turns these into a history addressed by day and
 * individual, which RatingsOn and StabilityOver then read. For the broader comparisons,
 * MakeSequence produces the same contests twice, as text for the program and as bouts for the slow
 * side, so both start from the same facts. Individuals are numbers in the history, and the table's
 * names translate them.
 */
#include "timeline/EloRatings.h"

#include "EloReference.h"
#include "MiniCsv.h"
#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/ContestTable.h"
#include "timeline/EloOptimum.h"
#include "timeline/Presence.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// A day number, so adding a day index gives a date: DateOf(31) is 2022-04-01 and the last made-up
// day, 34, is 2022-04-04.
const int kMarch1 = *ParseIsoDay("2022-03-01");

std::string DateOf(int dayIndex)
{
    return IsoDate(kMarch1 + dayIndex);
}

// The program's carried ratings as the reference holds them: day -> name ->
// rating, for those present and rated.
std::vector<std::map<std::string, double>> ByDay(const EloHistory& history,
                                                 const ContestTable& table)
{
    // One map for each day, even when nobody is rated on it, so an index into the vector is the
    // day itself. Unrated individuals (NaN) get no key, which lets whole days be compared with ==.
    std::vector<std::map<std::string, double>> days(static_cast<std::size_t>(history.days));
    for (int day = 0; day < history.days; ++day)
        for (int i = 0; i < history.individuals; ++i)
            if (!std::isnan(history.Rating(day, i)))
                days[static_cast<std::size_t>(day)][table.names[static_cast<std::size_t>(i)]] =
                    history.Rating(day, i);
    return days;
}

TEST(EloRatings, FirstContestAndADrawByHand)
{
    // 1000 v 1000: P = 1/2, so the winner gains 50. Then a draw of 1050
    // with 950: P(1050 beats 950) = Phi(100 / (200 sqrt 2)) = 0.638163, so
    // the higher loses 100 (0.638163 - 0.5) = 13.8 and goes to 1036.
    const ContestTable table = ReadContestTable("date,winner,loser,draw\n"
                                                "2022-03-01,a,b,no\n"
                                                "2022-03-02,a,b,yes\n");
    const EloHistory history = RunElo(table, EveryonePresent(table), EloSettings{});
    // Ratings are whole numbers after each contest, so exact comparison is right here. On the
    // second day 1050 - 13.8163 = 1036.1837 rounds to 1036, and 950 + 13.8163 = 963.8163 rounds to
    // 964.
    EXPECT_EQ(history.Rating(0, 0), 1050);
    EXPECT_EQ(history.Rating(0, 1), 950);
    EXPECT_EQ(history.Rating(1, 0), 1036);
    EXPECT_EQ(history.Rating(1, 1), 964);
    EXPECT_NEAR(EloWinProbability(100, EloCurve::Normal), 0.638163, 1e-6);
    // The logistic curve divides the difference by 400 in the exponent: 100 / 400 = 0.25, which
    // gives about 0.640, close to the normal curve's 0.638.
    EXPECT_NEAR(EloWinProbability(100, EloCurve::Logistic), 1.0 - 1.0 / (1.0 + std::pow(10, 0.25)),
                1e-15);
}

TEST(EloRatings, HalvesRoundToEvenAfterEveryContest)
{
    // k = 101 between equals: 1000 +- 50.5, which the package's R rounds to
    // 1050 and 950; away from zero would give 1051 and 949.
    const ContestTable table = ReadContestTable("date,winner,loser\n2022-03-01,a,b\n");
    EloSettings settings;
    settings.k = 101;
    const EloHistory history = RunElo(table, EveryonePresent(table), settings);
    // The winner's 1050.5 goes down to 1050 and the loser's 949.5 goes up to 950, the even
    // neighbour in each case.
    EXPECT_EQ(history.Rating(0, 0), 1050);
    EXPECT_EQ(history.Rating(0, 1), 950);
}

// A made-up sequence of eight individuals over five weeks: stays that start
// late, end early and come back; draws; two kinds of contest.
struct MadeUpSequence {
    std::string contests;
    std::string presence;
    std::vector<reference::Bout> bouts;
    std::vector<std::set<std::string>> present;
};

// Builds the sequence from the seed alone, so a failing seed can be replayed exactly. The two k
// values are stored in the bouts only; the program's text names just the kind of contest, and the
// caller has to pass the same values to PerIntensity.
MadeUpSequence MakeSequence(std::uint64_t seed, double threatK, double fightK)
{
    std::uint64_t state = seed;
    const auto next = [&state](std::uint64_t below) {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. The shift keeps
        // the upper 31 bits, because the low bits of such a generator repeat after short periods.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % below;
    };
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f", "g", "h"};
    // stays: [first, last] days
    const std::map<std::string, std::vector<std::pair<int, int>>> stays{
        {"a", {{0, 34}}}, {"b", {{0, 34}}},          {"c", {{0, 12}, {20, 34}}}, {"d", {{0, 25}}},
        {"e", {{5, 34}}}, {"f", {{0, 8}, {11, 34}}}, {"g", {{14, 34}}},          {"h", {{0, 30}}}};
    MadeUpSequence made;
    made.present.resize(35);
    made.presence = "individual,start,end\n";
    for (const auto& [name, list] : stays)
        for (const auto& [from, to] : list) {
            made.presence += name + "," + DateOf(from) + "," + DateOf(to) + "\n";
            for (int day = from; day <= to; ++day)
                made.present[static_cast<std::size_t>(day)].insert(name);
        }
    made.contests = "date,winner,loser,draw,intensity\n";
    for (int day = 0; day < 35; ++day) {
        // Copied out of a sorted set, so a drawn index means the same name on each run.
        const std::vector<std::string> here(made.present[static_cast<std::size_t>(day)].begin(),
                                            made.present[static_cast<std::size_t>(day)].end());
        // Two contests are forced on the first and the last day, so that the contests span all 35
        // days; the days between get 0 to 3.
        const std::uint64_t bouts = day == 0 || day == 34 ? 2 : next(4);
        for (std::uint64_t b = 0; b < bouts; ++b) {
            // Each draw from the generator stands in a statement of its own, which fixes their
            // order. Adding or moving a call to next changes everything that follows for a given
            // seed.
            const std::string winner = here[next(here.size())];
            std::string loser = winner;
            while (loser == winner)
                loser = here[next(here.size())];
            const bool draw = next(7) == 0;
            const bool fight = next(3) == 0;
            made.contests += DateOf(day) + "," + winner + "," + loser + "," +
                             (draw ? "TRUE" : "FALSE") + "," + (fight ? "fight" : "threat") + "\n";
            made.bouts.push_back({day, winner, loser, draw, fight ? fightK : threatK});
        }
    }
    return made;
}

// The order of table.intensities comes from the data, so k is looked up by name and not by a fixed
// position. A kind other than "fight" gets threatK.
EloSettings PerIntensity(const ContestTable& table, double threatK, double fightK)
{
    EloSettings settings;
    for (const std::string& kind : table.intensities)
        settings.kByIntensity.push_back(kind == "fight" ? fightK : threatK);
    return settings;
}

// Pairs the program's entry rule with the reference's. Both must stand for the same rule, or the
// comparison below means nothing.
struct EntryCase {
    const char* name;
    EloEntry entry;
    reference::Entry rule;
};

class EloAgainstSlowReference : public testing::TestWithParam<EntryCase>
{
};

TEST_P(EloAgainstSlowReference, EveryDaysRatingsWithEntriesExitsDrawsAndIntensities)
{
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        // The bouts carry 40 and 160 themselves, so these must be the values given to PerIntensity
        // below.
        const MadeUpSequence made = MakeSequence(seed, 40, 160);
        const ContestTable table = ReadContestTable(made.contests);
        const Presence presence = ReadPresence(made.presence, table);
        ASSERT_NO_THROW(CheckContestsPresent(table, presence));
        EloSettings settings = PerIntensity(table, 40, 160);
        settings.entry = GetParam().entry;
        const EloHistory history = RunElo(table, presence, settings);
        const reference::Walk expected =
            reference::SlowElo(made.bouts, made.present, GetParam().rule);
        const auto got = ByDay(history, table);
        // The loop indexes both sides by day, so a different number of days has to end the test
        // first.
        ASSERT_EQ(got.size(), expected.byDay.size());
        // Ratings carry over from day to day, so the first differing day is the useful one, and
        // ASSERT_EQ stops there without reporting the days that follow from it.
        for (std::size_t day = 0; day < got.size(); ++day)
            ASSERT_EQ(got[day], expected.byDay[day]) << "seed " << seed << ", day " << day;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Elo, EloAgainstSlowReference,
    testing::Values(EntryCase{"Average", EloEntry::Average, reference::Entry::Average},
                    EntryCase{"Bottom", EloEntry::Bottom, reference::Entry::Bottom},
                    EntryCase{"BottomLow", EloEntry::BottomLow, reference::Entry::BottomLow}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EloRatings, WithoutPresenceEveryoneIsListedAtTheStartBeforeTheirFirstContest)
{
    const ContestTable table = ReadContestTable("date,winner,loser\n"
                                                "2022-03-01,a,b\n"
                                                "2022-03-03,c,a\n");
    const Presence presence = EveryonePresent(table);
    const EloHistory history = RunElo(table, presence, EloSettings{});
    const std::vector<RatedIndividual> first = RatingsOn(history, presence, 0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].rating, 1050);
    // Individual 2 is c, whose first contest is two days later. It already stands at the start
    // value of 1000, between a's 1050 and b's 950.
    EXPECT_EQ(first[1].individual, 2);
    EXPECT_EQ(first[1].rating, 1000);
    EXPECT_EQ(first[2].rating, 950);
    EXPECT_EQ(first[2].rank, 3);
}

TEST(EloRatings, EqualRatingsShareTheMeanRank)
{
    const ContestTable table = ReadContestTable("date,winner,loser\n"
                                                "2022-03-01,a,b\n"
                                                "2022-03-01,c,d\n");
    const Presence presence = EveryonePresent(table);
    const std::vector<RatedIndividual> rated =
        RatingsOn(RunElo(table, presence, EloSettings{}), presence, 0);
    std::vector<double> ranks;
    for (const RatedIndividual& r : rated)
        ranks.push_back(r.rank);
    // The two winners share 1050 and take places 1 and 2, so each ranks (1 + 2) / 2 = 1.5; the
    // losers share 950 and places 3 and 4, which gives 3.5.
    EXPECT_EQ(ranks, (std::vector<double>{1.5, 1.5, 3.5, 3.5}));
}

TEST(EloRatings, AKindWithoutKIsRefusedAtItsFirstContest)
{
    const ContestTable table = ReadContestTable("date,winner,loser,intensity\n"
                                                "2022-03-01,a,b,fight\n"
                                                "2022-03-02,a,b,chase\n");
    EloSettings settings;
    settings.kByIntensity = {200, std::nan("")};
    // Written as try and catch because EXPECT_THROW would check only the type, and the line number
    // in the message matters here too.
    try {
        RunElo(table, EveryonePresent(table), settings);
        FAIL() << "no k for chase";
    } catch (const Refusal& refusal) {
        EXPECT_STREQ(refusal.what(), "line 3: no k is given for this contest's intensity");
    }
}

TEST(Stability, HandCheckedIndex)
{
    // Ratings: day 1 a 1050, b 950, c 1000; day 2 b beats a (P(a) = 0.638,
    // b gains 64): b 1014, a 986; day 3 b beats c: b 1062, c 952.
    // The stability walks the interpolated ratings, and a column whose
    // carried ratings take only two values (a: 1050, 986, 986; c: 1000,
    // 1000, 952) is not interpolated, so a has no rating on day 3 and c none
    // on day 2. Day 2 against day 1: c drops out, the ranks close up to
    // a 1, b 2; today b 1, a 2: change 2 among 2, weighed by a's standardized
    // rating the day before, 1. Day 3: only b is rated on both days.
    // S = 1 - (2 x 1 + 0) / (floor(4/2) + floor(1/2)) = 0.
    const ContestTable table = ReadContestTable("date,winner,loser\n"
                                                "2022-03-01,a,b\n"
                                                "2022-03-02,b,a\n"
                                                "2022-03-03,b,c\n");
    const EloHistory history = RunElo(table, EveryonePresent(table), EloSettings{});
    // Confirms the carried ratings on which the hand calculation rests before the index is looked
    // at.
    ASSERT_EQ(history.Rating(1, 1), 1014);
    ASSERT_EQ(history.Rating(2, 2), 952);
    // The vector has one entry less than there are days: entry 0 compares day 1 with day 0, entry
    // 1 compares day 2 with day 1. StabilityOver takes day indices instead, so 1 to 2 covers both
    // entries.
    ASSERT_EQ(history.stability.size(), 2u);
    EXPECT_EQ(history.stability[0].present, 2);
    EXPECT_EQ(history.stability[0].rankChange, 2);
    EXPECT_EQ(history.stability[0].weight, 1);
    EXPECT_EQ(history.stability[1].present, 1);
    EXPECT_EQ(history.stability[1].rankChange, 0);
    EXPECT_EQ(StabilityOver(history, 1, 2).weighted, 0);
    EXPECT_EQ(StabilityOver(history, 1, 2).unweighted, 0);
    EXPECT_THROW(StabilityOver(history, 0, 2), Refusal) << "the first day has no day before";
    EXPECT_THROW(StabilityOver(history, 2, 1), Refusal);
}

TEST(Stability, ALeaverClosesTheRanksBelowIt)
{
    // b (second of three on day 1) leaves after day 1; a stays above c,
    // whose ratings between contests are interpolated (1050 1068 1085 1112
    // and 943 926 908 881, as the package has them). The ranks close up
    // over b, so no rank changes and the index is 1.
    const ContestTable table = ReadContestTable("date,winner,loser\n"
                                                "2022-03-01,a,b\n"
                                                "2022-03-01,b,c\n"
                                                "2022-03-03,a,c\n"
                                                "2022-03-04,a,c\n");
    const Presence presence = ReadPresence("individual,start,end\n"
                                           "a,2022-03-01,2022-03-04\n"
                                           "b,2022-03-01,2022-03-01\n"
                                           "c,2022-03-01,2022-03-04\n",
                                           table);
    const EloHistory history = RunElo(table, presence, EloSettings{});
    // The interpolated ratings lie in one flat array, day by day: day times the number of
    // individuals, plus the individual. Index 3 is a on day 1 and index 5 is c.
    EXPECT_EQ(history.interpolated[1 * 3 + 0], 1068);
    EXPECT_EQ(history.interpolated[1 * 3 + 2], 926);
    EXPECT_EQ(history.stability[0].rankChange, 0);
    EXPECT_EQ(history.stability[0].present, 2);
    EXPECT_EQ(StabilityOver(history, 1, 3).weighted, 1.0);
}

TEST(RoundLikeR, NearerNeighbourAndEvenOnTies)
{
    EXPECT_EQ(RoundLikeR(0.12345, 4), 0.1235); // 0.12345 is just above ...45 in binary
    EXPECT_EQ(RoundLikeR(0.5, 0), 0.0);
    EXPECT_EQ(RoundLikeR(2.5, 0), 2.0);
    // 0.03125 is 1/32 and so exact in binary, halfway between 0.0312 and 0.0313; the even last
    // digit wins. The negative value must mirror it.
    EXPECT_EQ(RoundLikeR(0.03125, 4), 0.0312); // an exact binary tie goes to even
    EXPECT_EQ(RoundLikeR(-0.03125, 4), -0.0312);
}

// The log-likelihood written from the rule: every individual at the start
// value, log P(winner) of each decided contest, ratings rounded halves away
// from zero.
double SlowLogLikelihood(const std::vector<reference::Bout>& bouts, double k)
{
    std::map<std::string, double> rating;
    double sum = 0;
    for (const reference::Bout& bout : bouts) {
        // try_emplace sets 1000 only at the first appearance and otherwise returns the stored
        // rating. Holding both references is fine, since inserting into a std::map leaves
        // references to other elements valid.
        double& w = rating.try_emplace(bout.winner, 1000.0).first->second;
        double& l = rating.try_emplace(bout.loser, 1000.0).first->second;
        const double p = reference::NormalWinChance(w - l);
        // A draw adds nothing to the sum but still moves both ratings below, and so affects the
        // probabilities of later decided contests.
        if (!bout.draw)
            sum += std::log(p);
        const double gain = k * ((bout.draw ? 0.5 : 1.0) - p);
        w = std::round(w + gain);
        l = std::round(l - gain);
    }
    return sum;
}

TEST(OptimizeK, CurveIsTheLogLikelihoodOfDecidedContestsAtEveryK)
{
    const MadeUpSequence made = MakeSequence(5, 100, 100);
    const ContestTable table = ReadContestTable(made.contests);
    // Without a draw in the made-up sequence, the rule that draws are left out of the sum would go
    // untested.
    ASSERT_GT(table.draws, 0);
    KSearch search;
    search.lo = 20;
    search.hi = 300;
    search.resolution = 57;
    // Several threads share the search, and the curve must still come back in the order of k, as
    // the loop below expects.
    search.threads = 3;
    const KOptimum optimum = OptimizeK(table, EloSettings{}, search);
    ASSERT_EQ(optimum.curve.size(), 57u);
    std::size_t best = 0;
    for (std::size_t p = 0; p < optimum.curve.size(); ++p) {
        // The axis from 20 to 300 in 57 points has a step of 280 / 56 = 5, so point 56 is 300.
        const double k = 20 + 5.0 * static_cast<double>(p);
        ASSERT_EQ(optimum.curve[p].k, std::vector<double>{k});
        std::vector<reference::Bout> bouts = made.bouts;
        for (reference::Bout& bout : bouts)
            bout.k = k;
        EXPECT_NEAR(optimum.curve[p].logLikelihood, SlowLogLikelihood(bouts, k), 1e-9) << k;
        // The strict comparison keeps the first of several equal maxima, so on a tie the lowest k
        // is expected as the optimum.
        if (optimum.curve[p].logLikelihood > optimum.curve[best].logLikelihood)
            best = p;
    }
    EXPECT_EQ(optimum.best, optimum.curve[best].k);
    EXPECT_EQ(optimum.logLikelihood, optimum.curve[best].logLikelihood);
}

TEST(OptimizeK, OneKPerIntensityWalksTheGridFirstKindFastest)
{
    const ContestTable table = ReadContestTable("date,winner,loser,intensity\n"
                                                "2022-03-01,a,b,fight\n"
                                                "2022-03-02,b,a,threat\n"
                                                "2022-03-03,a,b,threat\n");
    KSearch search;
    search.lo = 10;
    search.hi = 30;
    search.resolution = 3;
    search.byIntensity = true;
    const KOptimum optimum = OptimizeK(table, EloSettings{}, search);
    // Three values for each of two kinds make 3 x 3 = 9 points. Point 1 moves only the first kind,
    // to 20; point 3 puts it back to 10 and moves the second.
    ASSERT_EQ(optimum.curve.size(), 9u);
    EXPECT_EQ(optimum.curve[1].k, (std::vector<double>{20, 10}));
    EXPECT_EQ(optimum.curve[3].k, (std::vector<double>{10, 20}));
    EloSettings at;
    at.kByIntensity = {20, 10};
    // Compared exactly: a point of the grid must give the same double as a direct call with its k
    // values.
    EXPECT_EQ(optimum.curve[1].logLikelihood, EloLogLikelihood(table, at));
    KSearch huge = search;
    // Two kinds at 100,000 values each would make 10^10 points, which the search must refuse
    // rather than start.
    huge.resolution = 100'000;
    EXPECT_THROW(OptimizeK(table, EloSettings{}, huge), Refusal);
}

TEST(KAxis, EndsExactLikeRsSeq)
{
    EXPECT_EQ(KAxis(10, 500, 491).size(), 491u);
    EXPECT_EQ(KAxis(10, 500, 491)[245], 255);
    // Adding up steps of 0.2 from 0.1 could miss 0.7 by a rounding error, so the last point has to
    // be the upper end itself.
    EXPECT_EQ(KAxis(0.1, 0.7, 4).back(), 0.7);
    // A single point has no step, since (hi - lo) / (n - 1) would divide by zero; the axis is then
    // just the lower end.
    EXPECT_EQ(KAxis(5, 9, 1), std::vector<double>{5});
}

} // namespace
} // namespace tallymere
