/*
 * Checks the files of a dynamic fit's folder in both directions, from a small hand-made result to
 * text and from text back to a layout. A fixture builds the contest table, the month grid, the
 * presence and draws with predictable values, and the tests write these to a temporary folder.
 * They then compare the exact contents, load the draws and the layout again, or damage one file
 * and compare the refusal word for word. No sampler runs here, so every expected number can be
 * worked out by hand.
 */
#include "fit/DynamicFitFiles.h"

#include "TempFolder.h"
#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/ContestTable.h"
#include "input/SampleFiles.h"
#include "timeline/Presence.h"

#include <algorithm>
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

// Three individuals over three months; "Smith, J" (2) is away in February,
// "cy" (3) comes in March.
const char* const kDynamicContests = "date,winner,loser\n"
                                     "2024-01-10,al,\"Smith, J\"\n"
                                     "2024-02-10,al,cy\n"
                                     "2024-03-10,\"Smith, J\",al\n";

// The member order matters: `grid` is initialised from `table`, so `table` must stay declared
// before it. The constructor body then fills `presence` and `result` from both.
struct DynamicFolderFixture {
    ContestTable table = ReadContestTable(kDynamicContests);
    PeriodGrid grid = MakePeriods(table, ParsePeriodLength("month"));
    PeriodPresence presence;
    DynamicResult result;

    DynamicFolderFixture()
    {
        // The two rows for "Smith, J" leave February out, which makes the gap that the expected
        // files show as a missing d[2,2].
        const Presence days = ReadPresence("individual,start,end\n"
                                           "al,2024-01-01,2024-03-31\n"
                                           "\"Smith, J\",2024-01-01,2024-01-31\n"
                                           "\"Smith, J\",2024-03-01,2024-03-31\n"
                                           "cy,2024-02-01,2024-03-31\n",
                                           table);
        presence = PresenceByPeriod(table, grid, &days);
        // `At` counts from 0 while the column pairs count from 1, hence the + 1. Absent cells get
        // no column, so the order is (1,1), (1,2), (1,3), (2,1), (2,3), (3,2), (3,3).
        for (int i = 0; i < presence.individuals; ++i)
            for (int k = 0; k < presence.periods; ++k)
                if (presence.At(i, k))
                    result.strengthOfColumn.emplace_back(i + 1, k + 1);
        // Set before the draws are filled, because `Columns()` counts the draw term: 7 strengths,
        // tau and nu make 9 columns.
        result.drawTerm = DrawTermKind::Nu;
        result.samples = 2;
        // Two chains; draw s of column c is c + s / 4 (chain 1) or its
        // negative (chain 2), so that every value says where it belongs.
        for (int chain = 0; chain < 2; ++chain) {
            FitChain& draws = result.chains.emplace_back();
            // Draws lie column after column, so draw s of column c is at c * samples + s. With 2
            // samples, column 1 and s = 1 give position 3 and the value 1.25. Quarters are exact
            // in binary, so the tests can compare without a tolerance.
            for (int c = 0; c < result.Columns(); ++c)
                for (int s = 0; s < result.samples; ++s)
                    draws.draws.push_back((chain == 0 ? 1.0 : -1.0) * (c + 0.25 * s));
        }
    }

    // The 100 is where the iteration numbers start from: the two draws of each column are written
    // as iterations 101 and 102.
    void Write(const fs::path& dir) const
    {
        WriteDynamicFitFiles(dir, result, 100, table.names, grid, presence, "{\"x\": 1}\n");
    }
};

// GoogleTest constructs a new object for each test, so each one starts with its own folder and
// fixture. `folder_` must stay declared before `dir_`, which is made from it.
class DynamicFitFilesTest : public testing::Test
{
protected:
    const test::TempFolder folder_;
    const fs::path dir_ = folder_ / "fit";
    const DynamicFolderFixture fixture_;
};

