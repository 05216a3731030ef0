// The ranks and pairs commands and the machine-readable report, checked
// against the definitions applied sample by sample to the file's values.

#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "NumberFields.h"
#include "analysis/Analysis.h"
#include "common/Capacity.h"
#include "input/CodaReader.h"
#include "input/SampleStore.h"

#include <algorithm>
#include <charconv>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CsvRows;
using test::JsonReader;
using test::ParseCsv;

using test::kCliFixtures;

using test::CliRun;
using test::RunTool;

// Everything the definitions say about one file, worked out slowly: each
// sample's strengths (the focal individual at 0), its ordering from
// FindOrder, and every count taken from those orderings one by one.
struct Reference {
    // The individuals, with the focal one counted in.
    int n = 0;
    std::int64_t samples = 0;
    // In how many samples individual i held rank r. Both indexes run from 1; row 0 and column 0
    // stay 0.
    std::vector<std::vector<std::int64_t>> atRank;    // [i][r]
    // In how many samples i was placed before j. For two different individuals [i][j] and [j][i]
    // add up to samples.
    std::vector<std::vector<std::int64_t>> above;     // [i][j]
    std::vector<std::vector<std::uint8_t>> orderings; // every sample's, in file order

    double Fraction(std::int64_t count) const
    {
        // Both counts become doubles before the division, as whole numbers would give 0 for every
        // fraction below 1. It needs at least one sample.
        return static_cast<double>(count) / static_cast<double>(samples);
    }
    // Adds up in whole numbers and divides once, so there is a single rounding. Two samples at
    // rank 1 and six at rank 3 give 20 / 8 = 2.5.
    double MeanRank(int i) const
    {
        std::int64_t sum = 0;
        for (int r = 1; r <= n; ++r)
            sum += r * atRank[i][r];
        return Fraction(sum);
    }
    // The smallest r with 40 cum(r) >= share x N / 40 (share 1 or 39).
    int Border(int i, int share) const
    {
        // Whole numbers keep the border exact. With eight samples, share 1 needs 40 cum >= 8, so
        // one sample is enough; share 39 needs 40 cum >= 312, so all eight are needed.
        std::int64_t cumulative = 0;
        for (int r = 1; r <= n; ++r) {
            cumulative += atRank[i][r];
            if (40 * cumulative >= share * samples)
                return r;
        }
        // The last rank's cumulative count is the number of samples, which meets both shares, so
        // this is reached only if the counts do not add up.
        return -1;
    }
};

// Reads the file and counts every sample; focal is 0 for none, or a number from 1 to the number of
// columns plus one. The reader and FindOrder are the program's own, so what is worked out
// separately here is the counting.
Reference Work(const std::string& file, int focal)
{
    const SampleStore store = ReadCodaFile(file);
    Reference ref;
    // The focal individual has no column in the file: three columns with a focal individual make
    // four.
    ref.n = store.ColumnsRead + (focal > 0 ? 1 : 0);
    ref.atRank.assign(ref.n + 1, std::vector<std::int64_t>(ref.n + 1, 0));
    ref.above = ref.atRank;
    for (int s = 0; s < store.SamplesPerColumn; ++s) {
        // Strengths are stored from place 1, by individual; place 0 is not used.
        std::vector<double> strengths(kTableSize + 1, 0.0);
        // Moves on only past individuals that have a column. With focal 2 and three columns,
        // individuals 1, 3 and 4 take columns 1, 2 and 3.
        int column = 1;
        for (int i = 1; i <= ref.n; ++i)
            strengths[i] = i == focal ? 0.0 : store.Column(column++)[s];
        // After FindOrder order[p] is the number of the individual at place p. Places count from 0
        // and ranks from 1, hence p + 1 below.
        std::vector<std::uint8_t> order(ref.n);
        FindOrder(ref.n, strengths.data(), order.data());
        ref.orderings.push_back(order);
        ++ref.samples;
        for (int p = 0; p < ref.n; ++p) {
            ++ref.atRank[order[p]][p + 1];
            // Looks only at later places, so a sample adds one to a single direction of each pair.
            for (int q = p + 1; q < ref.n; ++q)
                ++ref.above[order[p]][order[q]];
        }
    }
    return ref;
}

