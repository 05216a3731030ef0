// The strengths command, its figures checked against the definitions worked
// out slowly from the draws in the files.

#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "NumberFields.h"
#include "StrengthReference.h"
#include "TempFolder.h"
#include "common/DecimalToDouble.h"

#include <charconv>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::CsvRows;
using test::ParseCsv;
using test::RunTool;

using test::kCliFixtures;
// Cells 0 and 1 name the individual and cells 2 to 8 are figures. The names from index 2 on also
// serve as keys into the JSON, so they must match both forms.
const std::vector<std::string> kStrengthsHeader{"individual", "label", "mean", "sd",   "q2.5",
                                                "q25",        "q50",   "q75",  "q97.5"};

// The values of the "iteration value" lines first..last (1-based) of a file.
std::vector<double> ValuesOfLines(const std::string& path, int first, int last)
{
    // Lines are counted from 1 and both ends are included, so 7 and 12 give six values. A file
    // that ends before `last` gives fewer values without an error.
    std::ifstream file(path);
    std::string line;
    std::vector<double> values;
    for (int number = 1; std::getline(file, line) && number <= last; ++number) {
        if (number < first)
            continue;
        std::istringstream fields(line);
        std::string iteration, value;
        fields >> iteration >> value;
        values.push_back(DecimalToDouble(value).value());
    }
    return values;
}

// Turns one CSV row back into the struct that the reference fills, so that the two can be compared
// field by field. The label in cell 1 is left to the caller. `focal` is set to false because the
// focal individual's row is checked apart and does not come through here.
IndividualStrength StrengthRowOf(const std::vector<std::string>& cells)
{
    const auto figure = [&](std::size_t k) {
        // An empty cell stands for a figure that has no value and is read as NaN, the other cells
        // as numbers.
        return cells[k].empty() ? std::numeric_limits<double>::quiet_NaN()
                                : test::WholeNumber(cells[k]);
    };
    return {.individual = std::stoi(cells[0]),
            .focal = false,
            .mean = figure(2),
            .sd = figure(3),
            .q2_5 = figure(4),
            .q25 = figure(5),
            .q50 = figure(6),
            .q75 = figure(7),
            .q97_5 = figure(8)};
}

// One command line with what it should yield. `draws` and `labels` run side by side, one entry to
// each individual and the focal one included, so their sizes must agree.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    // draws[k - 1]: individual k's draws as the files hold them; empty for
    // the focal individual.
    std::vector<std::vector<double>> draws;
    std::vector<std::string> labels;
};

std::vector<CommandCase> CommandCases()
{
    const std::string focalTies = kCliFixtures + "focal-ties.txt";
    const std::string chains = kCliFixtures + "chains/";
    const auto pooled = [&](int variable) {
        const int first = 21 * (variable - 1) + 1;
        std::vector<double> draws = ValuesOfLines(chains + "CODAchain1.txt", first, first + 20);
        const auto third = ValuesOfLines(chains + "CODAchain3.txt", first, first + 20);
        draws.insert(draws.end(), third.begin(), third.end());
        return draws;
    };
    return {
        {"focal individual 2, named by the labels given",
         {"strengths", focalTies, "--focal", "2", "--labels", "Ann,Bea,Cy,Dot"},
         {ValuesOfLines(focalTies, 1, 6),
          {},
          ValuesOfLines(focalTies, 7, 12),
          ValuesOfLines(focalTies, 13, 18)},
         {"Ann", "Bea", "Cy", "Dot"}},
        {"chains 1 and 3 of a CODA index, pooled in that order",
         {"strengths", chains + "CODAindex.txt", "--chains", "1,3"},
         {pooled(1), pooled(2), pooled(3), pooled(4)},
         {"a", "b", "c", "d"}},
    };
}

// Takes the draws straight from the files, works out the figures with the reference and compares
// them with the command's rows. The row count is asserted first since the loop indexes rows by
// individual.
TEST(StrengthsCommand, CsvRowsInNumberOrderEqualTheDefinitions)
{
    for (const CommandCase& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.insert(args.end(), {"--format", "csv"});
        const CliRun run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const CsvRows rows = ParseCsv(run.out);
        ASSERT_EQ(rows.size(), c.draws.size() + 1);
        EXPECT_EQ(rows[0], kStrengthsHeader);
        for (std::size_t k = 1; k <= c.draws.size(); ++k) {
            SCOPED_TRACE("individual " + std::to_string(k));
            ASSERT_EQ(rows[k].size(), kStrengthsHeader.size());
            EXPECT_EQ(rows[k][0], std::to_string(k));
            EXPECT_EQ(rows[k][1], c.labels[k - 1]);
            const auto& draws = c.draws[k - 1];
            // No draws marks the focal individual. Its strength is fixed, so the mean, the sd and
            // the five quantiles must all be printed as a plain 0; the text is compared, so 0.0
            // would not pass.
            if (draws.empty()) {
                const std::vector<std::string> zeros(7, "0");
                EXPECT_EQ(std::vector<std::string>(rows[k].begin() + 2, rows[k].end()), zeros);
                // Goes on to the next individual, as there are no draws here to give the
                // reference.
                continue;
            }
            IndividualStrength want = test::StrengthReference(draws);
            want.draws = 0; // not in the CSV
            // The reference is given draws and no number, so the individual is filled in here to
            // match the one read from cell 0.
            want.individual = static_cast<int>(k);
            test::ExpectSameFigures(StrengthRowOf(rows[k]), want);
        }
    }
}

