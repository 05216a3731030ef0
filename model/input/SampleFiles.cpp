#include "input/SampleFiles.h"

#include "input/CodaIndexSet.h"
#include "input/ContestTable.h"
#include "input/Csv.h"
#include "input/DrawsTable.h"
#include "input/PlainCoda.h"
#include "input/StanCsv.h"
#include "input/TextInput.h"

#include <algorithm>
#include <optional>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;

// Detection looks at the start of a file only, so that a large CODA file is
// not read twice.
constexpr std::size_t kDetectionBytes = 64 * 1024;

using Format = InputFormat;

// A line that starts a CSV table rather than a CODA file or index: it has a
// comma outside square brackets or starts with a quote. A comma inside
// brackets separates the indices of a matrix's element, as in the index
// line "d[2,3] 1 1000" that JAGS writes for a matrix d.
bool StartsLikeCsv(std::string_view line)
{
    int depth = 0;
    for (const char c : line) {
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == ',' && depth == 0)
            return true;
    }
    return line.starts_with('"');
}

// Tells the format of a file from its first bytes: the first line that holds
// a token decides, each format's test in turn.
Format FormatOf(std::string_view start)
{
    Lines lines(start);
    std::string_view line;
    std::string_view fromLine = start;
    while (lines.Next(line) && FirstCodaToken(line).empty())
        fromLine = lines.Rest();
    if (StartsLikeStanCsv(line))
        return Format::StanCsv;
    if (StartsLikeCoda(line))
        return Format::PlainCoda;
    if (StartsLikeCsv(line)) {
        if (IsContestTable(fromLine))
            return Format::ContestTable;
        CsvReader reader(fromLine);
        CsvRecord header;
        reader.Next(header);
        return IsDrawsTableHeader(header) ? Format::DrawsTable : Format::StanCsv;
    }
    if (IsIndexLine(line))
        return Format::CodaIndex;
    return Format::PlainCoda;
}

struct Detected {
    fs::path path;
    Format format = Format::PlainCoda;
    fs::path index; // the set's index, for CodaIndex
    // For CodaIndex: a chain file chosen with its index, read as one of the
    // set's chains rather than opening the whole set.
    bool chosenChain = false;
};

Detected Detect(const fs::path& path, const WorkControl* control)
{
    // One block at most, so one poll; its progress is not the read's.
    Poll(control);
    Detected detected{path, FormatOf(ReadFileText(path, nullptr, kDetectionBytes)), {}};
    if (detected.format == Format::ContestTable)
        throw Refusal(ContestTableMessage(path.filename().string()));
    if (detected.format == Format::CodaIndex) {
        detected.index = path;
    } else if (detected.format == Format::PlainCoda) {
        if (std::optional<fs::path> index = IndexBesideChainFile(path)) {
            detected.format = Format::CodaIndex;
            detected.index = *index;
        }
    }
    return detected;
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error);
}

bool IsIndexItself(const Detected& file)
{
    return file.format == Format::CodaIndex && SameFile(file.path, file.index);
}

// A selection of one CODA index and plain CODA files, whatever they are
// called: the plain files are the index's chains. (Chain files named after
// their index already belong to it; they open the whole set, as always.)
void JoinChainsToTheirIndex(std::vector<Detected>& files)
{
    const auto index = std::find_if(files.begin(), files.end(), IsIndexItself);
    if (index == files.end())
        return;
    bool anyPlain = false;
    for (const Detected& file : files) {
        if (file.format == Format::PlainCoda)
            anyPlain = true;
        else if (file.format != Format::CodaIndex || !SameFile(file.index, index->path))
            return;
    }
    if (!anyPlain)
        return;
    const fs::path indexPath = index->path;
    for (Detected& file : files) {
        if (SameFile(file.path, indexPath))
            continue;
        file.format = Format::CodaIndex;
        file.index = indexPath;
        file.chosenChain = true;
    }
}

// The chain files chosen with their index, in the order of their numbers;
// none when the set opens whole.
std::optional<std::vector<fs::path>> ChosenChains(const std::vector<Detected>& files)
{
    std::vector<fs::path> chains;
    for (const Detected& file : files) {
        if (file.chosenChain)
            chains.push_back(file.path);
    }
    if (chains.empty())
        return std::nullopt;
    return InChainOrder(std::move(chains));
}

