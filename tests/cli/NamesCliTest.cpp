/*
 * Runs the command-line tool on a sample of three individuals whose names come from a file, and
 * checks the printed lines, exit codes and error text. A test writes the names into a temporary
 * folder, passes the path with --labels-file, and picks one line of the output with LineOf or
 * compares the output as a whole. The accepted files are followed through the report, the ranks
 * table and --focal, and the refused ones through their messages.
 */
#include "Cli.h"
#include "CliFixtures.h"
#include "CliRunner.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// three.txt: three individuals; its first ordering is 1 2 3 with probability
// 0.5 (see CliTest.cpp).
using test::kThree;

using test::RunTool;

// Counts lines from 0, so index 5 is the sixth line. In a text that ends with a newline an index
// past the end gives an empty string, because the getline that fails clears the line first.
std::string LineOf(const std::string& text, std::size_t index)
{
    std::istringstream stream(text);
    std::string line;
    for (std::size_t k = 0; k <= index && std::getline(stream, line); ++k) {
    }
    return line;
}

TEST(CliLabelsFile, NamesGiveUniqueLabelsAndAreShownInFullBeyondTheReport)
{
    const test::TempFolder folder;
    // Mixed line ends and a blank last line must still give exactly three names.
    const std::string perLine =
        folder.Write("names.txt", "Alexandra\r\nAlexandro\r\nCleo\n\n").string();
    // The rows stand out of order, so the names match the other file's only if they are placed by
    // number and not by row.
    const std::string numbered =
        folder.Write("individuals.csv", "number,name\n3,Cleo\n1,Alexandra\n2,Alexandro\n").string();
    for (const std::string& file : {perLine, numbered}) {
        const auto report = RunTool({"report", kThree, "--labels-file", file});
        ASSERT_EQ(report.exitCode, 0) << report.err;
        // The first eight letters of both long names are "Alexandr"; keeping seven and the last
        // letter gives "Alexanda" and "Alexando", which differ.
        EXPECT_EQ(LineOf(report.out, 5), "  Alexanda Alexando Cleo   0.5000   0.5000") << file;
        const auto ranks = RunTool({"ranks", kThree, "--labels-file", file, "--format", "csv"});
        ASSERT_EQ(ranks.exitCode, 0) << ranks.err;
        EXPECT_EQ(LineOf(ranks.out, 1).substr(0, 12), "1,Alexandra,") << ranks.out;
    }
    // --labels wins over the file, for the individuals it names.
    const auto both = RunTool({"report", kThree, "--labels-file", perLine, "--labels", "Queen"});
    EXPECT_EQ(LineOf(both.out, 5), "  Queen Alexando Cleo   0.5000   0.5000");
}

// The names are shortened by the desktop's one rule: a number is kept
// whole, even for the one lizard alone in its ten.
TEST(CliLabelsFile, LongNamesKeepTheirWholeNumber)
{
    const test::TempFolder folder;
    const std::string file = folder.Write("names.txt", "lizard009\nlizard091\nlizard1\n").string();
    const auto report = RunTool({"report", kThree, "--labels-file", file});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(LineOf(report.out, 5), "  lizar009 lizar091 lizard1   0.5000   0.5000");
}

TEST(CliLabelsFile, TheFocalIndividualIsChosenByName)
{
    const test::TempFolder folder;
    // A focal individual takes part beside the three columns, so four names fit here, while
    // long.csv below is refused for the same number.
    const std::string four = folder.Write("four.txt", "Ann\nBea\nCy\nDot\n").string();
    const auto byName = RunTool({"report", kThree, "--labels-file", four, "--focal", "Bea"});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.out,
              RunTool({"report", kThree, "--labels", "Ann,Bea,Cy,Dot", "--focal", "2"}).out);
    EXPECT_NE(byName.out.find("The focal individual is # 2"), std::string::npos);
    // A label given names the focal individual too.
    EXPECT_EQ(RunTool({"report", kThree, "--labels", "Ann,Bea,Cy,Dot", "--focal", "Bea"}).out,
              byName.out);
    const auto unknown = RunTool({"report", kThree, "--labels-file", four, "--focal", "Eve"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "--focal: no individual is named \"Eve\".\n");
}

TEST(CliLabelsFile, ARefusedFileExitsOneWithTheReason)
{
    const test::TempFolder folder;
    const struct {
        const char* name;
        const char* content;
        std::string message;
    } cases[] = {
        {"short.txt", "Ann\nBea\n", "\"short.txt\" gives 2 names, but there are 3 individuals."},
        {"long.csv", "number,name\n1,Ann\n2,Bea\n3,Cy\n4,Dot\n",
         "\"long.csv\" gives 4 names, but there are 3 individuals."},
        {"gap.txt", "Ann\n\nCy\n", "Line 2 of \"gap.txt\": the name of individual 2 is empty."},
        {"twice.csv", "number,name\n1,Ann\n1,Bea\n3,Cy\n",
         "Line 3 of \"twice.csv\": number 1 was given on line 2."},
        {"missing.csv", "number,name\n1,Ann\n3,Cy\n",
         "the numbers must run from 1 to 3, but 2 is missing."},
        {"word.csv", "number,name\none,Ann\n",
         "Line 2 of \"word.csv\": \"one\" is not a number "
         "from 1."},
        {"empty.csv", "number,name\n1,Ann\n2,\"\"\n", "the name of 2 is empty."},
        {"nothing.txt", "\n\n", "No names were found in \"nothing.txt\"."},
    };
    for (const auto& c : cases) {
        const std::string file = folder.Write(c.name, c.content).string();
        const auto run = RunTool({"report", kThree, "--labels-file", file});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // The first newline is also the last character, so the reason is a single finished line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": " << run.err;
    }
    const auto missing =
        RunTool({"report", kThree, "--labels-file", (folder / "none.txt").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

} // namespace
} // namespace tallymere
