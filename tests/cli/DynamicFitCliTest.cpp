// `tallymere-cli fit --period`: the dynamic model's folder, its summary on
// stderr, and the options it refuses.
#include "CliRunner.h"
#include "MiniJson.h"
#include "TempFolder.h"
#include "fit/DynamicFitFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::ReadAll;
using test::RunTool;

// Three individuals over January to April 2024, March without contests;
// Cy comes in February. Ash wins most.
const char* const kDatedContests = "date,winner,loser,draw\n"
                                   "2024-01-03,Ash,Birch,\n"
                                   "2024-01-09,Ash,Birch,\n"
                                   "2024-01-20,Birch,Ash,\n"
                                   "2024-02-02,Ash,Cy,\n"
                                   "2024-02-14,Cy,Birch,\n"
                                   "2024-02-20,Ash,Cy,\n"
                                   "2024-04-01,Ash,Birch,\n"
                                   "2024-04-05,Cy,Birch,\n";

// Each test gets its own instance and so its own folder. The members initialise in the order they
// are declared, so folder_ must stay first: contests_ and out_ are built from it. The fixture does
// not create out_, which lets the tests check whether the tool did.
class DynamicFitCli : public testing::Test
{
protected:
    const test::TempFolder folder_;
    const std::string contests_ = folder_.Write("dated.csv", kDatedContests).string();
    const std::string out_ = (folder_ / "fit").string();

