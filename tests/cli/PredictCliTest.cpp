/*
 * Checks the predict command, which turns the draws of a fitted model into win and draw
 * probabilities for a table of contests. Small fits with one or two draws a chain are written by
 * hand, so that the expected values can be worked out here from closed formulas and compared with
 * the CSV, JSON and text output. Another test lets the fit command write the folders and checks
 * that the outcomes of a pair sum to 1. The last one covers the folders and tables that are
 * refused. The numbers in the hand-written chain files are repeated in the tests' formulas, so
 * both must change together.
 */
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "TempFolder.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;
using test::TempFolder;

// The standard normal distribution function: Phi(0) = 0.5 erfc(0) = 0.5. Using erfc keeps the
// digits of small values at far negative x, where 1 + erf would cancel them.
double Phi(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

// Davidson's model at strengths a = d_w and b = d_l: P(w beats l) and
// P(draw).
double DavidsonWin(double a, double b, double nu)
{
    // With a = b = 0 and nu = 2 the parts are 1, 1 and 2, so each side wins with probability 0.25
    // and the draw has 0.5.
    return std::exp(a) / (std::exp(a) + std::exp(b) + nu * std::exp(0.5 * (a + b)));
}
// Has the same denominator as DavidsonWin, so DavidsonWin(a, b) + DavidsonWin(b, a) +
// DavidsonDraw(a, b) = 1.
double DavidsonDraw(double a, double b, double nu)
{
    return nu * std::exp(0.5 * (a + b)) / (std::exp(a) + std::exp(b) + nu * std::exp(0.5 * (a + b)));
}

// The last two arguments go into the text as they are: focal must already be JSON, a quoted name
// or null, and dynamic is either empty or starts with its own comma.
std::string FitJson(const std::string& link, const std::string& focal, const std::string& dynamic)
{
    return "{\"contests\": \"contests.csv\", \"link\": \"" + link +
           "\", \"prior_sd\": 1.5, \"chains\": 2, \"samples\": 1, \"warmup\": 0, \"seed\": \"1\", "
           "\"focal\": " + focal + ", \"predictors\": null" + dynamic + "}\n";
}

// A static fit written by hand: a, b and the focal c; two chains of one
// draw each, d[1] = 1 then 0, d[2] = 0.5 then -1, nu = 0.5 then 2.
void WriteStaticFit(const TempFolder& folder)
{
    // The index gives each variable's first and last line in a chain file. With one draw a chain
    // each variable has a single line. There is no d[3], since the focal c stays at strength 0.
    folder.Write("CODAindex.txt", "d[1] 1 1\nd[2] 2 2\nnu 3 3\n");
    folder.Write("CODAchain1.txt", "1 1\n1 0.5\n1 0.5\n");
    folder.Write("CODAchain2.txt", "1 0\n1 -1\n1 2\n");
    folder.Write("individuals.csv", "number,name\n1,a\n2,b\n3,c\n");
    folder.Write("fit.json", FitJson("logit", "\"c\"", ""));
}

// A dynamic probit fit by months, January and February 2024, with a
// threshold: a in both months, b in January only; one chain of two draws.
void WriteDynamicFit(const TempFolder& folder)
{
    // Two draws make each variable two lines long. There is no d[2,2], because b has no strength
    // in February; that month's value must come from the walk.
    folder.Write("CODAindex.txt", "d[1,1] 1 2\nd[1,2] 3 4\nd[2,1] 5 6\ntau 7 8\ntheta 9 10\n");
    folder.Write("CODAchain1.txt",
                 "1 0.4\n2 -0.2\n1 0.6\n2 0.1\n1 -0.3\n2 0.5\n1 0.5\n2 1.2\n1 0.2\n2 0.7\n");
    folder.Write("individuals.csv", "number,name\n1,a\n2,b\n");
    folder.Write("periods.csv",
                 "period,start,end,label\n1,2024-01-01,2024-01-31,2024-01\n"
                 "2,2024-02-01,2024-02-29,2024-02\n");
    // Must agree with the index above: individual 2 is present from period 1 to period 1, which is
    // why only d[2,1] is written for it.
    folder.Write("presence.csv", "individual,first_period,last_period\n1,1,2\n2,1,1\n");
    folder.Write("fit.json", FitJson("probit", "null",
                                     ", \"dynamic\": {\"period\": \"month\", \"tau_sd\": 1, "
                                     "\"presence\": null, \"periods\": 2}"));
}

// An empty cell makes stod throw, which fails the test, so a missing probability cannot pass for
// 0.
double Number(const std::string& cell)
{
    return std::stod(cell);
}

// Rounds as the text output is expected to: Fixed(0.3407, 3) is "0.341". The buffer of 32 is ample
// for the probabilities and scores given here.
std::string Fixed(double value, int decimals)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The text's lines, each cut at its blanks.
std::vector<std::vector<std::string>> LinesOfTokens(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        lines.push_back(tokens);
    }
    return lines;
}