// The JSON and text forms carry the same figures, the focal individual
// marked; the CSV is the reference here, checked above.
TEST(StrengthsCommand, JsonAndTextAgreeWithTheCsv)
{
    // The first case is taken because it has a focal individual, which the JSON flag and the
    // sentence in the text form both need.
    const CommandCase c = CommandCases().front();
    // Runs the case in one format and returns its output. The exit code is checked with EXPECT
    // because a lambda that returns a value cannot hold a fatal assertion.
    const auto run = [&](const char* format) {
        auto args = c.args;
        args.insert(args.end(), {"--format", format});
        const CliRun done = RunTool(args);
        EXPECT_EQ(done.exitCode, 0) << done.err;
        return done.out;
    };
    const CsvRows csv = ParseCsv(run("csv"));
    const test::Json json = test::JsonReader::Parse(run("json"));
    // 18 value lines over three variables make 6 samples; the focal individual adds none.
    EXPECT_EQ(json["samples"].number, 6.0);
    const auto& individuals = json["individuals"].items;
    ASSERT_EQ(individuals.size(), 4U);
    for (std::size_t k = 1; k <= 4; ++k) {
        const test::Json& item = individuals[k - 1];
        EXPECT_EQ(item["individual"].number, static_cast<double>(k));
        EXPECT_EQ(item["label"].text, c.labels[k - 1]);
        // Individual 2 alone carries the flag, and it has an entry in the list like the others.
        EXPECT_EQ(item["focal"].boolean, k == 2);
        // Starts at 2 because the individual and its label are compared above. The doubles must be
        // exactly equal, so the two forms may not round differently.
        for (std::size_t f = 2; f < kStrengthsHeader.size(); ++f)
            EXPECT_EQ(item[kStrengthsHeader[f]].number, test::WholeNumber(csv[k][f]))
                << kStrengthsHeader[f];
    }
    const std::string text = run("text");
    EXPECT_TRUE(text.starts_with("Posterior strengths over 6 samples\n")) << text;
    EXPECT_NE(text.find("Individual 2 is the focal individual: its strength is fixed at 0.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(RunTool(c.args).out, text); // text is the default
}

// The names of a labels file label the rows in full, as ranks labels them.
TEST(StrengthsCommand, RowsCarryTheFullNames)
{
    test::TempFolder folder;
    const std::string names =
        folder.Write("names.txt", "Alexandra the Great\nCleo\nDot, of the hill\n").string();
    // The third name holds a comma, so it has to be quoted in the CSV to come back as one cell and
    // not shift the figures after it.
    const CliRun run = RunTool(
        {"strengths", kCliFixtures + "three.txt", "--labels-file", names, "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const CsvRows rows = ParseCsv(run.out);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[1][1], "Alexandra the Great");
    EXPECT_EQ(rows[2][1], "Cleo");
    EXPECT_EQ(rows[3][1], "Dot, of the hill");
    const CliRun ranks =
        RunTool({"ranks", kCliFixtures + "three.txt", "--labels-file", names, "--format", "csv"});
    // The same labels file goes through ranks, which must print that name the same way.
    EXPECT_EQ(ParseCsv(ranks.out)[3][1], rows[3][1]);
}

// Failures read as those of the other commands on the same input.
TEST(StrengthsCommand, RefusesWhatRanksRefusesWithTheSameMessageAndCode)
{
    const std::string three = kCliFixtures + "three.txt";
    const std::vector<std::vector<std::string>> cases{
        {kCliFixtures + "bad/nan-value.txt"},
        {kCliFixtures + "bad/empty.txt"},
        {kCliFixtures + "no-such-file.txt"},
        {three, "--format", "xml"},
        {three, "--focal", "9"},
        {three, "--labels", "a,b,c,d,e"},
        {three, "--chains", "x"},
    };
    // Each tail goes unchanged to both commands, so the code and message of ranks are the expected
    // values and no message is spelled out here.
    for (const auto& tail : cases) {
        SCOPED_TRACE(tail.front() + (tail.size() > 1 ? " " + tail[1] : std::string()));
        std::vector<std::string> strengths{"strengths"}, ranks{"ranks"};
        strengths.insert(strengths.end(), tail.begin(), tail.end());
        ranks.insert(ranks.end(), tail.begin(), tail.end());
        const CliRun mine = RunTool(strengths);
        const CliRun theirs = RunTool(ranks);
        // Needed beside the comparison below: two runs that both succeeded would have equal exit
        // codes as well.
        EXPECT_NE(mine.exitCode, 0);
        EXPECT_EQ(mine.exitCode, theirs.exitCode);
        EXPECT_FALSE(mine.err.empty());
        EXPECT_EQ(mine.err, theirs.err);
        EXPECT_EQ(mine.out, "");
    }
    // The loop compares the two commands with each other; this pins the code itself, 1 for a file
    // with unusable content.
    const CliRun bad = RunTool({"strengths", kCliFixtures + "bad/nan-value.txt"});
    EXPECT_EQ(bad.exitCode, 1);
}

} // namespace
} // namespace tallymere