    // Builds a fit of two chains with 200 draws each and appends the test's own options. The
    // contests path is at index 1, and tests that need another table overwrite args[1], so that
    // position must not move.
    std::vector<std::string> Fit(std::vector<std::string> more) const
    {
        std::vector<std::string> args{"fit",       contests_, "--out",    out_,  "--chains", "2",
                                      "--samples", "200",     "--warmup", "100", "--seed",   "7"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(DynamicFitCli, WritesTheFolderAndSummarisesEachPeriodAndTheConvergence)
{
    const test::CliRun run = RunTool(Fit({"--period", "month"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& file : DynamicFitFiles(2))
        EXPECT_TRUE(fs::exists(fs::path(out_) / file)) << file;
    // Two chains were asked for, so a third chain file would be one too many.
    EXPECT_FALSE(fs::exists(fs::path(out_) / "CODAchain3.txt"));
    EXPECT_EQ(ReadAll(fs::path(out_) / "CODAindex.txt"),
              "d[1,1] 1 200\nd[1,2] 201 400\nd[1,3] 401 600\nd[1,4] 601 800\n"
              "d[2,1] 801 1000\nd[2,2] 1001 1200\nd[2,3] 1201 1400\nd[2,4] 1401 1600\n"
              "d[3,2] 1601 1800\nd[3,3] 1801 2000\nd[3,4] 2001 2200\ntau 2201 2400\n");
    // The empty March keeps its row, so period numbers follow the calendar and not the contests.
    // February ends on the 29th because 2024 is a leap year.
    EXPECT_EQ(ReadAll(fs::path(out_) / "periods.csv"), "period,start,end,label\n"
                                                       "1,2024-01-01,2024-01-31,2024-01\n"
                                                       "2,2024-02-01,2024-02-29,2024-02\n"
                                                       "3,2024-03-01,2024-03-31,2024-03\n"
                                                       "4,2024-04-01,2024-04-30,2024-04\n");
    // Individuals appear by number: 1 is Ash, 2 Birch and 3 Cy. All three have a contest in April,
    // so the last period is 4 for each, and only Cy starts at 2.
    EXPECT_EQ(ReadAll(fs::path(out_) / "presence.csv"),
              "individual,first_period,last_period\n1,1,4\n2,1,4\n3,2,4\n");
    const test::Json record = test::JsonReader::Parse(ReadAll(fs::path(out_) / "fit.json"));
    EXPECT_EQ(record["contests"].text, contests_);
    EXPECT_EQ(record["dynamic"]["period"].text, "month");
    EXPECT_EQ(record["dynamic"]["tau_sd"].number, 1.0);
    // Null records that no presence table was given and that presence was taken from the contests
    // themselves.
    EXPECT_TRUE(record["dynamic"]["presence"].IsNull());
    EXPECT_EQ(record["dynamic"]["periods"].number, 4.0);
    EXPECT_TRUE(record["focal"].IsNull());

    EXPECT_NE(run.err.find("Periods: 4 by month from 2024-01 to 2024-04, presence from each "
                           "individual's first contest to its last\n"),
              std::string::npos)
        << run.err;
    // Neither --prior-sd nor --tau-sd was passed, so 1.5 and 1 are the defaults, and this line
    // pins them.
    EXPECT_NE(run.err.find("Fit: dynamic, logit link, prior sd 1.5, tau sd 1, 2 chains x 200 "
                           "draws after 100 warm-up sweeps, seed 7\n"),
              std::string::npos)
        << run.err;
    // Per period: present, contests, and the strongest by posterior mean
    // (Ash, who won five of the six contests it had); March is empty.
    EXPECT_NE(run.err.find("period   present  contests  top by mean d"), std::string::npos)
        << run.err;
    // The April row is matched only up to its counts. Ash and Cy each beat Birch once that month,
    // so the test leaves open which of them comes out on top.
    for (const char* row :
         {"\n2024-01        2         3  Ash", "\n2024-02        3         3  Ash",
          "\n2024-03        3         0  Ash", "\n2024-04        3         2  "})
        EXPECT_NE(run.err.find(row), std::string::npos) << row << "\n" << run.err;
    EXPECT_NE(run.err.find("Convergence:\nvariable"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\ntau  "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("largest R-hat of the d"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\nnu "), std::string::npos) << run.err; // no draws, no nu
    EXPECT_NE(run.err.find("Wrote " + out_ + "/periods.csv, presence.csv and fit.json\n"),
              std::string::npos)
        << run.err;

    // The same seed gives the same draws; the folder is replaced only with
    // --overwrite, and the refusal lists the dynamic fit's files.
    const std::string chain = ReadAll(fs::path(out_) / "CODAchain2.txt");
    // The folder is now full and --overwrite is absent, so the same command is refused with exit
    // 2, as a fault of the command line.
    const test::CliRun again = RunTool(Fit({"--period", "month"}));
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.err, "--out " + out_ +
                             " already holds CODAindex.txt, CODAchain1.txt, CODAchain2.txt, "
                             "individuals.csv, periods.csv, presence.csv and fit.json; give "
                             "--overwrite to replace them.\n");
    // The chain file was read before this run, so the comparison below sets the first run's draws
    // against those of the run that replaced them.
    ASSERT_EQ(RunTool(Fit({"--period", "month", "--overwrite"})).exitCode, 0);
    EXPECT_EQ(ReadAll(fs::path(out_) / "CODAchain2.txt"), chain);
}

TEST_F(DynamicFitCli, APresenceTableGapAndDrawsGiveMissingColumnsAndADrawTerm)
{
    // Birch is away from 2024-01-22 to 2024-02-11, the whole second block of
    // 20 days: no d for it there.
    const std::string stays = folder_
                                  .Write("stays.csv", "individual,start,end\n"
                                                      "Ash,2024-01-01,2024-04-30\n"
                                                      "Birch,2024-01-01,2024-01-21\n"
                                                      "Birch,2024-02-12,2024-04-30\n"
                                                      "Cy,2024-02-01,2024-04-30\n")
                                  .string();
    // The added row is a draw on 2024-04-06, the latest contest in the table. It still falls in
    // the fifth block, which runs from 2024-03-23 to 2024-04-11.
    const std::string drawn =
        folder_.Write("drawn.csv", std::string(kDatedContests) + "2024-04-06,Ash,Cy,TRUE\n")
            .string();
    std::vector<std::string> args =
        Fit({"--period", "20", "--presence", stays, "--tau-sd", "0.5", "--link", "probit"});
    // Index 1 holds the contests path that Fit() put there; this swaps in the table with the draw.
    args[1] = drawn;
    const test::CliRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string index = ReadAll(fs::path(out_) / "CODAindex.txt");
    // Blocks from 2024-01-03: 01-03, 01-23, 02-12, 03-03, 03-23.
    EXPECT_NE(index.find("d[2,1] "), std::string::npos) << index;
    // The second block runs from 2024-01-23 to 2024-02-11 and lies wholly inside Birch's absence,
    // so the index skips d[2,2]. Birch's first stay ends on 2024-01-21, within block 1, which is
    // why d[2,1] remains.
    EXPECT_EQ(index.find("d[2,2] "), std::string::npos) << index;
    EXPECT_NE(index.find("d[2,3] "), std::string::npos) << index;
    EXPECT_NE(index.find("\ntau 2601 2800\ntheta 2801 3000\n"), std::string::npos) << index;
    // The file holds only a first and a last period, so Birch reads 1 to 5 and its gap does not
    // show. The missing d[2,2] in the index is what tells of it.
    EXPECT_EQ(ReadAll(fs::path(out_) / "presence.csv"),
              "individual,first_period,last_period\n1,1,5\n2,1,5\n3,2,5\n");
    const test::Json record = test::JsonReader::Parse(ReadAll(fs::path(out_) / "fit.json"));
    EXPECT_EQ(record["link"].text, "probit");
    // A period given in days is recorded as a number, where a named one such as "month" is
    // recorded as text.
    EXPECT_EQ(record["dynamic"]["period"].number, 20.0);
    EXPECT_EQ(record["dynamic"]["tau_sd"].number, 0.5);
    EXPECT_EQ(record["dynamic"]["presence"].text, stays);
    EXPECT_EQ(record["dynamic"]["periods"].number, 5.0);
    EXPECT_NE(run.err.find("\ntheta  "), std::string::npos) << run.err;
    // Blocks of days are labelled by their first day, so 2024-03-23 is the start of the last block
    // and not the date of the last contest.
    EXPECT_NE(run.err.find("Periods: 5 by 20 days from 2024-01-03 to 2024-03-23, presence from " +
                           stays + "\n"),
              std::string::npos)
        << run.err;
}

TEST_F(DynamicFitCli, AFitOverTheOtherKindNeedsOverwriteAndLeavesNoneOfItsFiles)
{
    // Without --period this is a static fit. The dynamic variant below differs from it only in
    // that option, and both write to the same folder.
    const std::vector<std::string> plain = {"fit",      contests_, "--out",     out_,
                                            "--chains", "1",       "--samples", "20",
                                            "--warmup", "10",      "--seed",    "2"};
    std::vector<std::string> dynamic = plain;
    dynamic.insert(dynamic.end(), {"--period", "month"});
    ASSERT_EQ(RunTool(dynamic).exitCode, 0);

    const test::CliRun refused = RunTool(plain);
    EXPECT_EQ(refused.exitCode, 2);
    // The files that the static fit would write itself come first in the list, and the two that
    // only a dynamic fit has come after them.
    EXPECT_EQ(refused.err, "--out " + out_ +
                               " already holds CODAindex.txt, CODAchain1.txt, individuals.csv, "
                               "fit.json, periods.csv and presence.csv; give --overwrite to "
                               "replace them.\n");
    std::vector<std::string> overwrite = plain;
    overwrite.emplace_back("--overwrite");
    // Overwriting has to remove the other kind's files as well as replace the shared ones, or the
    // folder would still read as a dynamic fit.
    ASSERT_EQ(RunTool(overwrite).exitCode, 0);
    // Without periods.csv the folder is a static fit's again.
    EXPECT_FALSE(fs::exists(fs::path(out_) / "periods.csv"));
    EXPECT_FALSE(fs::exists(fs::path(out_) / "presence.csv"));
    // An empty result means that the folder no longer has the layout of a dynamic fit.
    EXPECT_FALSE(ReadDynamicLayout(out_));
    EXPECT_EQ(ReadAll(fs::path(out_) / "CODAindex.txt"), "d[1] 1 20\nd[2] 21 40\nd[3] 41 60\n");

    // One file of the other kind is enough to refuse.
    fs::remove_all(out_);
    // The folder is made anew with only periods.csv in it, a file that the static fit does not
    // write itself. The message changes to "it" for a single file.
    fs::create_directories(out_);
    test::WriteFile(fs::path(out_) / "periods.csv", "period,start,end,label\n");
    const test::CliRun one = RunTool(plain);
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_EQ(one.err,
              "--out " + out_ + " already holds periods.csv; give --overwrite to replace it.\n");
}

TEST_F(DynamicFitCli, RefusesWhatTheDynamicModelCannotTakeBeforeWritingAnything)
{
    const std::string undated = folder_.Write("undated.csv", "winner,loser\nAsh,Birch\n").string();
    const std::string away = folder_
                                 .Write("away.csv", "individual,start,end\n"
                                                    "Ash,2024-01-01,2024-04-30\n"
                                                    "Birch,2024-01-10,2024-04-30\n"
                                                    "Cy,2024-01-01,2024-04-30\n")
                                 .string();
    // Options that are malformed, clash or lack --period give exit 2. Exit 1 is for what only the
    // files can show: a contest during an absence, or a presence table that cannot be read.
    const struct {
        std::vector<std::string> more;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--period", "fortnight"},
         2,
         "--period: the period \"fortnight\" is neither day, week, month, year nor a whole "
         "number of days from 1 to 100000\n"},
        {{"--period", "month", "--focal", "Ash"},
         2,
         "--focal cannot be combined with --period: in the dynamic model no individual's "
         "strength is fixed at 0\n"},
        {{"--period", "month", "--covariates", "traits.csv"},
         2,
         "--covariates cannot be combined with --period: the dynamic model has no predictors\n"},
        {{"--presence", away},
         2,
         "--presence needs --period: presence is taken period by period\n"},
        {{"--tau-sd", "2"},
         2,
         "--tau-sd needs --period: tau is the step of the strengths between periods\n"},
        {{"--period", "week", "--tau-sd", "0"}, 2, "--tau-sd must be a positive number\n"},
        {{"--period", "week", "--prior-sd", "-1"}, 2, "--prior-sd must be a positive number\n"},
        {{"--period", "week", "--presence", away},
         1,
         contests_ + ": line 2: \"Birch\" is absent on 2024-01-03 by the presence table\n"},
        {{"--period", "week", "--presence", (folder_ / "none.csv").string()},
         1,
         "Cannot read \"" + (folder_ / "none.csv").string() + "\".\n"},
    };
    for (const auto& c : cases) {
        const test::CliRun run = RunTool(Fit(c.more));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
        EXPECT_EQ(run.err, c.err);
        // The cases share one output path, so a folder left behind by one would also fail the
        // cases after it. Checking on each turn shows which case made it.
        EXPECT_FALSE(fs::exists(out_)) << c.err;
    }
    std::vector<std::string> args = Fit({"--period", "day"});
    args[1] = undated;
    const test::CliRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, undated + ": line 1: the table has no date column; --period cuts dated "
                                 "contests into periods\n");
    EXPECT_FALSE(fs::exists(out_));
}

} // namespace
} // namespace tallymere
