/*
 * Cuts the span of a dated contest sequence into consecutive periods and works out who is present
 * in which of them. MakePeriods turns a parsed length and the days of the first and last contest
 * into an ascending PeriodGrid without gaps; PresenceByPeriod and FindPeriod then look days up in
 * that grid. Months and years are stepped through the calendar because their lengths vary, while
 * days, weeks and N-day blocks share one fixed-length loop. Outer periods can reach past the
 * contests at either end, so whatever maps a period onto the days of a presence table has to clip
 * it first.
 */
#include "timeline/Periods.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/TextInput.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tallymere
{
namespace
{

// The longest block of days `--period N` takes: some 270 years, far beyond
// any study, and small enough that no day arithmetic overflows.
constexpr int kMaxPeriodDays = 100'000;

struct CalendarMonth {
    int year = 0;
    int month = 0; // 1..12
};

// The calendar's year and month of a day, read off its ISO date, so that
// the calendar arithmetic stays in one place (CalendarDate).
CalendarMonth MonthOfDay(int day)
{
    // The fixed offsets rest on the shape yyyy-mm-dd: in "2024-03-05" characters 0 to 3 give the
    // year 2024 and characters 5 and 6 the month 3.
    const std::string iso = IsoDate(day);
    CalendarMonth month;
    std::from_chars(iso.data(), iso.data() + 4, month.year);
    std::from_chars(iso.data() + 5, iso.data() + 7, month.month);
    return month;
}

int FirstDayOfMonth(CalendarMonth month)
{
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-01", month.year, month.month);
    // The dereference needs a text that parses as a date, so the month must be within 1 to 12 and
    // the year fit four digits.
    return *ParseIsoDay(iso);
}

CalendarMonth NextMonth(CalendarMonth month)
{
    return month.month == 12 ? CalendarMonth{month.year + 1, 1}
                             : CalendarMonth{month.year, month.month + 1};
}

std::string MonthLabel(CalendarMonth month)
{
    char label[32];
    std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
    return label;
}

// Calendar months (or, stepping 12 months, years) from the one holding
// `firstDay` to the one holding `lastDay`.
std::vector<Period> CalendarPeriods(int firstDay, int lastDay, bool years)
{
    CalendarMonth month = MonthOfDay(firstDay);
    // Backing up to January makes every twelve-month step land on a January. Contests from
    // 2023-11-20 to 2024-02-03 give the years 2023 and 2024, the first period starting on
    // 2023-01-01.
    if (years)
        month.month = 1;
    std::vector<Period> periods;
    int start = FirstDayOfMonth(month);
    // The start never lies after `firstDay`, so there is at least one period, and the last one
    // pushed is the one holding `lastDay`.
    while (start <= lastDay) {
        const CalendarMonth label = month;
        for (int step = 0; step < (years ? 12 : 1); ++step)
            month = NextMonth(month);
        // Each period ends the day before the next begins, which leaves month lengths and leap
        // days to the date functions and lets no gap arise.
        const int next = FirstDayOfMonth(month);
        periods.push_back(
            {start, next - 1, years ? MonthLabel(label).substr(0, 4) : MonthLabel(label)});
        start = next;
    }
    return periods;
}

// Blocks of `days` days, the first starting on `firstDay`, labelled by
// their first day (a day period by its only one).
std::vector<Period> BlockPeriods(int firstDay, int lastDay, int days)
{
    std::vector<Period> periods;
    // The last block keeps its full length even past `lastDay`: days 100 to 110 in blocks of 7
    // give 100 to 106 and 107 to 113. A `days` below 1 would keep the loop from advancing.
    for (int start = firstDay; start <= lastDay; start += days)
        periods.push_back({start, start + days - 1, IsoDate(start)});
    return periods;
}

} // namespace

PeriodLength ParsePeriodLength(std::string_view text)
{
    if (text == "day")
        return {PeriodUnit::Day, 1};
    if (text == "week")
        return {PeriodUnit::Week, 7};
    if (text == "month")
        return {PeriodUnit::Month, 1};
    if (text == "year")
        return {PeriodUnit::Year, 1};
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    // from_chars alone would stop quietly at the "x" of "12x" and accept a minus sign, so the
    // whole text must be digits. A number too large for int comes back as an error and is refused
    // as well.
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    // A number always yields the unit Days, so "7" cuts the same blocks as "week" but is written
    // back as "7".
    if (digitsOnly && error == std::errc{} && end == text.data() + text.size() && days >= 1 &&
        days <= kMaxPeriodDays)
        return {PeriodUnit::Days, days};
    throw Refusal("the period " + Quoted(text) +
                  " is neither day, week, month, year nor a whole number of days from 1 to " +
                  std::to_string(kMaxPeriodDays));
}

std::string PeriodLengthText(PeriodLength length)
{
    switch (length.unit) {
    case PeriodUnit::Day:
        return "day";
    case PeriodUnit::Week:
        return "week";
    case PeriodUnit::Month:
        return "month";
    case PeriodUnit::Year:
        return "year";
    case PeriodUnit::Days:
        break;
    }
    return std::to_string(length.days);
}

int PeriodGrid::PeriodOfDay(int day) const
{
    if (periods.empty() || day < periods.front().firstDay || day > periods.back().lastDay)
        return -1;
    // The last period starting on or before `day`: periods follow each
    // other without gaps.
    const auto after = std::upper_bound(periods.begin(), periods.end(), day,
                                        [](int d, const Period& p) { return d < p.firstDay; });
    // upper_bound finds the first period that starts after `day`, and the one before it holds the
    // day. With starts 100, 107 and 114, day 108 finds index 2 and returns 1.
    return static_cast<int>(after - periods.begin()) - 1;
}

PeriodGrid MakePeriods(const ContestTable& table, PeriodLength length)
{
    // This has to come first: it refuses an empty sequence, on which front() and back() below
    // would be undefined.
    CheckDatedSequence(table);
    const int firstDay = table.sequence.front().day;
    const int lastDay = table.sequence.back().day;
    PeriodGrid grid;
    grid.length = length;
    switch (length.unit) {
    case PeriodUnit::Month:
    case PeriodUnit::Year:
        grid.periods = CalendarPeriods(firstDay, lastDay, length.unit == PeriodUnit::Year);
        break;
    case PeriodUnit::Day:
        grid.periods = BlockPeriods(firstDay, lastDay, 1);
        break;
    case PeriodUnit::Week:
        grid.periods = BlockPeriods(firstDay, lastDay, 7);
        break;
    case PeriodUnit::Days:
        // A PeriodLength can be filled in without ParsePeriodLength, so the range is enforced
        // again here; a length of 0 would make BlockPeriods loop forever.
        grid.periods = BlockPeriods(firstDay, lastDay, std::clamp(length.days, 1, kMaxPeriodDays));
        break;
    }
    return grid;
}

int PeriodPresence::FirstPeriod(int individual) const
{
    for (int k = 0; k < periods; ++k)
        if (At(individual, k))
            return k;
    return -1;
}

int PeriodPresence::LastPeriod(int individual) const
{
    for (int k = periods - 1; k >= 0; --k)
        if (At(individual, k))
            return k;
    return -1;
}

namespace
{

void MarkPeriodPresent(PeriodPresence& byPeriod, int individual, int period)
{
    // The index must match PeriodPresence::At, with one row per individual. Presence is laid out
    // the other way round, one row per day.
    byPeriod
        .present[static_cast<std::size_t>(individual) * static_cast<std::size_t>(byPeriod.periods) +
                 static_cast<std::size_t>(period)] = 1;
}

// Whether the presence table has `individual` on any day of `period`; the
// table's days run from the first contest to the last, so a period reaching
// past them is looked at where they overlap.
bool PresentInPeriod(const Presence& presence, int individual, const Period& period)
{
    // Both bounds become indices into the table's days. For a table of 31 days from day 100, the
    // period 90 to 105 gives 0 to 5; a period with no overlap gives from > to and so false.
    const int from = std::max(period.firstDay, presence.firstDay) - presence.firstDay;
    const int to =
        std::min(period.lastDay, presence.firstDay + presence.days - 1) - presence.firstDay;
    for (int day = from; day <= to; ++day)
        if (presence.At(day, individual))
            return true;
    return false;
}

} // namespace

PeriodPresence PresenceByPeriod(const ContestTable& table, const PeriodGrid& grid,
                                const Presence* presence)
{
    PeriodPresence byPeriod;
    byPeriod.individuals = table.Individuals();
    byPeriod.periods = grid.Count();
    byPeriod.present.assign(static_cast<std::size_t>(byPeriod.individuals) *
                                static_cast<std::size_t>(byPeriod.periods),
                            0);
    // With a table, a period of absence between two stays remains 0, whereas the fallback below
    // fills such gaps.
    if (presence != nullptr) {
        for (int i = 0; i < byPeriod.individuals; ++i)
            for (int k = 0; k < byPeriod.periods; ++k)
                if (PresentInPeriod(*presence, i, grid.periods[static_cast<std::size_t>(k)]))
                    MarkPeriodPresent(byPeriod, i, k);
        return byPeriod;
    }
    std::vector<int> first(static_cast<std::size_t>(byPeriod.individuals), -1);
    std::vector<int> last(first.size(), -1);
    for (const SequencedContest& contest : table.sequence) {
        // `grid` must cover the days of this same table; a contest outside it would give -1, which
        // the arrays use for no contest.
        const int period = grid.PeriodOfDay(contest.day);
        for (const int individual : {contest.winner, contest.loser}) {
            const auto i = static_cast<std::size_t>(individual);
            if (first[i] < 0)
                first[i] = period;
            last[i] = period; // the table is in date order
        }
    }
    // Everything between the first and last contest counts as present: with first 2 and last 4,
    // period 3 is marked even without a contest. An individual without contests keeps -1, and the
    // k >= 0 test skips it.
    for (int i = 0; i < byPeriod.individuals; ++i)
        for (int k = first[static_cast<std::size_t>(i)];
             k >= 0 && k <= last[static_cast<std::size_t>(i)]; ++k)
            MarkPeriodPresent(byPeriod, i, k);
    return byPeriod;
}

int FindPeriod(const PeriodGrid& grid, std::string_view text)
{
    // Labels are tried before dates because "2024-03" or "2024" is no full date. For a grid of
    // months, "2024-03-17" matches no label and is found by its day below.
    for (int k = 0; k < grid.Count(); ++k)
        if (grid.periods[static_cast<std::size_t>(k)].label == text)
            return k;
    if (const std::optional<int> day = ParseIsoDay(text)) {
        if (const int k = grid.PeriodOfDay(*day); k >= 0)
            return k;
    }
    // An empty grid needs its own message, since the one below reads the first and last period.
    if (grid.periods.empty())
        throw Refusal("no period is " + Quoted(text) + ": the fit has no periods");
    throw Refusal("no period is " + Quoted(text) + ": give a period's label, from " +
                  grid.periods.front().label + " to " + grid.periods.back().label +
                  ", or a date within them");
}

} // namespace tallymere
