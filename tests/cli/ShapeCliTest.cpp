/*
 * Runs the tool's shape command from its arguments to its exit code and output, and checks the
 * printed table against figures worked out by hand. A contest table alone gives observed shares, a
 * file of draws gives a posterior, and draws with a contest table beside them give both. Input
 * made for a test goes into that test's own temporary folder. The CSV that comes back is read with
 * the rank difference as the row and the header constant's order as the columns.
 */
#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "NumberFields.h"
#include "TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

const std::vector<std::string> kShapeHeader{"rank_difference", "mean",    "q2.5", "q25", "q75",
                                            "q97.5",           "observed"};

// A contest table holds no draws, so the posterior columns read NA; the observed share at k = 1 is
// 5 wins of 5, at k = 3 none of 1.
TEST(ShapeCommand, ContestTableGivesTheObservedSharesUnderItsIsiOrder)
{
    const CliRun run = RunTool({"shape", test::kContests});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // the first I&SI order: Ash, Dogwood, Birch, Cedar. One rank apart:
    // Ash-Dogwood 2-0, Dogwood-Birch 1-0, Birch-Cedar 2-0; two: Ash-Birch
    // 3-0, Dogwood-Cedar none; three: Ash-Cedar 0-1.
    EXPECT_EQ(run.out, "rank_difference,mean,q2.5,q25,q75,q97.5,observed\n"
                       "1,NA,NA,NA,NA,NA,1\n"
                       "2,NA,NA,NA,NA,NA,1\n"
                       "3,NA,NA,NA,NA,NA,0\n");
}

// Three individuals, two draws: d = (1, 0, -1) then (2, 1, 3).
const char* const kTwoDraws = "1\t1\n2\t2\n1\t0\n2\t1\n1\t-1\n2\t3\n";

double ShapeLogistic(double gap)
{
    return 1.0 / (1.0 + std::exp(-gap));
}

TEST(ShapeCommand, DrawsGiveThePosteriorUnderTheirMeanOrderAndTheContestsObserved)
{
    test::TempFolder folder;
    const auto draws = folder.Write("draws.txt", kTwoDraws);
    // means 1.5, 0.5, 1: order 1, 3, 2
    const auto contests = folder.Write("contests.csv", ",a,b,c\na,,1,3\nb,2,,2\nc,1,2,\n");
    const CliRun run = RunTool({"shape", draws.string(), "--contests", contests.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::CsvRows rows = test::ParseCsv(run.out);
    // n individuals have n - 1 rank differences: three give two rows after the header, and rows[k]
    // is the row of rank difference k.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], kShapeHeader);
    // per draw at k = 1: pairs (1,3) and (3,2); at k = 2: (1,2)
    const double one[2] = {(ShapeLogistic(1 - -1) + ShapeLogistic(-1 - 0)) / 2,
                           (ShapeLogistic(2 - 3) + ShapeLogistic(3 - 1)) / 2};
    const double two[2] = {ShapeLogistic(1 - 0), ShapeLogistic(2 - 1)};
    // The values lie between 0 and 1, where doubles are about 1e-16 apart, so 1e-15 leaves room
    // for a few roundings.
    const auto near = [](const std::string& field, double value) {
        EXPECT_NEAR(test::ShortestNumber(field), value, 1e-15) << field;
    };
    near(rows[1][1], (one[0] + one[1]) / 2);
    near(rows[1][2], one[0] + 0.025 * (one[1] - one[0])); // type 7 between two draws
    near(rows[1][5], one[0] + 0.975 * (one[1] - one[0]));
    near(rows[2][1], two[0]); // both draws give F(1)
    // observed at k = 1: a-c 3-1, c-b 2-2; at k = 2: a-b 1-2
    near(rows[1][6], 5.0 / 8.0);
    near(rows[2][6], 1.0 / 3.0);

    const CliRun alone = RunTool({"shape", draws.string(), "--link", "probit"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    const test::CsvRows probit = test::ParseCsv(alone.out);
    EXPECT_EQ(probit[2][6], "NA") << "no contests given";
    // The normal distribution function at a gap of 1, about 0.841 where the logistic gives 0.731.
    near(probit[2][1], 0.5 * std::erfc(-1 / std::sqrt(2.0)));
}

TEST(ShapeCommand, AFitsNamedIndividualsAreMatchedToTheContestsByName)
{
    test::TempFolder folder;
    const std::string out = (folder / "fit").string();
    ASSERT_EQ(RunTool({"fit", test::kContests, "--out", out, "--chains", "1", "--samples", "100",
                       "--warmup", "100", "--seed", "1"})
                  .exitCode,
              0);
    // contests.csv as a win matrix with its individuals in another order
    const auto shuffled = folder.Write("shuffled.csv", ",Dogwood-the-elder,Cedar,Ash,Birch\n"
                                                       "Dogwood-the-elder,,,,1\nCedar,,,1,\n"
                                                       "Ash,2,,,3\nBirch,,2,,\n");
    const std::string index = out + "/CODAindex.txt";
    const CliRun inOrder = RunTool({"shape", index, "--contests", test::kContests});
    ASSERT_EQ(inOrder.exitCode, 0) << inOrder.err;
    // Both runs read the same fit, so a difference could come from the contest table alone. Taken
    // by position, Dogwood-the-elder's wins would go to whoever the fit lists first.
    EXPECT_EQ(RunTool({"shape", index, "--contests", shuffled.string()}).out, inOrder.out);
}

TEST(ShapeCommand, RefusesWhatItCannotUse)
{
    test::TempFolder folder;
    const auto draws = folder.Write("draws.txt", kTwoDraws);
    const auto four = folder.Write("four.csv", ",a,b,c,d\na,,1,,\nb,,,1,\nc,,,,1\nd,1,,,\n");
    const CliRun mismatched = RunTool({"shape", draws.string(), "--contests", four.string()});
    // Exit code 1 answers a file that cannot be used, 2 a command line that is wrong in itself.
    EXPECT_EQ(mismatched.exitCode, 1);
    EXPECT_EQ(mismatched.err, four.string() + ": the table has 4 individuals, the draws 3.\n");
    EXPECT_EQ(mismatched.out, "");

    EXPECT_EQ(RunTool({"shape", (folder / "missing.txt").string()}).exitCode, 1);
    EXPECT_EQ(RunTool({"shape", draws.string(), "--link", "cauchit"}).exitCode, 2);
    EXPECT_EQ(RunTool({"shape"}).exitCode, 2) << "no file";
}

} // namespace
} // namespace tallymere
