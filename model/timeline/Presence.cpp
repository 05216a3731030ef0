/*
 * Builds a day-by-individual table of who was present between the first and the last contest,
 * either from CSV text or with everyone marked. ReadPresence picks one of two layouts by the
 * header, stays with a start and an end or one 0/1 row per day, and both readers begin with an
 * all-absent table and mark cells in it. CheckDatedSequence has to pass before any table is built,
 * because the span is taken from the ends of the contest sequence. Reading does not compare the
 * result with the contests; CheckContestsPresent is a separate step for that.
 */
#include "timeline/Presence.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/Csv.h"
#include "input/TableFile.h"
#include "input/TextInput.h"

#include <algorithm>
#include <map>
#include <optional>

namespace tallymere
{
namespace
{

// Returns the exception instead of throwing it, so that the `throw` stands at the call and control
// plainly ends there, as at the end of PresentCell.
Refusal PresenceRefused(std::size_t line, const std::string& reason)
{
    return Refusal("line " + std::to_string(line) + ": " + reason);
}

using PresenceRecord = TableRecord;


// Only the header cell is lowercased, so `name` must be passed in lowercase. Of two columns with
// the same name the first is taken.
std::optional<std::size_t> PresenceColumn(const std::vector<std::string>& header,
                                          std::string_view name)
{
    for (std::size_t k = 0; k < header.size(); ++k)
        if (AsciiLowercase(header[k]) == name)
            return k;
    return std::nullopt;
}

// A row shorter than the header reads as having empty cells at its end, which the callers then
// refuse as missing. The empty string is static because the function returns a reference that must
// outlive the call.
const std::string& PresenceField(const PresenceRecord& record, std::size_t column)
{
    static const std::string kEmpty;
    return column < record.fields.size() ? record.fields[column] : kEmpty;
}

int PresenceDay(const std::string& cell, std::size_t line, std::string_view what)
{
    // An empty cell is refused apart from a malformed one so that the message says which it was;
    // `what` supplies the word in front of "date".
    if (cell.empty())
        throw PresenceRefused(line, "the " + std::string(what) + " date is missing");
    const std::optional<int> day = ParseIsoDay(cell);
    if (!day)
        throw PresenceRefused(line, "the " + std::string(what) + " date " + Quoted(cell) +
                                        " is not a date yyyy-mm-dd");
    return *day;
}

// The table's number of the individual `name`; refused when the contests do
// not name it.
int KnownIndividual(const ContestTable& table, const std::string& name, std::size_t line)
{
    // Names must match exactly, case included, unlike the column titles that PresenceColumn looks
    // up.
    const auto found = std::find(table.names.begin(), table.names.end(), name);
    if (found == table.names.end())
        throw PresenceRefused(line, "the contests name no individual " + Quoted(name));
    return static_cast<int>(found - table.names.begin());
}

Presence NobodyPresent(const ContestTable& table)
{
    Presence presence;
    presence.firstDay = table.sequence.front().day;
    // Both end days count, hence the + 1: contests from day 100 to day 130 make 31 days. This
    // relies on the sequence being non-empty and in date order.
    presence.days = table.sequence.back().day - presence.firstDay + 1;
    presence.individuals = table.Individuals();
    presence.present.assign(static_cast<std::size_t>(presence.days) *
                                static_cast<std::size_t>(presence.individuals),
                            0);
    return presence;
}

void MarkPresent(Presence& presence, int dayIndex, int individual)
{
    // One row per day, one column per individual; the readers must pass a day index already
    // clipped to the table, as nothing is checked here.
    presence.present[static_cast<std::size_t>(dayIndex) *
                         static_cast<std::size_t>(presence.individuals) +
                     static_cast<std::size_t>(individual)] = 1;
}

Presence ReadLongPresence(const std::vector<PresenceRecord>& records, const ContestTable& table)
{
    const std::vector<std::string>& header = records.front().fields;
    // ReadPresence comes here only after finding this column, so the dereference has a value;
    // start and end have not been looked for yet and are tested below.
    const std::size_t individualColumn = *PresenceColumn(header, "individual");
    const auto startColumn = PresenceColumn(header, "start");
    const auto endColumn = PresenceColumn(header, "end");
    if (!startColumn || !endColumn)
        throw PresenceRefused(records.front().line,
                              "the header has an individual column but no start and end columns");
    Presence presence = NobodyPresent(table);
    struct Stay {
        int start;
        int end;
        std::size_t line;
    };
    // The earlier stays of each individual, kept with their lines so that an overlap can name the
    // row it collides with.
    std::map<int, std::vector<Stay>> stays;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const PresenceRecord& record = records[r];
        const std::string& name = PresenceField(record, individualColumn);
        if (name.empty())
            throw PresenceRefused(record.line, "the individual is missing");
        const int individual = KnownIndividual(table, name, record.line);
        const int start = PresenceDay(PresenceField(record, *startColumn), record.line, "start");
        const int end = PresenceDay(PresenceField(record, *endColumn), record.line, "end");
        if (end < start)
            throw PresenceRefused(record.line, "the stay ends on " + IsoDate(end) +
                                                   ", before it starts on " + IsoDate(start));
        // Two stays with both end days included overlap exactly when each starts no later than the
        // other ends. Days 1 to 5 and 5 to 9 share day 5 and are refused; 1 to 5 and 6 to 9 are
        // accepted.
        for (const Stay& other : stays[individual])
            if (start <= other.end && other.start <= end)
                throw PresenceRefused(record.line, "this stay of " + Quoted(name) +
                                                       " overlaps the one on line " +
                                                       std::to_string(other.line));
        stays[individual].push_back({start, end, record.line});
        // A stay may reach beyond the contests and is cut to the table's days. One wholly outside
        // gives from > to and marks nothing, and an individual without any row stays absent
        // throughout.
        const int from = std::max(start, presence.firstDay) - presence.firstDay;
        const int to = std::min(end, presence.firstDay + presence.days - 1) - presence.firstDay;
        for (int day = from; day <= to; ++day)
            MarkPresent(presence, day, individual);
    }
    return presence;
}

// The 0/1 cell of a wide row.
bool PresentCell(const std::string& cell, std::size_t line, const std::string& name)
{
    if (cell == "1")
        return true;
    if (cell == "0")
        return false;
    throw PresenceRefused(line, "the cell of " + Quoted(name) + " is " +
                                    (cell.empty() ? std::string("empty") : Quoted(cell)) +
                                    ", not 0 or 1");
}

Presence ReadWidePresence(const std::vector<PresenceRecord>& records, const ContestTable& table)
{
    const PresenceRecord& header = records.front();
    const std::size_t dateColumn = *PresenceColumn(header.fields, "date");
    std::vector<std::pair<std::size_t, int>> columns; // column, individual
    // Every column but the date must carry an individual's name from the contests, so a column of
    // remarks is refused rather than skipped.
    for (std::size_t k = 0; k < header.fields.size(); ++k)
        if (k != dateColumn)
            columns.emplace_back(k, KnownIndividual(table, header.fields[k], header.line));
    // The converse check: each individual of the contests needs a column here, while in the layout
    // of stays a missing individual simply counts as absent.
    for (int i = 0; i < table.Individuals(); ++i)
        if (std::none_of(columns.begin(), columns.end(),
                         [i](const auto& c) { return c.second == i; }))
            throw PresenceRefused(header.line,
                                  "the header has no column for " +
                                      Quoted(table.names[static_cast<std::size_t>(i)]));
    Presence presence = NobodyPresent(table);
    const int lastDay = presence.firstDay + presence.days - 1;
    std::optional<int> previous;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const PresenceRecord& record = records[r];
        const int day = PresenceDay(PresenceField(record, dateColumn), record.line, "row's");
        // `previous` is empty only on the first row. The table may begin before the first contest
        // but not after it, or the days in between would have no row.
        if (!previous && day > presence.firstDay)
            throw PresenceRefused(record.line, "the presence table starts on " + IsoDate(day) +
                                                   ", after the first contest on " +
                                                   IsoDate(presence.firstDay));
        // Asking for exactly the next day catches gaps, repeated dates and rows out of order with
        // one test.
        if (previous && day != *previous + 1)
            throw PresenceRefused(record.line, "the date " + IsoDate(day) + " does not follow " +
                                                   IsoDate(*previous) +
                                                   ": the table has one row for each day");
        previous = day;
        bool anyone = false;
        for (const auto& [column, individual] : columns) {
            const bool present = PresentCell(PresenceField(record, column), record.line,
                                             table.names[static_cast<std::size_t>(individual)]);
            anyone = anyone || present;
            // Rows outside the contests' span still have their cells checked, but the table has no
            // place for them, so they are not stored.
            if (present && day >= presence.firstDay && day <= lastDay)
                MarkPresent(presence, day - presence.firstDay, individual);
        }
        // This holds for rows before the first contest and after the last one too.
        if (!anyone)
            throw PresenceRefused(record.line, "nobody is present on " + IsoDate(day));
    }
    // The rows are consecutive and start no later than the first contest, so reaching the last
    // contest's day is enough to show that each day in the span has its row.
    if (previous && *previous < lastDay)
        throw PresenceRefused(records.back().line,
                              "the presence table ends on " + IsoDate(*previous) +
                                  ", before the last contest on " + IsoDate(lastDay));
    return presence;
}

} // namespace

