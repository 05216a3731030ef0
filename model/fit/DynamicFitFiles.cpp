/*
 * Turns a dynamic fit into a folder of text files and reads back the part that describes its
 * layout. Writing puts out a CODA index, a chain file per chain, tables of individuals, periods
 * and presence, and the provenance text; reading covers just the three tables, not the draws. In
 * the files individuals, periods and chains count from 1, while loops and vectors here count from
 * 0, so writers add 1 and readers check the numbering. A malformed table is refused with the line
 * at fault. Each table's header constant serves both its writer and its parser, so the two must
 * change together.
 */
#include "fit/DynamicFitFiles.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "common/TextFields.h"
#include "fit/FitOutput.h"
#include "fit/FitProvenance.h"
#include "fit/OutputFile.h"
#include "input/Csv.h"
#include "input/TableFile.h"
#include "input/TextInput.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <set>
#include <system_error>

namespace tallymere
{
namespace
{

constexpr std::string_view kDynamicIndividualsFile = "individuals.csv";
// The headers must stay in lower case: LayoutRows lowercases what it reads before comparing, so a
// capital here would make every file refused.
constexpr std::string_view kIndividualsHeader = "number,name";
constexpr std::string_view kPeriodsHeader = "period,start,end,label";
constexpr std::string_view kPresenceHeader = "individual,first_period,last_period";

// --- writing ----------------------------------------------------------------

std::string DynamicIndexText(const DynamicResult& result)
{
    std::string text;
    for (int c = 0; c < result.Columns(); ++c) {
        // Widened before multiplying, since columns times samples can exceed the range of int.
        const std::int64_t first = std::int64_t{c} * result.samples + 1;
        text += DynamicParameterName(result, c) + " " + std::to_string(first) + " " +
                std::to_string(first + result.samples - 1) + "\n";
    }
    return text;
}

void WriteDynamicChain(const std::filesystem::path& path, const DynamicResult& result, int chain,
                       int warmup)
{
    // The values are fetched through the callback, so the chain is not copied here; `chain` is the
    // 0-based index into result.chains.
    WriteChainFile(path, result.Columns(), result.samples, warmup,
                   [&](int column, int sample) { return result.Draw(chain, column, sample); });
}

std::string DynamicIndividualsText(const std::vector<std::string>& names)
{
    // The number is the position in `names` plus 1, which is the running number RequireRowNumber
    // demands on reading. Reordering `names` would therefore attach names to other individuals'
    // strengths.
    std::string text = std::string(kIndividualsHeader) + "\n";
    for (std::size_t k = 0; k < names.size(); ++k)
        text += std::to_string(k + 1) + "," + CsvField(names[k]) + "\n";
    return text;
}

std::string PeriodsText(const PeriodGrid& grid)
{
    // Both days are inclusive: the next period's start must be the day after this end, or
    // ParsePeriodsText refuses the file.
    std::string text = std::string(kPeriodsHeader) + "\n";
    for (std::size_t k = 0; k < grid.periods.size(); ++k) {
        const Period& period = grid.periods[k];
        text += std::to_string(k + 1) + "," + IsoDate(period.firstDay) + "," +
                IsoDate(period.lastDay) + "," + CsvField(period.label) + "\n";
    }
    return text;
}

std::string PresenceSpansText(const PeriodPresence& presence)
{
    std::string text = std::string(kPresenceHeader) + "\n";
    // A negative first period means the individual is never present, and gets no row. The others
    // are shifted from 0-based to 1-based: first 0 and last 3 are written as 1 and 4. Only the two
    // ends are kept, so a gap between them is not visible in the file.
    for (int i = 0; i < presence.individuals; ++i)
        if (const int first = presence.FirstPeriod(i); first >= 0)
            text += std::to_string(i + 1) + "," + std::to_string(first + 1) + "," +
                    std::to_string(presence.LastPeriod(i) + 1) + "\n";
    return text;
}

// --- reading ----------------------------------------------------------------

Refusal LayoutRefused(std::size_t line, const std::string& reason)
{
    // Builds the refusal without throwing it; the callers throw, which keeps the exit visible at
    // each check.
    return Refusal("line " + std::to_string(line) + ": " + reason);
}

// The records of a file of the folder after its header, which must be
// `header` (any case).
std::vector<TableRecord> LayoutRows(std::string_view text, std::string_view header)
{
    std::vector<TableRecord> records = NonEmptyRecords(text);
    if (records.empty())
        throw LayoutRefused(1, "the file is empty");
    // The header cells are lowercased and rejoined with commas, then compared as a whole, so
    // names, order and number of columns must all match. "Number,NAME" passes for "number,name";
    // an extra column does not.
    std::string written;
    for (std::size_t k = 0; k < records.front().fields.size(); ++k)
        written += (k == 0 ? "" : ",") + AsciiLowercase(records.front().fields[k]);
    if (written != header)
        throw LayoutRefused(records.front().line, "the header is not " + std::string(header));
    // Each remaining record still carries its own line number, so later messages point into the
    // file and not into this vector.
    records.erase(records.begin());
    return records;
}

void RequireCells(const TableRecord& record, std::size_t cells)
{
    // Must run before a row's cells are indexed, as the parsers read fields[1] and beyond without
    // a further check.
    if (record.fields.size() != cells)
        throw LayoutRefused(record.line, std::to_string(record.fields.size()) +
                                             " cells where there are " + std::to_string(cells));
}

// A whole number from 1 in a cell.
int LayoutNumber(const std::string& cell, std::size_t line, std::string_view what)
{
    int number = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
    // from_chars stops at the first character that doesn't fit, so the end test is what refuses
    // "3x". A number too large for int comes back as an error, a leading space or "+" does not
    // parse, and "0" or "-2" parse but fail the lower bound.
    if (cell.empty() || error != std::errc{} || end != cell.data() + cell.size() || number < 1)
        throw LayoutRefused(line, "the " + std::string(what) + " " + Quoted(cell) +
                                      " is not a whole number from 1");
    return number;
}

// The number of row `row` (0-based) of a numbered table: it must be row + 1.
void RequireRowNumber(const TableRecord& record, std::size_t row, std::string_view what)
{
    // Demanding the running number rules out gaps, repeats and reordering at once: numbers 1, 2, 4
    // fail at the third row, "4" where 3 comes next. After this, entry k of the parsed vector is
    // number k + 1.
    if (LayoutNumber(record.fields[0], record.line, what) != static_cast<int>(row + 1))
        throw LayoutRefused(record.line, "the " + std::string(what) + " " +
                                             Quoted(record.fields[0]) + " where " +
                                             std::to_string(row + 1) + " comes next");
}

std::vector<std::string> ParseDynamicIndividuals(std::string_view text)
{
    const std::vector<TableRecord> rows = LayoutRows(text, kIndividualsHeader);
    if (rows.empty())
        throw LayoutRefused(1, "the file names no individual");
    std::vector<std::string> names;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        RequireCells(rows[r], 2);
        RequireRowNumber(rows[r], r, "number");
        if (rows[r].fields[1].empty())
            throw LayoutRefused(rows[r].line, "the name is empty");
        names.push_back(rows[r].fields[1]);
    }
    return names;
}

int LayoutDay(const std::string& cell, std::size_t line, std::string_view what)
{
    const std::optional<int> day = ParseIsoDay(cell);
    // The length test holds the cell to the ten characters of yyyy-mm-dd, whatever other lengths
    // ParseIsoDay might take.
    if (!day || cell.size() != 10)
        throw LayoutRefused(line, "the " + std::string(what) + " " + Quoted(cell) +
                                      " is not a date yyyy-mm-dd");
    return *day;
}

// Periods numbered 1..K, each starting the day after the one before ends,
// with labels that tell them apart: what FindPeriod needs.
std::vector<Period> ParsePeriodsText(std::string_view text)
{
    const std::vector<TableRecord> rows = LayoutRows(text, kPeriodsHeader);
    if (rows.empty())
        throw LayoutRefused(1, "the file has no period");
    std::vector<Period> periods;
    std::set<std::string> labels;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableRecord& row = rows[r];
        RequireCells(row, 4);
        RequireRowNumber(row, r, "period");
        Period period{LayoutDay(row.fields[1], row.line, "start"),
                      LayoutDay(row.fields[2], row.line, "end"), row.fields[3]};
        // Equal days pass, so a period may be a single day.
        if (period.lastDay < period.firstDay)
            throw LayoutRefused(row.line, "the period ends on " + row.fields[2] +
                                              ", before it starts on " + row.fields[1]);
        // Days are whole numbers, so "the day after" is plus 1: after a period ending 2021-01-31
        // only 2021-02-01 is accepted. This excludes gaps and overlaps alike; the first period may
        // start on any day.
        if (!periods.empty() && period.firstDay != periods.back().lastDay + 1)
            throw LayoutRefused(row.line, "the period starts on " + row.fields[1] +
                                              ", not the day after the one before ends");
        if (period.label.empty())
            throw LayoutRefused(row.line, "the label is empty");
        // insert reports false for a label already in the set. The comparison is exact, so labels
        // differing only in case count as different.
        if (!labels.insert(period.label).second)
            throw LayoutRefused(row.line, "the label " + Quoted(period.label) +
                                              " is given to an earlier period too");
        periods.push_back(std::move(period));
    }
    return periods;
}

