/*
 * Checks how the text of a contest table becomes a ContestTable, and with which message a faulty
 * text is refused. Texts come in two forms: a list with winner and loser columns, and a square
 * matrix whose rows are the winners and columns the losers. Accepted and refused texts stand in
 * two tables of rows, each run by one parameterised test; a refusal is expected as a thrown
 * Refusal holding a single message. Separate tests then cover dated rows with draws, the limit on
 * individuals, the labels, and reading from a file.
 */
#include "input/ContestTable.h"

#include "TempFolder.h"
#include "common/CalendarDate.h"
#include "common/Errors.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using CountMatrix = std::vector<std::vector<std::int64_t>>;

// Copies the counts into nested vectors so that a whole table can be compared in one expectation.
// Entry [i][j] is how often individual i beat individual j, with both numbered as in table.names.
CountMatrix WinsOf(const ContestTable& table)
{
    CountMatrix wins;
    for (int i = 0; i < table.Individuals(); ++i) {
        wins.emplace_back();
        for (int j = 0; j < table.Individuals(); ++j)
            wins.back().push_back(table.Wins(i, j));
    }
    return wins;
}

// The order of names matters as much as their spelling, because the rows and columns of wins
// follow it.
struct GoodTable {
    const char* name;
    std::string text;
    std::vector<std::string> names;
    CountMatrix wins;
};

class ReadsTable : public testing::TestWithParam<GoodTable>
{
};

TEST_P(ReadsTable, NumbersIndividualsAndCountsWins)
{
    const ContestTable table = ReadContestTable(GetParam().text);
    // Compared before the wins, which can only be understood once the numbering of the individuals
    // is right.
    EXPECT_EQ(table.names, GetParam().names);
    EXPECT_EQ(WinsOf(table), GetParam().wins);
}

// Individuals are numbered as their cells first appear, left to right and row by row. In the first
// case bo is 0, al 1 and cy 2, so the two rows "bo,al" give wins[0][1] = 2. In the second the
// loser column stands first, so al is 0 although it lost, and the count of 3 lands in wins[1][0];
// the row with count 0 adds nothing. In quoted names a doubled quote stands for one, and in the
// matrix an empty cell counts as 0.
INSTANTIATE_TEST_SUITE_P(
    ContestTable, ReadsTable,
    testing::Values(
        GoodTable{"ListInFirstAppearanceOrder",
                  "winner,loser\nbo,al\nal,cy\nbo,al\n",
                  {"bo", "al", "cy"},
                  {{0, 2, 0}, {0, 0, 1}, {0, 0, 0}}},
        GoodTable{"ListHeaderAnyCaseWithCountAndOtherColumns",
                  "Date,LOSER,Winner,Count\n2024-05-01,al,bo,3\n2024-05-02,bo,al,0\n",
                  {"al", "bo"},
                  {{0, 0}, {3, 0}}},
        GoodTable{
            "ListQuotedNamesCrLfBlankLinesAndByteOrderMark",
            "\xEF\xBB\xBFwinner,loser\r\n\"Smith, J\",\"say \"\"hi\"\"\"\r\n\r\n  al , bo \r\n",
            {"Smith, J", "say \"hi\"", "al", "bo"},
            {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}},
        GoodTable{
            "ListWithoutFinalLineFeed", "winner,loser\nal,bo", {"al", "bo"}, {{0, 1}, {0, 0}}},
        GoodTable{"MatrixRowBeatsColumnEmptyCellsCountZero",
                  ",al,bo,cy\nal,,2,0\nbo,1,,\ncy,4,5,0\n",
                  {"al", "bo", "cy"},
                  {{0, 2, 0}, {1, 0, 0}, {4, 5, 0}}},
        GoodTable{"MatrixOfIndividualsThatNeverFought",
                  "x,al,bo\nal,0,0\nbo,0,0\n",
                  {"al", "bo"},
                  {{0, 0}, {0, 0}}}),
    [](const testing::TestParamInfo<GoodTable>& row) { return row.param.name; });

// The message is compared whole, so a changed wording in the reader needs the same change here.
struct BadTable {
    const char* name;
    std::string text;
    std::string message;
};

class RefusesTable : public testing::TestWithParam<BadTable>
{
};

TEST_P(RefusesTable, NamesTheLineAndTheReason)
{
    try {
        ReadContestTable(GetParam().text);
        // Reached only if the bad text was accepted. FAIL records the failure and leaves the test;
        // it does not throw, so the handler below does not see it.
        FAIL() << "accepted";
    } catch (const Refusal& refusal) {
        // Comparing the full list also proves that a bad table gives exactly one message.
        EXPECT_EQ(refusal.Messages(), std::vector<std::string>{GetParam().message});
    }
}