TEST_F(DynamicFitFilesTest, WritesEveryFileOfTheFolderAndNothingElse)
{
    fixture_.Write(dir_);
    std::vector<std::string> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
        written.push_back(entry.path().filename().string());
    // The argument is the number of chains, which gives CODAchain1.txt and CODAchain2.txt. The
    // order of the list is checked first, before sorting loses it.
    std::vector<std::string> listed = DynamicFitFiles(2);
    EXPECT_EQ(listed, (std::vector<std::string>{"CODAindex.txt", "CODAchain1.txt", "CODAchain2.txt",
                                                "individuals.csv", "periods.csv", "presence.csv",
                                                "fit.json"}));
    // A directory iterator promises no order, so both lists are sorted before they are compared.
    std::sort(written.begin(), written.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(written, listed);

    // Gaps in presence are missing columns: no d[2,2].
    EXPECT_EQ(ReadAll(dir_ / "CODAindex.txt"), "d[1,1] 1 2\nd[1,2] 3 4\nd[1,3] 5 6\n"
                                               "d[2,1] 7 8\nd[2,3] 9 10\n"
                                               "d[3,2] 11 12\nd[3,3] 13 14\n"
                                               "tau 15 16\nnu 17 18\n");
    const std::string chain2 = ReadAll(dir_ / "CODAchain2.txt");
    // Column 0 at s = 0 is -1.0 * 0.0, a negative zero, which is written as "-0".
    EXPECT_TRUE(chain2.starts_with("101 -0\n102 -0.25\n101 -1\n102 -1.25\n")) << chain2;
    EXPECT_TRUE(chain2.ends_with("101 -8\n102 -8.25\n")) << chain2; // nu, the last column
    EXPECT_EQ(ReadAll(dir_ / "individuals.csv"), "number,name\n1,al\n2,\"Smith, J\"\n3,cy\n");
    EXPECT_EQ(ReadAll(dir_ / "periods.csv"), "period,start,end,label\n"
                                             "1,2024-01-01,2024-01-31,2024-01\n"
                                             "2,2024-02-01,2024-02-29,2024-02\n"
                                             "3,2024-03-01,2024-03-31,2024-03\n");
    // A row holds only the first and last period, so individual 2 reads 1 to 3 in spite of the
    // absence in period 2. The gap shows only in CODAindex.txt.
    EXPECT_EQ(ReadAll(dir_ / "presence.csv"),
              "individual,first_period,last_period\n1,1,3\n2,1,3\n3,2,3\n");
    EXPECT_EQ(ReadAll(dir_ / "fit.json"), "{\"x\": 1}\n");
}

TEST_F(DynamicFitFilesTest, TheDrawsLoadAsAnyIndexAndChainsAndTheLayoutReadsBack)
{
    fixture_.Write(dir_);
    // Only the index is named; the values of the second chain checked below show that the chain
    // files are found from it.
    const SampleFiles files = ReadSampleFiles({dir_ / "CODAindex.txt"});
    ASSERT_EQ(files.draws.variables.size(), 9u);
    // Position 4, counted from 0, is d[2,3]: three columns of individual 1 and then d[2,1] come
    // before it.
    EXPECT_EQ(files.draws.variables[4].family, "d");
    EXPECT_EQ(files.draws.variables[4].index, (std::vector<int>{2, 3}));
    EXPECT_EQ(files.draws.values[1][8], (std::vector<double>{-8.0, -8.25}));

    const std::optional<DynamicLayout> layout = ReadDynamicLayout(dir_);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->names, fixture_.table.names);
    ASSERT_EQ(layout->periods.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(layout->periods[k].firstDay, fixture_.grid.periods[k].firstDay);
        EXPECT_EQ(layout->periods[k].lastDay, fixture_.grid.periods[k].lastDay);
        EXPECT_EQ(layout->periods[k].label, fixture_.grid.periods[k].label);
    }
    ASSERT_EQ(layout->presence.size(), 3u);
    // The rows keep the numbers of the files, counted from 1, whereas `FindLayoutPeriod` below
    // returns a position counted from 0.
    EXPECT_EQ(layout->presence[2].individual, 3);
    EXPECT_EQ(layout->presence[2].firstPeriod, 2);
    EXPECT_EQ(layout->presence[2].lastPeriod, 3);

    EXPECT_EQ(FindLayoutPeriod(*layout, "2024-02"), 1);
    // A day is accepted as well as a label, and the last day of a period belongs to it. The day
    // after the last period is refused.
    EXPECT_EQ(FindLayoutPeriod(*layout, "2024-03-31"), 2);
    EXPECT_THROW(FindLayoutPeriod(*layout, "2024-04-01"), Refusal);
}

TEST_F(DynamicFitFilesTest, AFolderWithoutPeriodsIsNoDynamicFit)
{
    // A missing folder, or one without periods.csv, gives an empty result rather than a `Refusal`.
    EXPECT_FALSE(ReadDynamicLayout(folder_ / "nowhere"));
    folder_.Write("individuals.csv", "number,name\n1,a\n");
    EXPECT_FALSE(ReadDynamicLayout(folder_ / ""));
}

