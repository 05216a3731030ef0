// tallymere-cli on sampler output other than one CODA file: several files,
// --vars, --chains and the diagnose command.
#include "CliFixtures.h"
#include "CliRunner.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "TempFolder.h"
#include "analysis/Analysis.h"
#include "analysis/Diagnostics.h"
#include "workspace/Loading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::ReadAll;
using test::RunTool;

// Runs the command-line tool on sampler output in several layouts and checks its exit code, stdout
// and stderr. Several tests take the expected text from the same command run on an equivalent CODA
// file, which holds the layouts to one another and not to a stored printout. Diagnostics are
// compared with a reference table instead, and Monte Carlo errors with figures worked out
// in-process from the index the tool is given. Small tables go to a temporary folder of the test's
// own.
const std::string kFormats = std::string(TALLYMERE_FORMAT_FIXTURES) + "/";

// Each format's fixture holds the chains of equivalent.txt, one after
// another in that file; so every command prints the same.
TEST(FormatsCliTest, EveryFormatReportsAsTheEquivalentCodaFile)
{
    // Each inner list holds the file arguments of one run. The JAGS entries name a single file,
    // the index or the first chain, so they can match the whole equivalent.txt only if the tool
    // finds the other files itself.
    const std::vector<std::vector<std::string>> loads = {
        {kFormats + "jags/CODAindex.txt"},
        {kFormats + "jags/CODAchain1.txt"},
        {kFormats + "stan/cmdstan-1.csv", kFormats + "stan/cmdstan-2.csv"},
        {kFormats + "stan/rstan-1.csv", kFormats + "stan/rstan-2.csv"},
        {kFormats + "r/draws.csv"},
    };
    for (const std::string command : {"report", "posterior"}) {
        std::vector<std::string> extra;
        if (command == "posterior")
            extra = {"--order", "2 > 1,3", "--labels", "1,2,3"};
        std::vector<std::string> args = {command, kFormats + "equivalent.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto expected = RunTool(args);
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        for (const auto& files : loads) {
            // The list is rebuilt for each format; appending to the previous one would load the
            // files of two formats at once.
            args = {command};
            args.insert(args.end(), files.begin(), files.end());
            args.insert(args.end(), extra.begin(), extra.end());
            const auto run = RunTool(args);
            EXPECT_EQ(run.exitCode, 0) << files.front() << run.err;
            EXPECT_EQ(run.out, expected.out) << files.front();
            EXPECT_EQ(run.err, "");
        }
    }
}

// The JAGS fixture under a run's own names reports as the equivalent CODA
// file, chosen whole (chains in the order of their numbers) or by its index
// alone; with no chain file beside it, the index says what it looked for.
TEST(FormatsCliTest, AJagsRunLoadsUnderItsOwnNames)
{
    const test::TempFolder folder;
    const std::string index =
        folder.Write("jags30.index", ReadAll(kFormats + "jags/CODAindex.txt"));
    const std::string chain1 =
        folder.Write("jags30-chain1.coda", ReadAll(kFormats + "jags/CODAchain1.txt"));
    const std::string chain2 =
        folder.Write("jags30-chain2.coda", ReadAll(kFormats + "jags/CODAchain2.txt"));
    const auto expected = RunTool({"report", kFormats + "equivalent.txt"});
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"report", index}, {"report", chain2, index, chain1}}) {
        const auto run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected.out) << args.size();
        EXPECT_EQ(run.err, "");
    }

    // The first folder still holds the chain files, so the index would find them there. The copy
    // keeps its name because three of the four names in the message start with its stem, jags30.
    const test::TempFolder lonely;
    const std::string alone = lonely.Write("jags30.index", ReadAll(index));
    const auto refused = RunTool({"report", alone});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "There is no chain file beside \"jags30.index\"; looked for "
                           "\"jags30chain1.index\", \"jags30-chain1.coda\", \"jags30chain1.txt\" "
                           "and \"CODAchain1.txt\".\n");
}