INSTANTIATE_TEST_SUITE_P(
    ContestTable, RefusesTable,
    testing::Values(
        BadTable{"EmptyText", "", "line 1: the table is empty"},
        BadTable{"OnlyBlankLines", "\n \n,\n", "line 1: the table is empty"},
        BadTable{"HeaderWithoutRows", "\nwinner,loser\n\n",
                 "line 2: the table has a header but no rows"},
        BadTable{"SelfContest", "winner,loser\nal,bo\nbo,bo\n",
                 "line 3: individual \"bo\" contests with itself"},
        BadTable{"FewerThanTwoIndividuals", ",al\nal,0\n",
                 "line 2: the table names 1 individual; at least 2 are needed"},
        BadTable{"NegativeCount", "winner,loser,count\nal,bo,-2\n",
                 "line 2: the count \"-2\" is negative"},
        BadTable{"FractionalCount", "winner,loser,count\nal,bo,1\nbo,al,1.5\n",
                 "line 3: the count \"1.5\" is not a whole number"},
        BadTable{"EmptyCount", "winner,loser,count\nal,bo,\n", "line 2: the count is empty"},
        BadTable{"HugeCount", "winner,loser,count\nal,bo,99999999999999999999\n",
                 "line 2: the count \"99999999999999999999\" is larger than 1000000000"},
        BadTable{"MissingLoser", "winner,loser\nal\n", "line 2: the loser is missing"},
        BadTable{"LoserColumnAlone", "loser,whom\nal,bo\n",
                 "line 1: the header has a loser column but no winner column"},
        BadTable{"MatrixRowTooShort", ",al,bo\nal,0,1\nbo,2\n",
                 "line 3: the matrix is not square: 2 cells where the header has 3"},
        BadTable{"MatrixMissingRow", ",al,bo,cy\nal,0,1,0\nbo,0,0,1\n",
                 "line 3: the matrix is not square: 2 rows for the 3 names of the header"},
        BadTable{"MatrixExtraRow", ",al,bo\nal,0,1\nbo,0,0\ncy,0,0\n",
                 "line 4: the matrix is not square: more rows than the 2 names of the header"},
        BadTable{"MatrixNamesDisagree", ",al,bo\nal,0,1\nBo,1,0\n",
                 "line 3: the row name \"Bo\" differs from column name \"bo\""},
        BadTable{"MatrixDiagonal", ",al,bo\nal,0,1\nbo,1,3\n",
                 "line 3: individual \"bo\" contests with itself"},
        BadTable{"MatrixNegativeCell", ",al,bo\nal,0,-1\nbo,1,0\n",
                 "line 2: the count \"-1\" is negative"},
        BadTable{"MatrixDuplicateName", ",al,al\nal,0,1\nal,1,0\n",
                 "line 1: the name \"al\" appears twice in the header"},
        BadTable{"MatrixUnnamedColumn", ",al,,cy\nal,0,1,0\n",
                 "line 1: column 3 of the header has no name"},
        BadTable{"DateOutOfOrder",
                 "date,winner,loser\n2024-05-02,al,bo\n2024-05-02 08:00,bo,al\n"
                 "2024-05-01,al,bo\n2024-05-03,al,bo\n",
                 "line 4: the date \"2024-05-01\" comes before 2024-05-02 of the row above: the "
                 "rows must be in date order"},
        BadTable{"DateMissingInOneRow", "date,winner,loser\n2024-05-02,al,bo\n,bo,al\n",
                 "line 3: the date is missing (a table with dates has one in every row)"},
        BadTable{"DateNotIso", "date,winner,loser\n02/05/2024,al,bo\n",
                 "line 2: the date \"02/05/2024\" is not a date yyyy-mm-dd (with an optional "
                 "time hh:mm:ss)"},
        BadTable{"DateWithBadTime", "date,winner,loser\n2024-05-02 25:00,al,bo\n",
                 "line 2: the date \"2024-05-02 25:00\" is not a date yyyy-mm-dd (with an "
                 "optional time hh:mm:ss)"},
        BadTable{"DrawNotAWord", "winner,loser,draw\nal,bo,maybe\n",
                 "line 2: the draw cell \"maybe\" is not TRUE/FALSE, 1/0 or yes/no"}),
    [](const testing::TestParamInfo<BadTable>& row) { return row.param.name; });

