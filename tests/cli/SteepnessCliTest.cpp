// tallymere-cli steepness: every draw against the definition, the summary
// forms with the link and its source, a fit's folder, and bad input.

#include "CliFixtures.h"
#include "CliRunner.h"
#include "HierarchyReference.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "NumberFields.h"
#include "TempFolder.h"
#include "common/TextFields.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

using test::kChainsFolder;
using test::kChainsIndex;
using test::kContests;

// The values of each variable of a CODA index in one chain file, read
// plainly: values[variable][draw].
std::vector<std::vector<long double>> ReadChain(int chain)
{
    // Each index line is a name with the first and last line of that variable's block in the chain
    // file. The name is read to get past it and then dropped, so variables are known by their
    // position in the index.
    std::ifstream index(kChainsIndex);
    std::vector<std::pair<int, int>> blocks;
    std::string name;
    int first = 0, last = 0;
    while (index >> name >> first >> last)
        blocks.emplace_back(first, last);
    std::ifstream file(kChainsFolder + "/CODAchain" + std::to_string(chain) + ".txt");
    std::vector<long double> lines;
    // The iteration number is read to reach the value after it and is not kept; a draw is known by
    // its place in its block.
    long double iteration = 0, value = 0;
    while (file >> iteration >> value)
        lines.push_back(value);
    std::vector<std::vector<long double>> values;
    // The index counts lines from 1 and includes the last one. A block 22 42 becomes the half-open
    // range from begin + 21 to begin + 42, which is 21 values.
    for (const auto& [from, to] : blocks)
        values.emplace_back(lines.begin() + (from - 1), lines.begin() + to);
    return values;
}

// steepness_s from its definition for draw `s` of `chain`, the focal
// individual (0: none) at strength 0.
long double ReferenceSteepness(int chain, std::size_t s, int focal, bool probit)
{
    // The chain file is read again for each draw asked for: slow, but no state is carried from one
    // draw to the next.
    const auto values = ReadChain(chain);
    std::vector<long double> d;
    for (const auto& column : values)
        d.push_back(column[s]);
    // `focal` counts from 1, and the individuals from that place on move up by one. With focal 2
    // the strengths become (v1, 0, v2, v3, v4); with focal 5 and four variables the 0 goes in at
    // the end, the furthest place insert accepts.
    if (focal > 0)
        d.insert(d.begin() + (focal - 1), 0.0L);
    return reference::RankSlope(reference::WinSums(d, probit));
}

