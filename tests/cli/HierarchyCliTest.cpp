/*
 * Drives the hierarchy command from its arguments to its printed text, on one small contest table
 * and on tables written to temporary folders. kWins holds the same contests as a matrix, from
 * which the reference functions work out steepness, linearity and David's scores; triangle and
 * I&SI figures are few enough to be written by hand. Runs that involve randomizations are compared
 * as whole texts only under a shared seed and count, since the p-values depend on both. Later
 * tests cover a search without time, a table found through a fit's folder, and refusals.
 */
#include "CliFixtures.h"
#include "CliRunner.h"
#include "HierarchyReference.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "NumberFields.h"
#include "TempFolder.h"
#include "common/TextFields.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

using test::kContests;

// contests.csv as a win matrix: Ash, Birch, Cedar, Dogwood-the-elder.
const reference::Matrix kWins = {{0, 3, 0, 2}, {0, 0, 2, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};

TEST(HierarchyCommand, CsvRowsInOrderWithTheDefinitionsValues)
{
    const CliRun run = RunTool(
        {"hierarchy", kContests, "--format", "csv", "--seed", "3", "--randomizations", "2000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "a given seed is not printed";
    const test::CsvRows rows = test::ParseCsv(run.out);
    // A heading, six measures and five consistency rows; the indexes below rely on this order.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"measure", "value", "expected", "p_value"}));
    const std::vector<std::string> names{"steepness_dij",   "steepness_pij", "landau_h",
                                         "devries_h_prime", "triangle_pt",   "triangle_ttri"};
    // Entry k belongs to names[k]. Cedar and Dogwood-the-elder never met, so only two of the four
    // possible triangles are complete. One of them is transitive, so P_t = 1/2 and t_tri = 4 *
    // (0.5 - 0.75) = -1.
    const std::vector<long double> values{
        reference::Steepness(kWins, true),
        reference::Steepness(kWins, false),
        reference::LandauH(reference::LandauScores(kWins)),
        reference::HPrime(kWins),
        0.5L,
        -1.0L}; // one transitive (A, B, D) and one cyclic (A, B, C) triangle
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto& row = rows[k + 1];
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0], names[k]);
        EXPECT_NEAR(test::ShortestNumber(row[1]), static_cast<double>(values[k]), 1e-12)
            << names[k];
        // Only the two steepness rows carry a randomized mean. It depends on the random draws, so
        // just its sign is tested.
        if (k < 2)
            EXPECT_GT(test::ShortestNumber(row[2]), 0.0) << "the randomized mean of " << names[k];
        else
            EXPECT_EQ(row[2], "NA") << names[k];
        const double p = test::ShortestNumber(row[3]);
        EXPECT_TRUE(p > 0.0 && p <= 1.0) << names[k];
    }
    // Every decided dyad always went one way; the cycle Ash > Birch > Cedar
    // > Ash and Ash > Dogwood > Birch cost one inconsistency, Cedar three
    // ranks below Ash or Birch three ranks below Cedar.
    const std::vector<std::vector<std::string>> consistency{
        {"dci", "1", "NA", "NA"},
        {"isi_inconsistencies", "1", "NA", "NA"},
        {"isi_strength", "3", "NA", "NA"},
        {"isi_optimal_orders", "2", "NA", "NA"},
        {"isi_proven", "1", "NA", "NA"}};
    // Skips the heading and the six measures. The dci follows from kWins: 9 contests, each won by
    // the side that leads its dyad, so (9 - 0) / 9 = 1.
    EXPECT_EQ(std::vector<std::vector<std::string>>(rows.begin() + 7, rows.end()), consistency);
    EXPECT_EQ(rows[3][3], rows[4][3]) << "h and h' share their test";
    EXPECT_EQ(rows[5][3], rows[6][3]) << "P_t and t_tri share their test";

    // a win matrix of the same contests gives the same figures
    test::TempFolder folder;
    // Rows are winners and columns losers, so Ash's 3 stands under Birch. A blank cell has to
    // count as no wins for the two outputs to be equal.
    const auto matrix =
        folder.Write("matrix.csv", ",Ash,Birch,Cedar,Dogwood-the-elder\nAsh,,3,,2\nBirch,,,2,\n"
                                   "Cedar,1,,,\nDogwood-the-elder,,1,,\n");
    EXPECT_EQ(RunTool({"hierarchy", matrix.string(), "--format", "csv", "--seed", "3",
                       "--randomizations", "2000"})
                  .out,
              run.out);
}

