// --period on a dynamic fit's draws: each period's slice is analysed as the
// same columns written as an ordinary fit's draws would be, by every command
// that reads samples; --period elsewhere is refused.

#include "CliFixtures.h"
#include "CliRunner.h"
#include "DynamicFolders.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::RunTool;

struct PeriodCase {
    int k;             // 1-based period
    std::string given; // what --period names it by; empty: no --period
};

TEST(PeriodOption, EachPeriodAnalysesAsItsColumnsWrittenAlone)
{
    // One fixture feeds both folders, so a difference in output can come only from how the period
    // was chosen or its columns were read.
    const test::DynamicFixture fixture;
    test::TempFolder dynamic;
    const std::string index = test::WriteDynamicFolder(dynamic, fixture).string();
    // First, middle, Birch's gap, the last by a date within it, and the
    // last by default.
    const PeriodCase cases[] = {
        {1, "2024-01"}, {2, "2024-02"}, {3, "2024-03"}, {4, "2024-04-17"}, {4, ""}};
    // The first word is the command and the rest are its options; the loop below puts the index
    // path between them.
    const std::vector<std::vector<std::string>> commands{{"report"},
                                                         {"report", "--format", "csv"},
                                                         {"ranks", "--format", "csv"},
                                                         {"pairs", "--format", "csv"},
                                                         {"strengths", "--format", "csv"},
                                                         {"steepness", "--format", "csv"}};
    for (const PeriodCase& period : cases) {
        test::TempFolder alone;
        const std::string aloneIndex =
            test::WritePeriodAsStaticFolder(alone, fixture, period.k).string();
        for (const std::vector<std::string>& command : commands) {
            // Both runs get the same command and options and differ in the folder, and in --period
            // where one is given.
            std::vector<std::string> sliced{command.front(), index};
            std::vector<std::string> plain{command.front(), aloneIndex};
            sliced.insert(sliced.end(), command.begin() + 1, command.end());
            plain.insert(plain.end(), command.begin() + 1, command.end());
            // With no name given the option is left out altogether, and the tool's own choice must
            // then equal period 4, the last.
            if (!period.given.empty()) {
                sliced.push_back("--period");
                sliced.push_back(period.given);
            }
            const test::CliRun fromDynamic = RunTool(sliced);
            const test::CliRun fromColumns = RunTool(plain);
            SCOPED_TRACE(command.front() + " --period '" + period.given + "'");
            ASSERT_EQ(fromDynamic.exitCode, 0) << fromDynamic.err;
            ASSERT_EQ(fromColumns.exitCode, 0) << fromColumns.err;
            // Whole outputs are compared, not chosen numbers, so labels, headings and digits must
            // agree too. Comparing stderr as well catches a note that only one of the two runs
            // prints.
            EXPECT_EQ(fromDynamic.out, fromColumns.out);
            EXPECT_EQ(fromDynamic.err, fromColumns.err);
        }
    }
}

// Where the test above compares two runs, this one looks for the names themselves, so it would
// also notice a mistake shared by both folders.
TEST(PeriodOption, TheSliceHoldsOnlyThoseInThePeriod)
{
    const test::DynamicFixture fixture;
    test::TempFolder dynamic;
    const std::string index = test::WriteDynamicFolder(dynamic, fixture).string();
    // Birch's gap: period 3 has Alder, Cedar and Elm, by their names.
    const test::CliRun run =
        RunTool({"strengths", index, "--period", "2024-03", "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Alder"), std::string::npos);
    EXPECT_NE(run.out.find("Cedar"), std::string::npos);
    EXPECT_NE(run.out.find("Elm"), std::string::npos);
    // A name that is absent from the period must not appear at all, not even as a row without
    // values.
    EXPECT_EQ(run.out.find("Birch"), std::string::npos);
    EXPECT_EQ(run.out.find("Damson"), std::string::npos);
    const test::CliRun diagnose = RunTool({"diagnose", index, "--period", "2024-03"});
    ASSERT_EQ(diagnose.exitCode, 0) << diagnose.err;
    // The second index is the period: d[3,3] belongs to the slice and d[1,4] to the next period.
    // d[2,3] has the right period, but individual 2 has no strength in it.
    EXPECT_NE(diagnose.out.find("d[3,3]"), std::string::npos) << diagnose.out;
    EXPECT_EQ(diagnose.out.find("d[2,3]"), std::string::npos) << diagnose.out;
    EXPECT_EQ(diagnose.out.find("d[1,4]"), std::string::npos) << diagnose.out;
}

struct RefusedPeriod {
    const char* what;
    // Chooses the folder the options are tried on: true for the dynamic one written by the test,
    // false for the ready-made static draws at kChainsIndex.
    bool dynamicFolder;
    std::vector<std::string> options;
    std::string message; // a part of the one line on stderr
};

TEST(PeriodOption, IsRefusedWhereThereIsNoSuchPeriod)
{
    const test::DynamicFixture fixture;
    test::TempFolder dynamic;
    const std::string index = test::WriteDynamicFolder(dynamic, fixture).string();
    // The cases differ in what is wrong: the folder, the label, the family of variables, or the
    // option's value. A single blank counts as an empty period, so it is refused before any label
    // is looked up by name.
    const RefusedPeriod cases[] = {
        {"a static fit's folder", false, {"--period", "2024-01"}, "Only a dynamic fit's draws"},
        {"a label no period has", true, {"--period", "2023-12"}, "2023-12"},
        {"another family than the strengths",
         true,
         {"--vars", "tau", "--period", "2024-01"},
         "\"tau\""},
        {"an empty period", true, {"--period", " "}, "--period: the period is empty."},
    };
    for (const RefusedPeriod& refused : cases) {
        SCOPED_TRACE(refused.what);
        std::vector<std::string> args{
            "report", refused.dynamicFolder ? index : std::string(test::kChainsIndex)};
        args.insert(args.end(), refused.options.begin(), refused.options.end());
        const test::CliRun run = RunTool(args);
        // Any code but 0 will do, since the refusals come from different causes; what is fixed is
        // the empty stdout, so that no partial report is printed, and the words in the message.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(refused.message), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace tallymere
