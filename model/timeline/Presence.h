#pragma once

#include "input/ContestTable.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace tallymere
{

// Who was in the group on each day of a dated contest sequence, from its
// first contest's day to its last. Individuals are the table's (0-based).
struct Presence {
    int firstDay = 0; // CalendarDate's day number of the sequence's first day
    int days = 0;     // days from the first contest's to the last one's, both in
    int individuals = 0;
    std::vector<char> present; // days x individuals, row-major

    bool At(int dayIndex, int individual) const
    {
        return present[static_cast<std::size_t>(dayIndex) * static_cast<std::size_t>(individuals) +
                       static_cast<std::size_t>(individual)] != 0;
    }
};

// Refuses (Refusal "line L: reason") a table the Elo ratings cannot walk:
// one without a date column, or without a contest.
void CheckDatedSequence(const ContestTable& table);

// Every individual present on every day of the sequence: the rule without
// a presence table.
Presence EveryonePresent(const ContestTable& table);

// Reads a presence table for the dated `table` from CSV text, in either
// form (told by the header, columns in any case):
// - long: `individual,start,end`, one row per stay, ISO dates, both days in
//   the stay; an individual may have several stays, which must not overlap;
//   a day outside every stay is a day of absence;
// - wide: a `date` column and one column of 0/1 per individual, one row per
//   day in date order, covering at least every day from the first contest to
//   the last; every individual of the table has its column.
// Days before the first contest or after the last are dropped. Refuses
// (Refusal "line L: reason") an individual the contests do not name, a
// missing or unreadable date or cell, a stay that ends before it starts,
// overlapping stays, a wide row of all zeros, a day missing, repeated or out
// of order in the wide form, and a wide table that starts after the first
// contest or ends before the last.
Presence ReadPresence(std::string_view text, const ContestTable& table);

// ReadPresence of the file at `path`, its refusals prefixed with "PATH: ".
Presence ReadPresenceFile(const std::filesystem::path& path, const ContestTable& table);

// Refuses (Refusal "line L: reason", L a line of the contest table) the
// first contest on a day when one of its two individuals is absent.
void CheckContestsPresent(const ContestTable& table, const Presence& presence);

} // namespace tallymere
