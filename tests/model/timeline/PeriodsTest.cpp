/*
 * Checks how a contest table's dates are cut into periods and how presence is summed up by period.
 * Small CSV tables go through ReadContestTable, then MakePeriods with a length from
 * ParsePeriodLength, and the resulting grid is compared as text, so that a failure prints readable
 * dates. The later tests pass the same table and grid on to PresenceByPeriod, with or without a
 * Presence read from stays, or look periods up with FindPeriod. Periods and individuals are
 * numbered from 0, and -1 stands for no period.
 */
#include "timeline/Periods.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/ContestTable.h"
#include "timeline/Presence.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// A dated table of one contest a-b on each date, in order.
ContestTable ContestsOnDates(const std::vector<std::string>& dates)
{
    // The same pair meets on each date, so cases differ in their dates alone; a date given twice
    // makes two contests on one day.
    std::string csv = "date,winner,loser\n";
    for (const std::string& date : dates)
        csv += date + ",a,b\n";
    return ReadContestTable(csv);
}

// "label first..last" of every period, dates ISO.
std::vector<std::string> PeriodSpans(const PeriodGrid& grid)
{
    std::vector<std::string> spans;
    for (const Period& period : grid.periods)
        spans.push_back(period.label + " " + IsoDate(period.firstDay) + ".." +
                        IsoDate(period.lastDay));
    return spans;
}

// Months and years are whole calendar units around the contests, while days, weeks and blocks of
// days are counted from the first contest's day. The last block keeps its full length even when
// the contests end earlier: ten days from 2023-12-25 reach 2024-01-03, and the next block runs to
// 2024-01-13 although the last contest is on 2024-01-05.
TEST(Periods, RunFromTheFirstContestsPeriodToTheLastsEmptyOnesIncluded)
{
    const struct {
        const char* name;
        std::vector<std::string> dates;
        // Also the text PeriodLengthText must give back, so a case has to use the spelling the
        // program itself writes.
        const char* period;
        // Months are labelled yyyy-mm and years yyyy; the other lengths take their first day as
        // the label.
        std::vector<std::string> spans;
    } cases[] = {
        {"months over a year end to a leap February",
         {"2023-11-15", "2023-11-30", "2024-02-29"},
         "month",
         {"2023-11 2023-11-01..2023-11-30", "2023-12 2023-12-01..2023-12-31",
          "2024-01 2024-01-01..2024-01-31", "2024-02 2024-02-01..2024-02-29"}},
        {"a February of a century year is not leap",
         {"2100-02-03", "2100-03-01"},
         "month",
         {"2100-02 2100-02-01..2100-02-28", "2100-03 2100-03-01..2100-03-31"}},
        {"calendar years around the contests",
         {"2023-12-31", "2024-01-01"},
         "year",
         {"2023 2023-01-01..2023-12-31", "2024 2024-01-01..2024-12-31"}},
        {"one year when every contest is in it",
         {"2024-03-01", "2024-11-30"},
         "year",
         {"2024 2024-01-01..2024-12-31"}},
        {"weeks from the first contest's day, over a leap day",
         {"2024-02-28", "2024-03-12"},
         "week",
         {"2024-02-28 2024-02-28..2024-03-05", "2024-03-06 2024-03-06..2024-03-12"}},
        {"a last contest on the first day of a new week opens it",
         {"2023-12-27", "2024-01-03"},
         "week",
         {"2023-12-27 2023-12-27..2024-01-02", "2024-01-03 2024-01-03..2024-01-09"}},
        {"blocks of ten days over a year end",
         {"2023-12-25", "2024-01-04", "2024-01-05"},
         "10",
         {"2023-12-25 2023-12-25..2024-01-03", "2024-01-04 2024-01-04..2024-01-13"}},
        {"days, the leap day with no contest included",
         {"2024-02-28", "2024-03-01"},
         "day",
         {"2024-02-28 2024-02-28..2024-02-28", "2024-02-29 2024-02-29..2024-02-29",
          "2024-03-01 2024-03-01..2024-03-01"}},
        {"a whole sequence on one day",
         {"2024-05-05", "2024-05-05"},
         "month",
         {"2024-05 2024-05-01..2024-05-31"}},
    };
    for (const auto& c : cases) {
        const PeriodGrid grid = MakePeriods(ContestsOnDates(c.dates), ParsePeriodLength(c.period));
        // A failed EXPECT lets the loop go on, so the case's name is needed to tell which row
        // failed.
        EXPECT_EQ(PeriodSpans(grid), c.spans) << c.name;
        EXPECT_EQ(PeriodLengthText(grid.length), c.period) << c.name;
    }
}