// Chain 2 alone, and the deviance family, are the CODA files holding just
// those draws.
TEST(FormatsCliTest, VarsAndChainsChooseWhatIsAnalysed)
{
    const test::TempFolder folder;
    // Rows 1 and 2 are chain 1, rows 3 to 5 chain 2. d[1] is the larger in 2 of the 3 draws of
    // chain 2, against 3 of 5 over both chains, so ignoring --chains would change the report.
    const std::string table = folder.Write(
        "draws.csv", "\"d[1]\",\"d[2]\",\"e[1]\",\"e[2]\",\".chain\"\n"
                     "0.1,0.2,5,6,1\n0.3,0.1,6,5,1\n0.5,0.9,7,1,2\n0.8,0.6,2,8,2\n0.7,0.4,3,3,2\n");
    // An iteration number going back to 1 starts the next variable, so this is d[1] = 0.5, 0.8,
    // 0.7 and then d[2] = 0.9, 0.6, 0.4. The e columns are left out because d is the family
    // analysed without --vars.
    const std::string chain2 =
        folder.Write("chain2.txt", "1 0.5\n2 0.8\n3 0.7\n1 0.9\n2 0.6\n3 0.4\n");
    // Both chains stay in, so their 2 and 3 draws run on as iterations 1 to 5. In the last draw
    // e[1] and e[2] are both 3, which brings a tie into the comparison.
    const std::string familyE =
        folder.Write("e.txt", "1 5\n2 6\n3 7\n4 2\n5 3\n1 6\n2 5\n3 1\n4 8\n5 3\n");
    const struct {
        std::vector<std::string> options;
        std::string equivalent;
    } rows[] = {{{"--chains", "2"}, chain2}, {{"--vars", "e"}, familyE}};
    for (const auto& row : rows) {
        std::vector<std::string> args = {"report", table};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const auto run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, RunTool({"report", row.equivalent}).out) << row.options.front();
    }
}

const std::string kDiagnostics = std::string(TALLYMERE_MODEL_FIXTURES) + "/diagnostics/";

// Splits at each comma without regard to quotes. An empty field between commas is kept, so "a,,b"
// gives three fields, but one at the end is dropped, so "a," gives one; an empty line gives none.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

// The newline that ends the text adds no row, so a heading and two data lines count as 3. A blank
// line gives a row without fields, which must not be indexed.
std::vector<std::vector<std::string>> CommaSplitRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(Fields(line));
    return rows;
}

// A draws table of one case of the diagnostics fixture (case,chain,value
// rows): "d[1]" holds the case's draws, "d[2]" the constant 1.5.
std::string DrawsTableOf(const std::string& fixtureCase)
{
    std::string table = "\"d[1]\",\"d[2]\",\".chain\"\n";
    const auto rows = CommaSplitRows(ReadAll(kDiagnostics + "chains.csv"));
    // The value moves to the front and the chain to the end: "well_mixed,1,0.3" becomes
    // "0.3,1.5,1". Values are copied as text, so no digits are lost on the way.
    for (const auto& row : rows) {
        if (row.size() == 3 && row[0] == fixtureCase)
            table += row[2] + ",1.5," + row[1] + "\n";
    }
    return table;
}

// The figures diagnose prints for chains that mix well and for chains that
// do not equal those of R's posterior package (reference.csv, made by
// make_reference.R beside it); a constant column gives NA throughout. Chains
// that fail the convergence limits (R-hat 1.89, bulk ESS 6) add the
// desktop's warning on stderr, one line after the CSV.
TEST(FormatsCliTest, DiagnoseMatchesTheReferenceFigures)
{
    const std::string warning =
        "Warning: the chains may not have converged. An R-hat above 1.01 or a bulk ESS below "
        "400 means the posterior probabilities may be wrong; see Diagnostics.\n";
    const test::TempFolder folder;
    // Keyed by the case name, which also stays in the row as field 0. Columns 1 to 3 then line up
    // with those diagnose prints, as long as reference.csv keeps the order rhat, ess_bulk,
    // ess_tail.
    std::map<std::string, std::vector<std::string>> reference;
    for (const auto& row : CommaSplitRows(ReadAll(kDiagnostics + "reference.csv")))
        reference[row[0]] = row;
    for (const std::string fixtureCase : {"well_mixed", "badly_mixed"}) {
        const std::string table = folder.Write(fixtureCase + ".csv", DrawsTableOf(fixtureCase));
        const auto run = RunTool({"diagnose", table});
        // Poor mixing is a warning and not a failure, so both cases have to exit with 0.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, fixtureCase == "badly_mixed" ? warning : "") << fixtureCase;
        const auto rows = CommaSplitRows(run.out);
        ASSERT_EQ(rows.size(), 3u) << run.out;
        EXPECT_EQ(rows[0], (std::vector<std::string>{"variable", "rhat", "ess_bulk", "ess_tail"}));
        EXPECT_EQ(rows[1][0], "d[1]");
        for (std::size_t column = 1; column <= 3; ++column) {
            // The tolerance is relative, a millionth of the reference: 1.89e-6 for an R-hat of
            // 1.89. A case absent from the reference makes at() throw, where [] would add an empty
            // row.
            const double expected = std::stod(reference.at(fixtureCase)[column]);
            EXPECT_NEAR(std::stod(rows[1][column]), expected, 1e-6 * expected)
                << fixtureCase << " column " << column;
        }
        EXPECT_EQ(rows[2], (std::vector<std::string>{"d[2]", "NA", "NA", "NA"})) << fixtureCase;
    }
}