// One file with the focal individual to run it under and the labels expected in the output.
struct FileCase {
    const char* name;
    const char* file;
    int focal; // 0: none
    // Expected, not passed on: Arguments gives no --labels, so these are the letters the tool
    // chooses itself.
    std::vector<std::string> labels;
};

// ties.txt: four individuals over eight samples, most of them with equal
// strengths (three-way and four-way ties) that only the exchange rule
// orders. focal-ties.txt: three columns; with --focal 2 individual 2 takes
// part at 0, and several values are exactly 0, tying with it.
// two-samples.txt: four columns of two samples, so each rank interval
// border falls on a single sample.
const std::vector<FileCase> kFiles{
    {"ties", "ties.txt", 0, {"a", "b", "c", "d"}},
    {"focal individual 2 tied with zeros", "focal-ties.txt", 2, {"a", "b", "c", "d"}},
    {"focal individual last", "focal-ties.txt", 4, {"a", "b", "c", "d"}},
    {"only two samples", "two-samples.txt", 0, {"a", "b", "c", "d"}},
};

// Builds the command line for one case. --focal is left out when the case has none, because the
// tool refuses the value 0, as a test below checks.
std::vector<std::string> Arguments(const char* command, const FileCase& c, const char* format)
{
    std::vector<std::string> args{command, kCliFixtures + c.file, "--format", format};
    if (c.focal > 0) {
        args.push_back("--focal");
        args.push_back(std::to_string(c.focal));
    }
    return args;
}

// Compares with plain equality and no tolerance: the printed digits must read back to the very
// double that Reference computes.
TEST(RanksCommand, CsvMatchesTheDefinitionsToTheLastDigit)
{
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        const Reference ref = Work(kCliFixtures + c.file, c.focal);
        const CliRun run = RunTool(Arguments("ranks", c, "csv"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const CsvRows rows = ParseCsv(run.out);
        // The header and one row for each individual, the focal one included.
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(ref.n + 1));
        std::vector<std::string> header{"individual", "label", "mean_rank", "rank_low",
                                        "rank_high"};
        for (int r = 1; r <= ref.n; ++r)
            header.push_back("p_rank_" + std::to_string(r));
        EXPECT_EQ(rows[0], header);
        for (int i = 1; i <= ref.n; ++i) {
            // Rows follow the individuals' numbers, not their ranks, so row i is individual i.
            const auto& row = rows[static_cast<std::size_t>(i)];
            ASSERT_EQ(row.size(), header.size());
            EXPECT_EQ(row[0], std::to_string(i));
            EXPECT_EQ(row[1], c.labels[static_cast<std::size_t>(i - 1)]);
            EXPECT_EQ(test::WholeNumber(row[2]), ref.MeanRank(i)) << "individual " << i;
            // Share 1 is the lower border of the rank interval, at 1/40 of the samples, and share
            // 39 the upper, at 39/40; between them lie 95 percent.
            EXPECT_EQ(row[3], std::to_string(ref.Border(i, 1))) << "individual " << i;
            EXPECT_EQ(row[4], std::to_string(ref.Border(i, 39))) << "individual " << i;
            // Five columns come before the rank probabilities, at places 0 to 4, so rank r is at 4
            // + r.
            for (int r = 1; r <= ref.n; ++r)
                EXPECT_EQ(test::WholeNumber(row[static_cast<std::size_t>(4 + r)]),
                          ref.Fraction(ref.atRank[i][r]))
                    << "individual " << i << " rank " << r;
        }
    }
}

TEST(PairsCommand, CsvMatchesTheDefinitionsToTheLastDigit)
{
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        const Reference ref = Work(kCliFixtures + c.file, c.focal);
        const CliRun run = RunTool(Arguments("pairs", c, "csv"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const CsvRows rows = ParseCsv(run.out);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(ref.n + 1));
        EXPECT_EQ(rows[0][2], "p_above_1");
        for (int i = 1; i <= ref.n; ++i) {
            const auto& row = rows[static_cast<std::size_t>(i)];
            // The number and the label, then one column for each individual; so individual j is at
            // place 1 + j.
            ASSERT_EQ(row.size(), static_cast<std::size_t>(ref.n + 2));
            for (int j = 1; j <= ref.n; ++j) {
                const std::string& cell = row[static_cast<std::size_t>(1 + j)];
                // Nobody is placed above itself, so the diagonal is left empty instead of showing
                // a 0 that could be read as a probability.
                if (i == j)
                    EXPECT_EQ(cell, "");
                else
                    EXPECT_EQ(test::WholeNumber(cell), ref.Fraction(ref.above[i][j]))
                        << i << " above " << j;
            }
        }
    }
}