// The days of neighbouring periods must meet without gap or overlap, which a walk over each day of
// the grid shows.
TEST(Periods, EveryDayOfThePeriodsFindsItsOwnAndNoOtherDayFindsAny)
{
    // December to March, four periods: the grid runs from 2023-12-01 to 2024-03-31, wider than the
    // contests at both ends.
    const PeriodGrid grid =
        MakePeriods(ContestsOnDates({"2023-12-20", "2024-03-02"}), ParsePeriodLength("month"));
    ASSERT_EQ(grid.Count(), 4);
    for (int k = 0; k < grid.Count(); ++k)
        for (int day = grid.periods[static_cast<std::size_t>(k)].firstDay;
             day <= grid.periods[static_cast<std::size_t>(k)].lastDay; ++day)
            ASSERT_EQ(grid.PeriodOfDay(day), k) << IsoDate(day);
    // The day just before the grid and the day just after it, where an off-by-one in the bounds
    // would show.
    EXPECT_EQ(grid.PeriodOfDay(*ParseIsoDay("2023-11-30")), -1);
    EXPECT_EQ(grid.PeriodOfDay(*ParseIsoDay("2024-04-01")), -1);
    // A grid without periods has no first or last day to compare with and must still answer -1.
    EXPECT_EQ(PeriodGrid{}.PeriodOfDay(0), -1);
}

TEST(Periods, LengthsReadBackAsWrittenAndOthersAreRefusedNamingTheText)
{
    const struct {
        const char* text;
        PeriodUnit unit;
        // Compared for weeks and counted days alone; the other units are told apart by unit, and
        // their number here is not checked.
        int days;
    } lengths[] = {{"day", PeriodUnit::Day, 1},         {"week", PeriodUnit::Week, 7},
                   {"month", PeriodUnit::Month, 1},     {"year", PeriodUnit::Year, 1},
                   {"1", PeriodUnit::Days, 1},          {"14", PeriodUnit::Days, 14},
                   {"100000", PeriodUnit::Days, 100000}};
    for (const auto& l : lengths) {
        const PeriodLength length = ParsePeriodLength(l.text);
        EXPECT_EQ(length.unit, l.unit) << l.text;
        if (l.unit == PeriodUnit::Days || l.unit == PeriodUnit::Week) {
            EXPECT_EQ(length.days, l.days) << l.text;
        }
        // "day" and "1" both span one day but keep different units, so that each reads back as it
        // was written.
        EXPECT_EQ(PeriodLengthText(length), l.text);
    }
    // 0 and 100001 lie just outside the accepted range, and the twenty-digit number is too large
    // for a 64-bit integer, so it must be refused, not wrapped round or cut short. Signs, a
    // leading space, a fraction and a capital letter are refused as well.
    for (const char* bad : {"", "Month", "fortnight", "0", "-3", "+3", "7.5", " 7", "100001",
                            "99999999999999999999"}) {
        try {
            ParsePeriodLength(bad);
            // Reached when the text is accepted; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << "read \"" << bad << "\"";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(std::string(refusal.what()),
                      "the period \"" + std::string(bad) +
                          "\" is neither day, week, month, year nor a whole number of days "
                          "from 1 to 100000");
        }
    }
}

// Without a date column there are no days to cut, so the grid is refused even for the shortest
// length.
TEST(Periods, AnUndatedTableHasNoPeriods)
{
    EXPECT_THROW(MakePeriods(ReadContestTable("winner,loser\na,b\n"), ParsePeriodLength("day")),
                 Refusal);
}

// Four individuals over January to April 2024, numbered a, b, d, c by their
// first contest: a in January, March and April, b in January and February,
// d in February alone, c from March.
const char* const kFourMonths = "date,winner,loser\n"
                                "2024-01-05,a,b\n"
                                "2024-02-10,b,d\n"
                                "2024-03-15,c,a\n"
                                "2024-04-20,a,c\n";