void CheckDatedSequence(const ContestTable& table)
{
    // Both tests must pass before NobodyPresent or MakePeriods reads the first and last contest;
    // the second keeps front() and back() from being called on an empty sequence.
    if (!table.dated)
        throw Refusal("line 1: the table has no date column; Elo ratings follow the contests "
                      "in time");
    if (table.sequence.empty())
        throw Refusal("line 1: the table has no contests");
}

Presence EveryonePresent(const ContestTable& table)
{
    Presence presence = NobodyPresent(table);
    std::fill(presence.present.begin(), presence.present.end(), 1);
    return presence;
}

Presence ReadPresence(std::string_view text, const ContestTable& table)
{
    const std::vector<PresenceRecord> records = NonEmptyRecords(text);
    // Past these two tests there is a header and at least one row, which the readers rely on when
    // they take front() as the header.
    if (records.empty())
        throw PresenceRefused(1, "the table is empty");
    if (records.size() == 1)
        throw PresenceRefused(records.front().line, "the table has a header but no rows");
    const std::vector<std::string>& header = records.front().fields;
    // The individual column is looked for first, so a header with both an individual and a date
    // column is read as stays.
    if (PresenceColumn(header, "individual"))
        return ReadLongPresence(records, table);
    if (PresenceColumn(header, "date"))
        return ReadWidePresence(records, table);
    throw PresenceRefused(records.front().line,
                          "the header has neither an individual column (individual,start,end) "
                          "nor a date column (date and one column per individual)");
}

Presence ReadPresenceFile(const std::filesystem::path& path, const ContestTable& table)
{
    return ParseTableFile(path,
                          [&table](std::string_view text) { return ReadPresence(text, table); });
}

void CheckContestsPresent(const ContestTable& table, const Presence& presence)
{
    for (const SequencedContest& contest : table.sequence) {
        // `presence` must have been built for this same table; its days then span all the
        // contests, and the index stays in range.
        const int dayIndex = contest.day - presence.firstDay;
        for (const int individual : {contest.winner, contest.loser})
            if (!presence.At(dayIndex, individual))
                throw PresenceRefused(contest.line,
                                      Quoted(table.names[static_cast<std::size_t>(individual)]) +
                                          " is absent on " + IsoDate(contest.day) +
                                          " by the presence table");
    }
}

} // namespace tallymere