TEST(RanksCommand, JsonHoldsTheSameNumbersByName)
{
    // The case with focal individual 2, so the names in the JSON are checked where columns and
    // individuals do not run alike.
    const FileCase& c = kFiles[1];
    const Reference ref = Work(kCliFixtures + c.file, c.focal);
    const auto ranks = JsonReader::Parse(RunTool(Arguments("ranks", c, "json")).out);
    const auto pairs = JsonReader::Parse(RunTool(Arguments("pairs", c, "json")).out);
    EXPECT_EQ(ranks["samples"].number, static_cast<double>(ref.samples));
    for (int i = 1; i <= ref.n; ++i) {
        // JSON lists count from 0 and the individuals from 1, hence i - 1 here and j - 1 below.
        const auto& row = ranks["individuals"][static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(row["individual"].number, i);
        EXPECT_EQ(row["mean_rank"].number, ref.MeanRank(i));
        EXPECT_EQ(row["rank_low"].number, ref.Border(i, 1));
        EXPECT_EQ(row["rank_high"].number, ref.Border(i, 39));
        const auto& pairRow = pairs["individuals"][static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= ref.n; ++j) {
            const auto k = static_cast<std::size_t>(j - 1);
            EXPECT_EQ(row["p_rank"][k].number, ref.Fraction(ref.atRank[i][j]));
            // The diagonal is null, the counterpart of the empty cell in the CSV.
            if (i == j)
                EXPECT_TRUE(pairRow["p_above"][k].IsNull());
            else
                EXPECT_EQ(pairRow["p_above"][k].number, ref.Fraction(ref.above[i][j]));
        }
    }
}

TEST(RanksCommand, TextIsATableWithLabels)
{
    // Two labels for four individuals: the first two take them and the others keep their own
    // letters, which the row of individual 3 shows.
    const CliRun ranks = RunTool({"ranks", kCliFixtures + "ties.txt", "--labels", "Ada,Bea"});
    ASSERT_EQ(ranks.exitCode, 0) << ranks.err;
    EXPECT_NE(ranks.out.find("\n1           Ada "), std::string::npos) << ranks.out;
    EXPECT_NE(ranks.out.find("\n3           c   "), std::string::npos) << ranks.out;
    const CliRun pairs = RunTool({"pairs", kCliFixtures + "ties.txt", "--labels", "Ada,Bea"});
    ASSERT_EQ(pairs.exitCode, 0) << pairs.err;
    EXPECT_NE(
        pairs.out.find(
            "\nIndividual  Label     Ada     Bea       c       d\n1           Ada         -  "),
        std::string::npos)
        << pairs.out;
}

// The distinct orderings in report order, worked out from the definitions:
// by count, higher first; of equal counts, the one first seen later first.
TEST(ReportCommand, CsvListsTheOrderingsInReportOrderAtFullPrecision)
{
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        const Reference ref = Work(kCliFixtures + c.file, c.focal);
        // Kept in order of first appearance, because the map sorts its keys and would lose that
        // order, which decides between equal counts.
        std::vector<std::vector<std::uint8_t>> distinct;
        std::map<std::vector<std::uint8_t>, std::int32_t> counts;
        for (const auto& order : ref.orderings)
            if (counts[order]++ == 0)
                distinct.push_back(order);
        std::vector<std::size_t> place(distinct.size());
        for (std::size_t k = 0; k < place.size(); ++k)
            place[k] = k;
        // Sorts places and not the orderings, so that a > b can mean first seen later. Counts of
        // 3, 2 and 3 give the places 2, 0, 1. No two places compare equal, so the sort has one
        // possible result.
        std::sort(place.begin(), place.end(), [&](std::size_t a, std::size_t b) {
            const auto countA = counts[distinct[a]];
            const auto countB = counts[distinct[b]];
            return countA != countB ? countA > countB : a > b;
        });

        const CliRun run = RunTool(Arguments("report", c, "csv"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const CsvRows rows = ParseCsv(run.out);
        ASSERT_EQ(rows.size(), distinct.size() + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"ordering", "count", "probability",
                                                     "cumulative_probability"}));
        double cumulative = 0.0;
        for (std::size_t k = 0; k < place.size(); ++k) {
            const auto& order = distinct[place[k]];
            std::string labels;
            // The ordering holds numbers from 1, the labels start at 0; a blank goes between
            // labels but not before the first.
            for (const std::uint8_t individual : order)
                labels += (labels.empty() ? "" : " ") + c.labels[individual - 1];
            const std::int32_t count = counts[order];
            const long double probability =
                static_cast<long double>(count) / static_cast<long double>(ref.samples);
            // Adds in long double and rounds back to double after every row. The order of these
            // roundings can change the last digit where long double is wider, and the comparison
            // below is exact, so it must not be rearranged.
            cumulative = static_cast<double>(probability + static_cast<long double>(cumulative));
            const auto& row = rows[k + 1];
            EXPECT_EQ(row[0], labels);
            EXPECT_EQ(row[1], std::to_string(count));
            EXPECT_EQ(test::WholeNumber(row[2]), static_cast<double>(probability));
            EXPECT_EQ(test::WholeNumber(row[3]), cumulative);
        }
    }
}