// Exit codes tell two kinds of refusal apart. Arguments wrong in themselves, such as chain number
// 0 or an option the command does not take, give 2. Requests that parse but cannot be met, such as
// chain 2 of a single chain, give 1; "1,1" is among these, since both fields are valid chain
// numbers.
TEST(FormatsCliTest, RefusalsAndBadArguments)
{
    const test::TempFolder folder;
    const std::string unequal =
        folder.Write("draws.csv", "\"d[1]\",\".chain\"\n0.1,1\n0.2,1\n0.3,1\n0.4,2\n0.6,2\n");
    const std::string stan = kFormats + "stan/cmdstan-1.csv";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } rows[] = {
        {"DiagnoseUnequalChains",
         {"diagnose", unequal},
         1,
         "Chain 2 has 2 draws; chain 1 has 3. The diagnostics need chains of equal length.\n"},
        {"UnknownFamily",
         {"report", stan, "--vars", "x"},
         1,
         "There is no variable family \"x\"; the families are lp__ (1), accept_stat__ (1), "
         "stepsize__ (1), treedepth__ (1), n_leapfrog__ (1), divergent__ (1), energy__ (1), "
         "d (3).\n"},
        {"ChainOutOfRange",
         {"diagnose", stan, "--chains", "2"},
         1,
         "There is no chain 2; the files hold 1 chain.\n"},
        {"ChainsNotNumbers",
         {"report", stan, "--chains", "1,x"},
         2,
         "--chains: \"x\" is not a chain number.\n"},
        {"ChainsEmpty",
         {"report", stan, "--chains", ""},
         2,
         "--chains: \"\" is not a chain number.\n"},
        {"ChainZero",
         {"diagnose", stan, "--chains", "0"},
         2,
         "--chains: \"0\" is not a chain number.\n"},
        {"ChainsEmptyField",
         {"report", stan, "--chains", "1,,1"},
         2,
         "--chains: \"\" is not a chain number.\n"},
        {"VarsEmpty",
         {"posterior", stan, "--vars", " ", "--order", "a > b"},
         2,
         "--vars: the family name is empty.\n"},
        {"DiagnoseTakesNoLabels",
         {"diagnose", stan, "--labels", "a"},
         2,
         "The following argument was not expected: --labels\n"},
        {"ChainNamedTwice", {"report", stan, "--chains", "1,1"}, 1, "Chain 1 is chosen twice.\n"},
    };
    for (const auto& row : rows) {
        const auto run = RunTool(row.args);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name;
        EXPECT_EQ(run.err, row.err) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
    }
}

