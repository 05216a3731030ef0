#include "timeline/RandomizedElo.h"

#include "common/Quantile.h"
#include "input/ContestTable.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

std::string TenContests()
{
    return "date,winner,loser,draw\n"
           "2022-03-01,a,b,no\n2022-03-01,b,c,no\n2022-03-02,c,a,no\n"
           "2022-03-03,a,c,no\n2022-03-03,d,a,no\n2022-03-04,d,b,yes\n"
           "2022-03-05,a,b,no\n2022-03-06,c,d,no\n2022-03-06,a,d,no\n"
           "2022-03-07,b,c,no\n";
}

TEST(RandomizedElo, SameSeedSameFiguresAtOneTwoAndEightThreads)
{
    const ContestTable table = ReadContestTable(TenContests());
    std::vector<RandomizedElo> results;
    for (const unsigned threads : {1U, 2U, 8U})
        results.push_back(RandomizeElo(table, EloSettings{}, RandomOrders{501, 42, threads}));
    for (const RandomizedElo& result : results) {
        ASSERT_EQ(result.individuals.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(result.individuals[i].mean, results[0].individuals[i].mean);
            EXPECT_EQ(result.individuals[i].lower, results[0].individuals[i].lower);
            EXPECT_EQ(result.individuals[i].upper, results[0].individuals[i].upper);
        }
        EXPECT_EQ(result.repeatability, results[0].repeatability);
    }
    const RandomizedElo other = RandomizeElo(table, EloSettings{}, RandomOrders{501, 43, 2});
    bool differs = false;
    for (std::size_t i = 0; i < 4; ++i)
        differs = differs || other.individuals[i].mean != results[0].individuals[i].mean;
    EXPECT_TRUE(differs) << "another seed, other orders";
}

TEST(RandomizedElo, OrdersReallyDifferAndTheRatingsStayBalanced)
{
    const ContestTable table = ReadContestTable(TenContests());
    const RandomizedElo result = RandomizeElo(table, EloSettings{}, RandomOrders{400, 7, 0});
    double sum = 0;
    bool spread = false;
    for (const RandomizedRating& r : result.individuals) {
        EXPECT_LE(r.lower, r.mean);
        EXPECT_LE(r.mean, r.upper);
        spread = spread || r.lower < r.upper;
        sum += r.mean;
    }
    EXPECT_TRUE(spread);
    // Each contest moves as many points up as down (up to rounding).
    EXPECT_NEAR(sum, 4000, 4);
    EXPECT_GT(result.repeatability, 0);
    EXPECT_LT(result.repeatability, 1);
}

TEST(RandomizedElo, ASequenceOfOneContestRepeatedHasOneOutcome)
{
    const ContestTable table = ReadContestTable("date,winner,loser,count\n2022-03-01,a,b,5\n");
    const RandomizedElo result = RandomizeElo(table, EloSettings{}, RandomOrders{20, 1, 2});
    EXPECT_EQ(result.individuals[0].lower, result.individuals[0].upper);
    EXPECT_EQ(result.individuals[0].mean, result.individuals[0].lower);
    EXPECT_EQ(result.repeatability, 1);
}

TEST(OrdersRepeatability, OneWayAnovaShareBetweenIndividuals)
{
    // Two individuals over three orders: means 2 and 5 (grand mean 3.5),
    // deviations -1, 0, 1 each. MSA = 3 x ((2 - 3.5)^2 + (5 - 3.5)^2) / 1
    // = 13.5; MSW = 4 / (2 x 2) = 1; between-variance (13.5 - 1) / 3;
    // R = that / (that + MSW).
    const std::vector<double> values{1, 4, 2, 5, 3, 6}; // orders x individuals
    const double between = 12.5 / 3;
    EXPECT_DOUBLE_EQ(OrdersRepeatability(values, 3, 2), between / (between + 1));
    // Means that differ less than the noise: nothing between.
    EXPECT_EQ(OrdersRepeatability({1, 2, 3, 2, 2, 2}, 3, 2), 0);
}

TEST(OrdersRepeatability, TheRemlShareRptRGivesOnRandomOrdersOfAdv)
{
    // 200 orders x 7 individuals from the package's randomelo, and lme4's
    // REML fit of a random intercept per individual (fixtures/elo).
    const std::string folder = std::string(TALLYMERE_MODEL_FIXTURES) + "/elo/";
    std::ifstream table(folder + "adv-random-orders.csv");
    std::string line;
    std::getline(table, line); // the header
    std::vector<double> values;
    std::size_t orders = 0;
    while (std::getline(table, line)) {
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            values.push_back(std::stod(cell));
        ++orders;
    }
    ASSERT_EQ(orders, 200u);
    ASSERT_EQ(values.size(), 200u * 7u);
    double expected = 0;
    std::ifstream(folder + "adv-random-orders-repeatability.txt") >> expected;
    // lme4 stops its optimizer at a tolerance; the balanced ANOVA share is
    // the REML solution itself.
    EXPECT_NEAR(OrdersRepeatability(values, orders, 7), expected, 1e-7);
}

} // namespace
} // namespace tallymere