TEST(ContestTable, DatedListKeepsItsRowsDrawsApartFromWins)
{
    // Numbering gives al 0, bo 1 and cy 2. The third contest, at 06:00, follows one at 07:30 on
    // the same day and is accepted, so the date order is judged by day and not by time. The header
    // again mixes cases and column orders, and an empty draw cell means no draw.
    const ContestTable table = ReadContestTable("Intensity,DATE,winner,loser,Draw,count\n"
                                                "fight,2024-02-28,al,bo,FALSE,1\n"
                                                "threat,2024-02-29T07:30,bo,cy,yes,2\n"
                                                "fight,2024-02-29 06:00:00,cy,al,0,3\n"
                                                "threat,2024-03-01,al,cy,,1\n");
    EXPECT_TRUE(table.dated);
    // Counts contests, not rows: the single drawn row has a count of 2.
    EXPECT_EQ(table.draws, 2);
    EXPECT_EQ(table.intensities, (std::vector<std::string>{"fight", "threat"}));
    EXPECT_EQ(WinsOf(table), (CountMatrix{{0, 1, 1}, {0, 0, 0}, {3, 0, 0}}))
        << "a draw is no win for either";
    // Stops the test on a wrong size, because the lines below index into the sequence.
    ASSERT_EQ(table.sequence.size(), 4u);
    const SequencedContest& drawn = table.sequence[1];
    // A draw still keeps the two individuals under the columns they were written in; only the flag
    // tells that nobody won.
    EXPECT_EQ(drawn.winner, 1);
    EXPECT_EQ(drawn.loser, 2);
    EXPECT_TRUE(drawn.draw);
    EXPECT_EQ(drawn.count, 2);
    // An index into table.intensities, where "threat" is second because "fight" appeared first.
    EXPECT_EQ(drawn.intensity, 1);
    EXPECT_EQ(drawn.line, 3u);
    EXPECT_EQ(table.sequence[1].day - table.sequence[0].day, 1) << "2024 is a leap year";
    // From 29 February to 1 March is one day, so days are numbered straight across the end of the
    // month.
    EXPECT_EQ(table.sequence[3].day - table.sequence[2].day, 1);
    EXPECT_EQ(IsoDate(table.sequence[3].day), "2024-03-01");
}

TEST(ContestTable, NamesBeyondTheCapacityAreRefusedAtTheirLine)
{
    std::string text = "winner,loser\n";
    for (int k = 1; k <= 50; ++k)
        text += "w" + std::to_string(k) + ",l" + std::to_string(k) + "\n";
    text += "w51,l1\n";
    try {
        ReadContestTable(text);
        FAIL() << "accepted";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "line 52: more than 100 individuals");
    }
}

TEST(ContestTable, LabelsAreTheUniqueLabelsOfTheNames)
{
    // "Élisabeth" has 9 characters in 10 bytes; its label keeps the whole é.
    // The three Alexandr... names clash in their first 8: their common
    // beginning is cut alike and the rest of each kept whole.
    const ContestTable table = ReadContestTable(
        "winner,loser\nAlexandra,Alexandro\n\xC3\x89lisabeth,Alexandrina\nbo,al\n");
    // The clashing names share the eight letters "Alexandr" and end in "a", "o" and "ina". The
    // longest ending takes three of the eight places, which leaves five for the beginning: "Alexa"
    // gives "Alexaa", "Alexao" and "Alexaina". Names that are short enough stay as they are.
    EXPECT_EQ(table.labels, (std::vector<std::string>{"Alexaa", "Alexao", "\xC3\x89lisabet",
                                                      "Alexaina", "bo", "al"}));
}

TEST(ContestTable, AFileIsNamedInItsRefusals)
{
    const test::TempFolder folder;
    const std::filesystem::path missing = folder / "no-such-dir" / "contests.csv";
    const std::filesystem::path selfContest =
        folder.Write("self.csv", "winner,loser\nal,bo\nbo,bo\n");
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    // A path that does not exist and a folder given in place of a file get the same message. A
    // file that can be read but holds a bad table gets the message of its text with the path put
    // in front.
    for (const Case& c :
         {Case{missing, "Cannot read \"" + missing.string() + "\"."},
          Case{folder / "", "Cannot read \"" + (folder / "").string() + "\"."},
          Case{selfContest,
               selfContest.string() + ": line 3: individual \"bo\" contests with itself"}}) {
        try {
            ReadContestTableFile(c.path);
            // Records the failure without leaving the test, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "accepted " << c.path;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.Messages(), std::vector<std::string>{c.message});
        }
    }
    // After the refusals, a good file must give the same names as its text would.
    EXPECT_EQ(ReadContestTableFile(folder.Write("ok.csv", "winner,loser\nal,bo\n")).names,
              (std::vector<std::string>{"al", "bo"}));
}

} // namespace
} // namespace tallymere
