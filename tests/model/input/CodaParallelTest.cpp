// The parallel CODA read against the sequential one, the reference: the same
// store bit for bit and the same messages, wherever the chunk edges fall,
// whatever the chunks hold, and wherever a fault stands.
#include "CodaReadCases.h"
#include "ModelFixtures.h"
#include "TempFolder.h"
#include "WorkControls.h"
#include "input/CodaReader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::ExpectOutcome;
using test::ReadCase;
using test::ReadCases;
using test::ReadOutcome;
using test::StoreDifference;
using test::VariedCodaText;

const ReadTuning kSequential{1};

// The parallel read with chunks of a few bytes puts chunk edges everywhere:
// inside numbers and lines, at column changes, at a Ctrl-Z, at a lone
// carriage return and at the end of the text. Every case must come out as
// the sequential read gives it.
TEST(ParallelRead, GivesTheSequentialOutcomeWhereverChunksEnd)
{
    const test::TempFolder folder;
    for (const ReadCase& c : ReadCases()) {
        const fs::path file = folder.Write("samples.txt", c.text);
        for (const unsigned threads : {2U, 3U}) {
            for (const std::size_t chunkSize : {1, 2, 3, 5, 8, 13}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) +
                             " threads, chunks of " + std::to_string(chunkSize));
                const ReadTuning tuning{threads, chunkSize, 0, 3};
                ExpectOutcome(c, ReadOutcome([&] { return ReadCodaText(c.text, "text", tuning); }));
                ExpectOutcome(c, ReadOutcome([&] { return ReadCodaFile(file, tuning); }),
                              file.string());
            }
        }
    }
}

// The text and, written to a file, the file, read with `tuning` come out as
// the sequential read of the text gives it.
void ExpectSameRead(const std::string& text, const ReadTuning& tuning)
{
    const Outcome<SampleStore> expected =
        ReadOutcome([&] { return ReadCodaText(text, "t", kSequential); });
    const test::TempFolder folder;
    const fs::path file = folder.Write("t", text);
    const Outcome<SampleStore> fromText =
        ReadOutcome([&] { return ReadCodaText(text, "t", tuning); });
    // The file is named by its path; the messages name it so.
    ReadTuning sequentialFile = kSequential;
    sequentialFile.blockSize = tuning.blockSize;
    const Outcome<SampleStore> expectedFile =
        ReadOutcome([&] { return ReadCodaFile(file, sequentialFile); });
    const Outcome<SampleStore> fromFile = ReadOutcome([&] { return ReadCodaFile(file, tuning); });
    for (const auto& [actual, reference, what] :
         {std::tuple{&fromText, &expected, "text"}, std::tuple{&fromFile, &expectedFile, "file"}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(actual->Done(), reference->Done());
        EXPECT_EQ(actual->messages, reference->messages);
        if (actual->Done() && reference->Done()) {
            EXPECT_EQ(StoreDifference(*actual->value, *reference->value), "");
        }
    }
}

// Many chunks over a larger text, read well and with one fault put in far
// from the start, so that the line numbers and counts of the messages come
// from many chunks.
TEST(ParallelRead, AssemblesManyChunksAsTheSequentialReadDoes)
{
    const std::string good = VariedCodaText(5, 400, 7);
    const std::size_t late = good.size() * 3 / 4;
    const std::size_t lineStart = good.find('\n', late) + 1;
    const std::size_t secondColumn = good.find("\n1 ", good.size() / 5) + 1;
    struct Variant {
        const char* name;
        std::string text;
    };
    const std::vector<Variant> variants = {
        {"well formed", good},
        {"bad token late", good.substr(0, lineStart) + "NA 0.5\n" + good.substr(lineStart)},
        {"line missing late", good.substr(0, lineStart) + good.substr(good.find('\n', lineStart))},
        {"extra line in column 2",
         good.substr(0, secondColumn) + "1 0.5\n" + good.substr(secondColumn)},
        {"Ctrl-Z late", good.substr(0, late) + "\x1a" + good.substr(late)},
        {"cut short", good.substr(0, late)},
    };
    for (const Variant& v : variants) {
        for (const unsigned threads : {2U, 4U}) {
            for (const std::size_t chunkSize : {7, 100, 4096}) {
                SCOPED_TRACE(std::string(v.name) + ", " + std::to_string(threads) +
                             " threads, chunks of " + std::to_string(chunkSize));
                ExpectSameRead(v.text, ReadTuning{threads, chunkSize, 0, 64});
            }
        }
    }
    // The variants are what their names say.
    const SampleStore store = ReadCodaText(good);
    EXPECT_EQ(store.ColumnsRead, 5);
    EXPECT_EQ(store.SamplesPerColumn, 400);
    for (std::size_t k = 1; k < variants.size(); ++k)
        EXPECT_FALSE(ReadOutcome([&] { return ReadCodaText(variants[k].text); }).Done())
            << variants[k].name;
}

// `columns` blocks of `samples` plain lines "i value".
std::string PlainCodaText(int columns, int samples)
{
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        for (int i = 1; i <= samples; ++i)
            text +=
                std::to_string(i) + " " + std::to_string(column) + "." + std::to_string(i) + "\n";
    }
    return text;
}

