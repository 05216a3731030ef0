// The CODA reader's rules, read sequentially from texts and from files
// streamed in blocks of every size.
#include "input/CodaReader.h"

#include "CodaReadCases.h"
#include "ModelFixtures.h"
#include "TempFolder.h"
#include "WorkControls.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::Columns;
using test::ExpectOutcome;
using test::ReadCase;
using test::ReadCases;
using test::ReadOutcome;
using test::SameBits;

// Takes its rows from ReadCases(), the same table that the file tests below and the parallel tests
// go through. A case added there is therefore checked for texts, block sizes, progress reports and
// chunks at once.
class ReadCodaTextCases : public testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadCodaTextCases, ReadsAsTheRulesSay)
{
    const ReadCase& c = GetParam();
    // ReadOutcome turns the result, a refusal or a cancel into one value, so good and bad cases
    // can share this line. No source name is passed here, unlike in the file tests, whose messages
    // must name the path.
    ExpectOutcome(c, ReadOutcome([&] { return ReadCodaText(c.text); }));
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(CodaReader, ReadCodaTextCases, testing::ValuesIn(ReadCases()),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return std::string(param.param.name);
                         });

// Streaming a file in blocks as small as one byte splits numbers, line ends
// and Ctrl-Z across blocks; the outcome must be that of the whole text.
TEST(ReadCodaFile, GivesTheSameOutcomeForEveryBlockSize)
{
    // One folder serves all cases. Each is written under the same name, so the path in the
    // expected messages stays the same throughout.
    const test::TempFolder folder;
    for (const ReadCase& c : ReadCases()) {
        const fs::path file = folder.Write("samples.txt", c.text);
        // The sizes are spelled as std::size_t because a braced list in a range-for must have
        // elements of a single type. As an example of a split, blocks of 5 bytes cut "1 0.5\n"
        // just before its line feed. The last entry is the reader's own block size.
        for (std::size_t blockSize :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{16},
              std::size_t{70}, kReadBlockSize}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
            // Only the block size departs from the defaults, so a difference in outcome can come
            // from nothing else.
            ReadTuning tuning;
            tuning.blockSize = blockSize;
            ExpectOutcome(c, ReadOutcome([&] { return ReadCodaFile(file, tuning); }),
                          file.string());
        }
    }
}

// A read that reports its progress and can be stopped reads exactly what a
// plain read reads, sequential or parallel; its reports never go back and a
// successful read ends with the whole file.
TEST(ReadCodaFile, WithAControlReadsTheSameAndReportsRisingProgress)
{
    const test::TempFolder folder;
    for (const ReadCase& c : ReadCases()) {
        const fs::path file = folder.Write("samples.txt", c.text);
        for (const unsigned threads : {1U, 3U}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            test::ProgressRecorder control;
            // Chunks of 5 bytes make even the short case texts span several chunks when three
            // threads read them.
            ReadTuning tuning{threads, 5, 0, 3};
            tuning.control = &control;
            const Outcome<SampleStore> outcome =
                ReadOutcome([&] { return ReadCodaFile(file, tuning); });
            ExpectOutcome(c, outcome, file.string());
            const std::vector<double> reports = control.Reports();
            // Equal neighbours pass: progress may stand still between two reports but may not
            // fall.
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
            // Expected columns mark a case that succeeds. Texts with a Ctrl-Z are left out because
            // reading ends at that mark, so the last report need not stand for the whole file.
            if (!c.columns.empty() && c.text.find('\x1a') == std::string::npos) {
                // Has to stop the test here, since back() on an empty vector is undefined.
                ASSERT_FALSE(reports.empty());
                EXPECT_DOUBLE_EQ(reports.back(), 1.0);
            }
        }
    }
}

TEST(ReadCodaFile, ACancelStopsTheRead)
{
    const test::TempFolder folder;
    // Two well-formed columns of three samples, 40 bytes in all. The text gives no ground for a
    // refusal, so a read that does not finish was stopped by the cancel.
    const fs::path file =
        folder.Write("samples.txt", "1 0.5\n2 0.25\n3 0.75\n1 1.5\n2 1.25\n3 1.75\n");
    struct Case {
        const char* name;
        bool cancelBeforeStart;
        unsigned threads;
    };
    // A parallel cancel after the first report is not among these, because the number of reports
    // then depends on how many workers are busy; the parallel tests check it against a range
    // instead.
    for (const Case c : {Case{"sequential, cancelled before the first block", true, 1},
                         Case{"sequential, cancelled after the first block", false, 1},
                         Case{"parallel, cancelled before the parse", true, 3}}) {
        SCOPED_TRACE(c.name);
        // A new control for each case, as it keeps both its cancelled state and its count of
        // reports.
        test::CancelAtFirstReport control;
        if (c.cancelBeforeStart)
            control.Cancel();
        ReadTuning tuning{c.threads, 5, 0, 4};
        tuning.control = &control;
        const Outcome<SampleStore> outcome =
            ReadOutcome([&] { return ReadCodaFile(file, tuning); });
        EXPECT_FALSE(outcome.Done());
        EXPECT_TRUE(outcome.cancelled);
        // A cancel is kept apart from a refusal: there is no store, but no message either.
        EXPECT_TRUE(outcome.messages.empty());
        // Cancelled beforehand, the read must stop before it reports at all. Otherwise the first
        // report triggers the cancel, and a second one would mean that the read went on.
        EXPECT_EQ(control.Reports(), c.cancelBeforeStart ? 0 : 1);
    }
}

