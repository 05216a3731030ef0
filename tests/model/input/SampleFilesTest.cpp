// Reading and loading every sampler format through the one dispatch: each
// fixture loads into the store of the single CODA file that holds the same
// chains one after another, and every refused file gives its one message
// and leaves the earlier load alone.
#include "input/SampleFiles.h"

#include "LoadCases.h"
#include "ModelFixtures.h"
#include "TempFolder.h"
#include "WorkControls.h"
#include "input/CodaReader.h"
#include "input/Draws.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::Columns;
using test::ColumnsOf;
using test::SameBits;
using test::StoreDifference;

// What a read of sample files gave: its files, or what stopped it.
Outcome<SampleFiles> ReadOutcome(const std::vector<fs::path>& paths,
                                 const WorkControl* control = nullptr)
{
    // Attempt turns what the read throws into an Outcome, so a test can look at the value, the
    // messages and the cancelled flag without a try block of its own.
    return Attempt([&] { return ReadSampleFiles(paths, control); }, kOutOfMemory);
}

using test::kFormats;

// The chains of the format fixtures, d[1]..d[3] of chain 1 then chain 2, as
// one CODA file reads them.
SampleStore EquivalentStore()
{
    // The text of a CODA file does not mark where one chain ends and the next begins, so the
    // lengths are set by hand: 8 draws per column, 4 from each chain.
    SampleStore store = ReadCodaFile(kFormats / "equivalent.txt");
    store.ChainLengths = {4, 4};
    return store;
}

struct FixtureCase {
    const char* name;
    std::vector<std::string> files; // under fixtures/formats
};

// GoogleTest finds this by argument lookup and prints the case by its name; without it, the
// parameter would appear as raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatFixtureTest : public testing::TestWithParam<FixtureCase>
{
};

TEST_P(FormatFixtureTest, LoadsAsTheEquivalentCodaFile)
{
    std::vector<fs::path> paths;
    for (const std::string& file : GetParam().files)
        paths.push_back(kFormats / file);
    // Goes through the whole load, not just the reader, so the choice of family and the dropping
    // of warm-up are checked as well.
    const Outcome<WorkspacePtr> loaded = test::LoadFiles(paths);
    // Comes before the check of Done, so that a refused load shows its message before the
    // assertion ends the test.
    EXPECT_EQ(loaded.messages, std::vector<std::string>{});
    ASSERT_TRUE(loaded.Done());
    // StoreDifference gives text that says what differs, and an empty string when the stores
    // agree.
    EXPECT_EQ(StoreDifference((*loaded.value)->samples, EquivalentStore()), "");
}

// Every row must end in the same store of two chains. One chain file of a JAGS set therefore
// brings in the other chain too, and naming both files must not load the set twice. The saved
// warm-up of the rstan files has to be gone as well.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatFixtureTest,
    testing::Values(FixtureCase{"JagsIndex", {"jags/CODAindex.txt"}},
                    FixtureCase{"JagsChainFileOpensTheSet", {"jags/CODAchain2.txt"}},
                    FixtureCase{"JagsTwoChainFilesOfOneSet",
                                {"jags/CODAchain1.txt", "jags/CODAchain2.txt"}},
                    FixtureCase{"CmdStan", {"stan/cmdstan-1.csv", "stan/cmdstan-2.csv"}},
                    FixtureCase{"RstanWithSavedWarmup", {"stan/rstan-1.csv", "stan/rstan-2.csv"}},
                    FixtureCase{"DrawsTable", {"r/draws.csv"}}),
    [](const testing::TestParamInfo<FixtureCase>& row) { return std::string(row.param.name); });

TEST(SampleFilesTest, ASinglePlainCodaFileLoadsAsTheCodaReaderLoadsIt)
{
    SampleStore expected = ReadCodaFile(kFormats / "equivalent.txt");
    // The loaded store gives a plain CODA file as one chain as long as its columns, so the
    // reader's store gets the same length before the two are compared.
    expected.ChainLengths = {expected.SamplesPerColumn};
    const Outcome<WorkspacePtr> loaded = test::LoadFiles({kFormats / "equivalent.txt"});
    ASSERT_TRUE(loaded.Done());
    EXPECT_EQ(StoreDifference((*loaded.value)->samples, expected), "");
}

// Reading through a WorkControl: an uncancelled read gives the same draws
// as one without and reports its progress up to the whole; a cancel, before
// the read or at its first report, throws WorkCancelled.
class ControlledReadTest : public testing::TestWithParam<FixtureCase>
{
protected:
    // Reads GetParam, so it can be called only while a parameterised test is running.
    std::vector<fs::path> Paths() const
    {
        std::vector<fs::path> paths;
        for (const std::string& file : GetParam().files)
            paths.push_back(kFormats / file);
        return paths;
    }
};

