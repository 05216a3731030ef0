#pragma once

#include "input/ContestTable.h"
#include "timeline/Presence.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// The periods of a dynamic hierarchy: a dated contest sequence cut into
// calendar days, months or years, or into weeks or blocks of N days counted
// from the first contest's day. Periods k = 1..K run from the first
// contest's period to the last one's, empty periods included. Days are
// CalendarDate's day numbers.

enum class PeriodUnit { Day, Week, Month, Year, Days };

struct PeriodLength {
    PeriodUnit unit = PeriodUnit::Month;
    int days = 1; // the block's length for PeriodUnit::Days (N); 7 for a week
};

// Reads `--period`'s text: "day", "week", "month", "year" or a whole number
// N >= 1 of days. Refuses (Refusal) anything else, naming the text.
PeriodLength ParsePeriodLength(std::string_view text);

// The text ParsePeriodLength reads back: "day", "week", "month", "year" or N.
std::string PeriodLengthText(PeriodLength length);

struct Period {
    int firstDay = 0; // both days within the period
    int lastDay = 0;
    // How the period is named on screen and in periods.csv: "2024-03-05"
    // for a day, "2024-03" for a month, "2024" for a year, and the first
    // day's ISO date for a week or a block of N days.
    std::string label;
};

struct PeriodGrid {
    PeriodLength length;
    std::vector<Period> periods; // k = 1..K at index k - 1

    int Count() const { return static_cast<int>(periods.size()); }
    // The 0-based period holding `day`, or -1 outside every period.
    int PeriodOfDay(int day) const;
};

// The periods of a dated `table` (CheckDatedSequence's refusals first):
// from the first contest's period to the last one's.
PeriodGrid MakePeriods(const ContestTable& table, PeriodLength length);

// Who is present in which period: individual i in period k when the
// presence table has it present on at least one day of k; without a presence
// table, from the period of its first contest to the period of its last.
struct PeriodPresence {
    int individuals = 0;
    int periods = 0;
    std::vector<char> present; // individuals x periods, row-major

    bool At(int individual, int period) const // both 0-based
    {
        return present[static_cast<std::size_t>(individual) * static_cast<std::size_t>(periods) +
                       static_cast<std::size_t>(period)] != 0;
    }
    // The first and last 0-based period individual i is present in; -1 for
    // an individual present in none.
    int FirstPeriod(int individual) const;
    int LastPeriod(int individual) const;
};

// Presence by period of `table`'s individuals in `grid`, from `presence`
// when there is one (ReadPresence of the same table), else by the first
// and last contest of each individual.
PeriodPresence PresenceByPeriod(const ContestTable& table, const PeriodGrid& grid,
                                const Presence* presence);

// The 0-based period named by `text`: a period's label, or an ISO date
// within a period. Refuses (Refusal) any other text, naming it and the
// first and last labels.
int FindPeriod(const PeriodGrid& grid, std::string_view text);

} // namespace tallymere
