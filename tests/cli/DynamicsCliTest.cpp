/*
 * Checks the dynamics command, which reads the folder of a dynamic fit and reports how ranks
 * change between periods. Most expected figures come from a small handwritten folder whose four
 * draws can be worked out on paper. Another test first lets the tool fit a model, then recounts
 * the changes of rank from the draws on disk and compares them with the JSON output. The rest
 * cover the choice of periods by label, date or default, the thread count, and the refusals.
 */
#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "TempFolder.h"
#include "fit/DynamicFitReading.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

// Three individuals over the months 2024-01 to 2024-03, two chains of two
// draws. Months 1 and 2 hold the draws whose figures the model's tests work
// out by hand; month 3 repeats month 1.
struct HandMadeDynamicFitFolder {
    // Holds the files for as long as the struct lives, so a test must keep the struct in scope
    // while it runs the tool on Path().
    test::TempFolder folder;

    HandMadeDynamicFitFolder()
    {
        // Per variable d[i,k]: chain 1's two draws, then chain 2's.
        const std::vector<std::pair<std::string, std::vector<double>>> columns{
            {"d[1,1]", {3, 3, 1, 3}},      {"d[1,2]", {1, 3, 1, 3}}, {"d[1,3]", {3, 3, 1, 3}},
            {"d[2,1]", {2, 1, 3, 2}},      {"d[2,2]", {3, 2, 3, 2}}, {"d[2,3]", {2, 1, 3, 2}},
            {"d[3,1]", {1, 2, 2, 1}},      {"d[3,2]", {2, 1, 2, 1}}, {"d[3,3]", {1, 2, 2, 1}},
            {"tau", {0.5, 0.6, 0.7, 0.8}},
        };
        std::string index;
        std::string chains[2];
        for (std::size_t v = 0; v < columns.size(); ++v) {
            index += columns[v].first + " " + std::to_string(2 * v + 1) + " " +
                     std::to_string(2 * v + 2) + "\n";
            // Element 2c + s is draw s of chain c, so {3, 3, 1, 3} puts 3 and 3 in the first file
            // and 1 and 3 in the second. The number at the start of a line restarts at 1 for each
            // variable.
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 2; ++s)
                    chains[c] +=
                        std::to_string(s + 1) + " " +
                        std::to_string(columns[v].second[static_cast<std::size_t>(2 * c + s)]) +
                        "\n";
        }
        folder.Write("CODAindex.txt", index);
        folder.Write("CODAchain1.txt", chains[0]);
        folder.Write("CODAchain2.txt", chains[1]);
        folder.Write("individuals.csv", "number,name\n1,A\n2,B\n3,C\n");
        folder.Write("periods.csv", "period,start,end,label\n"
                                    "1,2024-01-01,2024-01-31,2024-01\n"
                                    "2,2024-02-01,2024-02-29,2024-02\n"
                                    "3,2024-03-01,2024-03-31,2024-03\n");
        folder.Write("presence.csv", "individual,first_period,last_period\n1,1,3\n2,1,3\n3,1,3\n");
    }
    // Joining an empty name adds a trailing separator, and parent_path() takes it off again, which
    // leaves the path of the folder itself.
    std::string Path() const { return (folder / "").parent_path().string(); }
};