TEST_F(DynamicFitFilesTest, FilesThatCannotBeReadOrDoNotAgreeAreRefusedNamingFileAndLine)
{
    const struct {
        const char* file;
        const char* text;    // replaces the file; null removes it
        const char* message; // after "PATH: "
    } cases[] = {
        {"periods.csv", "period,start,end\n1,2024-01-01,2024-01-31\n",
         "line 1: the header is not period,start,end,label"},
        {"periods.csv", "period,start,end,label\n", "line 1: the file has no period"},
        {"periods.csv",
         "period,start,end,label\n1,2024-01-01,2024-01-31,a\n3,2024-02-01,2024-02-29,b\n",
         "line 3: the period \"3\" where 2 comes next"},
        {"periods.csv",
         "period,start,end,label\n1,2024-01-01,2024-01-31,a\n2,2024-02-02,2024-02-29,b\n",
         "line 3: the period starts on 2024-02-02, not the day after the one before ends"},
        {"periods.csv", "period,start,end,label\n1,2024-01-31,2024-01-01,a\n",
         "line 2: the period ends on 2024-01-01, before it starts on 2024-01-31"},
        {"periods.csv", "period,start,end,label\n1,2023-02-29,2023-03-31,a\n",
         "line 2: the start \"2023-02-29\" is not a date yyyy-mm-dd"},
        {"periods.csv",
         "period,start,end,label\n1,2024-01-01,2024-01-31,a\n2,2024-02-01,2024-02-29,a\n",
         "line 3: the label \"a\" is given to an earlier period too"},
        {"periods.csv", "period,start,end,label\n1,2024-01-01,2024-01-31\n",
         "line 2: 3 cells where there are 4"},
        {"individuals.csv", "number,name\n1,al\n3,cy\n",
         "line 3: the number \"3\" where 2 comes next"},
        {"individuals.csv", "number,name\n1,\n", "line 2: the name is empty"},
        {"individuals.csv", nullptr, ""},
        {"presence.csv", "individual,first_period,last_period\n4,1,1\n",
         "line 2: individual 4 is not in individuals.csv, which names 3"},
        {"presence.csv", "individual,first_period,last_period\n1,1,4\n",
         "line 2: period 4 is not in periods.csv, which has 3"},
        {"presence.csv", "individual,first_period,last_period\n1,3,2\n",
         "line 2: the last period comes before the first"},
        {"presence.csv", "individual,first_period,last_period\n1,1,2\n1,3,3\n",
         "line 3: individual 1 has an earlier row"},
        {"presence.csv", "individual,first_period,last_period\n1,0,2\n",
         "line 2: the first period \"0\" is not a whole number from 1"},
        {"presence.csv", nullptr, ""},
    };
    for (const auto& c : cases) {
        const fs::path dir = folder_ / "case";
        // Clears the damage of the case before, so that only this case's file can cause the
        // refusal.
        fs::remove_all(dir);
        fixture_.Write(dir);
        const fs::path path = dir / c.file;
        if (c.text != nullptr)
            test::WriteFile(path, c.text);
        else
            fs::remove(path);
        const std::string expected = c.text != nullptr ? path.string() + ": " + c.message
                                                       : "Cannot read \"" + path.string() + "\".";
        try {
            ReadDynamicLayout(dir);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read " << c.file << ": " << (c.text ? c.text : "(removed)");
        } catch (const Refusal& refusal) {
            EXPECT_EQ(std::string(refusal.what()), expected);
        }
    }
}

TEST_F(DynamicFitFilesTest, AFileThatCannotBeWrittenIsNamed)
{
    // Also creates `dir_` itself. A directory under the file's name makes opening it for writing
    // fail without relying on permissions.
    fs::create_directories(dir_ / "periods.csv"); // a folder where the file goes
    try {
        fixture_.Write(dir_);
        FAIL() << "written";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(std::string(refusal.what()),
                  "Cannot create \"" + (dir_ / "periods.csv").string() + "\".");
    }
}

TEST(DynamicVariableName, NamesIndividualThenPeriod)
{
    EXPECT_EQ(DynamicVariableName(12, 3), "d[12,3]");
}

} // namespace
} // namespace tallymere