// One row of 0/1 per individual, one digit per period.
std::vector<std::string> PeriodRows(const PeriodPresence& presence)
{
    std::vector<std::string> rows;
    // Rows follow the table's numbering, here a, b, d, c, not the alphabet.
    for (int i = 0; i < presence.individuals; ++i) {
        std::string row;
        for (int k = 0; k < presence.periods; ++k)
            row += presence.At(i, k) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

// With a null presence table the contests alone decide: b's run in January and February give
// "1100", and d's single contest in February gives "0100".
TEST(Periods, WithoutAPresenceTableEachIsPresentFromItsFirstContestToItsLast)
{
    const ContestTable table = ReadContestTable(kFourMonths);
    const PeriodGrid grid = MakePeriods(table, ParsePeriodLength("month"));
    const PeriodPresence presence = PresenceByPeriod(table, grid, nullptr);
    // a has no contest in February or March but is there between its first
    // and last.
    EXPECT_EQ(PeriodRows(presence), (std::vector<std::string>{"1111", "1100", "0100", "0011"}));
    EXPECT_EQ(presence.FirstPeriod(0), 0);
    EXPECT_EQ(presence.LastPeriod(0), 3);
    // Individual 3 is c, first seen in March, which is period 2; individual 2 below is d, whose
    // one period is February.
    EXPECT_EQ(presence.FirstPeriod(3), 2);
    EXPECT_EQ(presence.LastPeriod(2), 1);
}

// Stays take the place of the span from first to last contest, so an individual can have gaps and
// can be present in a period without contests.
TEST(Periods, APresenceTableGivesGapsAndStaysBeyondTheContests)
{
    const ContestTable table = ReadContestTable(kFourMonths);
    const PeriodGrid grid = MakePeriods(table, ParsePeriodLength("month"));
    // a leaves after January and comes back on the last day of March; b
    // stays into March without contests; d is never there (a table the
    // contests would refuse, but presence by period takes it as it is);
    // one day of a period is enough.
    const Presence days = ReadPresence("individual,start,end\n"
                                       "a,2024-01-01,2024-01-31\n"
                                       "a,2024-03-31,2024-05-01\n"
                                       "b,2024-01-05,2024-03-01\n"
                                       "c,2024-03-15,2024-04-20\n",
                                       table);
    const PeriodPresence presence = PresenceByPeriod(table, grid, &days);
    // March counts for a through its last day and for b through its first, one day each. The third
    // row is d, which has no stay.
    EXPECT_EQ(PeriodRows(presence), (std::vector<std::string>{"1011", "1110", "0000", "0011"}));
    // An individual that is never present has neither a first nor a last period.
    EXPECT_EQ(presence.FirstPeriod(2), -1);
    EXPECT_EQ(presence.LastPeriod(2), -1);
    // b's last contest is in February, but its stay reaches 2024-03-01 and so March.
    EXPECT_EQ(presence.LastPeriod(1), 2);

    // The same days cut into weeks: a's gap is many weeks long.
    const PeriodGrid weeks = MakePeriods(table, ParsePeriodLength("week"));
    const PeriodPresence byWeek = PresenceByPeriod(table, weeks, &days);
    ASSERT_EQ(weeks.Count(), 16); // 2024-01-05 .. 2024-04-25
    // The stay to 2024-01-31 ends in the fourth week, 01-26 to 02-01. The return on 2024-03-31 is
    // day 86 from the start, and 86 / 7 gives week 12, so eight empty weeks lie between two runs
    // of four.
    EXPECT_EQ(PeriodRows(byWeek)[0], "1111000000001111");
}

// A lookup tries no nearest match: text that is neither a label nor a date inside the grid is
// refused with the range that would be accepted.
TEST(Periods, APeriodIsFoundByItsLabelOrAnyDateInIt)
{
    const PeriodGrid grid = MakePeriods(ReadContestTable(kFourMonths), ParsePeriodLength("month"));
    EXPECT_EQ(FindPeriod(grid, "2024-01"), 0);
    EXPECT_EQ(FindPeriod(grid, "2024-04"), 3);
    EXPECT_EQ(FindPeriod(grid, "2024-02-29"), 1);
    // The time of day does not move the date, so the last minute of March still falls in March.
    EXPECT_EQ(FindPeriod(grid, "2024-03-31T23:59"), 2);
    // A week is labelled by its first day, which is also a date in it.
    const PeriodGrid weeks = MakePeriods(ReadContestTable(kFourMonths), ParsePeriodLength("week"));
    // The second week runs from 2024-01-12 to 2024-01-18; its first and last day must both find
    // it.
    EXPECT_EQ(FindPeriod(weeks, "2024-01-12"), 1);
    EXPECT_EQ(FindPeriod(weeks, "2024-01-18"), 1);
    // Covers the month and the day before the grid, the first minute after it, a month that does
    // not exist, a word and an empty text.
    for (const char* text : {"2023-12", "2023-12-31", "2024-05-01T00:00", "2024-13", "March", ""}) {
        try {
            FindPeriod(grid, text);
            ADD_FAILURE() << "found \"" << text << "\"";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(std::string(refusal.what()),
                      "no period is \"" + std::string(text) +
                          "\": give a period's label, from 2024-01 to 2024-04, or a date within "
                          "them");
        }
    }
}

} // namespace
} // namespace tallymere