TEST(DynamicsCommand, ComparesTheChosenPeriodsByLabelOrDate)
{
    const HandMadeDynamicFitFolder fit;
    // The second pair gives dates inside the same two months, the latter on February's last day,
    // so a period's end date belongs to it. Both pairs must give the same rows, labelled by month.
    for (const auto& [from, to] :
         {std::pair{"2024-01", "2024-02"}, std::pair{"2024-01-15", "2024-02-29"}}) {
        SCOPED_TRACE(std::string(from) + " " + to);
        const CliRun run =
            RunTool({"dynamics", fit.Path(), "--from", from, "--to", to, "--format", "csv"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const test::CsvRows rows = test::ParseCsv(run.out);
        // One header, nine rows about the three individuals, three for the pairs from row 10, and
        // two for the steps between neighbouring periods from row 13.
        ASSERT_EQ(rows.size(), 1u + 9u + 3u + 2u);
        // Over the four draws A ranks 1, 1, 3, 1 in January and 3, 1, 3, 1 in February. Only the
        // first draw differs, hence 0.25.
        EXPECT_EQ(rows[1], (std::vector<std::string>{"rank_change", "A", "NA", "2024-01", "2024-02",
                                                     "0.25", "NA", "NA", "NA"}));
        // A is first in three of the four January draws, which gives 0.75, and its mean rank is (1
        // + 1 + 3 + 1) / 4 = 1.5.
        EXPECT_EQ(rows[2], (std::vector<std::string>{"rank", "A", "NA", "2024-01", "2024-01",
                                                     "0.75", "1.5", "1", "3"}));
        // A is above B in draws 1, 2 and 4 in January but only in 2 and 4 in February, so the pair
        // reverses in one draw of four.
        EXPECT_EQ(rows[10], (std::vector<std::string>{"reversal", "A", "B", "2024-01", "2024-02",
                                                      "0.25", "NA", "NA", "NA"}));
        // The order stays the same in draws 3 and 4, B and C swap in draw 2, and A falls from
        // first to last in draw 1. The expected figures fit the values 0, 0.75, 1 and 1: their
        // mean is 2.75 / 4 = 0.6875, and the 2.5% point lies 0.075 of the way from 0 to 0.75.
        // Rounding gives the long decimal, which is compared as text.
        EXPECT_EQ(rows[13], (std::vector<std::string>{"stability", "NA", "NA", "2024-01", "2024-02",
                                                      "NA", "0.6875", "0.05624999999999997", "1"}))
            << "R's type 7 puts the 2.5% point a hair below 0.075 x 0.75";
    }
}

TEST(DynamicsCommand, ByDefaultComparesTheFirstAndLastPeriodsAndReadsTheIndexToo)
{
    const HandMadeDynamicFitFolder fit;
    // The folder and the index file inside it must lead to the same fit, so both go through the
    // same checks.
    for (const std::string& given : {fit.Path(), (fit.folder / "CODAindex.txt").string()}) {
        const CliRun run = RunTool({"dynamics", given, "--format", "json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const test::Json json = test::JsonReader::Parse(run.out);
        EXPECT_EQ(json["from"].text, "2024-01");
        EXPECT_EQ(json["to"].text, "2024-03");
        EXPECT_EQ(json["draws"].number, 4);
        ASSERT_EQ(json["individuals"].items.size(), 3u);
        for (const test::Json& individual : json["individuals"].items)
            EXPECT_EQ(individual["p_rank_changed"].number, 0) << "month 3 repeats month 1";
        // With the two months equal no pair changes its order, and the JSON list is then empty.
        EXPECT_TRUE(json["reversals"].items.empty());
        // Stability is given for each step between neighbouring periods, whichever two are
        // compared. The step from month 1 to month 2 is therefore still there with its 0.6875.
        ASSERT_EQ(json["stability"].items.size(), 2u);
        EXPECT_EQ(json["stability"].items[0]["mean"].number, 0.6875);
        EXPECT_EQ(json["stability"].items[1]["to"].text, "2024-03");
    }
    const CliRun text = RunTool({"dynamics", fit.Path()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Change of rank from 2024-01 (period 1) to 2024-03 (period 3)"),
              std::string::npos)
        << text.out;
}

// The folder `fit --period` writes: Cy comes in February, so January and
// April compare Ash and Birch only, and S has a step into every month.
TEST(DynamicsCommand, ReadsTheFolderAFitByPeriodWrites)
{
    const test::TempFolder folder;
    const std::string contests = folder
                                     .Write("dated.csv", "date,winner,loser\n"
                                                         "2024-01-03,Ash,Birch\n"
                                                         "2024-01-20,Birch,Ash\n"
                                                         "2024-02-02,Ash,Cy\n"
                                                         "2024-02-14,Cy,Birch\n"
                                                         "2024-03-10,Ash,Cy\n"
                                                         "2024-04-01,Ash,Birch\n"
                                                         "2024-04-05,Cy,Birch\n")
                                     .string();
    const std::string out = (folder / "fit").string();
    const CliRun fit = RunTool({"fit", contests, "--out", out, "--period", "month", "--chains", "2",
                                "--samples", "200", "--warmup", "100", "--seed", "5"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;

    const CliRun run = RunTool({"dynamics", out, "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::Json json = test::JsonReader::Parse(run.out);
    EXPECT_EQ(json["from"].text, "2024-01");
    EXPECT_EQ(json["to"].text, "2024-04");
    EXPECT_EQ(json["draws"].number, 400);
    // The comparison covers those present in both chosen periods. Cy has no January strength,
    // which leaves Ash and Birch.
    ASSERT_EQ(json["individuals"].items.size(), 2u);
    EXPECT_EQ(json["individuals"].items[0]["individual"].text, "Ash");
    EXPECT_EQ(json["individuals"].items[1]["individual"].text, "Birch");
    // Each one's change of rank, counted from the folder's draws: a rank is
    // one more than the number present that are stronger.
    const std::optional<DynamicFitRead> read = ReadDynamicFitIn(out);
    ASSERT_TRUE(read.has_value());
    // This refers into the optional above, which must stay alive for as long as the lambda and the
    // loops use it.
    const DynamicStrengths& d = read->strengths;
    // Counts who is strictly stronger in draw s of period k, so an individual does not count
    // itself and equals share a rank. Present() is tested first, and && then skips Column() for
    // someone without a strength there, such as Cy in January.
    const auto rank = [&](int i, int k, int s) {
        int r = 1;
        for (int j = 0; j < d.Individuals(); ++j)
            r += d.Present(j, k) && d.Column(j, k)[s] > d.Column(i, k)[s] ? 1 : 0;
        return r;
    };
    // Indices here start at 0: individuals 0 and 1 are Ash and Birch, and periods 0 and 3 are
    // January and April.
    for (int i = 0; i < 2; ++i) {
        int changed = 0;
        for (int s = 0; s < d.draws; ++s)
            changed += rank(i, 0, s) != rank(i, 3, s) ? 1 : 0;
        // Dividing by 400.0 and not 400 keeps the fraction; between integers any count below 400
        // would become 0.
        EXPECT_EQ(json["individuals"].items[static_cast<std::size_t>(i)]["p_rank_changed"].number,
                  changed / 400.0);
    }
    const std::vector<std::string> months{"2024-01", "2024-02", "2024-03", "2024-04"};
    ASSERT_EQ(json["stability"].items.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const test::Json& step = json["stability"].items[k];
        EXPECT_EQ(step["from"].text, months[k]);
        EXPECT_EQ(step["to"].text, months[k + 1]);
        // Only those present on both sides of a step count. Cy is missing from January, so the
        // first step has two and the later ones three.
        EXPECT_EQ(step["present"].number, k == 0 ? 2 : 3);
        EXPECT_LE(step["lower"].number, step["mean"].number);
        EXPECT_LE(step["mean"].number, step["upper"].number);
        EXPECT_LE(step["upper"].number, 1.0);
    }

    // The thread count may change the speed but not the result: the output must match, character
    // for character, that of the run without --threads.
    for (const char* threads : {"1", "3"}) {
        const CliRun on = RunTool({"dynamics", out, "--format", "json", "--threads", threads});
        EXPECT_EQ(on.out, run.out) << "--threads " << threads;
    }

    // The date falls in February and --to is left at its default, the last period. Cy is present
    // at both ends of this comparison, so it now has a row.
    const CliRun later = RunTool({"dynamics", out, "--from", "2024-02-10", "--format", "csv"});
    ASSERT_EQ(later.exitCode, 0) << later.err;
    EXPECT_NE(later.out.find("\nrank_change,Cy,NA,2024-02,2024-04,"), std::string::npos)
        << later.out;
}

TEST(DynamicsCommand, RefusesWhatItCannotCompare)
{
    const HandMadeDynamicFitFolder fit;
    // Each text is a fragment to look for in stderr, not the whole message. In turn the cases are
    // a label that no period has, a date one day before the first period, a label and a date that
    // both fall in February, a folder that holds no dynamic fit, and a path that does not exist.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{fit.Path(), "--to", "2025-01"}, "--to: no period is \"2025-01\""},
        {{fit.Path(), "--from", "2023-12-31"}, "--from: "},
        {{fit.Path(), "--from", "2024-02", "--to", "2024-02-10"}, "same"},
        {{test::kChainsFolder}, "not the folder of a dynamic fit"},
        {{test::kCliFixtures + "no-such-folder"}, "There is no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"dynamics"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunTool(args);
        // Bad --from and --to values also end with exit 1 and not 2, since the periods they are
        // checked against come from the fit's own files.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace tallymere