// Covers plain logit, a focal individual in the middle under probit, and a focal individual after
// the last variable with chains picked out of order. The expected value of each row is worked out
// from the chain files, not from another run of the tool.
TEST(SteepnessCommand, EveryDrawEqualsTheDefinition)
{
    const struct {
        std::vector<std::string> options;
        std::vector<int> chains; // in the order printed
        int focal;
        bool probit;
    } cases[] = {
        {{}, {1, 2, 3}, 0, false},
        {{"--focal", "2", "--link", "probit"}, {1, 2, 3}, 2, true},
        {{"--chains", "3,1", "--focal", "5"}, {3, 1}, 5, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"steepness", kChainsIndex, "--draws"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const test::CsvRows rows = test::ParseCsv(run.out);
        // 21 draws to a chain and one header line: 64 rows for three chains, 43 for two. The
        // assertion has to come before the loop, which indexes rows by the same sum.
        ASSERT_EQ(rows.size(), 1 + 21 * c.chains.size());
        EXPECT_EQ(rows[0], (std::vector<std::string>{"chain", "draw", "steepness"}));
        for (std::size_t k = 0; k < c.chains.size(); ++k)
            for (std::size_t s = 0; s < 21; ++s) {
                // The rows of one chain stand together, in the order the chains were asked for.
                // With --chains 3,1 the rows 1 to 21 are chain 3, and row 22 is draw 1 of chain 1,
                // as the draw number starts again with each chain.
                const auto& row = rows[1 + 21 * k + s];
                EXPECT_EQ(row[0], std::to_string(c.chains[k]));
                EXPECT_EQ(row[1], std::to_string(s + 1));
                const auto expected =
                    static_cast<double>(ReferenceSteepness(c.chains[k], s, c.focal, c.probit));
                // The tolerance is relative, so a steepness of 0.5 may be off by 5e-13.
                EXPECT_NEAR(test::ShortestNumber(row[2]), expected, 1e-12 * expected)
                    << "chain " << c.chains[k] << " draw " << s + 1;
            }
    }
}

// R's quantile type 7: h = (N - 1) p + 1 on the sorted values.
long double Quantile(std::vector<long double> x, long double p)
{
    // x is a copy, so sorting it leaves the caller's draws in their own order. It must not be
    // empty: size() - 1 is unsigned and would wrap round.
    std::sort(x.begin(), x.end());
    // h counts from 1. For 63 values and p = 0.025 it is 62 * 0.025 + 1 = 2.55, so the result lies
    // 0.55 of the way from the second smallest value to the third.
    const long double h = (x.size() - 1) * p + 1;
    const auto low = static_cast<std::size_t>(std::floor(h));
    // At p = 1, h equals N and there is no value above to interpolate towards, so the largest is
    // returned before x[low] is read.
    return low >= x.size() ? x.back() : x[low - 1] + (h - low) * (x[low] - x[low - 1]);
}

// The printed draws serve as the reference: mean and quantiles are worked out again from them and
// compared with the CSV summary, and the CSV is then what the JSON is held against.
TEST(SteepnessCommand, SummaryFormsAgreeAndSayWhichLinkAndWhere)
{
    std::vector<long double> draws;
    for (const auto& row :
         test::ParseCsv(RunTool({"steepness", kChainsIndex, "--draws", "--link", "probit"}).out))
        if (row[0] != "chain")
            draws.push_back(std::stold(row[2]));
    long double sum = 0;
    for (const long double v : draws)
        sum += v;

    // Two labels for four individuals: the first two take x and y, the others keep their default
    // names.
    const CliRun csv = RunTool(
        {"steepness", kChainsIndex, "--format", "csv", "--link", "probit", "--labels", "x,y"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const test::CsvRows rows = test::ParseCsv(csv.out);
    ASSERT_EQ(rows.size(), 6u);
    const auto& top = rows[1];
    EXPECT_EQ(top[0], "steepness");
    // An absolute tolerance, since the sum here is taken in long double over the printed draws and
    // may round differently from the tool's own.
    EXPECT_NEAR(test::ShortestNumber(top[3]), static_cast<double>(sum / draws.size()), 1e-13);
    EXPECT_NEAR(test::ShortestNumber(top[5]), static_cast<double>(Quantile(draws, 0.025L)), 1e-13);
    EXPECT_NEAR(test::ShortestNumber(top[6]), static_cast<double>(Quantile(draws, 0.975L)), 1e-13);
    EXPECT_GT(test::ShortestNumber(top[8]), 0.0) << "three chains of 21 give an ess_mean";
    // The link and its source are repeated on the rows of the individuals too, not just on the
    // steepness row.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][9], "probit");
        EXPECT_EQ(rows[r][10], "chosen");
    }
    EXPECT_EQ(rows[2][2], "x");
    EXPECT_EQ(rows[4][2], "c") << "a default label";

    const test::Json json =
        test::JsonReader::Parse(RunTool({"steepness", kChainsIndex, "--format", "json", "--link",
                                         "probit", "--labels", "x,y"})
                                    .out);
    // The texts are compared, not the parsed numbers, so both forms must print the same digits.
    // JSON individual 3, counted from 0, is CSV row 5, after the header and the steepness row.
    EXPECT_EQ(json["steepness"]["mean"].text, top[3]);
    EXPECT_EQ(json["individuals"][3]["q97.5"].text, rows[5][6]);
    EXPECT_EQ(json["link_source"].text, "chosen");
    EXPECT_EQ(json["chains"].number, 3);

    const CliRun text = RunTool({"steepness", kChainsIndex});
    // rfind with position 0 can match at the very start alone, which makes this a test of the
    // opening lines; 63 is 3 chains of 21 draws.
    EXPECT_EQ(text.out.rfind("Bayesian steepness over 63 draws in 3 chains\n"
                             "Link: logit (the default for draws not from a fit)\n",
                             0),
              0u)
        << text.out;
    const test::CsvRows byDefault =
        test::ParseCsv(RunTool({"steepness", kChainsIndex, "--format", "csv"}).out);
    EXPECT_EQ(byDefault[1][9], "logit");
    EXPECT_EQ(byDefault[1][10], "default");
    // Guards against a link that is named in the output but has no effect on the numbers.
    EXPECT_NE(byDefault[1][3], top[3]) << "the link changes the figures";
}

TEST(SteepnessCommand, AFitsFolderReadsAsAnyCodaIndex)
{
    test::TempFolder folder;
    const std::string out = (folder / "fit").string();
    const CliRun fit = RunTool({"fit", kContests, "--out", out, "--chains", "2", "--samples", "30",
                                "--warmup", "20", "--seed", "4"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    const CliRun draws = RunTool({"steepness", out + "/CODAindex.txt", "--draws"});
    ASSERT_EQ(draws.exitCode, 0) << draws.err;
    const test::CsvRows rows = test::ParseCsv(draws.out);
    // Two chains of 30 samples and the header; the 20 warmup steps have no rows. Row 30 is thus
    // the last draw of chain 1 and row 31 the first of chain 2.
    ASSERT_EQ(rows.size(), 61u);
    // The third cell is compared with itself, so the check is on the chain and draw numbers and on
    // there being three cells.
    EXPECT_EQ(rows[30], (std::vector<std::string>{"1", "30", rows[30][2]}));
    EXPECT_EQ(rows[31], (std::vector<std::string>{"2", "1", rows[31][2]}));
    const test::CsvRows summary =
        test::ParseCsv(RunTool({"steepness", out + "/CODAindex.txt", "--format", "csv"}).out);
    EXPECT_EQ(summary.size(), 6u) << "the four individuals of the table";
}

// A fit's folder carries its link in fit.json: the draws are read under it
// whatever --link says, as the same draws elsewhere are read under that
// link when it is chosen.
TEST(SteepnessCommand, AFitsFolderIsReadUnderTheFitsOwnLink)
{
    test::TempFolder folder;
    const std::string out = (folder / "fit").string();
    const CliRun fit = RunTool({"fit", kContests, "--out", out, "--link", "probit", "--chains", "2",
                                "--samples", "30", "--warmup", "20", "--seed", "4"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    const std::string index = out + "/CODAindex.txt";
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda has
    // to return rows.
    const auto summary = [](const std::string& file, std::vector<std::string> options) {
        std::vector<std::string> args{"steepness", file, "--format", "csv"};
        args.insert(args.end(), options.begin(), options.end());
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return test::ParseCsv(run.out);
    };
    const test::CsvRows own = summary(index, {});
    ASSERT_EQ(own.size(), 6u);
    EXPECT_EQ(own[1][9], "probit");
    EXPECT_EQ(own[1][10], "fit");
    // Whole rows are compared, so the link and the source "fit" must stay as they were as well as
    // the figures.
    EXPECT_EQ(summary(index, {"--link", "logit"}), own) << "the fit's link wins over --link";
    const std::string text = RunTool({"steepness", index}).out;
    // The line breaks on both sides make this match a complete line.
    EXPECT_NE(text.find("\nLink: probit (the fit's own)\n"), std::string::npos) << text;

    // The same draws without their record: only --link says probit.
    std::filesystem::remove(out + "/fit.json");
    // This must come after the reads above, which need fit.json in the folder. Without it the same
    // draws fall back to logit.
    const test::CsvRows bare = summary(index, {});
    EXPECT_EQ(bare[1][9], "logit");
    EXPECT_EQ(bare[1][10], "default");
    const test::CsvRows chosen = summary(index, {"--link", "probit"});
    EXPECT_EQ(chosen[1][10], "chosen");
    // The first nine cells are the figures and what names them; the source in cell 10 rightly
    // differs, "chosen" against "fit". Equal text shows that the fit's own link and the same link
    // chosen by hand lead to the same numbers.
    for (std::size_t r = 1; r < own.size(); ++r)
        EXPECT_EQ(std::vector<std::string>(chosen[r].begin(), chosen[r].begin() + 9),
                  std::vector<std::string>(own[r].begin(), own[r].begin() + 9))
            << "row " << r;
}

// A wrong option ends with exit code 2, a message naming the option and nothing on stdout; a file
// that is refused ends with exit code 1.
TEST(SteepnessCommand, BadInputAsTheOtherCommandsTreatIt)
{
    const struct {
        std::vector<std::string> args;
        std::string named; // in the one line on stderr
    } cases[] = {
        {{"--link", "cloglog"}, "--link"},
        {{"--permutations", "5"}, "--permutations"},
        {{"--draws", "--format", "csv"}, "--format"},
        {{"--format", "xml"}, "--format"},
        {{"--focal", "9"}, "--focal"},
        {{"--chains", "x"}, "--chains"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"steepness", kChainsIndex};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(RunTool({"steepness"}).exitCode, 2) << "no file";

    // A refused file: the messages and exit code of every command.
    const std::string bad = std::string(TALLYMERE_CLI_FIXTURES) + "/bad/nan-value.txt";
    const CliRun refused = RunTool({"steepness", bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, RunTool({"report", bad}).err);

    test::TempFolder folder;
    // One variable and two draws: a single individual, which has no one to be ranked against. With
    // --focal 1 the fixed strength 0 joins it and makes the second.
    const auto one = folder.Write("one.csv", "\"\",\"d[1]\"\n\"1\",0.5\n\"2\",0.3\n");
    const CliRun alone = RunTool({"steepness", one.string()});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err, "The steepness needs at least two individuals.\n");
    EXPECT_EQ(RunTool({"steepness", one.string(), "--focal", "1"}).exitCode, 0)
        << "the focal individual makes two";
}

} // namespace
} // namespace tallymere
