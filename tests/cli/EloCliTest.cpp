/*
 * Drives the tool through RunTool and checks what comes back in a CliRun: the exit code, standard
 * output and standard error. Accepted runs compare the parsed CSV or JSON with reference figures
 * or with another run. Refused runs expect exit code 2 for a wrong option and 1 for a wrong table,
 * together with a piece of the message. The last test turns to fit and report, and feeds the
 * folder written by the first to the second. Tables that a test makes up live in a TempFolder.
 */
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

// The trailing slash lets file names be appended directly. The two constants below are built from
// this one, so it has to stay first: objects at namespace scope in one file are initialised in the
// order of their definitions.
const std::string kElo = std::string(TALLYMERE_MODEL_FIXTURES) + "/elo/";
const std::string kAdv = kElo + "adv-contests.csv";
const std::string kAdvPresence = kElo + "adv-presence-presence.csv";

TEST(EloCommand, RatingsOnTheLastDayHighestFirstWithTheirRanks)
{
    const CliRun run = RunTool({"elo", kAdv, "--presence", kAdvPresence, "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::CsvRows rows = test::ParseCsv(run.out);
    // A header and at least two individuals are required, so that rows[0] exists and the loop
    // below has something to compare.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"individual", "rating", "rank"}));
    // The package's extract_elo on its own adv/advpres data.
    const test::CsvRows expected = test::ParseCsv([] {
        // Reads the whole file into one string. A file that cannot be opened gives an empty string
        // here, not an error.
        std::ifstream in(kElo + "adv-presence-ratings.csv");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    // Has to be an assertion, since the loop indexes both tables with the same r.
    ASSERT_EQ(rows.size(), expected.size());
    // Row 0 is the header, so the first individual is in row 1 with rank 1, and without ties the
    // rank equals the row index to the end. Ratings are compared as text, so their printed
    // precision counts too.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][0], expected[r][0]);
        EXPECT_EQ(rows[r][1], expected[r][1]);
        EXPECT_EQ(rows[r][2], std::to_string(r)) << "no ties here";
    }
}

TEST(EloCommand, EachModeWritesItsForm)
{
    const CliRun at = RunTool({"elo", kAdv, "--at", "2010-01-03", "--format", "json"});
    ASSERT_EQ(at.exitCode, 0) << at.err;
    const test::Json ratings = test::JsonReader::Parse(at.out);
    EXPECT_EQ(ratings["date"].text, "2010-01-03");
    EXPECT_EQ(ratings["ratings"].items.size(), 7u) << "everyone present without presence";

    // No --format is given, so this also pins CSV as the default form of this mode.
    const CliRun trajectories = RunTool({"elo", kAdv, "--trajectories"});
    ASSERT_EQ(trajectories.exitCode, 0) << trajectories.err;
    EXPECT_EQ(trajectories.out.substr(0, trajectories.out.find('\n')), "date,individual,rating");

    // With both ends counted, 251 even steps from 50 to 300 lie (300 - 50) / 250 = 1 apart. The
    // best k is therefore a whole number and can be compared exactly; another range or resolution
    // may move it off 247.
    const CliRun best =
        RunTool({"elo", kAdv, "--optimize-k", "--k-range", "50", "300", "--resolution", "251"});
    ASSERT_EQ(best.exitCode, 0) << best.err;
    const test::Json optimum = test::JsonReader::Parse(best.out);
    EXPECT_EQ(optimum["best_k"].number, 247) << "the package's best k on adv";
    // The log-likelihood may differ by rounding in the last digits, so unlike the k, which is a
    // grid point, it gets a tolerance.
    EXPECT_NEAR(optimum["log_likelihood"].number, -16.913205628880181, 1e-9);
    EXPECT_EQ(optimum["curve"].items.size(), 251u);

    const CliRun stable = RunTool({"elo", kAdv, "--stability", "2010-01-10", "2010-01-30"});
    ASSERT_EQ(stable.exitCode, 0) << stable.err;
    const test::Json index = test::JsonReader::Parse(stable.out);
    EXPECT_EQ(index["from"].text, "2010-01-10");
    // Exact equality also pins the rounding to four decimals: a printed 0.98791 would fail.
    EXPECT_EQ(index["S"].number, 0.9879) << "stab_elo on adv";
    EXPECT_EQ(index["S_unweighted"].number, 0.9524);
}

TEST(EloCommand, RandomOrdersRepeatForASeedAtAnyThreadCount)
{
    std::vector<std::string> outputs;
    // Table, seed and number of orders stay the same; only the thread count changes between the
    // three runs.
    for (const char* threads : {"1", "2", "8"}) {
        const CliRun run = RunTool({"elo", kAdv, "--randomize", "300", "--seed", "9", "--format",
                                    "json", "--threads", threads});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // With --seed given there is no drawn seed to tell of, so standard error stays empty,
        // unlike in the last run of this test.
        EXPECT_EQ(run.err, "");
        outputs.push_back(run.out);
    }
    // The whole text is compared, so results that depend on how the orders are shared among
    // threads would show up as soon as one printed digit changed.
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
    const test::Json result = test::JsonReader::Parse(outputs[0]);
    EXPECT_EQ(result["ratings"].items.size(), 7u);
    EXPECT_GT(result["repeatability"].number, 0);

    // Without --seed the tool draws one and has to print it, or the run could not be repeated.
    const CliRun fresh = RunTool({"elo", kAdv, "--randomize", "10", "--format", "csv"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_NE(fresh.err.find("(--seed "), std::string::npos) << "the drawn seed is printed";
}

// One refused command line. The options are appended to a valid elo command, so they alone are the
// cause of the refusal.
struct BadEloOptions {
    // Becomes the end of the test's name, so it must be unique in the list and, as googletest
    // demands, hold no spaces or punctuation.
    const char* name;
    std::vector<std::string> options;
    std::string message; // a part of the message
};

class EloRefusesOptions : public testing::TestWithParam<BadEloOptions>
{
};

TEST_P(EloRefusesOptions, ExitsTwoNamingTheOption)
{
    // The cases that give a k for each kind of contest need a table with intensities: "chase" can
    // only be refused as unknown after a look at the kinds the table holds.
    std::vector<std::string> args{"elo", kElo + "adv2-intensity-contests.csv"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const CliRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // A refusal must leave standard output empty, so that a script reading it does not take part
    // of a message for data.
    EXPECT_EQ(run.out, "");
}

// Where a message quotes a value, it quotes the part at fault: of "fight=200,displace=" only
// "displace=" is named. Rows that give just an option's name leave the rest of the wording free to
// change.
INSTANTIATE_TEST_SUITE_P(
    Elo, EloRefusesOptions,
    testing::Values(
        BadEloOptions{"UnknownInit", {"--init", "top"}, "--init"},
        BadEloOptions{"UnknownCurve", {"--prob", "cauchy"}, "--prob"},
        BadEloOptions{"UnknownFormat", {"--format", "xml"}, "--format"},
        BadEloOptions{"KNotANumber", {"--k", "big"}, "--k: \"big\""},
        BadEloOptions{"KZero", {"--k", "0"}, "--k"},
        BadEloOptions{"KPairWithoutNumber", {"--k", "fight=200,displace="}, "--k: \"displace=\""},
        BadEloOptions{"KOfAKindTheTableLacks",
                      {"--k", "fight=200,chase=5"},
                      "--k: the table has no intensity \"chase\""},
        BadEloOptions{"TwoModes", {"--trajectories", "--optimize-k"}, "exclude one another"},
        BadEloOptions{"RangeWithoutOptimize", {"--k-range", "1", "2"}, "go with --optimize-k"},
        BadEloOptions{"RangeUpsideDown", {"--optimize-k", "--k-range", "300", "10"}, "--k-range"},
        BadEloOptions{"SeedWithoutRandomize", {"--seed", "3"}, "--seed goes with --randomize"},
        BadEloOptions{"OneOrder", {"--randomize", "1"}, "--randomize"},
        BadEloOptions{"AtNotADate", {"--at", "yesterday"}, "--at: \"yesterday\""},
        BadEloOptions{"AtOutsideTheSequence", {"--at", "2011-01-01"}, "outside the sequence"},
        BadEloOptions{"StabilityFromTheFirstDay",
                      {"--stability", "2010-01-01", "2010-01-20"},
                      "--stability: the stability index covers"},
        BadEloOptions{"StabilityOneDate", {"--stability", "2010-01-05"}, "--stability"},
        BadEloOptions{"TooManyThreads", {"--threads", "100000"}, "--threads"},
        BadEloOptions{"GridTooLarge",
                      {"--optimize-k", "--by-intensity", "--resolution", "100000"},
                      "--optimize-k: the grid of k has more than"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EloCommand, BadInputExitsOneNamingFileLineAndReason)
{
    const test::TempFolder folder;
    const std::string undated = folder.Write("undated.csv", "winner,loser\na,b\n").string();
    const std::string unsorted =
        folder.Write("unsorted.csv", "date,winner,loser\n2020-01-02,a,b\n2020-01-01,b,a\n")
            .string();
    const std::string contests =
        folder
            .Write("contests.csv", "date,winner,loser,intensity\n2020-01-01,a,b,fight\n"
                                   "2020-01-02,b,c,threat\n2020-01-03,a,c,fight\n")
            .string();
    // The two stays of b share 2020-01-02. A stay includes its last day, so one shared day is
    // already an overlap.
    const std::string overlapping = folder
                                        .Write("presence.csv", "individual,start,end\n"
                                                               "a,2020-01-01,2020-01-03\n"
                                                               "b,2020-01-01,2020-01-02\n"
                                                               "b,2020-01-02,2020-01-03\n"
                                                               "c,2020-01-01,2020-01-03\n")
                                        .string();
    // c arrives on 2020-01-03 but has a contest on 2020-01-02, the third line of the contest table
    // when the header counts as the first.
    const std::string cLate = folder
                                  .Write("late.csv", "individual,start,end\n"
                                                     "a,2020-01-01,2020-01-03\n"
                                                     "b,2020-01-01,2020-01-03\n"
                                                     "c,2020-01-03,2020-01-03\n")
                                  .string();
    // The file blamed is the one that has to be corrected: the presence table for overlapping
    // stays, the contest table for an absent individual. The last case adds an "x" to the path of
    // an existing file to get one that does not exist.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"elo", undated}, undated + ": line 1: the table has no date column"},
        {{"elo", unsorted},
         unsorted + ": line 3: the date \"2020-01-01\" comes before 2020-01-02 of the row above"},
        {{"elo", contests, "--presence", overlapping},
         overlapping + ": line 4: this stay of \"b\" overlaps the one on line 3"},
        {{"elo", contests, "--presence", cLate},
         contests + ": line 3: \"c\" is absent on 2020-01-02 by the presence table"},
        {{"elo", contests, "--k", "fight=200"},
         contests + ": line 3: no k is given for this contest's intensity"},
        {{"elo", folder.Write("none.csv", "").string() + "x"}, "Cannot read"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        // Position 0 means that the message opens standard error, with nothing printed before it.
        EXPECT_EQ(run.err.find(c.message), 0u) << run.err;
    }
}

// A table with draws is fitted with the draw term of its link, whose column
// comes after the strengths; the folder reads back as the strengths' draws.
TEST(FitOfDatedTables, FitsATableWithDrawsWithTheDrawTermOfItsLink)
{
    const test::TempFolder folder;
    const std::string table = folder
                                  .Write("drawn.csv", "date,winner,loser,draw\n"
                                                      "2020-01-01,a,b,no\n"
                                                      "2020-01-02,b,c,yes\n"
                                                      "2020-01-03,c,a,no\n")
                                  .string();
    const struct {
        const char* link;
        const char* term;
        const char* how;
    } cases[] = {
        {"logit", "nu",
         "Draws: 1 drawn contest, fitted with Davidson's model (nu, log nu ~ "
         "Normal(0, 1))\n"},
        {"probit", "theta",
         "Draws: 1 drawn contest, fitted with a threshold (theta ~ Half-Normal(0, 1))\n"},
    };
    for (const auto& c : cases) {
        // Each link gets a folder of its own, so the second fit does not meet the files of the
        // first.
        const std::string out = (folder / c.link).string();
        const CliRun run = RunTool({"fit", table, "--out", out, "--link", c.link, "--chains", "2",
                                    "--samples", "100", "--warmup", "50", "--seed", "3"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(c.how), std::string::npos) << run.err;
        // The line break in front ties the match to the start of a summary row; a bare "nu" would
        // also match inside "number".
        EXPECT_NE(run.err.find("\n" + std::string(c.term) + " "), std::string::npos) << run.err;
        // Each variable takes 100 lines of a chain file, the draws of one chain. Three strengths
        // fill 1 to 300, so the draw term starts at 301.
        EXPECT_EQ(test::ReadAll(std::filesystem::path(out) / "CODAindex.txt"),
                  "d[1] 1 100\nd[2] 101 200\nd[3] 201 300\n" + std::string(c.term) + " 301 400\n");
        const CliRun report =
            RunTool({"report", (std::filesystem::path(out) / "CODAindex.txt").string()});
        EXPECT_EQ(report.exitCode, 0) << report.err;
        EXPECT_NE(report.out.find("Posterior probability"), std::string::npos);
    }
}

} // namespace
} // namespace tallymere