TEST(PredictCli, AStaticFitsProbabilitiesInEveryForm)
{
    TempFolder fit;
    WriteStaticFit(fit);
    TempFolder work;
    // The second row stands for three contests, so the table has two rows but four contests.
    const std::string contests =
        work.Write("contests.csv", "winner,loser,draw,count\na,b,no,1\nc,a,yes,3\n").string();
    // a beats b; a draw of the focal c (0) with a.
    const double win = 0.5 * (DavidsonWin(1, 0.5, 0.5) + DavidsonWin(0, -1, 2));
    // A prediction is the mean of the two draws' probabilities, not the probability at the mean
    // strengths; the model is not linear, so the two would differ.
    const double winDraw = 0.5 * (DavidsonDraw(1, 0.5, 0.5) + DavidsonDraw(0, -1, 2));
    const double cWin = 0.5 * (DavidsonWin(0, 1, 0.5) + DavidsonWin(0, 0, 2));
    // The first draw gives 0.8244 / 4.5426 = 0.1815 and the second 2 / 4 = 0.5, so cDraw is about
    // 0.3407.
    const double cDraw = 0.5 * (DavidsonDraw(0, 1, 0.5) + DavidsonDraw(0, 0, 2));
    // The log is taken of the averaged probability of what happened: a win once and a draw three
    // times, divided by all four contests.
    const double score = (std::log(win) + 3 * std::log(cDraw)) / 4;

    const CliRun csv = RunTool({"predict", (fit / "").string(), contests, "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    const test::CsvRows rows = test::ParseCsv(csv.out);
    // A header and one row for each row of the table; the count of 3 does not repeat its row.
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"winner", "loser", "date", "p_winner", "p_draw"}));
    EXPECT_EQ(rows[1][0], "a");
    EXPECT_EQ(rows[1][1], "b");
    // The table has no date column, so the cell is empty here and null in the JSON.
    EXPECT_EQ(rows[1][2], "");
    EXPECT_NEAR(Number(rows[1][3]), win, 1e-14);
    EXPECT_NEAR(Number(rows[1][4]), winDraw, 1e-14);
    EXPECT_EQ(rows[2][0], "c");
    EXPECT_NEAR(Number(rows[2][3]), cWin, 1e-14);
    EXPECT_NEAR(Number(rows[2][4]), cDraw, 1e-14);

    // Names the index file where the run above named its folder, and asks for two threads; neither
    // may change the numbers.
    const CliRun json = RunTool({"predict", (fit / "CODAindex.txt").string(), contests,
                                 "--format", "json", "--threads", "2"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const test::Json parsed = test::JsonReader::Parse(json.out);
    EXPECT_EQ(parsed["contests"].number, 4);
    EXPECT_NEAR(parsed["mean_log_score"].number, score, 1e-13);
    ASSERT_EQ(parsed["rows"].items.size(), 2U);
    EXPECT_EQ(parsed["rows"][1]["winner"].text, "c");
    EXPECT_EQ(parsed["rows"][1]["loser"].text, "a");
    EXPECT_TRUE(parsed["rows"][1]["date"].IsNull());
    // Compares the characters of the number, not its value, so JSON and CSV must print the same
    // digits.
    EXPECT_EQ(parsed["rows"][1]["p_draw"].text, rows[2][4]);
    EXPECT_EQ(parsed["rows"][0]["p_winner"].text, rows[1][3]);

    const CliRun text = RunTool({"predict", (fit / "").string(), contests});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::vector<std::string>> lines = LinesOfTokens(text.out);
    // A title, the column heads, two rows and the score.
    ASSERT_EQ(lines.size(), 5U) << text.out;
    EXPECT_TRUE(text.out.starts_with("Posterior predictive probabilities of 4 contests from 2 "
                                     "draws of a static fit (logit link, draw term nu)"))
        << text.out;
    EXPECT_EQ(lines[1], (std::vector<std::string>{"winner", "loser", "outcome", "P(win)", "P(draw)"}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{"a", "b", "win", Fixed(win, 3), Fixed(winDraw, 3)}));
    // The count appears as an extra word, x3, only in the row that stands for several contests;
    // the row above has five words and this one six.
    EXPECT_EQ(lines[3],
              (std::vector<std::string>{"c", "a", "draw", "x3", Fixed(cWin, 3), Fixed(cDraw, 3)}));
    // A coin gives each contest ln 0.5 = -0.6931, the value the line offers for comparison.
    EXPECT_EQ(text.out.substr(text.out.rfind("Mean")),
              "Mean log score: " + Fixed(score, 4) + " (a coin's: -0.6931; higher is better)\n");
}

// Each period's strength, or the walk from the last one: b left after
// January, so in February its strength is d[2,1] + tau z, and in April
// a's is d[1,2] + tau sqrt(2) z and b's d[2,1] + tau sqrt(3) z. The probit
// integrates z out in closed form: P(win) = Phi((g - theta) / sqrt(1 + v)).
TEST(PredictCli, ADynamicFitsStrengthsComeFromTheContestsPeriodOrItsWalk)
{
    TempFolder fit;
    WriteDynamicFit(fit);
    TempFolder work;
    const std::string contests = work.Write("contests.csv",
                                            "winner,loser,date,draw\n"
                                            "a,b,2024-01-15,no\n"
                                            "a,b,2024-02-10,no\n"
                                            "b,a,2024-04-03,yes\n")
                                     .string();
    // The values of WriteDynamicFit's chain file, one entry a draw: a in January and in February,
    // b in January, then the walk's step tau and the threshold theta.
    const double a1[2] = {0.4, -0.2};
    const double a2[2] = {0.6, 0.1};
    const double b1[2] = {-0.3, 0.5};
    const double tau[2] = {0.5, 1.2};
    const double theta[2] = {0.2, 0.7};
    double expectedWin[3] = {0, 0, 0};
    double expectedDraw[3] = {0, 0, 0};
    for (int s = 0; s < 2; ++s) {
        // Each gap is the winner's strength less the loser's, from the last period in which each
        // has one. In the third contest b is the winner, so the sign turns.
        const double gaps[3] = {a1[s] - b1[s], a2[s] - b1[s], b1[s] - a2[s]};
        // Each month past an individual's last strength adds tau squared. For April a has walked
        // two months and b three, together five; with tau = 0.5 that is 1.25.
        const double variances[3] = {0.0, tau[s] * tau[s], 5 * tau[s] * tau[s]};
        for (int k = 0; k < 3; ++k) {
            // The 1 is the probit's own variance. In April the first draw gives sqrt(1 + 1.25) =
            // 1.5.
            const double scale = std::sqrt(1 + variances[k]);
            expectedWin[k] += 0.5 * Phi((gaps[k] - theta[s]) / scale);
            // A draw is a difference that falls between -theta and theta, so it is the chance of
            // staying below theta less the chance of staying below -theta, here written for the
            // gap's sign.
            expectedDraw[k] += 0.5 * (Phi((gaps[k] + theta[s]) / scale) -
                                      Phi((gaps[k] - theta[s]) / scale));
        }
    }
    const CliRun csv = RunTool({"predict", (fit / "").string(), contests, "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const test::CsvRows rows = test::ParseCsv(csv.out);
    ASSERT_EQ(rows.size(), 4U);
    const char* dates[3] = {"2024-01-15", "2024-02-10", "2024-04-03"};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(dates[k]);
        // Row 0 is the header, so contest k is in row k + 1.
        EXPECT_EQ(rows[k + 1][2], dates[k]);
        EXPECT_NEAR(Number(rows[k + 1][3]), expectedWin[k], 1e-14);
        EXPECT_NEAR(Number(rows[k + 1][4]), expectedDraw[k], 1e-14);
    }
    const CliRun json = RunTool({"predict", (fit / "").string(), contests, "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const test::Json parsed = test::JsonReader::Parse(json.out);
    EXPECT_EQ(parsed["contests"].number, 3);
    // The third contest was a draw, so its draw probability enters the score and not its win.
    // Without a count column each row weighs one, hence the 3.
    EXPECT_NEAR(parsed["mean_log_score"].number,
                (std::log(expectedWin[0]) + std::log(expectedWin[1]) + std::log(expectedDraw[2])) / 3,
                1e-13);
    EXPECT_EQ(parsed["rows"][2]["date"].text, "2024-04-03");
}

// The folders the fit itself writes, static (with a focal individual) and
// dynamic, read back: whichever way round a pair is listed, the win of
// either and the draw make up the whole, in the fit's periods and past
// them, and the draw is the same both ways.
TEST(PredictCli, ReadsTheFoldersTheFitWritesAndItsOutcomesMakeUpTheWhole)
{
    TempFolder work;
    // The drawn contests give the fit a draw term to estimate, and the dates reach over three
    // months so that the monthly fit has several periods.
    const std::string table = work.Write("contests.csv",
                                         "winner,loser,date,draw\n"
                                         "a,b,2024-01-03,no\na,c,2024-01-09,no\n"
                                         "b,c,2024-01-20,yes\nc,d,2024-02-02,no\n"
                                         "a,d,2024-02-14,no\nb,d,2024-02-20,yes\n"
                                         "d,a,2024-03-01,no\nb,a,2024-03-12,no\n"
                                         "c,b,2024-03-28,no\n")
                                  .string();
    // Each pair stands twice in a row with its sides exchanged: once within the months of the
    // table, and once in July, long after its last contest.
    const std::string pairs = work.Write("pairs.csv",
                                         "winner,loser,date\n"
                                         "a,b,2024-02-10\nb,a,2024-02-10\n"
                                         "c,d,2024-07-01\nd,c,2024-07-01\n")
                                  .string();
    // Short chains are enough, because the sums checked below hold for each draw and do not depend
    // on how well the fit has settled.
    const std::string common[] = {"--chains", "2", "--samples", "150", "--warmup", "50",
                                  "--seed", "3"};
    const std::vector<std::vector<std::string>> fits{
        {"--focal", "d"},
        {"--period", "month", "--link", "probit"},
    };
    for (std::size_t f = 0; f < fits.size(); ++f) {
        SCOPED_TRACE(fits[f].front());
        const std::string out = (work / ("fit" + std::to_string(f))).string();
        std::vector<std::string> args{"fit", table, "--out", out};
        args.insert(args.end(), std::begin(common), std::end(common));
        args.insert(args.end(), fits[f].begin(), fits[f].end());
        const CliRun fit = RunTool(args);
        ASSERT_EQ(fit.exitCode, 0) << fit.err;
        const CliRun run = RunTool({"predict", out, pairs, "--format", "csv"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const test::CsvRows rows = test::ParseCsv(run.out);
        ASSERT_EQ(rows.size(), 5U);
        // Steps by two to take a pair and its exchanged twin together: rows 1 and 2, then 3 and 4.
        for (std::size_t k = 1; k < rows.size(); k += 2) {
            const double draw = Number(rows[k][4]);
            EXPECT_GT(draw, 0.0);
            EXPECT_NEAR(draw, Number(rows[k + 1][4]), 1e-14);
            // The twin's winner is this row's loser, so its win probability is the missing third
            // part of the whole.
            EXPECT_NEAR(Number(rows[k][3]) + Number(rows[k + 1][3]) + draw, 1.0, 1e-13);
        }
    }
}

TEST(PredictCli, FoldersAndTablesItCannotPredictFromAreRefusedNamingWhy)
{
    TempFolder staticFit;
    WriteStaticFit(staticFit);
    TempFolder dynamicFit;
    WriteDynamicFit(dynamicFit);
    TempFolder bare; // draws without the files of a fit
    bare.Write("CODAindex.txt", "d[1] 1 1\n");
    bare.Write("CODAchain1.txt", "1 0.5\n");
    TempFolder stray; // a strength of an individual the fit does not list
    WriteStaticFit(stray);
    // Replaces the index alone; the chains and individuals.csv stay as WriteStaticFit left them.
    // The index now names individual 4, while the list ends at 3.
    stray.Write("CODAindex.txt", "d[1] 1 1\nd[4] 2 2\nnu 3 3\n");
    TempFolder work;
    const std::string unknown = work.Write("unknown.csv", "winner,loser\na,b\nz,a\n").string();
    const std::string early =
        work.Write("early.csv", "winner,loser,date\na,b,2023-12-30\n").string();
    const std::string dated = work.Write("dated.csv", "winner,loser,date\na,b,2024-01-02\n").string();
    // The first two cases pair a broken folder with a sound table, the other two a sound folder
    // with a table it cannot serve.
    const struct {
        std::string fit;
        std::string contests;
        std::string message;
    } cases[] = {
        {(bare / "").string(), dated,
         "There is no \"" + (bare / "fit.json").string() +
             "\": predict reads the folder a fit wrote.\n"},
        {(stray / "").string(), dated,
         "\"d[4]\" is not a strength of this fit: individuals.csv has no individual 4\n"},
        {(staticFit / "").string(), unknown,
         unknown + ": line 3: \"z\" is not an individual of the fit\n"},
        {(dynamicFit / "").string(), early,
         early + ": line 2: the contest of 2023-12-30 is before the fit's first period, 2024-01\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTool({"predict", c.fit, c.contests});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // The whole of stderr is compared, paths and newline included, so any further line would
        // fail.
        EXPECT_EQ(run.err, c.message);
    }
}

} // namespace
} // namespace tallymere
