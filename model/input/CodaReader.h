#pragma once

#include "common/WorkControl.h"
#include "input/SampleStore.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tallymere
{

// The reader of CODA output files: one block of "iteration value" lines per
// monitored variable, in file order.

inline constexpr std::string_view kFormatMessage = "The file is not of the right format.";

// The one message of a file with a 100th column: the program's tables hold
// at most 99 columns (see Capacity.h).
inline constexpr std::string_view kTooManyColumnsMessage =
    "The file has more than 99 columns; at most 99 individuals can be analysed.";

// Size of the blocks in which ReadCodaFile streams a file.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// Texts and files shorter than this are read on one thread: below it,
// starting threads costs more than a second core saves (a file of 20,000
// samples x 30 columns is about 10 MB).
inline constexpr std::size_t kParallelReadThreshold = std::size_t{2} << 20;

// How a read divides its work. The defaults suit every real file; tests
// force several threads and tiny chunks so that chunk edges fall inside
// numbers, lines and columns.
struct ReadTuning {
    // Threads that parse chunks (see ThreadCount: 0 is one per usable CPU); 1 is
    // the sequential reader, which streams the text front to back.
    unsigned threads = 0;
    // Bytes of text per chunk; 0 chooses from the text's size and the
    // thread count. A chunk starts just after a line feed.
    std::size_t chunkSize = 0;
    // Texts shorter than this are read sequentially.
    std::size_t parallelThreshold = kParallelReadThreshold;
    // Bytes per read call of a file.
    std::size_t blockSize = kReadBlockSize;
    // With a control, the read reports the fraction of the file read and
    // throws WorkCancelled once it is cancelled: the sequential read polls
    // it before every block and every few thousand lines, the parallel read
    // before every chunk and every few thousand lines of one.
    const WorkControl* control = nullptr;
};

// Reads CODA text and returns what it holds.
//
// Each line holds an iteration number and a value; the first column is the
// run of strictly increasing iteration numbers at the start, and every later
// column ends at the first line whose iteration number reaches the first
// column's last one. Bytes of code 32 or less separate numbers (also across
// lines); a number is the next run of bytes above 32, at most 32 of them for
// the iteration number (see ParseIterationNumber) and 64 for the value (see
// DecimalToDouble); whatever follows the value up to and including the line
// feed is ignored. A lone carriage return does not end a line; a Ctrl-Z byte
// (26) ends the text wherever it stands. A number that meets the end of the
// text reads as 0, so blanks after the last line make one more line
// (iteration 0, value 0).
//
// Large texts are cut into chunks at line feeds and parsed on several
// threads, each value straight into its place in the store; the store and
// the messages are exactly those of the sequential read
// (ReadTuning::threads = 1), which stays the reference.
//
// A text with nothing before its end (or its Ctrl-Z) gives an empty store
// (DataLoaded false, no columns). Otherwise the read either succeeds (no
// fault, at least one sample) or throws Refusal with these messages, in
// order:
//  - kFormatMessage for a bad token or a column whose count differs from the
//    first column's, and kFormatMessage (again) when the text ends inside a
//    column; so a bad token inside a column shows it twice; then one line
//    that says where and why, about the first of these faults:
//      Line 12 of "NAME": "NA" is not a number.
//      Line 12 of "NAME": "2.5" is not an iteration number.
//      Line 40 of "NAME": column 3 has 999 values; column 1 has 1000.
//      Line 40 of "NAME": the file ends inside column 2.
//    NAME is `sourceName` (the path for ReadCodaFile); the line is the one
//    holding the bad token, the iteration number that ended the column, or
//    the last byte of the text; bytes outside 33-126 in a token show as \xHH;
//  - kTooManyColumnsMessage alone when a line would start column 100;
//  - one message of its own when a column has more samples than can be held.
// Throws WorkCancelled when the tuning's control is cancelled, and
// std::bad_alloc when memory runs out.
SampleStore ReadCodaText(std::string_view text, std::string_view sourceName = "text",
                         const ReadTuning& tuning = {});

// Reads the file at `path` like ReadCodaText, streaming it in blocks of
// tuning.blockSize bytes so that the file is never held in memory whole
// (tests pass small blocks to exercise numbers and lines that cross blocks;
// 0 counts as 1). A file that cannot be opened or read (missing, a folder,
// no permission, an I/O fault) is refused with the one message
// `Cannot open "PATH": REASON.` or `Cannot read "PATH": REASON.`. Only
// regular files are read in parallel; pipes and other streams are read
// sequentially.
SampleStore ReadCodaFile(const std::filesystem::path& path, const ReadTuning& tuning = {});

} // namespace tallymere
