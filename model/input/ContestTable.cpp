#include "input/ContestTable.h"

#include "common/CalendarDate.h"
#include "common/Capacity.h"
#include "common/Errors.h"
#include "common/Labels.h"
#include "common/Utf8.h"
#include "input/Csv.h"
#include "input/TableFile.h"
#include "input/TextInput.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace tallymere
{
namespace
{

using Record = TableRecord;

// A refusal of the table's line `line`.
Refusal Refused(std::size_t line, const std::string& reason)
{
    return Refusal("line " + std::to_string(line) + ": " + reason);
}

// A count cell: digits only (an empty cell is 0 where `emptyIsZero`).
std::int64_t ParseCount(const std::string& cell, std::size_t line, bool emptyIsZero)
{
    if (cell.empty()) {
        if (emptyIsZero)
            return 0;
        throw Refused(line, "the count is empty");
    }
    if (cell.front() == '-' && cell.size() > 1)
        throw Refused(line, "the count " + Quoted(cell) + " is negative");
    const bool digitsOnly =
        std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly)
        throw Refused(line, "the count " + Quoted(cell) + " is not a whole number");
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (error != std::errc{} || end != cell.data() + cell.size() || value > kMaxContests)
        throw Refused(line, "the count " + Quoted(cell) + " is larger than " +
                                std::to_string(kMaxContests));
    return value;
}

// Numbers individuals by first appearance and keeps the wins as they come.
class TableBuilder
{
public:
    int Individual(const std::string& name, std::size_t line)
    {
        const auto found = numbers_.find(name);
        if (found != numbers_.end())
            return found->second;
        if (static_cast<int>(names_.size()) == kMaxContestIndividuals)
            throw Refused(line,
                          "more than " + std::to_string(kMaxContestIndividuals) + " individuals");
        const int number = static_cast<int>(names_.size());
        numbers_.emplace(name, number);
        names_.push_back(name);
        return number;
    }

    void AddWins(int winner, int loser, std::int64_t count, std::size_t line)
    {
        CountContests(count, line);
        contests_.push_back({winner, loser, count});
    }

    // A row of a contest list: its decided contests count as wins, its
    // draws apart; every row is kept in order for the Elo ratings.
    void AddRow(const SequencedContest& row)
    {
        if (row.draw) {
            CountContests(row.count, row.line);
            draws_ += row.count;
        } else {
            AddWins(row.winner, row.loser, row.count, row.line);
        }
        sequence_.push_back(row);
    }

    int Intensity(const std::string& kind)
    {
        const auto found = std::find(intensities_.begin(), intensities_.end(), kind);
        if (found != intensities_.end())
            return static_cast<int>(found - intensities_.begin());
        intensities_.push_back(kind);
        return static_cast<int>(intensities_.size()) - 1;
    }

    ContestTable Finish(std::size_t lastLine) &&
    {
        const int n = static_cast<int>(names_.size());
        if (n < 2)
            throw Refused(lastLine, "the table names " + std::to_string(n) +
                                        (n == 1 ? " individual" : " individuals") +
                                        "; at least 2 are needed");
        ContestTable table;
        table.wins.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
        for (const Contest& contest : contests_)
            table.wins[static_cast<std::size_t>(contest.winner * n + contest.loser)] +=
                contest.count;
        table.labels = UniqueLabels(names_);
        table.names = std::move(names_);
        table.sequence = std::move(sequence_);
        table.intensities = std::move(intensities_);
        table.draws = draws_;
        return table;
    }

private:
    struct Contest {
        int winner;
        int loser;
        std::int64_t count;
    };

    void CountContests(std::int64_t count, std::size_t line)
    {
        total_ += count;
        if (total_ > kMaxContests)
            throw Refused(line, "more than " + std::to_string(kMaxContests) + " contests in all");
    }

    std::map<std::string, int> numbers_;
    std::vector<std::string> names_;
    std::vector<Contest> contests_;
    std::vector<SequencedContest> sequence_;
    std::vector<std::string> intensities_;
    std::int64_t total_ = 0;
    std::int64_t draws_ = 0;
};

std::optional<std::size_t> ColumnNamed(const std::vector<std::string>& header,
                                       std::string_view name)
{
    for (std::size_t k = 0; k < header.size(); ++k)
        if (AsciiLowercase(header[k]) == name)
            return k;
    return std::nullopt;
}

const std::string& FieldOrEmpty(const Record& record, std::size_t column)
{
    static const std::string kEmpty;
    return column < record.fields.size() ? record.fields[column] : kEmpty;
}

// A draw cell: TRUE/FALSE, 1/0 or yes/no in any case; empty is no draw.
bool ParseDraw(const std::string& cell, std::size_t line)
{
    const std::string word = AsciiLowercase(cell);
    if (word.empty() || word == "false" || word == "0" || word == "no")
        return false;
    if (word == "true" || word == "1" || word == "yes")
        return true;
    throw Refused(line, "the draw cell " + Quoted(cell) + " is not TRUE/FALSE, 1/0 or yes/no");
}

// The columns of a contest list, found by their header names in any case.
struct ListColumns {
    std::size_t winner = 0;
    std::size_t loser = 0;
    std::optional<std::size_t> count;
    std::optional<std::size_t> date;
    std::optional<std::size_t> draw;
    std::optional<std::size_t> intensity;
};

ListColumns ListColumnsOf(const Record& header)
{
    const auto winnerColumn = ColumnNamed(header.fields, "winner");
    const auto loserColumn = ColumnNamed(header.fields, "loser");
    if (!winnerColumn || !loserColumn)
        throw Refused(header.line, std::string("the header has a ") +
                                       (winnerColumn ? "winner" : "loser") + " column but no " +
                                       (winnerColumn ? "loser" : "winner") + " column");
    return {*winnerColumn,
            *loserColumn,
            ColumnNamed(header.fields, "count"),
            ColumnNamed(header.fields, "date"),
            ColumnNamed(header.fields, "draw"),
            ColumnNamed(header.fields, "intensity")};
}

// The day of a row's date cell, which must not come before `previousDay`.
int RowDay(const std::string& cell, std::size_t line, std::optional<int> previousDay)
{
    if (cell.empty())
        throw Refused(line, "the date is missing (a table with dates has one in every row)");
    const std::optional<int> day = ParseIsoDay(cell);
    if (!day)
        throw Refused(line, "the date " + Quoted(cell) +
                                " is not a date yyyy-mm-dd (with an optional time hh:mm:ss)");
    if (previousDay && *day < *previousDay)
        throw Refused(line, "the date " + Quoted(cell) + " comes before " + IsoDate(*previousDay) +
                                " of the row above: the rows must be in date order");
    return *day;
}

ContestTable ReadContestList(const std::vector<Record>& records)
{
    const ListColumns columns = ListColumnsOf(records.front());
    TableBuilder builder;
    std::optional<int> previousDay;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        const std::string& winner = FieldOrEmpty(record, columns.winner);
        const std::string& loser = FieldOrEmpty(record, columns.loser);
        if (winner.empty())
            throw Refused(record.line, "the winner is missing");
        if (loser.empty())
            throw Refused(record.line, "the loser is missing");
        if (winner == loser)
            throw Refused(record.line, "individual " + Quoted(winner) + " contests with itself");
        SequencedContest row;
        row.line = record.line;
        row.count = columns.count
                        ? ParseCount(FieldOrEmpty(record, *columns.count), record.line, false)
                        : 1;
        if (columns.date) {
            row.day = RowDay(FieldOrEmpty(record, *columns.date), record.line, previousDay);
            previousDay = row.day;
        }
        if (columns.draw)
            row.draw = ParseDraw(FieldOrEmpty(record, *columns.draw), record.line);
        if (columns.intensity)
            row.intensity = builder.Intensity(FieldOrEmpty(record, *columns.intensity));
        // First appearance is reading order: the left column's name first.
        const bool winnerFirst = columns.winner < columns.loser;
        const int first = builder.Individual(winnerFirst ? winner : loser, record.line);
        const int second = builder.Individual(winnerFirst ? loser : winner, record.line);
        row.winner = winnerFirst ? first : second;
        row.loser = winnerFirst ? second : first;
        builder.AddRow(row);
    }
    ContestTable table = std::move(builder).Finish(records.back().line);
    table.dated = columns.date.has_value();
    return table;
}

