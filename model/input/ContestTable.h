#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// One row of a contest list, in the table's order: what the Elo ratings
// walk through. A row with a count stands for that many contests in a row.
struct SequencedContest {
    int winner = 0; // 0-based; of a draw, the first of the two
    int loser = 0;
    std::int64_t count = 1;
    bool draw = false;
    int intensity = -1; // index into ContestTable::intensities; -1 without that column
    int day = 0;        // CalendarDate's day number; 0 in a table without dates
    std::size_t line = 0;
};

// Who beat whom, read from a contest table. Individuals are numbered 1..n in
// the order the table first names them; index k of `names` and `labels` is
// individual k + 1. The table owns its copies of everything.
struct ContestTable {
    std::vector<std::string> names; // as written in the table (trimmed)
    // The labels the report prints, unique (UniqueLabels of common/Labels.h).
    std::vector<std::string> labels;
    // Row-major n x n: wins[i * n + j] is how often individual i + 1 beat
    // individual j + 1. The diagonal is always 0.
    std::vector<std::int64_t> wins;
    // The rows of a contest list in file order (empty for a win matrix).
    std::vector<SequencedContest> sequence;
    // The kinds named in the `intensity` column, in order of first use.
    std::vector<std::string> intensities;
    bool dated = false; // the list has a `date` column
    // Drawn contests, counted apart from `wins` (which holds decided ones).
    std::int64_t draws = 0;

    int Individuals() const { return static_cast<int>(names.size()); }
    std::int64_t Wins(int winner, int loser) const // 0-based
    {
        return wins[static_cast<std::size_t>(winner) * names.size() +
                    static_cast<std::size_t>(loser)];
    }
};

// Most individuals a table may name: every individual must find a row in
// the program's tables.
inline constexpr int kMaxContestIndividuals = 100;

// Largest count of one cell or row, and of the whole table; a guard against
// misread numbers rather than a limit of the model.
inline constexpr std::int64_t kMaxContests = 1'000'000'000;

// The kind of a contest table, told by its header (after an optional UTF-8
// byte order mark; blank lines and lines of only commas are skipped):
// - a contest list when a header cell is `winner` or `loser` (any case);
// - a win matrix otherwise.
// True when the start of a CSV text is a contest table: a contest list, or a
// win matrix of the right shape (a corner cell and at least two names, and
// for each name a row that starts with it and has a cell for each column).
// Never throws but std::bad_alloc.
bool IsContestTable(std::string_view text);

// Reads a contest table from CSV text (read by CsvReader: comma-separated,
// RFC 4180 quotes, "\n" or "\r\n" line ends; unquoted fields are trimmed of
// blanks and tabs):
// - a contest list: one contest per row, an optional `count` column repeats
//   it, other columns are ignored; individuals are numbered by first
//   appearance; optional columns (any case) `date` (ISO yyyy-mm-dd with an
//   optional time hh:mm[:ss], in every row, rows in date order), `draw`
//   (TRUE/FALSE, 1/0, yes/no, empty for no; a draw names its two
//   individuals as winner and loser) and `intensity` (the kind of contest);
// - a win matrix: the header names the columns after a corner cell, each row
//   starts with the same name as its column and cell (i, j) is how often i
//   beat j; an empty cell counts 0.
// Refuses (Refusal with one message "line L: reason", L counting the lines
// of the text from 1; a record spread over several lines by a quoted line
// break is named by its first line; see the tests for the reasons): an empty
// table, a self-contest, fewer than two individuals, a count that is not a
// non-negative integer, a matrix that is not square or whose names disagree,
// a missing or unreadable date, a row dated before the row above it (no
// silent sort), a draw cell that is not one of the words above.
// Never gives a partial table. Throws std::bad_alloc too.
ContestTable ReadContestTable(std::string_view text);

// Reads the file at `path` as ReadContestTable does. Refuses a file that
// cannot be read with `Cannot read "PATH".`, and a table that is refused
// with "PATH: line L: reason".
ContestTable ReadContestTableFile(const std::filesystem::path& path);

} // namespace tallymere