TEST(ReadCodaFile, ReadsAWinBugsFile)
{
    const SampleStore store =
        ReadCodaFile(fs::path(TALLYMERE_MODEL_FIXTURES) / "winbugs_three_columns.txt");
    const Columns expected = {{0.827364, 1.03112, -0.0215, 0.5},
                              {-1.25, -0.75392, 3.5e-3, -2.0},
                              {0.0, 2.25, -1.0, 1.75}};
    // The values as extended precision rounds them, which for these
    // six-digit values is also the nearest double.
    EXPECT_TRUE(SameBits(store.columns, expected));
    EXPECT_EQ(store.ColumnsRead, 3);
    EXPECT_EQ(store.SamplesPerColumn, 4);
    // Four samples but 1004 here: the iteration number comes from the file and is not a count of
    // lines.
    EXPECT_EQ(store.LastIteration, 1004);
    // Column() counts from 1, so column 3 is expected[2]. Numbers outside 1 to 3, here 4 and 0,
    // give an empty range and no error.
    EXPECT_TRUE(std::ranges::equal(store.Column(3), expected[2]));
    EXPECT_TRUE(store.Column(4).empty());
    EXPECT_TRUE(store.Column(0).empty());
}

TEST(ReadCodaFile, StopsAtCtrlZ)
{
    const SampleStore store =
        ReadCodaFile(fs::path(TALLYMERE_MODEL_FIXTURES) / "ctrl_z_after_data.txt");
    EXPECT_TRUE(SameBits(store.columns, {{0.5, 0.25}, {-0.5, -0.25}}));
}

TEST(ReadCodaFile, NamesAFileThatCannotBeRead)
{
    const fs::path missing = fs::path(TALLYMERE_MODEL_FIXTURES) / "no such file.txt";
    const fs::path folder = fs::path(TALLYMERE_MODEL_FIXTURES);
    struct Case {
        fs::path path;
        std::string message;
    };
    // The two paths fail at different steps. The missing file fails when it is opened; a directory
    // can be opened for reading and fails only at the first read, hence "Cannot open" against
    // "Cannot read".
    for (const Case& c :
         {Case{missing, "Cannot open \"" + missing.string() + "\": No such file or directory."},
          Case{folder, "Cannot read \"" + folder.string() + "\": Is a directory."}}) {
        const Outcome<SampleStore> outcome = ReadOutcome([&] { return ReadCodaFile(c.path); });
        EXPECT_FALSE(outcome.Done());
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
}

TEST(ReadCodaFile, NamesAFileWithoutReadPermission)
{
    const test::TempFolder folder;
    const fs::path file = folder.Write("samples.txt", test::kTwoBlocks);
    fs::permissions(file, fs::perms::none);
    // A privileged user such as root can read the file whatever its mode, and the refusal would
    // never come. Asking the system first skips the test there instead of failing it.
    if (::access(file.c_str(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not bind this user";
    const Outcome<SampleStore> outcome = ReadOutcome([&] { return ReadCodaFile(file); });
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Cannot open \"" + file.string() +
                                                         "\": Permission denied."});
}

TEST(ReadCodaText, ASuccessReplacesTheWholeStore)
{
    // The larger store comes first on purpose: with three columns replaced by two, a leftover
    // column or count from the first read would show.
    SampleStore store = ReadCodaText(test::Blocks(3));
    ASSERT_EQ(store.ColumnsRead, 3);
    store = ReadCodaText(test::kTwoBlocks);
    EXPECT_TRUE(SameBits(store.columns, test::kTwoBlocksColumns));
    EXPECT_EQ(store.ColumnsRead, 2);
    EXPECT_EQ(store.SamplesPerColumn, 3);
    EXPECT_EQ(store.LastIteration, 3);
}

} // namespace
} // namespace tallymere