ContestTable ReadWinMatrix(const std::vector<Record>& records)
{
    const Record& header = records.front();
    const std::vector<std::string> names(header.fields.begin() + 1, header.fields.end());
    TableBuilder builder;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k].empty())
            throw Refused(header.line,
                          "column " + std::to_string(k + 2) + " of the header has no name");
        if (builder.Individual(names[k], header.line) != static_cast<int>(k))
            throw Refused(header.line,
                          "the name " + Quoted(names[k]) + " appears twice in the header");
    }
    const std::size_t rows = records.size() - 1;
    for (std::size_t r = 0; r < rows; ++r) {
        const Record& record = records[r + 1];
        if (r >= names.size())
            throw Refused(record.line, "the matrix is not square: more rows than the " +
                                           std::to_string(names.size()) + " names of the header");
        if (record.fields.size() != names.size() + 1)
            throw Refused(record.line,
                          "the matrix is not square: " + std::to_string(record.fields.size()) +
                              " cells where the header has " + std::to_string(names.size() + 1));
        if (record.fields.front() != names[r])
            throw Refused(record.line, "the row name " + Quoted(record.fields.front()) +
                                           " differs from column name " + Quoted(names[r]));
        for (std::size_t c = 0; c < names.size(); ++c) {
            const std::int64_t count = ParseCount(record.fields[c + 1], record.line, true);
            if (count == 0)
                continue;
            if (c == r)
                throw Refused(record.line,
                              "individual " + Quoted(names[r]) + " contests with itself");
            builder.AddWins(static_cast<int>(r), static_cast<int>(c), count, record.line);
        }
    }
    if (rows < names.size() && names.size() >= 2)
        throw Refused(records.back().line, "the matrix is not square: " + std::to_string(rows) +
                                               " rows for the " + std::to_string(names.size()) +
                                               " names of the header");
    return std::move(builder).Finish(records.back().line);
}