std::vector<DynamicLayout::Span> ParsePresenceSpans(std::string_view text, int individuals,
                                                    int periods)
{
    // Unlike the other two tables, this one may have no rows, and its rows may come in any order.
    // An individual without a row is accepted, matching the writer, which leaves out those never
    // present.
    const std::vector<TableRecord> rows = LayoutRows(text, kPresenceHeader);
    std::vector<DynamicLayout::Span> spans;
    std::set<int> seen;
    for (const TableRecord& row : rows) {
        RequireCells(row, 3);
        const DynamicLayout::Span span{LayoutNumber(row.fields[0], row.line, "individual"),
                                       LayoutNumber(row.fields[1], row.line, "first period"),
                                       LayoutNumber(row.fields[2], row.line, "last period")};
        // LayoutNumber has already ensured at least 1, so only upper bounds are left to check.
        // Together with the order test below, a span that gets through satisfies 1 <= firstPeriod
        // <= lastPeriod <= periods.
        if (span.individual > individuals)
            throw LayoutRefused(row.line, "individual " + std::to_string(span.individual) +
                                              " is not in " + std::string(kDynamicIndividualsFile) +
                                              ", which names " + std::to_string(individuals));
        if (!seen.insert(span.individual).second)
            throw LayoutRefused(row.line, "individual " + std::to_string(span.individual) +
                                              " has an earlier row");
        if (span.lastPeriod > periods)
            throw LayoutRefused(row.line, "period " + std::to_string(span.lastPeriod) +
                                              " is not in " + std::string(kPeriodsFile) +
                                              ", which has " + std::to_string(periods));
        if (span.lastPeriod < span.firstPeriod)
            throw LayoutRefused(row.line, "the last period comes before the first");
        spans.push_back(span);
    }
    return spans;
}

} // namespace

