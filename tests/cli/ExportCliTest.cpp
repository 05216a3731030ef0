// tallymere-cli export: the report's figures against the other commands'
// CSV output for the same files and options, a fit's folder with its
// contest table, and paths that cannot be written.

#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniHtml.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::RunTool;

using test::kContests;

// The table of the report whose header starts with `first` (the `skip`-th
// such), or fails the test.
const test::MiniTable& TableStartingWith(const test::MiniHtmlDocument& doc,
                                         const std::string& first, std::size_t skip = 0)
{
    // The && chain lowers skip only at tables whose header matches. With skip = 2, two matching
    // tables are passed over and the third is returned. The reference points into doc, which must
    // outlive it.
    for (const test::MiniTable& table : doc.tables)
        if (!table.header.empty() && table.header.front() == first && skip-- == 0)
            return table;
    // This failure does not stop the test. The caller goes on with an empty table, which then
    // fails the row count in ExpectColumn unless zero rows are expected.
    ADD_FAILURE() << "no table " << first;
    // Static, so that the returned reference stays valid after the function ends.
    static const test::MiniTable none;
    return none;
}

// Every title of the shown column `shown` equals the CSV column `csvName`
// of `csv`, row for row, and the table has `rows` rows.
void ExpectColumn(const test::MiniTable& table, const std::string& shown, const std::string& csv,
                  const std::string& csvName, std::size_t rows)
{
    const test::CsvRows cells = test::ParseCsv(csv);
    // An ASSERT leaves only this helper, not the test that called it, so the columns checked after
    // it are still compared.
    ASSERT_EQ(table.rows.size(), rows) << shown;
    const auto column = std::find(table.header.begin(), table.header.end(), shown);
    const auto csvColumn = std::find(cells.front().begin(), cells.front().end(), csvName);
    ASSERT_NE(column, table.header.end()) << shown;
    ASSERT_NE(csvColumn, cells.front().end()) << csvName;
    // The table keeps its header apart from its rows while the CSV has it as row 0, hence r
    // against r + 1. The cell's title is compared, not its shown text. A row that is too short
    // makes at() throw, which googletest reports as a failure.
    for (std::size_t r = 0; r < rows; ++r)
        EXPECT_EQ(table.rows[r].at(static_cast<std::size_t>(column - table.header.begin())).title,
                  cells.at(r + 1).at(static_cast<std::size_t>(csvColumn - cells.front().begin())))
            << shown << " row " << r;
}

TEST(ExportCommand, TheReportShowsWhatTheOtherCommandsPrint)
{
    test::TempFolder folder;
    const std::string out = (folder / "report.html").string();
    // These arguments go to export and to the commands it is compared with; figures can only agree
    // if both sides get the same draws, focal individual and labels. The labels hold characters
    // that HTML must escape.
    const std::vector<std::string> analysis{test::kChainsIndex, "--focal", "2", "--labels",
                                            "x<y,b&c"};
    std::vector<std::string> args{"export"};
    args.insert(args.end(), analysis.begin(), analysis.end());
    args.insert(args.end(), {"--html", out});
    const auto run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Wrote " + out), std::string::npos);
    const test::MiniHtmlDocument doc = test::ParseMiniHtml(test::ReadAll(out));
    // The parser's complaints are checked first, because figures taken from a badly formed page
    // would mean little.
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();

    const auto csvOf = [&](const std::string& command) {
        std::vector<std::string> commandArgs{command};
        commandArgs.insert(commandArgs.end(), analysis.begin(), analysis.end());
        if (command != "diagnose")
            commandArgs.insert(commandArgs.end(), {"--format", "csv"});
        // diagnose gets the index file alone, so the arguments gathered above are replaced as a
        // whole. Its output is read as CSV without asking for a format.
        if (command == "diagnose")
            commandArgs = {"diagnose", test::kChainsIndex};
        const auto printed = RunTool(commandArgs);
        // The lambda returns a value, so a fatal ASSERT would not compile here.
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        return printed.out;
    };
    const std::string ranks = csvOf("ranks");
    const std::size_t individuals = test::ParseCsv(ranks).size() - 1;
    // Several tables of the report start with "Individual" and are told apart by position: skip 1
    // is the strengths, 2 the ranks and 3 the win sums. A new table with that first column placed
    // ahead of them shifts these numbers.
    const test::MiniTable& rankTable = TableStartingWith(doc, "Individual", 2);
    ExpectColumn(rankTable, "Mean rank", ranks, "mean_rank", individuals);
    ExpectColumn(rankTable, "95% to", ranks, "rank_high", individuals);
    const std::string strengths = csvOf("strengths");
    const test::MiniTable& strengthTable = TableStartingWith(doc, "Individual", 1);
    ExpectColumn(strengthTable, "Median", strengths, "q50", individuals);
    ExpectColumn(strengthTable, "97.5%", strengths, "q97.5", individuals);
    const std::string orderings = csvOf("report");
    // The report is expected to list no more than 31 orderings, while the CSV may hold more: 40
    // orderings in the CSV give min(31, 40) = 31 rows to compare, and 24 give 24.
    const std::size_t listed = std::min<std::size_t>(31, test::ParseCsv(orderings).size() - 1);
    ExpectColumn(TableStartingWith(doc, "Rank"), "Probability", orderings, "probability", listed);
    ExpectColumn(TableStartingWith(doc, "Rank"), "Cumulative", orderings, "cumulative_probability",
                 listed);
    const std::string diagnostics = csvOf("diagnose");
    ExpectColumn(TableStartingWith(doc, "Variable"), "R-hat", diagnostics, "rhat",
                 test::ParseCsv(diagnostics).size() - 1);
    // The Bayesian steepness stands alone, the win sums in their own table
    // after the rank table: the CSV's first row, then the rest.
    const std::string steepness = csvOf("steepness");
    ExpectColumn(TableStartingWith(doc, "Measure"), "Mean", steepness, "mean", 1);
    const std::size_t firstEnd = steepness.find('\n');
    // Cuts the first data row out and keeps the header, so that ExpectColumn can still find its
    // column by name. From "h\nA\nB\n" the first part is "h\n" and the second, after the next line
    // break, "B\n", which gives "h\nB\n".
    const std::string winSums = steepness.substr(0, firstEnd + 1) +
                                steepness.substr(steepness.find('\n', firstEnd + 1) + 1);
    ExpectColumn(TableStartingWith(doc, "Individual", 3), "Mean", winSums, "mean", individuals);
    ExpectColumn(TableStartingWith(doc, "Individual", 3), "97.5%", winSums, "q97.5", individuals);
    // The labels given reach the report escaped and read back whole.
    EXPECT_NE(doc.text.find("x<y"), std::string::npos);
    EXPECT_NE(doc.text.find("b&c"), std::string::npos);
}

