/*
 * Runs fit with small numbers of draws into a folder that the fixture names, then checks the files
 * written there and the text on standard error. Other commands, such as report, ranks and effects,
 * read the folder back, which shows that names, focal individual and predictor terms survive the
 * trip through the files. Refusals are checked for exit code, message and what they leave on disk.
 * Seeds are given wherever draws are compared, since only then can two runs be expected to agree
 * or to differ.
 */
#include "Cli.h"
#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "TempFolder.h"
#include "common/TextFields.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::ReadAll;

using test::kContests;
using test::RunTool;
using ToolRun = test::CliRun;

class FitCommand : public testing::Test
{
protected:
    // A folder of the test's own, not made yet; gone with everything in it
    // when the test is done.
    const test::TempFolder folder_;
    // Built from folder_, so it has to be declared after it: members are initialised in the order
    // of declaration. Nothing creates it here, so tests that put tables of their own in it call
    // create_directories first.
    const fs::path dir_ = folder_ / "run";
};

TEST_F(FitCommand, WritesDrawsNamesAndASummaryThatTheReportReads)
{
    const std::string out = (dir_ / "fit").string();
    const ToolRun run = RunTool({"fit", kContests, "--out", out, "--chains", "2", "--samples",
                                 "300", "--warmup", "100", "--seed", "5", "--focal", "Birch"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The label is the name cut to its first eight characters, "Dogwood-"; the shorter names are
    // their own labels and get no remark.
    EXPECT_NE(run.err.find("Individuals:\n  1 Ash\n  2 Birch (focal, d = 0)\n  3 Cedar\n"
                           "  4 Dogwood-the-elder (label Dogwood-)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Fit: logit link, prior sd 1.5, 2 chains x 300 draws after 100 "
                           "warm-up sweeps, seed 5\n"),
              std::string::npos)
        << run.err;
    // There is no row for d[2]: Birch is the focal individual, whose strength is held at 0 and not
    // sampled.
    for (const char* row : {"d[1] ", "d[3] ", "d[4] "})
        EXPECT_NE(run.err.find(row), std::string::npos) << row;
    // Each sampled strength takes 300 lines of a chain file, so three of them end at 900. The
    // index skips d[2] but keeps the other numbers, so that they still match individuals.csv.
    EXPECT_EQ(ReadAll(fs::path(out) / "CODAindex.txt"), "d[1] 1 300\nd[3] 301 600\nd[4] 601 900\n");
    EXPECT_EQ(ReadAll(fs::path(out) / "individuals.csv"),
              "number,name\n1,Ash\n2,Birch\n3,Cedar\n4,Dogwood-the-elder\n");
    // Two chains give two files, numbered from 1.
    EXPECT_TRUE(fs::exists(fs::path(out) / "CODAchain2.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "CODAchain3.txt"));

    // A chain file is a CODA output file of the three sampled columns: the
    // report reads it with Birch as focal individual 2.
    const ToolRun report =
        RunTool({"report", (fs::path(out) / "CODAchain1.txt").string(), "--focal", "2"});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find("Posterior probability"), std::string::npos);

    // The same seed gives the same draws.
    const std::string again = (dir_ / "again").string();
    ASSERT_EQ(RunTool({"fit", kContests, "--out", again, "--chains", "2", "--samples", "300",
                       "--warmup", "100", "--seed", "5", "--focal", "Birch"})
                  .exitCode,
              0);
    EXPECT_EQ(ReadAll(fs::path(out) / "CODAchain1.txt"),
              ReadAll(fs::path(again) / "CODAchain1.txt"));
}

TEST_F(FitCommand, ADirectoryLoadedAgainKeepsTheNamesAndTheFocalIndividual)
{
    const std::string out = (dir_ / "fit").string();
    ASSERT_EQ(RunTool({"fit", kContests, "--out", out, "--chains", "2", "--samples", "60",
                       "--warmup", "20", "--seed", "3", "--focal", "Birch"})
                  .exitCode,
              0);
    const std::string index = (fs::path(out) / "CODAindex.txt").string();
    // No --focal: the fit's own; the names in full beyond the report.
    const ToolRun ranks = RunTool({"ranks", index, "--format", "csv"});
    ASSERT_EQ(ranks.exitCode, 0) << ranks.err;
    std::istringstream rows(ranks.out);
    std::vector<std::string> starts;
    // Keeps the first two columns of each row by cutting at the second comma: "1,Ash,0.5" becomes
    // "1,Ash". The remaining columns are estimates and do not matter here.
    for (std::string row; std::getline(rows, row);)
        starts.push_back(row.substr(0, row.find(',', row.find(',') + 1)));
    EXPECT_EQ(starts, (std::vector<std::string>{"individual,label", "1,Ash", "2,Birch", "3,Cedar",
                                                "4,Dogwood-the-elder"}));
    const ToolRun report = RunTool({"report", index});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find("The focal individual is # 2"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("Dogwood-"), std::string::npos) << report.out;
    // Together with the check above, this shows that the report uses the label of eight
    // characters, while the CSV of ranks has the full name.
    EXPECT_EQ(report.out.find("Dogwood-the"), std::string::npos) << report.out;

    // The focal individual by name, or its number, fits; any other does not.
    EXPECT_EQ(RunTool({"report", index, "--focal", "Birch"}).out, report.out);
    // Naming the fit's own focal individual must change nothing, so the whole output is compared
    // with that of the run without --focal.
    EXPECT_EQ(RunTool({"report", index, "--focal", "2"}).out, report.out);
    const ToolRun other = RunTool({"report", index, "--focal", "Ash"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_EQ(other.err, "--focal Ash does not fit these draws: the fit fixed individual 2 "
                         "(Birch) at 0.\n");
    // Names that do not fit the variables are not taken: the draws load as
    // any CODA index does, with default labels and no focal individual.
    std::ofstream(fs::path(out) / "individuals.csv") << "number,name\n1,Ash\n2,Birch\n";
    // The file now names two individuals, but the draws have four. The command must still succeed,
    // and with default labels, since half a list of names could put a name to the wrong strength.
    const ToolRun unnamed = RunTool({"ranks", index, "--format", "csv"});
    ASSERT_EQ(unnamed.exitCode, 0) << unnamed.err;
    EXPECT_NE(unnamed.out.find("\n1,a,"), std::string::npos) << unnamed.out;
    EXPECT_EQ(unnamed.out.find("Ash"), std::string::npos) << unnamed.out;
}

TEST_F(FitCommand, AFolderWithDrawsIsReplacedOnlyWithOverwrite)
{
    const std::string out = (dir_ / "fit").string();
    // The seed's value stands last on purpose: the test changes it through back().
    const std::vector<std::string> fit = {"fit",      kContests, "--out",     out,
                                          "--chains", "2",       "--samples", "20",
                                          "--warmup", "10",      "--seed",    "1"};
    ASSERT_EQ(RunTool(fit).exitCode, 0);
    const std::string chain = ReadAll(fs::path(out) / "CODAchain1.txt");

    std::vector<std::string> again = fit;
    // Another seed gives other draws, so the chain file shows whether a run has written to the
    // folder or left it alone.
    again.back() = "2";
    const ToolRun refused = RunTool(again);
    EXPECT_EQ(refused.exitCode, 2);
    // The message lists the files found, and is compared whole so that none of the five goes
    // unnamed.
    EXPECT_EQ(refused.err, "--out " + out +
                               " already holds CODAindex.txt, CODAchain1.txt, CODAchain2.txt, "
                               "individuals.csv and fit.json; give --overwrite to replace them.\n");
    // A refused run must leave the earlier draws as they were.
    EXPECT_EQ(ReadAll(fs::path(out) / "CODAchain1.txt"), chain);

    // One file of the set is enough to refuse.
    fs::remove(fs::path(out) / "CODAindex.txt");
    // Together with the other removals this leaves individuals.csv alone, so the message must name
    // that one file and speak of "it", not "them".
    fs::remove(fs::path(out) / "CODAchain1.txt");
    fs::remove(fs::path(out) / "CODAchain2.txt");
    fs::remove(fs::path(out) / "fit.json");
    EXPECT_NE(RunTool(again).err.find("already holds individuals.csv; give --overwrite to "
                                      "replace it."),
              std::string::npos);

    // From here on back() is no longer the seed, so a further change of seed would have to come
    // before this.
    again.push_back("--overwrite");
    const ToolRun replaced = RunTool(again);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // The text kept in chain came from seed 1 and this run used seed 2, so equal files would mean
    // that the new draws were not written.
    EXPECT_NE(ReadAll(fs::path(out) / "CODAchain1.txt"), chain);
}

TEST_F(FitCommand, BadOptionsExitTwoNamingTheOption)
{
    const std::string out = (dir_ / "fit").string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message; // a part of the one line on stderr
    } cases[] = {
        {"no chains", {"--chains", "0"}, "--chains must be at least 1"},
        {"text for a number", {"--samples", "many"}, "--samples"},
        {"unknown link", {"--link", "cauchit"}, "--link"},
        {"negative prior sd", {"--prior-sd", "-1"}, "--prior-sd must be a positive number"},
        {"unknown focal",
         {"--focal", "Elm"},
         "--focal: no individual of the table is named \"Elm\""},
        {"unknown option", {"--thin", "2"}, "--thin"},
    };
    // The bad option follows a valid command line, so it is the only cause for refusal.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"fit", kContests, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // The folder must not exist even for the unknown focal name, which can only be found out
        // by reading the table: options are checked in full before anything is created.
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    const ToolRun noOut = RunTool({"fit", kContests});
    EXPECT_EQ(noOut.exitCode, 2);
    EXPECT_NE(noOut.err.find("--out"), std::string::npos) << noOut.err;
}

TEST_F(FitCommand, RefusedTableExitsOneNamingFileAndLine)
{
    fs::create_directories(dir_);
    const fs::path table = dir_ / "self.csv";
    // The unnamed stream is closed at the end of this statement, so the table is complete on disk
    // before the tool opens it.
    std::ofstream(table) << "winner,loser\nAsh,Birch\nAsh,Ash\n";
    const ToolRun run = RunTool({"fit", table.string(), "--out", (dir_ / "fit").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, table.string() + ": line 3: individual \"Ash\" contests with itself\n");
}

// Traits of the four individuals of the contests and of Elm, who has none;
// "tag" mixes numbers and text.
const std::string kTraits = "name,mass,colour,tag\n"
                            "Cedar,14,red,1\n"
                            "Ash,10,blue,x\n"
                            "Elm,18,blue,3\n"
                            "Dogwood-the-elder,16,red,x\n"
                            "Birch,12,green,1\n";

TEST_F(FitCommand, WithCovariatesTheDrawsHoldBetaAndSigmaAfterTheStrengths)
{
    fs::create_directories(dir_);
    const fs::path traits = dir_ / "traits.csv";
    std::ofstream(traits) << kTraits;
    const std::string out = (dir_ / "fit").string();
    // No --focal is given, as it cannot go with --covariates; all five strengths are sampled and
    // Elm, known only from the traits, is numbered after the four who have contests.
    const ToolRun run =
        RunTool({"fit", kContests, "--covariates", traits.string(), "--out", out, "--chains", "2",
                 "--samples", "200", "--warmup", "100", "--seed", "9"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Terms: mass, colour=red, colour=green, tag=x, tag=3 (levels in the
    // file's order, the first the baseline).
    EXPECT_EQ(ReadAll(fs::path(out) / "CODAindex.txt"),
              "d[1] 1 200\nd[2] 201 400\nd[3] 401 600\nd[4] 601 800\nd[5] 801 1000\n"
              "beta[1] 1001 1200\nbeta[2] 1201 1400\nbeta[3] 1401 1600\nbeta[4] 1601 1800\n"
              "beta[5] 1801 2000\nsigma 2001 2200\n");
    EXPECT_EQ(ReadAll(fs::path(out) / "individuals.csv"),
              "number,name\n1,Ash\n2,Birch\n3,Cedar\n4,Dogwood-the-elder\n5,Elm\n");
    // mass: mean 14, sample sd sqrt(10), worked out in extended precision.
    const double scale = static_cast<double>(std::sqrt(10.0L));
    // The first row of the traits makes red and 1 the baselines, so they get no row. The levels
    // met next follow in order: blue and green for colour, x and 3 for tag. Only a numeric term
    // has a centre and a scale.
    EXPECT_EQ(ReadAll(fs::path(out) / "terms.csv"),
              "number,term,column,level,centre,scale\n1,mass,mass,,14," + ShortestText(scale) +
                  "\n2,colour=blue,colour,blue,,\n3,colour=green,colour,green,,\n"
                  "4,tag=x,tag,x,,\n5,tag=3,tag,3,,\n");
    const test::Json record = test::JsonReader::Parse(ReadAll(fs::path(out) / "fit.json"));
    EXPECT_EQ(record["contests"].text, kContests);
    EXPECT_EQ(record["seed"].text, "9");
    EXPECT_EQ(record["samples"].number, 200.0);
    // No focal individual is recorded as null, not as a number or an empty name.
    EXPECT_TRUE(record["focal"].IsNull());
    EXPECT_EQ(record["predictors"]["file"].text, traits.string());
    // The array counts from 0, so entry 3 is term 4, the one for beta[4].
    EXPECT_EQ(record["predictors"]["terms"][3]["term"].text, "tag=x");

    for (const std::string& part : std::vector<std::string>{
             "  5 Elm (no contests)\n", "  beta[1] mass: centred on 14, per sd ",
             "  beta[4] tag=x: 1 at this level of tag, else 0\n",
             "Warning: column tag mixes numbers and text, so it was read as "
             "text (a typing error?)\n",
             "1 individual has no contests: its strength comes from the "
             "predictors alone\n",
             "Wrote " + out + "/terms.csv and fit.json\n"})
        EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;

    // The other commands keep analysing the strengths.
    const ToolRun ranks = RunTool({"ranks", out + "/CODAindex.txt", "--format", "csv"});
    ASSERT_EQ(ranks.exitCode, 0) << ranks.err;
    EXPECT_EQ(test::ParseCsv(ranks.out).size(), 6u); // the header and 5 individuals

    // effects reads the same table back from the files: the fit printed it
    // from the draws in memory, written in the shortest text that reads
    // back to the same doubles.
    const ToolRun text = RunTool({"effects", out + "/CODAindex.txt"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The whole text of effects must appear in one piece within what the fit printed, so both have
    // to format the table in the same way.
    EXPECT_NE(run.err.find(text.out), std::string::npos) << text.out << "\n" << run.err;
    // One chain file is named here and the index further down. The mean of sigma from both is
    // compared at the end, so either path has to lead to the draws of both chains.
    const ToolRun csv = RunTool({"effects", out + "/CODAchain2.txt", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const test::CsvRows rows = test::ParseCsv(csv.out);
    // The header, five terms and sigma.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"term", "mean", "sd", "q2.5", "q97.5", "p_positive",
                                        "ess_bulk", "rhat", "per_unit_mean"}));
    EXPECT_EQ(rows[1][0], "mass");
    // The effect per unit of mass is the effect per standard deviation divided by the scale. Exact
    // equality works only because the printed means read back to the same doubles.
    EXPECT_EQ(std::stod(rows[1][8]), std::stod(rows[1][1]) / scale);
    // A level of a text column has no scale, so there is no effect per unit to give.
    EXPECT_EQ(rows[2][8], "NA");
    EXPECT_EQ(rows[6][0], "sigma");
    const test::Json json = test::JsonReader::Parse(
        RunTool({"effects", out + "/CODAindex.txt", "--format", "json"}).out);
    // Both chains count: 2 x 200 draws.
    EXPECT_EQ(json["draws"].number, 400.0);
    // The JSON has no header entry, so its effect 5 is row 6 of the CSV.
    EXPECT_EQ(json["effects"][5]["mean"].number, std::stod(rows[6][1]));
}

TEST_F(FitCommand, CovariatesExitCodes)
{
    fs::create_directories(dir_);
    const fs::path traits = dir_ / "traits.csv";
    std::ofstream(traits) << kTraits;
    const std::string out = (dir_ / "fit").string();

    // Two options that exclude each other are a wrong command line, hence exit code 2; the
    // unreadable or incomplete tables below give 1.
    const ToolRun focal = RunTool(
        {"fit", kContests, "--covariates", traits.string(), "--out", out, "--focal", "Ash"});
    EXPECT_EQ(focal.exitCode, 2);
    EXPECT_EQ(focal.err, "--focal cannot be combined with --covariates: with predictors no "
                         "individual's strength is fixed at 0\n");
    EXPECT_FALSE(fs::exists(out));

    const fs::path bad = dir_ / "bad.csv";
    std::ofstream(bad) << "name,mass\nAsh,10\nBirch,\nCedar,3\nDogwood-the-elder,4\n";
    const ToolRun refused = RunTool({"fit", kContests, "--covariates", bad.string(), "--out", out});
    EXPECT_EQ(refused.exitCode, 1);
    // The table of traits is read by the fit itself: its refusal is the
    // last line, after the settings.
    EXPECT_TRUE(refused.err.ends_with(
        "\n" + bad.string() + ": line 3, column 2 (mass): a missing value (an empty cell)\n"))
        << refused.err;
    // The refusal comes after the settings were printed but before any file is made. The plain fit
    // further down needs this too, as it writes to the same folder without --overwrite.
    EXPECT_FALSE(fs::exists(out));

    const ToolRun missing =
        RunTool({"fit", kContests, "--covariates", (dir_ / "none.csv").string(), "--out", out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.ends_with("\nCannot read \"" + (dir_ / "none.csv").string() + "\".\n"))
        << missing.err;

    // effects: a plain fit's folder has no terms.csv; a bad format.
    ASSERT_EQ(
        RunTool({"fit", kContests, "--out", out, "--samples", "20", "--warmup", "10"}).exitCode, 0);
    // The folder holds complete draws, but a fit without predictors writes no terms.csv, and
    // effects must say so instead of printing an empty table.
    const ToolRun plain = RunTool({"effects", out + "/CODAindex.txt"});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err, "There is no \"" + out +
                             "/terms.csv\": the effects are read from the folder of a fit with "
                             "predictors.\n");
    // The folder still has no terms.csv, which alone would give exit code 1, so a 2 shows that the
    // format is checked before the files.
    EXPECT_EQ(RunTool({"effects", out + "/CODAindex.txt", "--format", "xml"}).exitCode, 2);
    EXPECT_EQ(RunTool({"effects"}).exitCode, 2);
    // terms.csv that does not fit the draws.
    std::ofstream(fs::path(out) / "terms.csv") << "number,term,column,level,centre,scale\n"
                                                  "1,mass,mass,,14,3\n";
    // The file now lists a term for mass while the draws hold strengths only. The list of terms
    // alone must not be enough: effects also has to find the matching beta and sigma.
    const ToolRun noBeta = RunTool({"effects", out + "/CODAindex.txt"});
    EXPECT_EQ(noBeta.exitCode, 1);
    EXPECT_EQ(noBeta.err, "The draws hold no beta[k] and sigma of a fit with predictors.\n");
}

} // namespace
} // namespace tallymere
