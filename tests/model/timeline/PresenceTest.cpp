/*
 * Checks the reading of presence tables against one short contest sequence. ReadPresence takes the
 * table in a long form, one stay per row, or a wide form, one row per day and one column per
 * individual, and both must end in the same grid of days by individuals. CheckContestsPresent then
 * holds the contests against that grid as a separate step. Malformed tables are run as
 * parameterized cases that compare the whole refusal text, and ReadPresenceFile must put the
 * file's path in front of it.
 */
#include "timeline/Presence.h"

#include "TempFolder.h"
#include "common/Errors.h"
#include "input/ContestTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Three individuals from 2022-03-02 to 2022-03-05.
const char* const kSequence = "date,winner,loser\n"
                              "2022-03-02,a,b\n"
                              "2022-03-04,b,c\n"
                              "2022-03-05,a,c\n";

// Gives one string per day of the sequence with one digit per individual in the contest table's
// order, so "110" on the first day means that a and b are there and c is not.
std::vector<std::string> Rows(const Presence& presence)
{
    std::vector<std::string> rows;
    for (int day = 0; day < presence.days; ++day) {
        std::string row;
        for (int i = 0; i < presence.individuals; ++i)
            row += presence.At(day, i) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

// Both tables reach beyond the sequence at each end, and the result must keep just the four days
// from 2022-03-02 to 2022-03-05.
TEST(Presence, LongAndWideFormsSayTheSameClippedToTheSequence)
{
    const ContestTable table = ReadContestTable(kSequence);
    // The capitalised header must be read too. c's two stays touch without sharing a day, since a
    // stay includes its end date: one ends on 03-04, the next starts on 03-05.
    const Presence longForm = ReadPresence("Individual,Start,End\n"
                                           "a,2022-01-01,2022-12-31\n"
                                           "b,2022-03-02,2022-03-04\n"
                                           "c,2022-03-04,2022-03-04\n"
                                           "c,2022-03-05,2022-04-01\n",
                                           table);
    // The columns stand in the order c, a, b, so they must be matched by name; taken by position,
    // the digits would land on the wrong individuals.
    const Presence wide = ReadPresence("Date,c,a,b\n"
                                       "2022-03-01,0,1,1\n"
                                       "2022-03-02,0,1,1\n"
                                       "2022-03-03,0,1,1\n"
                                       "2022-03-04,1,1,1\n"
                                       "2022-03-05,1,1,0\n"
                                       "2022-03-06,1,1,0\n",
                                       table);
    // The days from 03-02 to 03-05: c arrives on the third, and b is gone on the fourth.
    const std::vector<std::string> expected{"110", "110", "111", "101"};
    EXPECT_EQ(Rows(longForm), expected);
    EXPECT_EQ(Rows(wide), expected);
    // b's absence on 03-05 does no harm, because that day's contest is between a and c.
    EXPECT_NO_THROW(CheckContestsPresent(table, longForm));
}

// One table that must be refused, with the exact text of the refusal.
struct BadPresence {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string text;
    std::string message;
};

// Needs no members of its own: the fixture exists to hand a BadPresence to the test below.
class RefusesPresence : public testing::TestWithParam<BadPresence>
{
};

// The case is run against the same good contest table, so a refusal can come from the presence
// text alone.
TEST_P(RefusesPresence, WithLineAndReason)
{
    const ContestTable table = ReadContestTable(kSequence);
    try {
        ReadPresence(GetParam().text, table);
        // Ends the test when nothing is thrown; an exception of another type is not caught here
        // and fails the test as well.
        FAIL() << "accepted";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(std::string(refusal.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presence, RefusesPresence,
    testing::Values(
        BadPresence{"UnknownIndividualLong", "individual,start,end\nz,2022-03-02,2022-03-05\n",
                    "line 2: the contests name no individual \"z\""},
        BadPresence{"UnknownIndividualWide", "date,a,b,c,z\n2022-03-02,1,1,1,1\n",
                    "line 1: the contests name no individual \"z\""},
        BadPresence{"OverlappingStays",
                    "individual,start,end\na,2022-03-02,2022-03-03\nb,2022-03-02,2022-03-05\n"
                    "a,2022-03-03,2022-03-05\n",
                    "line 4: this stay of \"a\" overlaps the one on line 2"},
        BadPresence{"StayEndsBeforeItStarts", "individual,start,end\na,2022-03-05,2022-03-02\n",
                    "line 2: the stay ends on 2022-03-02, before it starts on 2022-03-05"},
        BadPresence{"BadDate", "individual,start,end\na,2022-02-30,2022-03-05\n",
                    "line 2: the start date \"2022-02-30\" is not a date yyyy-mm-dd"},
        BadPresence{"RowOfAllZeros",
                    "date,a,b,c\n2022-03-02,1,1,0\n2022-03-03,0,0,0\n2022-03-04,1,1,1\n"
                    "2022-03-05,1,1,1\n",
                    "line 3: nobody is present on 2022-03-03"},
        BadPresence{"WideStartsAfterTheFirstContest", "date,a,b,c\n2022-03-03,1,1,1\n",
                    "line 2: the presence table starts on 2022-03-03, after the first contest "
                    "on 2022-03-02"},
        BadPresence{"WideEndsBeforeTheLastContest",
                    "date,a,b,c\n2022-03-02,1,1,1\n2022-03-03,1,1,1\n2022-03-04,1,1,1\n",
                    "line 4: the presence table ends on 2022-03-04, before the last contest on "
                    "2022-03-05"},
        BadPresence{"WideDayMissing", "date,a,b,c\n2022-03-02,1,1,1\n2022-03-04,1,1,1\n",
                    "line 3: the date 2022-03-04 does not follow 2022-03-02: the table has one "
                    "row for each day"},
        BadPresence{"WideCellNotZeroOrOne", "date,a,b,c\n2022-03-02,1,yes,1\n",
                    "line 2: the cell of \"b\" is \"yes\", not 0 or 1"},
        BadPresence{"WideIndividualWithoutColumn", "date,a,b\n2022-03-02,1,1\n",
                    "line 1: the header has no column for \"c\""},
        BadPresence{"NeitherForm", "who,when\nA,2022-03-02\n",
                    "line 1: the header has neither an individual column (individual,start,end) "
                    "nor a date column (date and one column per individual)"}),
    [](const auto& row) { return std::string(row.param.name); });

// Reading accepts b's early departure, as the table is well formed; the clash appears when the
// contests are checked against it.
TEST(Presence, AContestOnADayOfAbsenceIsRefusedAtItsLine)
{
    const ContestTable table = ReadContestTable(kSequence);
    const Presence presence = ReadPresence("individual,start,end\n"
                                           "a,2022-03-02,2022-03-05\n"
                                           "b,2022-03-02,2022-03-03\n"
                                           "c,2022-03-02,2022-03-05\n",
                                           table);
    try {
        CheckContestsPresent(table, presence);
        FAIL() << "b is gone on 2022-03-04";
    } catch (const Refusal& refusal) {
        EXPECT_STREQ(refusal.what(), "line 3: \"b\" is absent on 2022-03-04 by the presence table");
    }
}

// The refusal from a file is the text form's own message after the path and a colon, so both ways
// of reading report the same reason.
TEST(Presence, FileRefusalsNameTheFile)
{
    const test::TempFolder folder;
    const ContestTable table = ReadContestTable(kSequence);
    const auto path =
        folder.Write("presence.csv", "individual,start,end\nq,2022-03-02,2022-03-05\n");
    try {
        ReadPresenceFile(path, table);
        FAIL();
    } catch (const Refusal& refusal) {
        EXPECT_EQ(std::string(refusal.what()),
                  path.string() + ": line 2: the contests name no individual \"q\"");
    }
}

} // namespace
} // namespace tallymere