TEST(ExportCommand, AFitsFolderBringsItsContestTableAndSettings)
{
    test::TempFolder folder;
    const std::string dir = (folder / "fit").string();
    const auto fit = RunTool({"fit", kContests, "--out", dir, "--chains", "2", "--samples", "200",
                              "--warmup", "50", "--seed", "5"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    const std::string out = (folder / "fit.html").string();
    // Only the index file is named here, not the contest table. Figures that match those of
    // hierarchy below therefore show that export found the table through the fit's folder.
    const auto run = RunTool({"export", dir + "/CODAindex.txt", "--html", out, "--randomizations",
                              "100", "--seed", "9"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::MiniHtmlDocument doc = test::ParseMiniHtml(test::ReadAll(out));
    // The p-values come from random draws, so the number of randomizations and the seed must be
    // the same as in the export above.
    const auto measures = RunTool(
        {"hierarchy", kContests, "--randomizations", "100", "--seed", "9", "--format", "csv"});
    ASSERT_EQ(measures.exitCode, 0);
    ExpectColumn(TableStartingWith(doc, "Measure"), "p", measures.out, "p_value", 6);
    ExpectColumn(TableStartingWith(doc, "Measure"), "Value", measures.out, "value", 6);
    // The counts and the seed repeat the options of the fit, which were not given to export, so
    // they too must come from the folder.
    for (const char* phrase : {"2 chains of 200 kept draws each followed 50 warm-up sweeps; seed 5",
                               "Dogwood-the-elder", "logistic function"})
        EXPECT_NE(doc.text.find(phrase), std::string::npos) << phrase;
    // Named by the study's table, not by the folder's index file.
    const std::string title =
        "Tallymere report: " + std::filesystem::path(kContests).filename().string() + " (fit)";
    EXPECT_NE(doc.text.find(title), std::string::npos) << title;
}

TEST(ExportCommand, RefusesWhatCannotBeWrittenAndLeavesNoFile)
{
    test::TempFolder folder;
    // The parent folder is deliberately not created: export has to refuse the path and not make
    // the folder itself.
    const std::string missing = (folder / "no-such-folder" / "r.html").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        // Looked for anywhere in standard error, so it may be just a telling part of the message.
        std::string says;
    };
    // Paths that cannot be read or written give exit code 1, a missing --html gives 2. Joining an
    // empty name to the folder gives a path that ends in a separator and so names the folder
    // itself.
    const std::vector<Case> cases{
        {{"export", test::kChainsIndex, "--html", missing},
         1,
         "Cannot write the report to \"" + missing},
        {{"export", test::kChainsIndex, "--html", (folder / "").string()}, 1, "it is a folder"},
        {{"export", (folder / "absent.txt").string(), "--html", (folder / "r.html").string()},
         1,
         "absent.txt"},
        {{"export", test::kChainsIndex}, 2, "--html"}};
    for (const Case& c : cases) {
        const auto run = RunTool(c.args);
        // The last argument is printed to tell the cases apart when one fails.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Nothing was left behind: no report, no temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(folder / ""));
}

} // namespace
} // namespace tallymere