// The draws of `files` in one form, whichever way they were kept.
Columns AllValues(const SampleFiles& files)
{
    // Draws may lie in the single CODA store or in the per-chain lists. Both are appended, chain
    // after chain, so two reads can be compared without asking which of them was filled.
    Columns all = ColumnsOf(files.single.columns);
    for (const auto& chain : files.draws.values)
        all.insert(all.end(), chain.begin(), chain.end());
    return all;
}

TEST_P(ControlledReadTest, ReadsAsWithoutAControlAndReportsProgress)
{
    // The read without a control is the reference; both reads take the same paths, so a difference
    // can come only from following the work.
    const SampleFiles plain = ReadSampleFiles(Paths());
    test::ProgressRecorder control;
    const SampleFiles followed = ReadSampleFiles(Paths(), &control);
    const std::vector<double> reports = control.Reports();
    // Compares bits rather than rounded values: following the progress must not change a single
    // draw.
    EXPECT_TRUE(SameBits(AllValues(followed), AllValues(plain)));
    EXPECT_EQ(followed.isSinglePlainCoda, plain.isSinglePlainCoda);
    // An assertion rather than an expectation, because front and back below are undefined on an
    // empty vector.
    ASSERT_FALSE(reports.empty());
    // Reports may repeat a value but never fall back, even where the read passes from one file to
    // the next.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GT(reports.front(), 0.0);
    // The last report has to be the whole, so that a progress display does not stop short of the
    // end.
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_P(ControlledReadTest, ACancelStopsTheRead)
{
    // The two controls cover both moments: one is cancelled before the read begins, the other only
    // once the read has started to report.
    WorkControl cancelledFirst;
    cancelledFirst.Cancel();
    test::CancelAtFirstReport cancelledAtFirstReport;
    const std::vector<const WorkControl*> controls = {&cancelledFirst, &cancelledAtFirstReport};
    for (const WorkControl* control : controls) {
        // A cancel is neither a result nor a refusal: the flag is set, no value is there, and the
        // messages stay empty so that nothing is shown as an error.
        const Outcome<SampleFiles> outcome = ReadOutcome(Paths(), control);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.Done());
        EXPECT_EQ(outcome.messages, std::vector<std::string>{});
    }
}

// The same path may stand in the list more than once; the rows use this to get two or three inputs
// out of few fixtures.
INSTANTIATE_TEST_SUITE_P(
    Formats, ControlledReadTest,
    testing::Values(FixtureCase{"PlainCoda", {"equivalent.txt"}},
                    FixtureCase{"TwoPlainCodaFiles", {"equivalent.txt", "equivalent.txt"}},
                    FixtureCase{"JagsIndex", {"jags/CODAindex.txt"}},
                    FixtureCase{"CmdStan", {"stan/cmdstan-1.csv", "stan/cmdstan-2.csv"}},
                    FixtureCase{"ThreeRstanFiles",
                                {"stan/rstan-1.csv", "stan/rstan-2.csv", "stan/rstan-1.csv"}},
                    FixtureCase{"DrawsTable", {"r/draws.csv"}}),
    [](const testing::TestParamInfo<FixtureCase>& row) { return std::string(row.param.name); });

TEST(SampleFilesTest, ContestTablesAreToldFromSampleFiles)
{
    const test::TempFolder folder;
    struct Row {
        const char* name;
        std::string text;
        bool contests;
    };
    // The reader's rule: a header cell `winner` or `loser` makes a contest
    // list, which the reader then reads or refuses; otherwise the table is a
    // contest table only with the shape of a win matrix.
    const std::vector<Row> rows = {
        {"contest list", "Winner,Loser,count\nann,bo,2\nbo,cy,1\n", true},
        {"win matrix", ",ann,bo\nann,0,3\nbo,1,0\n", true},
        {"winner column alone", "date,winner\nmay,ann\n", true},
        {"quoted loser column alone", "\"loser\",\"d[1]\"\nann,0.5\n", true},
        {"byte order mark", "\xEF\xBB\xBFwinner,loser\nann,bo\n", true},
        {"win matrix after blank lines, a name in quotes over two lines",
         "\n,,\n,\"ann\nlee\",bo\n\"ann\nlee\",0,3\nbo,1,0\n", true},
        {"matrix rows named otherwise", ",ann,bo\nann,0,3\nbob,1,0\n", false},
        {"matrix row missing", ",ann,bo,cy\nann,0,3,1\nbo,1,0,2\n", false},
        {"plain CODA", "1 0.5\n2 0.25\n", false},
        {"draws table", "\"d[1]\",\"d[2]\"\n0.5,0.25\n", false},
        {"Stan CSV with a comment", "# winner,loser\nlp__,d.1\n-1,0.5\n", false},
        {"empty", "", false},
    };
    // Each row writes over the same t.csv, so the verdict can come only from the text and not from
    // the name. In a win matrix the row names must match the column names: "bob" against "bo"
    // fails, and so do two rows under three names.
    for (const Row& row : rows)
        EXPECT_EQ(IsContestTableFile(folder.Write("t.csv", row.text)), row.contests) << row.name;
    // A file that cannot be opened is answered with false instead of an exception.
    EXPECT_FALSE(IsContestTableFile(folder / "missing.csv"));
    EXPECT_FALSE(IsContestTableFile(kFormats / "stan/cmdstan-1.csv"));
}

