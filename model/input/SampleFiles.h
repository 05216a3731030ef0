#pragma once

#include "common/Errors.h"
#include "common/WorkControl.h"
#include "input/Draws.h"
#include "input/SampleStore.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// Reading sample files of any format: the one place that tells the formats
// apart, by content, and hands each file to its reader. The formats:
//  - a plain CODA file without its index (PlainCoda.h, read by CodaReader.h);
//  - a CODA index with its chain files (CodaIndexSet.h), told by its
//    lines "name first last" whatever it is called; a chain file named
//    <stem>CODAchain<k>.txt with <stem>CODAindex.txt beside it opens the
//    whole set; plain CODA files chosen with an index are its chains;
//  - Stan's CSV output, one chain per file (StanCsv.h);
//  - a draws data frame written by R's write.csv (DrawsTable.h);
//  - a table of contests (ContestTable.h), which is fitted, not loaded.
//
// Throughout, Refusal carries the messages a front end shows, WorkCancelled
// says that the WorkControl given was cancelled, and std::bad_alloc that
// memory ran out.

// The kinds of input file the dispatch tells apart.
enum class InputFormat { PlainCoda, CodaIndex, StanCsv, DrawsTable, ContestTable };

// The kind as the messages name it: "a CODA file", "part of a CODA index
// set", "a Stan CSV file", "a draws table", "a table of contests".
std::string_view FormatDescription(InputFormat format);

// What ReadSampleFiles read. A single plain CODA file is kept as the reader
// stores it (`single`, `isSinglePlainCoda`), so that it loads exactly as it
// always has: one chain, every column in file order. Every other load is in
// `draws` with its chains apart; several plain CODA files are the chains of
// one family "column" ("column[1]", ...). `format` is the kind every file
// was read as (never ContestTable).
struct SampleFiles {
    InputFormat format = InputFormat::PlainCoda;
    bool isSinglePlainCoda = false;
    SampleStore single;
    Draws draws;
};

// Reads `paths` (one or more files of one kind; several Stan CSV files or
// draws tables are chains in the order given, several chain files of one
// CODA set open that set once; one CODA index with plain CODA files reads
// those files as its chains, in the order of the numbers in their names,
// see InChainOrder). Refuses with one message that says which
// file, which line or column and why, in the form
// `Line 12 of "chain1.txt": "x" is not an iteration number.`; a single plain
// CODA file with its reader's messages (see ReadCodaText), or
// `No samples were found in "PATH".` when it holds nothing. Refuses no file,
// files of different kinds, chain files of different CODA sets, and a table
// of contests (ContestTableMessage).
//
// With a `control`, the read reports the fraction of the files read and
// polls for a cancel at every block of a file (or every few thousand lines
// of one being parsed), throwing WorkCancelled; an uncancelled read reads
// exactly as without a control.
SampleFiles ReadSampleFiles(const std::vector<std::filesystem::path>& paths,
                            const WorkControl* control = nullptr);

// True when the user has a real choice to make before analysing `files`:
// several chains, or more than one family besides the bookkeeping ones
// (IsBookkeepingFamily). A single plain CODA file never offers one.
bool HasRealChoice(const SampleFiles& files);

// Chooses what to analyse from `files` (see ChooseDraws). A single plain
// CODA file has one family, "column", and one chain; any other choice is
// refused. The views of the result point into `files`.
ChosenDraws ChooseSamples(const SampleFiles& files, const DrawSelection& selection);

// The store of the load: a single plain CODA file's store as its reader
// gave it, with ChainLengths = {SamplesPerColumn}; otherwise the pooled
// draws (PoolDraws) `chosen` from `files`. Throws only std::bad_alloc.
SampleStore PoolSamples(SampleFiles&& files, const ChosenDraws& chosen);

// True when the start of the file at `path` reads as a table of contests (a
// contest list or a win matrix, see IsContestTable), which is fitted rather
// than loaded. False when it reads as anything else or cannot be read (the
// load then says why). Never throws.
bool IsContestTableFile(const std::filesystem::path& path);

// The message for a table of contests among sample files.
std::string ContestTableMessage(std::string_view fileName);

} // namespace tallymere