bool IsContestList(const Record& header)
{
    return ColumnNamed(header.fields, "winner") || ColumnNamed(header.fields, "loser");
}

// A header of a corner cell and at least two names, followed by a row for
// each name that starts with that name and has a cell for each column.
bool HasMatrixShape(const std::vector<Record>& records)
{
    const std::vector<std::string>& header = records.front().fields;
    if (header.size() < 3 || records.size() < header.size())
        return false;
    for (std::size_t row = 1; row < header.size(); ++row) {
        const std::vector<std::string>& fields = records[row].fields;
        if (fields.size() != header.size() || fields.front() != header[row])
            return false;
    }
    return true;
}

} // namespace

bool IsContestTable(std::string_view text)
{
    const std::vector<Record> records = NonEmptyRecords(text);
    return !records.empty() && (IsContestList(records.front()) || HasMatrixShape(records));
}

ContestTable ReadContestTable(std::string_view text)
{
    const std::vector<Record> records = NonEmptyRecords(text);
    if (records.empty())
        throw Refused(1, "the table is empty");
    if (records.size() == 1)
        throw Refused(records.front().line, "the table has a header but no rows");
    return IsContestList(records.front()) ? ReadContestList(records) : ReadWinMatrix(records);
}

ContestTable ReadContestTableFile(const std::filesystem::path& path)
{
    return ParseTableFile(path, [](std::string_view text) { return ReadContestTable(text); });
}

} // namespace tallymere