// Also CODA files whose faults look like another format's text.
TEST(SampleFilesTest, FailingPlainCodaFilesGiveTheCodaReadersMessages)
{
    const test::TempFolder folder;
    // The last text is split after \x01 because a hex escape takes in every hex digit that
    // follows: joined to the 1 it would be read as \x011.
    for (const std::string text :
         {"1 0.1\n2 abc\n1 1.1\n2 1.2\n", "1 0,5\n2 0,25\n", "1,0.5\n2,0.25\n", "-1 d[1] 2\n",
          "\f\x01"
          "1 \"0.5\",\n"}) {
        const fs::path file = folder.Write("bad.txt", text);
        // The reader gets the path under which the file is loaded below, so messages that name the
        // file agree word for word.
        const Outcome<SampleStore> expected =
            Attempt([&] { return ReadCodaText(text, file.string()); }, "");
        // Makes sure that the reader really refuses the text; otherwise the comparison below would
        // have no message to check.
        ASSERT_FALSE(expected.Done());
        const Outcome<WorkspacePtr> loaded = test::LoadFiles({file});
        EXPECT_FALSE(loaded.Done());
        EXPECT_EQ(loaded.messages, expected.messages) << text;
    }
}

using test::CodaLines;
using test::kStanHeader;
using test::LoadCase;

// Rows have the same layout as the CSV format cases. These are about what the formats share:
// several files as chains, the choice of family and chain, and files that do not belong together.
std::vector<LoadCase> LoadCases()
{
    // Builds a draws table with one row and 101 columns: x, then b[1] to b[100]. The default
    // choice takes the largest family, b, whose 100 members are one more than the 99 allowed.
    const std::string tooMany = [] {
        std::string header = "\"x\"";
        std::string row = "0";
        for (int k = 1; k <= 100; ++k) {
            header += ",\"b[" + std::to_string(k) + "]\"";
            row += ",0.5";
        }
        return header + "\n" + row + "\n";
    }();
    // In SeveralPlainCodaFilesAreChains, a.txt has 3 draws per column and b.txt has 2. Each
    // expected column is the draws of a.txt followed by those of b.txt, giving 5 values and the
    // chain lengths {3, 2}. Chains may differ in length but not in their number of columns. In
    // UnknownChain, chain 1 exists, so the message names only chain 3.
    return {
        // Several plain CODA files are the chains of one run.
        {"EmptyPlainCodaChain",
         {{"a.txt", CodaLines({"0.1", "0.2"}) + CodaLines({"1.1", "1.2"})}, {"b.txt", ""}},
         {},
         "\"b.txt\" holds no samples.",
         {},
         {},
         {"a.txt", "b.txt"}},
        {"PlainCodaChainsWithDifferentColumns",
         {{"a.txt", CodaLines({"0.1", "0.2"}) + CodaLines({"1.1", "1.2"})},
          {"b.txt", CodaLines({"0.1", "0.2"}) + CodaLines({"1.1", "1.2"}) + CodaLines({"2", "3"})}},
         {},
         "\"b.txt\" has 3 columns; \"a.txt\" has 2.",
         {},
         {},
         {"a.txt", "b.txt"}},
        {"SeveralPlainCodaFilesAreChains",
         {{"a.txt", CodaLines({"0.1", "0.2", "0.3"}) + CodaLines({"1.1", "1.2", "1.3"})},
          {"b.txt", CodaLines({"0.4", "0.5"}) + CodaLines({"1.4", "1.5"})}},
         {},
         "",
         {{0.1, 0.2, 0.3, 0.4, 0.5}, {1.1, 1.2, 1.3, 1.4, 1.5}},
         {3, 2},
         {"a.txt", "b.txt"}},
        // Refusals of the choice and of mixed files.
        {"UnknownFamily",
         {{"draws.csv", "\"d[1]\",\"deviance\"\n0.1,9\n"}},
         {"e", {}},
         "There is no variable family \"e\"; the families are d (1), deviance (1)."},
        {"UnknownChain",
         {{"draws.csv", "\"d[1]\"\n0.1\n"}},
         {"", {1, 3}},
         "There is no chain 3; the files hold 1 chain."},
        {"OnlyBookkeeping",
         {{"chain1.csv", "lp__,deviance\n-1,9\n"}},
         {},
         "There are no variables to analyse; the families are lp__ (1), deviance (1)."},
        {"MoreThan99Individuals",
         {{"draws.csv", tooMany}},
         {},
         std::string(kTooManyColumnsMessage)},
        {"NoDraws", {{"chain1.csv", kStanHeader}}, {}, "There are no draws to analyse."},
        {"MixedKinds",
         {{"chain1.csv", kStanHeader + "-1,0.9,0.1,0.2\n"}, {"a.txt", CodaLines({"1", "2"})}},
         {},
         "\"chain1.csv\" is a Stan CSV file but \"a.txt\" is a CODA file; load files of one kind "
         "together.",
         {},
         {},
         {"chain1.csv", "a.txt"}},
        {"ContestTableWinnerLoser",
         {{"contests.csv", "Winner,Loser\nA,B\nB,C\n"}},
         {},
         ContestTableMessage("contests.csv")},
        {"ContestTableSquareMatrix",
         {{"wins.csv", ",A,B,C\nA,0,3,1\nB,2,0,4\nC,0,1,0\n"}},
         {},
         ContestTableMessage("wins.csv")},
        {"MissingFile", {}, {}, "", {}, {}, {"nothing.csv"}},
    };
}