void CheckOneKind(const std::vector<Detected>& files)
{
    const Detected& first = files.front();
    for (const Detected& file : files) {
        if (file.format != first.format)
            throw Refusal(NameOf(first.path) + " is " +
                          std::string(FormatDescription(first.format)) + " but " +
                          NameOf(file.path) + " is " + std::string(FormatDescription(file.format)) +
                          "; load files of one kind together.");
        if (file.format == Format::CodaIndex && !SameFile(file.index, first.index))
            throw Refusal(NameOf(file.path) + " belongs to " + NameOf(file.index) + ", not to " +
                          NameOf(first.index) + "; load one CODA set at a time.");
    }
}

// The CSV formats: one file per chain, or a table's chains, in the order
// given.
template <typename Reader>
Draws ReadCsvFiles(const std::vector<Detected>& files, const WorkControl* control,
                   const Reader& read)
{
    Draws draws;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::optional<WorkControl> part = PartOf(control, k, files.size());
        read(files[k].path, draws, files.front().path, part ? &*part : nullptr);
    }
    return draws;
}

SampleFiles ReadDetected(const std::vector<Detected>& files, const WorkControl* control)
{
    SampleFiles read;
    read.format = files.front().format;
    switch (files.front().format) {
    case Format::PlainCoda:
        if (files.size() == 1) {
            read.single = ReadPlainCodaFile(files.front().path, control);
            read.isSinglePlainCoda = true;
        } else {
            std::vector<fs::path> paths;
            for (const Detected& file : files)
                paths.push_back(file.path);
            read.draws = ReadPlainCodaChains(paths, control);
        }
        break;
    case Format::CodaIndex:
        read.draws = ReadCodaSet(files.front().index, ChosenChains(files), control);
        break;
    case Format::StanCsv:
        read.draws = ReadCsvFiles(files, control, ReadStanCsv);
        break;
    case Format::DrawsTable:
        read.draws = ReadCsvFiles(files, control, ReadDrawsTable);
        break;
    case Format::ContestTable:
        break; // refused by Detect
    }
    return read;
}

} // namespace

std::string_view FormatDescription(InputFormat format)
{
    switch (format) {
    case Format::PlainCoda:
        return "a CODA file";
    case Format::CodaIndex:
        return "part of a CODA index set";
    case Format::StanCsv:
        return "a Stan CSV file";
    case Format::DrawsTable:
        return "a draws table";
    case Format::ContestTable:
        return "a table of contests";
    }
    return "";
}

std::string ContestTableMessage(std::string_view fileName)
{
    return Quoted(fileName) +
           " is a table of contests, not samples; fit it on its own: \"(1) Load Coda File\" "
           "with that file alone, or tallymere-cli fit.";
}

bool IsContestTableFile(const fs::path& path)
{
    try {
        return FormatOf(ReadFileText(path, nullptr, kDetectionBytes)) == Format::ContestTable;
    } catch (const Refusal&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool HasRealChoice(const SampleFiles& files)
{
    if (files.isSinglePlainCoda)
        return false;
    if (files.draws.ChainCount() > 1)
        return true;
    const std::vector<DrawFamily> families = Families(files.draws);
    return std::count_if(families.begin(), families.end(), [](const DrawFamily& family) {
               return !IsBookkeepingFamily(family.name);
           }) > 1;
}

SampleFiles ReadSampleFiles(const std::vector<fs::path>& paths, const WorkControl* control)
{
    if (paths.empty())
        throw Refusal("No file was given.");
    try {
        std::vector<Detected> detected;
        for (const fs::path& path : paths)
            detected.push_back(Detect(path, control));
        JoinChainsToTheirIndex(detected);
        CheckOneKind(detected);
        Poll(control);
        SampleFiles read = ReadDetected(detected, control);
        Poll(control);
        return read;
    } catch (const fs::filesystem_error& error) {
        throw Refusal(std::string("Cannot read the files: ") + error.what() + ".");
    }
}

ChosenDraws ChooseSamples(const SampleFiles& files, const DrawSelection& selection)
{
    if (!files.isSinglePlainCoda)
        return ChooseDraws(files.draws, selection);
    if (!selection.family.empty() && selection.family != "column")
        throw Refusal("There is no variable family " + Quoted(selection.family) +
                      "; the families are column (" + std::to_string(files.single.ColumnsRead) +
                      ").");
    for (const int chain : selection.chains) {
        if (chain != 1)
            throw Refusal("There is no chain " + std::to_string(chain) +
                          "; the files hold 1 chain.");
    }
    return SingleChainOf(files.single);
}

SampleStore PoolSamples(SampleFiles&& files, const ChosenDraws& chosen)
{
    if (!files.isSinglePlainCoda)
        return PoolDraws(chosen);
    SampleStore store = std::move(files.single);
    store.ChainLengths = {store.SamplesPerColumn};
    return store;
}

} // namespace tallymere