std::string DynamicVariableName(int individual, int period)
{
    return "d[" + std::to_string(individual) + "," + std::to_string(period) + "]";
}

std::string DynamicParameterName(const DynamicResult& result, int column)
{
    // Follows the column order of DynamicResult: strengths, tau, then the draw term.
    // strengthOfColumn is already 1-based, so nothing is added.
    if (column < result.StrengthColumns()) {
        const auto [individual, period] = result.strengthOfColumn[static_cast<std::size_t>(column)];
        return DynamicVariableName(individual, period);
    }
    if (column == result.TauColumn())
        return "tau";
    // Reached only for the column after tau, which exists only with a draw term; `column` must be
    // below result.Columns().
    return result.drawTerm == DrawTermKind::Theta ? "theta" : "nu";
}

std::vector<std::string> DynamicFitFiles(int chains)
{
    // These names must match what WriteDynamicFitFiles writes for the same number of chains. Four
    // chains give nine names.
    std::vector<std::string> files{"CODAindex.txt"};
    for (int k = 1; k <= chains; ++k)
        files.push_back("CODAchain" + std::to_string(k) + ".txt");
    files.emplace_back(kDynamicIndividualsFile);
    files.emplace_back(kPeriodsFile);
    files.emplace_back(kPresenceFile);
    files.emplace_back(kFitProvenanceFile);
    return files;
}

void WriteDynamicFitFiles(const std::filesystem::path& dir, const DynamicResult& result, int warmup,
                          const std::vector<std::string>& names, const PeriodGrid& grid,
                          const PeriodPresence& presence, const std::string& fitJson)
{
    std::error_code error;
    // A folder that already exists is no error here. The is_directory test then makes sure that
    // the path really is a folder before anything is written.
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir, error))
        throw Refusal("Cannot create the folder \"" + dir.string() + "\".");
    WriteTextFile(dir / "CODAindex.txt", DynamicIndexText(result));
    // `names`, `grid` and `presence` must be those the result was fitted with, as nothing here
    // compares them with its columns.
    for (std::size_t k = 0; k < result.chains.size(); ++k)
        WriteDynamicChain(dir / ("CODAchain" + std::to_string(k + 1) + ".txt"), result,
                          static_cast<int>(k), warmup);
    WriteTextFile(dir / kDynamicIndividualsFile, DynamicIndividualsText(names));
    WriteTextFile(dir / kPeriodsFile, PeriodsText(grid));
    WriteTextFile(dir / kPresenceFile, PresenceSpansText(presence));
    WriteTextFile(dir / kFitProvenanceFile, fitJson);
}

std::optional<DynamicLayout> ReadDynamicLayout(const std::filesystem::path& dir)
{
    std::error_code error;
    // The periods file decides whether the folder holds a dynamic layout. Without it the answer is
    // nullopt, not a refusal, and a failed lookup counts as absent because the error code is not
    // examined.
    if (!std::filesystem::exists(dir / kPeriodsFile, error))
        return std::nullopt;
    DynamicLayout layout;
    // Periods and names are parsed before presence because their counts are the bounds its rows
    // are checked against.
    layout.periods = ParseTableFile(dir / kPeriodsFile, ParsePeriodsText);
    layout.names = ParseTableFile(dir / kDynamicIndividualsFile, ParseDynamicIndividuals);
    const int individuals = static_cast<int>(layout.names.size());
    const int periods = static_cast<int>(layout.periods.size());
    layout.presence = ParseTableFile(dir / kPresenceFile, [&](std::string_view text) {
        return ParsePresenceSpans(text, individuals, periods);
    });
    return layout;
}

int FindLayoutPeriod(const DynamicLayout& layout, std::string_view text)
{
    // Wraps the stored periods in a grid so that the lookup follows the same FindPeriod rules as
    // elsewhere; only `periods` is filled in.
    PeriodGrid grid;
    grid.periods = layout.periods;
    return FindPeriod(grid, text);
}

} // namespace tallymere