class LoadCaseTest : public testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadCaseTest, LoadsOrRefusesWithItsMessage)
{
    test::ExpectLoad(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadCaseTest, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<LoadCase>& row) {
                             return std::string(row.param.name);
                         });

// Files far longer than the part that tells their kind.
TEST(SampleFilesTest, LongFilesLoadWhole)
{
    const test::TempFolder folder;
    // Enough rows to run far past the start of the file, so a load that kept only the part used to
    // tell the format would lose draws.
    constexpr int kDraws = 20000;
    std::string stan = "# save_warmup = 0\nlp__,d.1,d.2\n";
    std::string coda;
    Columns expected(2);
    // For s = 1 the row is "-1,1.5,-1": the first value belongs to lp__, which is not analysed,
    // and the others are expected as 1.5 and -1.
    for (int s = 1; s <= kDraws; ++s) {
        stan += "-1," + std::to_string(s) + ".5,-" + std::to_string(s) + "\n";
        expected[0].push_back(s + 0.5);
        expected[1].push_back(-s);
    }
    // CODA text goes column by column, with the draw number starting again at 1 for the second
    // variable. std::to_string writes six decimals, which is exact for whole and half numbers, so
    // the bit comparison below holds for this file too.
    for (std::size_t k = 0; k < 2; ++k) {
        for (int s = 1; s <= kDraws; ++s)
            coda += std::to_string(s) + " " + std::to_string(expected[k][s - 1]) + "\n";
    }
    // Both files are written before the loop starts, and both must give the same two columns
    // although one is stored by row and the other by column.
    for (const fs::path& path : {folder.Write("long.csv", stan), folder.Write("long.txt", coda)}) {
        const Outcome<WorkspacePtr> loaded = test::LoadFiles({path});
        ASSERT_TRUE(loaded.Done()) << path;
        EXPECT_TRUE(SameBits((*loaded.value)->samples.columns, expected)) << path;
    }
}

// In the first table d is the only family that counts, as deviance and lp__ are bookkeeping, so
// there is nothing to ask. The second has two ordinary families, d and b, and the third has one
// family but two chains.
TEST(SampleFilesTest, ARealChoiceIsSeveralChainsOrFamilies)
{
    const test::TempFolder folder;
    const struct {
        const char* table;
        bool choice;
    } rows[] = {
        {"\"d[1]\",\"d[2]\",\"deviance\",\"lp__\"\n1,2,3,4\n", false},
        {"\"d[1]\",\"b[1]\"\n1,2\n", true},
        {"\"d[1]\",\".chain\"\n1,1\n2,2\n", true},
    };
    for (const auto& row : rows) {
        const SampleFiles files = ReadSampleFiles({folder.Write("t.csv", row.table)});
        EXPECT_EQ(HasRealChoice(files), row.choice) << row.table;
    }
    // A single plain CODA file has neither families nor several chains to pick from.
    EXPECT_FALSE(HasRealChoice(ReadSampleFiles({kFormats / "equivalent.txt"})));
}

} // namespace
} // namespace tallymere