TEST(ReportCommand, TextFormatIsTheDefaultReport)
{
    const std::string file = kCliFixtures + "ties.txt";
    const CliRun plain = RunTool({"report", file});
    const CliRun text = RunTool({"report", file, "--format", "text"});
    ASSERT_EQ(plain.exitCode, 0);
    // Leaving --format out and asking for text must give the same report, character for character.
    EXPECT_EQ(text.out, plain.out);
    const auto json = JsonReader::Parse(RunTool({"report", file, "--format", "json"}).out);
    EXPECT_EQ(json["samples"].number, 8.0);
    EXPECT_EQ(json["orderings"][0]["individuals"].items.size(), 4U);
}

TEST(RankCommands, OptionsThatDoNotFitExitTwoNamingTheOption)
{
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* option;
    };
    const std::string file = kCliFixtures + "two-samples.txt";
    // The file has four columns, so a focal individual makes five and 6 lies beyond them; without
    // one, five labels are one too many. Format names must match in case, so CSV is refused.
    const std::vector<Row> rows{
        {"unknown format for ranks", {"ranks", file, "--format", "xml"}, "--format"},
        {"unknown format for report", {"report", file, "--format", "CSV"}, "--format"},
        {"focal beyond the individuals", {"pairs", file, "--focal", "6"}, "--focal"},
        {"focal 0", {"ranks", file, "--focal", "0"}, "--focal"},
        {"more labels than individuals", {"ranks", file, "--labels", "a,b,c,d,e"}, "--labels"},
        {"format without a value", {"pairs", file, "--format"}, "--format"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = RunTool(row.args);
        // Exit code 2 marks a wrong option, and stdout stays empty, so a script cannot take a
        // partial table for a result.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(row.option), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(RankCommands, ARefusedFileFailsAsTheReportDoes)
{
    for (const char* bad : {"bad/bad-token-inside-column.txt", "bad/empty.txt", "missing.txt"}) {
        SCOPED_TRACE(bad);
        const CliRun report = RunTool({"report", kCliFixtures + bad});
        // The report's failure is the standard for the runs below, so it must really fail;
        // otherwise a file that all commands accept would be compared as if it were refused.
        ASSERT_NE(report.exitCode, 0);
        for (const char* command : {"ranks", "pairs"}) {
            for (const char* format : {"text", "csv", "json"}) {
                // The format must not matter: even with json asked for, the error is the report's
                // plain text on stderr.
                const CliRun run = RunTool({command, kCliFixtures + bad, "--format", format});
                EXPECT_EQ(run.exitCode, report.exitCode) << command << " " << format;
                EXPECT_EQ(run.err, report.err) << command << " " << format;
                EXPECT_EQ(run.out, "");
            }
        }
    }
}

} // namespace
} // namespace tallymere
