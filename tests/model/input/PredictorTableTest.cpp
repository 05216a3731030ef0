// Reading a table of predictors from its file: the cells as the one CSV
// splitter gives them, with the file's own line numbers, and every refusal
// naming the file, the line, the column and the reason.
#include "input/PredictorTable.h"

#include "TempFolder.h"
#include "fit/PredictorDesign.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

const std::vector<std::string> kContestNames = {"Ash", "Birch", "Cedar"};

TEST(PredictorTable, CellsKeepTheFilesLinesAndQuotedText)
{
    // A byte order mark, CRLF line ends, a blank line, a quoted name with a
    // comma and a quoted cell that runs over two lines.
    const std::string text = "\xEF\xBB\xBFname,mass,note\r\n"
                             "Ash,12,plain\r\n"
                             "\r\n"
                             "\"Birch, the elder\",13.5,\"two\nlines\"\r\n"
                             "Cedar , 9 ,x\r\n";
    const PredictorCells cells = ReadPredictorCells(text);
    EXPECT_EQ(cells.headerLine, 1);
    EXPECT_EQ(cells.header, (std::vector<std::string>{"name", "mass", "note"}));
    ASSERT_EQ(cells.records.size(), 3u);
    EXPECT_EQ(cells.records[0].line, 2);
    EXPECT_EQ(cells.records[1].line, 4);
    EXPECT_EQ(cells.records[1].cells,
              (std::vector<std::string>{"Birch, the elder", "13.5", "two\nlines"}));
    EXPECT_EQ(cells.records[2].line, 6); // after the quoted line break
    EXPECT_EQ(cells.records[2].cells, (std::vector<std::string>{"Cedar", "9", "x"}));
}

// Every refusal the request lists, and the reader's own, from a file:
// "FILE: line L, column C (NAME): REASON" with the parts to match.
TEST(PredictorTable, RefusalsNameFileLineColumnAndReason)
{
    struct Case {
        const char* name;
        std::string text;
        int line;
        int column;
        std::string where; // the message after "FILE: "
    };
    const Case cases[] = {
        {"empty file", "", 1, 0, "line 1: the table is empty"},
        {"only blank lines", "\n,,\n\n", 1, 0, "line 1: the table is empty"},
        {"header without rows", "\nname,mass\n\n", 2, 0,
         "line 2: the table has a header but no rows"},
        {"no predictor columns", "name\nAsh\nBirch\nCedar\n", 1, 0,
         "line 1: no predictor columns: the first column names the individuals and every "
         "further column is a predictor"},
        {"empty cell", "name,mass\nAsh,1\nBirch,\nCedar,3\n", 3, 2,
         "line 3, column 2 (mass): a missing value (an empty cell)"},
        {"NA after a blank line", "name,mass,sex\nAsh,1,f\n\nBirch,2,NA\nCedar,3,m\n", 4, 3,
         "line 4, column 3 (sex): a missing value (NA)"},
        {"name twice", "name,mass\nAsh,1\nBirch,2\nCedar,3\nAsh,4\n", 5, 1,
         "line 5, column 1 (name): \"Ash\" already has a row, on line 2"},
        {"contest individual without a row", "name,mass\nAsh,1\nCedar,3\nDoe,4\n", 0, 1,
         "column 1 (name): \"Birch\" has contests but no row"},
        {"numeric column without variance", "name,mass\nAsh,2\nBirch,2.0\nCedar,2e0\n", 1, 2,
         "line 1, column 2 (mass): every value is the same, so it cannot predict anything"},
        {"text column with one level", "name,sex\nAsh,f\nBirch,f\nCedar,f\n", 1, 2,
         "line 1, column 2 (sex): a single level, \"f\": a text predictor needs two or more"},
        {"as many levels as individuals", "name,mass,tag\nAsh,1,t1\nBirch,2,t2\nCedar,3,t3\n", 1, 3,
         "line 1, column 3 (tag): each of the 3 individuals has a level of its own, so it "
         "cannot predict anything"},
        {"short row after a quoted line break", "name,mass,note\nAsh,1,\"a\nb\"\nBirch,2\n", 4, 0,
         "line 4: 2 cells where the header has 3"},
    };
    const test::TempFolder folder;
    for (const Case& c : cases) {
        const auto path = folder.Write("traits.csv", c.text);
        try {
            ReadPredictorDesign(path, kContestNames);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PredictorTableRefusal& refusal) {
            EXPECT_EQ(refusal.what(), path.string() + ": " + c.where) << c.name;
            EXPECT_EQ(refusal.File(), path.string()) << c.name;
            EXPECT_EQ(refusal.Line(), c.line) << c.name;
            EXPECT_EQ(refusal.Column(), c.column) << c.name;
            EXPECT_TRUE(c.where.ends_with(": " + refusal.Reason())) << c.name;
        }
    }
}

TEST(PredictorTable, AFileThatCannotBeReadIsRefusedByName)
{
    const test::TempFolder folder;
    const auto missing = folder / "none.csv";
    try {
        ReadPredictorDesign(missing, kContestNames);
        ADD_FAILURE() << "accepted";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal.what(), "Cannot read \"" + missing.string() + "\".");
    }
}

TEST(PredictorTable, AGoodFileGivesItsDesign)
{
    const test::TempFolder folder;
    const auto path = folder.Write("traits.csv", "name,mass,colour\nCedar,9,red\nAsh,12,blue\n"
                                                 "Birch,13.5,red\nDoe,10,blue\n");
    const PredictorDesign design = ReadPredictorDesign(path, kContestNames);
    EXPECT_EQ(design.names, (std::vector<std::string>{"Ash", "Birch", "Cedar", "Doe"}));
    ASSERT_EQ(design.terms.size(), 2u);
    EXPECT_EQ(design.terms[1].name, "colour=blue");
}

} // namespace
} // namespace tallymere