// The slow reference of one ordering's figures: its indicator series built
// sample by sample, through IndicatorMonteCarloError.
IndicatorError ReferenceFigures(const SampleStore& store, const AnalysisResult& result,
                                std::size_t r)
{
    const int n = result.individualCount;
    std::vector<std::uint8_t> shows;
    // Samples are taken in stored order, because ChainLengths alone tells where one chain ends in
    // the series; leaving one out would shift later draws into the wrong chain.
    for (std::int64_t s = 0; s < result.samplesTallied; ++s) {
        // Individuals are numbered from 1, so there are n + 1 entries and entry 0 stays unused.
        std::vector<double> strengths(static_cast<std::size_t>(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i)
            strengths[static_cast<std::size_t>(i)] = store.Column(i)[static_cast<std::size_t>(s)];
        std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
        FindOrder(n, strengths.data(), order.data());
        // An ordering takes one byte per position, so this compares whole orderings: for the
        // ordering a b c, a draw that gives a c b adds 0 to the series.
        const bool same =
            std::memcmp(order.data(), result.orderings.Order(r).data(), order.size()) == 0;
        shows.push_back(same ? 1 : 0);
    }
    return IndicatorMonteCarloError(shows, store.ChainLengths);
}

// An absent figure has to be printed as NA, and that branch returns before the optional is read.
// Otherwise the tolerance is relative, and an NA printed where a number is due makes std::stod
// throw, which fails the test.
void ExpectFigure(const std::string& actual, std::optional<double> expected)
{
    if (!expected) {
        EXPECT_EQ(actual, "NA");
        return;
    }
    EXPECT_NEAR(std::stod(actual), *expected, 1e-12 * *expected);
}

// Three chains of 21 draws (chains/make_chains.py): every ordering's row
// carries the MCSE and ESS of its indicator, NA for the ordering seen only
// in a middle draw that the split leaves out; JSON rows carry the same.
TEST(FormatsCliTest, ReportOfChainsCarriesEachOrderingsMonteCarloError)
{
    const Outcome<WorkspacePtr> loaded = LoadWorkspace({test::kChainsIndex}, {});
    ASSERT_TRUE(loaded.Done());
    // This refers into the workspace held by loaded, which therefore has to outlive the loop
    // below.
    const SampleStore& store = (*loaded.value)->samples;
    const auto result = Analyze(store, {});
    const auto csv = RunTool({"report", test::kChainsIndex, "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    const test::CsvRows rows = test::ParseCsv(csv.out);
    ASSERT_EQ(rows.size(), result->OrderingCount() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ordering", "count", "probability",
                                                 "cumulative_probability", "mcse", "ess"}));
    const auto json =
        test::JsonReader::Parse(RunTool({"report", test::kChainsIndex, "--format", "json"}).out);
    int withoutFigures = 0;
    for (std::size_t r = 0; r < result->OrderingCount(); ++r) {
        SCOPED_TRACE(rows[r + 1][0]);
        ASSERT_EQ(rows[r + 1].size(), 6u);
        EXPECT_EQ(rows[r + 1][1], std::to_string(result->orderings.counts[r]));
        // A chain of 21 draws splits into halves of 10, leaving out draw 11. An ordering seen only
        // there has an indicator of 0 throughout both halves, so nothing varies and there are no
        // figures to expect.
        const IndicatorError expected = ReferenceFigures(store, *result, r);
        ExpectFigure(rows[r + 1][4], expected.mcse);
        ExpectFigure(rows[r + 1][5], expected.ess);
        withoutFigures += expected.ess ? 0 : 1;
        const auto& item = json["orderings"][r];
        if (!expected.ess) {
            EXPECT_EQ(rows[r + 1][0], "d c b a"); // the middle draw's ordering
            EXPECT_TRUE(item["mcse"].IsNull() && item["ess"].IsNull());
        } else {
            // Exact equality, unlike in ExpectFigure: both formats have to give the same double
            // when parsed.
            EXPECT_EQ(item["mcse"].number, std::stod(rows[r + 1][4]));
            EXPECT_EQ(item["ess"].number, std::stod(rows[r + 1][5]));
        }
    }
    // Shows that the NA branch ran, and ran once; the loop alone would also pass if no ordering
    // lacked figures.
    EXPECT_EQ(withoutFigures, 1);
}

// One chain keeps the table as it was; chains of different lengths give NA
// and say why on stderr.
TEST(FormatsCliTest, ReportOfOneChainOrUnequalChains)
{
    const auto one = RunTool({"report", test::kChainsIndex, "--chains", "2", "--format", "csv"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.err, "");
    const test::CsvRows oneRows = test::ParseCsv(one.out);
    EXPECT_EQ(oneRows.front(), (std::vector<std::string>{"ordering", "count", "probability",
                                                         "cumulative_probability"}));
    for (const auto& row : oneRows)
        EXPECT_EQ(row.size(), 4u);

    const test::TempFolder folder;
    // The first column is larger in draws 2, 3 and 5, the second in draws 1 and 4. That gives 3/5
    // = 0.6 for a b and 2/5 = 0.4 for b a.
    const std::string unequal =
        folder.Write("draws.csv", "\"d[1]\",\"d[2]\",\".chain\"\n"
                                  "0.1,0.2,1\n0.3,0.1,1\n0.5,0.4,1\n0.2,0.6,2\n0.6,0.3,2\n");
    const auto run = RunTool({"report", unequal, "--format", "csv"});
    // Counts and probabilities do not need equal chains, so report still succeeds here, whereas
    // diagnose refuses such a table with exit code 1.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "The chains have 3 and 2 draws; mcse and ess are NA, as their estimators "
                       "need chains of equal length.\n");
    EXPECT_EQ(run.out, "ordering,count,probability,cumulative_probability,mcse,ess\n"
                       "a b,3,0.6,0.6,NA,NA\n"
                       "b a,2,0.4,1,NA,NA\n");
}

} // namespace
} // namespace tallymere