// Each chunk parses into the slots its line feeds reserve. Where a chunk
// holds fewer lines than line feeds, the lines of every chunk after it sit
// above their places and are moved down; where a line runs into the next
// chunk, that chunk is parsed again from where the line ends. Both must
// leave every value where the sequential read puts it.
TEST(ParallelRead, PlacesTheValuesOfChunksWithFewerLinesThanLineFeeds)
{
    const std::string plain = PlainCodaText(4, 3000);
    const std::size_t middle = plain.find('\n', plain.size() / 2) + 1;
    struct Variant {
        const char* name;
        std::string text;
    };
    const std::vector<Variant> variants = {
        {"plain", plain},
        {"blank lines at the start", std::string(50, '\n') + plain},
        {"blank lines in the middle",
         plain.substr(0, middle) + "\n\r\n  \n" + plain.substr(middle)},
        {"a value on the line after its iteration number",
         plain.substr(0, middle) + "3001\n\n4.5\n" + plain.substr(middle)},
        {"blank lines at the end", plain + std::string(40, '\n')},
        {"every line doubled",
         [&] {
             std::string doubled;
             for (const char c : plain)
                 doubled += c == '\n' ? std::string("\n\n") : std::string(1, c);
             return doubled;
         }()},
    };
    for (const Variant& v : variants) {
        for (const std::size_t chunkSize : {16, 1000, 50000}) {
            SCOPED_TRACE(std::string(v.name) + ", chunks of " + std::to_string(chunkSize));
            ExpectSameRead(v.text, ReadTuning{3, chunkSize, 0, 512});
        }
    }
}

// Faults in the last chunks, after many good ones: each message must name
// the line and the counts the sequential read names.
TEST(ParallelRead, NamesFaultsInLateChunksAsTheSequentialReadDoes)
{
    const std::string plain = PlainCodaText(6, 2000);
    const std::size_t lastColumn = plain.rfind("\n1 ") + 1;
    const std::size_t nearEnd = plain.rfind('\n', plain.size() - 40) + 1;
    const std::vector<std::string> texts = {
        plain.substr(0, nearEnd) + "17 x\n" + plain.substr(nearEnd),
        plain.substr(0, nearEnd) + "1.5 2\n" + plain.substr(nearEnd),
        plain.substr(0, nearEnd),
        plain.substr(0, lastColumn) + "1 0.5\n" + plain.substr(lastColumn),
        PlainCodaText(99, 30) + "1 0.5\n",
        plain + "\n",
        test::Blocks(98) + PlainCodaText(2, 2),
    };
    for (const std::string& text : texts) {
        for (const std::size_t chunkSize : {64, 3000}) {
            SCOPED_TRACE(text.substr(text.size() - 30) + ", chunks of " +
                         std::to_string(chunkSize));
            ExpectSameRead(text, ReadTuning{2, chunkSize, 0, 256});
            EXPECT_FALSE(ReadOutcome([&] { return ReadCodaText(text); }).Done());
        }
    }
}

// A text above the threshold, read with the default chunk sizes and every
// core this machine has, as a user's file is read.
TEST(ParallelRead, DefaultTuningReadsALargeTextAsTheSequentialReadDoes)
{
    const std::string text = VariedCodaText(4, 40000, 11);
    ASSERT_GT(text.size(), kParallelReadThreshold);
    ExpectSameRead(text, ReadTuning{});
    ExpectSameRead(text + "1 0.5\n", ReadTuning{});
    // Columns of more than 1 MiB.
    ExpectSameRead(VariedCodaText(2, 150000, 13), ReadTuning{});
}

// A cancel while the chunks are being parsed stops every worker: the read
// throws WorkCancelled, whichever worker sees it first.
TEST(ParallelRead, ACancelDuringTheParseStopsTheRead)
{
    const std::string text = PlainCodaText(4, 20000);
    const test::TempFolder folder;
    const fs::path file = folder.Write("samples.txt", text);
    for (const unsigned threads : {2U, 3U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // The first report comes after the first chunk a worker parses; the
        // control then cancels itself.
        const auto cancelAtFirstReport = [threads](const auto& read) {
            test::CancelAtFirstReport control;
            ReadTuning tuning{threads, 4096, 0, 1024};
            tuning.control = &control;
            const Outcome<SampleStore> outcome = ReadOutcome([&] { return read(tuning); });
            EXPECT_TRUE(outcome.cancelled);
            // Each worker stops after the chunk it is parsing.
            EXPECT_GE(control.Reports(), 1);
            EXPECT_LE(control.Reports(), static_cast<int>(threads));
        };
        cancelAtFirstReport([&](const ReadTuning& tuning) { return ReadCodaFile(file, tuning); });
        cancelAtFirstReport(
            [&](const ReadTuning& tuning) { return ReadCodaText(text, "t", tuning); });
    }
}

} // namespace
} // namespace tallymere