// Without randomizations there is nothing to take a p-value or a mean from, so both read NA, or
// null in JSON, while the measures themselves are still computed.
TEST(HierarchyCommand, WithoutRandomizationsThePValuesReadNA)
{
    const CliRun csv =
        RunTool({"hierarchy", kContests, "--format", "csv", "--randomizations", "0"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.err, "") << "no randomizations, no seed";
    for (const auto& row : test::ParseCsv(csv.out))
        if (row[0] != "measure") {
            EXPECT_EQ(row[2], "NA") << row[0];
            EXPECT_EQ(row[3], "NA") << row[0];
        }

    const CliRun json =
        RunTool({"hierarchy", kContests, "--format", "json", "--randomizations", "0"});
    const test::Json parsed = test::JsonReader::Parse(json.out);
    EXPECT_EQ(parsed["individuals"].number, 4);
    // Four individuals make 4 * 3 / 2 = 6 dyads: five with a dominant side, and Cedar with
    // Dogwood-the-elder unknown.
    EXPECT_EQ(parsed["dyads"]["dominance"].number, 5);
    EXPECT_EQ(parsed["dyads"]["unknown"].number, 1);
    EXPECT_EQ(parsed["triangles"]["cyclic"].number, 1);
    EXPECT_EQ(parsed["seed"].kind, test::Json::Kind::Null);
    EXPECT_EQ(parsed["measures"][0]["measure"].text, "steepness_dij");
    EXPECT_EQ(parsed["measures"][0]["p_value"].kind, test::Json::Kind::Null);
    EXPECT_EQ(parsed["measures"][5]["value"].number, -1.0);
}

TEST(HierarchyCommand, AFreshSeedIsPrintedAndRepeatsTheRun)
{
    const CliRun first = RunTool({"hierarchy", kContests, "--randomizations", "500"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string prefix = "Randomizations seeded with ";
    // rfind from position 0 can match only at the start, so this is a test for the prefix. The
    // seed is cut out by the prefix's length, hence the stop on failure.
    ASSERT_EQ(first.err.rfind(prefix, 0), 0u) << first.err;
    // The seed is the text up to the next space, kept as a string so that it goes back to --seed
    // digit for digit.
    const std::string seed =
        first.err.substr(prefix.size(), first.err.find(' ', prefix.size()) - prefix.size());
    const CliRun again =
        RunTool({"hierarchy", kContests, "--randomizations", "500", "--seed", seed});
    EXPECT_EQ(again.out, first.out);
    EXPECT_NE(first.out.find("steepness (Dij)"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("seed " + seed), std::string::npos) << first.out;
}

TEST(HierarchyCommand, ScoresOneRowPerIndividual)
{
    const CliRun run = RunTool({"hierarchy", kContests, "--scores", "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::CsvRows rows = test::ParseCsv(run.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"individual", "name", "ds_dij", "norm_ds_dij",
                                                 "ds_pij", "norm_ds_pij"}));
    // The flag chooses the index behind the scores: true for Dij, compared with columns 2 and 3,
    // false for Pij, compared with columns 4 and 5.
    const reference::Scores dij = reference::DavidsScores(kWins, true);
    const reference::Scores pij = reference::DavidsScores(kWins, false);
    const std::vector<std::string> names{"Ash", "Birch", "Cedar", "Dogwood-the-elder"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& row = rows[i + 1];
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[1], names[i]);
        EXPECT_NEAR(test::ShortestNumber(row[2]), static_cast<double>(dij.ds[i]), 1e-12);
        EXPECT_NEAR(test::ShortestNumber(row[3]), static_cast<double>(dij.normDs[i]), 1e-12);
        EXPECT_NEAR(test::ShortestNumber(row[4]), static_cast<double>(pij.ds[i]), 1e-12);
        EXPECT_NEAR(test::ShortestNumber(row[5]), static_cast<double>(pij.normDs[i]), 1e-12);
    }
    const test::Json json = test::JsonReader::Parse(
        RunTool({"hierarchy", kContests, "--scores", "--format", "json"}).out);
    EXPECT_EQ(json["individuals"][3]["name"].text, "Dogwood-the-elder");
    // Compared as text, so both formats have to print the same digits. JSON entry 3 and CSV row 4
    // are the same individual, as the CSV has a heading.
    EXPECT_EQ(json["individuals"][3]["ds_pij"].text, rows[4][4]);
}

TEST(HierarchyCommand, IsiOrdersOneALineStrongestFirst)
{
    const CliRun run = RunTool({"hierarchy", kContests, "--isi-orders"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "proven, and no randomizations to seed";
    // Cedar's win over Ash goes against the first order, Birch's wins over Cedar against the
    // second. Each spans three ranks, so neither order is better and both are printed.
    EXPECT_EQ(run.out, "Ash Dogwood-the-elder Birch Cedar\n"
                       "Cedar Ash Dogwood-the-elder Birch\n");
    EXPECT_EQ(RunTool({"hierarchy", kContests, "--isi-orders", "--isi-max-orders", "1"}).out,
              "Ash Dogwood-the-elder Birch Cedar\n");
}

// A flat hierarchy of 24 with a relationship in every dyad: too many cycles
// to prove in no time.
std::string FlatIsiMatrix()
{
    std::string csv = "individual";
    for (int i = 0; i < 24; ++i)
        csv += ",i" + std::to_string(i);
    csv += "\n";
    for (int i = 0; i < 24; ++i) {
        csv += "i" + std::to_string(i);
        // The formula makes cycles: i0 leads i1 by 3 to 2, i1 leads i2 by 3 to 2, and i2 leads i0
        // by 4 to 1. It uses no random numbers, so the table is the same on each run.
        for (int j = 0; j < 24; ++j)
            csv += "," + std::to_string(i == j ? 0 : ((i * 7 + j * 13) % 5));
        csv += "\n";
    }
    return csv;
}

TEST(HierarchyCommand, OutOfTimeTheBestOrderFoundIsReportedNotProven)
{
    test::TempFolder folder;
    const auto flat = folder.Write("flat.csv", FlatIsiMatrix());
    // A limit of 0 seconds leaves no time for a proof. That is still a success with exit code 0;
    // the doubt is told by isi_proven and by stderr.
    const CliRun run = RunTool({"hierarchy", flat.string(), "--format", "csv", "--randomizations",
                                "0", "--isi-seconds", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::CsvRows rows = test::ParseCsv(run.out);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[10], (std::vector<std::string>{"isi_optimal_orders", "1", "NA", "NA"}));
    EXPECT_EQ(rows[11], (std::vector<std::string>{"isi_proven", "0", "NA", "NA"}));
    EXPECT_EQ(run.err.rfind("I&SI: not proven optimal", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("I = " + rows[8][1] + ", SI = " + rows[9][1]), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("no order has I below "), std::string::npos) << run.err;

    const CliRun orders =
        RunTool({"hierarchy", flat.string(), "--isi-orders", "--isi-seconds", "0"});
    EXPECT_EQ(std::count(orders.out.begin(), orders.out.end(), '\n'), 1) << orders.out;
}

// A fit's folder as `fit` leaves it, cut to what hierarchy reads: the CODA
// index and a fit.json naming `contests`.
std::filesystem::path FitFolderNaming(const test::TempFolder& folder, const std::string& contests)
{
    // The contests path goes into the JSON as it stands, so it must need no escaping. The index
    // announces draws 1 to 10, but no chain file is written: the command needs the contest table
    // and not the draws.
    const std::filesystem::path fit = folder / "fit";
    std::filesystem::create_directory(fit);
    test::WriteFile(fit / "CODAindex.txt", "d[1] 1 10\n");
    test::WriteFile(fit / "fit.json",
                    "{\"contests\": \"" + contests +
                        "\", \"link\": \"logit\", \"prior_sd\": 1.5, \"chains\": 1, "
                        "\"samples\": 10, \"warmup\": 10, \"seed\": \"1\", \"focal\": null, "
                        "\"predictors\": null}\n");
    return fit;
}

TEST(HierarchyCommand, OnAFitsOutputMeasuresTheTableItsFitJsonNames)
{
    const std::vector<std::string> options{"--format", "csv", "--seed", "3", "--randomizations",
                                           "200"};
    auto run = [&](const std::string& given) {
        std::vector<std::string> args{"hierarchy", given};
        args.insert(args.end(), options.begin(), options.end());
        return RunTool(args);
    };
    const CliRun direct = run(kContests);
    ASSERT_EQ(direct.exitCode, 0) << direct.err;

    test::TempFolder named;
    const auto fit = FitFolderNaming(named, std::filesystem::absolute(kContests).string());
    for (const std::string& given : {(fit / "CODAindex.txt").string(), fit.string()}) {
        const CliRun viaFit = run(given);
        EXPECT_EQ(viaFit.exitCode, 0) << given << ": " << viaFit.err;
        EXPECT_EQ(viaFit.out, direct.out) << given;
    }

    // named from a folder the user has left: the copy kept with the fit is found
    test::TempFolder moved;
    // No folder named gone is made, so the path in fit.json leads nowhere. The copy beside
    // fit.json has the same file name, and equal output shows that the tool falls back on it.
    const auto kept = FitFolderNaming(moved, "gone/contests.csv");
    test::WriteFile(kept / "contests.csv", test::ReadAll(kContests));
    EXPECT_EQ(run((kept / "CODAindex.txt").string()).out, direct.out);
}

TEST(HierarchyCommand, WithoutAContestTableSaysItNeedsOne)
{
    test::TempFolder folder;
    const auto index = folder.Write("CODAindex.txt", "d[1] 1 10\n");
    const CliRun bare = RunTool({"hierarchy", index.string()});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.err, "\"" + index.string() +
                            "\" is not a contest table: hierarchy needs a contest table (a contest "
                            "list or a win matrix), or the folder of a fit whose fit.json names "
                            "one.\n");
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(RunTool({"hierarchy", (folder / ".").string()}).exitCode, 1) << "a folder, no fit";

    test::TempFolder lost;
    // Unlike the moved fit in the test above, this one keeps no copy beside fit.json. The message
    // has to quote the path as fit.json gives it.
    const auto fit = FitFolderNaming(lost, "nowhere/contests.csv");
    const CliRun missing = RunTool({"hierarchy", fit.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("names the contest table \"nowhere/contests.csv\", which cannot be "
                               "found"),
              std::string::npos)
        << missing.err;
}

TEST(HierarchyCommand, BadInputAsFitTreatsIt)
{
    test::TempFolder folder;
    const auto self = folder.Write("self.csv", "winner,loser\nAsh,Birch\nAsh,Ash\n");
    const CliRun refused = RunTool({"hierarchy", self.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, self.string() + ": line 3: individual \"Ash\" contests with itself\n");

    // Bad options give exit code 2, where the bad table above gives 1. The limits are close:
    // earlier tests pass 0 to --randomizations and --isi-seconds, which refuse -1 here, while
    // --isi-max-orders takes 1 but not 0.
    const struct {
        std::vector<std::string> args;
        std::string named; // in the one line on stderr
    } cases[] = {
        {{"--permutations", "5"}, "--permutations"},
        {{"--randomizations", "-1"}, "--randomizations"},
        {{"--randomizations", "many"}, "--randomizations"},
        {{"--format", "xml"}, "--format"},
        {{"--seed", "-3"}, "--seed"},
        {{"--isi-seconds", "-1"}, "--isi-seconds"},
        {{"--isi-max-orders", "0"}, "--isi-max-orders"},
    };
    for (const auto& c : cases) {
        // The table itself is accepted in other tests, so the option added after it is what causes
        // the refusal.
        std::vector<std::string> args{"hierarchy", kContests};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(RunTool({"hierarchy"}).exitCode, 2) << "no table";
}

} // namespace
} // namespace tallymere
