#include "Cli.h"

#include "CliFixtures.h"
#include "CliRunner.h"
#include "ModelFixtures.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// three.txt: three columns of ten samples (individuals a, b, c):
//
//   sample   1    2    3    4    5    6    7    8    9   10
//   d[1]    0.9  0.2  1.1 -0.4  0.7  0.5 -0.2  0.3  0.6  0.4
//   d[2]    0.1  0.8  0.4  0.3 -0.1  0.6  0.5 -0.3  0.2  0.4
//   d[3]   -0.5 -0.3 -0.2  0.6 -0.6  0.2  0.1  0.4 -0.1  0.0
//
// Ordered strongest first, the samples give a b c (1, 3, 5, 9), b a c (2, 6),
// c b a (4), b c a (7), c a b (8); sample 10 ties a and b at 0.4, and the
// exchange pass never swaps equal strengths, so it gives a b c as well.
// Counts: a b c 5, b a c 2, then c b a, b c a, c a b once each, first seen
// in that order. Equal counts list the later-first-seen first, so the report
// order is a b c, b a c, c a b, b c a, c b a with probabilities 0.5, 0.2,
// 0.1, 0.1, 0.1 and cumulatives 0.5, 0.7, 0.8, 0.9, 1.0. Four cumulatives
// stay below 0.95, so the credible set holds 5 orderings.
using test::kThree;
const std::string kAnts = std::string(TALLYMERE_EXAMPLES) + "/ants-8.txt";
const std::string kAntsFocal = std::string(TALLYMERE_EXAMPLES) + "/ants-8-focal3.txt";

using test::CliRun;
using test::RunTool;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::vector<std::string>& kHeader = test::ReportHeader();
const std::string& kRule = test::kReportRule;

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CliReport, PrintsTheLinesOfOneAnalysis)
{
    const auto run = RunTool({"report", kThree});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto expected =
        Concat(kHeader, {"  a b c   0.5000   0.5000", "  b a c   0.2000   0.7000",
                         "  c a b   0.1000   0.8000", "  b c a   0.1000   0.9000",
                         "  c b a   0.1000   1.0000", " ", "# orderings in 95% credibility set = 5",
                         "There are 3 individuals.", " ", kRule, " "});
    EXPECT_EQ(Lines(run.out), expected);
    EXPECT_EQ(run.out.back(), '\n');
}

// With --focal 2 there are four individuals a, b, c, d: b has strength 0 in
// every sample and a, c, d take the file's columns 1, 2, 3. The samples give
// a c b d (1, 3, 9), c a b d (2), d c b a (4), a b c d (5), c a d b (6),
// c d b a (7), d a b c (8). Sample 10 is (0.4, 0, 0.4, 0.0): the pass keeps a
// first (c is not greater), swaps c up past b, and keeps b before d (equal),
// so a c b d again: 4 times in all. The six single orderings come latest
// first seen first; six cumulatives stay below 0.95, so the set holds 7.
TEST(CliReport, FocalIndividualAddsAZeroStrength)
{
    const auto run = RunTool({"report", kThree, "--focal", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto expected = Concat(
        kHeader, {"  a c b d   0.4000   0.4000", "  d a b c   0.1000   0.5000",
                  "  c d b a   0.1000   0.6000", "  c a d b   0.1000   0.7000",
                  "  a b c d   0.1000   0.8000", "  d c b a   0.1000   0.9000",
                  "  c a b d   0.1000   1.0000", " ", "# orderings in 95% credibility set = 7",
                  "There are 4 individuals.", "The focal individual is # 2",
                  "10 estimates for each of 3 other individuals read.", " ", kRule, " "});
    EXPECT_EQ(Lines(run.out), expected);
}

TEST(CliReport, LabelsReplaceTheFirstDefaultsCutToEightCharacters)
{
    // "Bravissimo" is cut to 8 characters, and so is the UTF-8 label, by
    // characters rather than bytes; c keeps its default.
    const auto run = RunTool({"report", kThree, "--labels", "Alpha,Bravissimo"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out).at(5), "  Alpha Bravissi c   0.5000   0.5000");

    const auto utf8 = RunTool({"report", kThree, "--labels",
                               "x,y,\xC3\x84\xC3\xB6\xC3\xBC\xC3\x9F"
                               "abcde"});
    ASSERT_EQ(utf8.exitCode, 0) << utf8.err;
    EXPECT_EQ(Lines(utf8.out).at(5), "  x y \xC3\x84\xC3\xB6\xC3\xBC\xC3\x9F"
                                     "abcd   0.5000   0.5000");

    // With the focal model the fourth label (the spare row) can be given too.
    const auto focal = RunTool({"report", kThree, "--focal", "2", "--labels", "w,x,y,z"});
    ASSERT_EQ(focal.exitCode, 0) << focal.err;
    EXPECT_EQ(Lines(focal.out).at(5), "  w y x z   0.4000   0.4000");
}

TEST(CliReport, CumulativeColumnTakesTheDecimalSeparator)
{
    const auto run = RunTool({"report", kThree}, ",");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    EXPECT_EQ(lines.at(5), "  a b c   0.5000   0,5000");
    EXPECT_EQ(lines.at(9), "  c b a   0.1000   1,0000");
}

TEST(CliReport, ExampleFilesGiveAFullTable)
{
    const auto run = RunTool({"report", kAnts});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    // 5 header lines, 31 table lines (the example has more orderings than
    // that), " ", the credible-set line and the 4 summary lines.
    ASSERT_EQ(lines.size(), 5u + 31u + 2u + 4u);
    EXPECT_EQ(lines.at(36), " ");
    EXPECT_EQ(lines.at(37).rfind("# orderings in 95% credibility set = ", 0), 0u);
    EXPECT_EQ(lines.at(38), "There are 8 individuals.");

    const auto focal = RunTool({"report", kAntsFocal, "--focal", "3"});
    ASSERT_EQ(focal.exitCode, 0) << focal.err;
    const auto focalLines = Lines(focal.out);
    ASSERT_GE(focalLines.size(), 6u);
    EXPECT_EQ(focalLines.at(focalLines.size() - 4),
              "3000 estimates for each of 7 other individuals read.");
}

// Posterior of partial orders of three.txt, from the probabilities above:
// a b c 0.5, b a c 0.2, c a b 0.1, b c a 0.1, c b a 0.1.
TEST(CliPosterior, SumsTheOrderingsThatFitThePartialOrder)
{
    struct Case {
        std::vector<std::string> extra;
        std::string order;
        std::string posterior;
    };
    const std::vector<Case> cases = {
        {{}, "a > b > c", "0.500000"},   // a b c only
        {{}, "a,b > c", "0.700000"},     // a b c + b a c
        {{}, "c > a,b", "0.200000"},     // c a b + c b a
        {{}, " b , c > a ", "0.200000"}, // b c a + c b a; blanks ignored
        {{}, "b > a", "0.400000"},       // c dropped: b a c, b c a, c b a
        {{}, "a", "1.000000"},           // b, c dropped: everything fits
        {{}, "c,a,b", "1.000000"},       // one group: everything fits
        {{}, "c > b > a", "0.100000"},   // c b a
        {{}, "b > c > a", "0.100000"},   // b c a
        {{"--labels", "Queen"}, "Queen > b,c", "0.500000"},
        // --focal 2 (see FocalIndividualAddsAZeroStrength): a c b d 0.4,
        // then d a b c, c d b a, c a d b, a b c d, d c b a, c a b d 0.1 each.
        {{"--focal", "2"}, "a,c > b,d", "0.600000"}, // a c b d, c a d b, c a b d
        {{"--focal", "2"}, "d > b", "0.400000"},     // d a b c, c d b a, c a d b, d c b a
        {{"--focal", "2"}, "b > a,c,d", "0.000000"}, // the focal b is never first
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"posterior", kThree};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"--order", c.order});
        const auto run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << c.order << ": " << run.err;
        EXPECT_EQ(run.out, c.posterior + "\n") << c.order;
        EXPECT_EQ(run.err, "") << c.order;
    }
}

TEST(CliPosterior, StartingRowsOfTheExampleMatchTheReportsFirstLine)
{
    // The report's first line is the most probable ordering; as a partial
    // order with one individual per group, its posterior is that line's
    // probability.
    const auto report = Lines(RunTool({"report", kAnts}).out);
    const std::string first = report.at(5); // " " + " a b c ... " + "  0.1234   ..."
    const std::string names = first.substr(2, first.find("   ") - 2);
    std::string order;
    for (const char c : names) {
        order += c == ' ' ? std::string(" > ") : std::string(1, c);
    }
    const auto run = RunTool({"posterior", kAnts, "--order", order});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string probability = first.substr(first.find("   ") + 3, 6);
    char rounded[16];
    std::snprintf(rounded, sizeof rounded, "%.4f", std::stod(run.out));
    EXPECT_EQ(rounded, probability) << order << ": " << run.out;
}

struct BadArguments {
    std::vector<std::string> args;
    std::string saying; // the message must contain this
};

TEST(CliArguments, EachMistakeGivesOneLineAndExitCode2)
{
    const std::vector<BadArguments> cases = {
        {{}, "subcommand"},
        {{"rank", kThree}, "rank"},
        {{"report"}, "FILE"},
        {{"report", kThree, "--bogus"}, "--bogus"},
        {{"report", kThree, "--order", "a"}, "--order"},
        {{"report", kThree, "--focal"}, "--focal"},
        {{"report", kThree, "--focal", "x"}, "x"},
        {{"report", kThree, "--focal", "0"}, "--focal 0"},
        {{"report", kThree, "--focal", "5"}, "1..4"},
        {{"report", kThree, "--labels", "a,b,c,d"}, "4 labels"},
        {{"report", kThree, "--focal", "1", "--labels", "a,b,c,d,e"}, "5 labels"},
        {{"report", kThree, "--labels", "a,,c"}, "label 2 is empty"},
        {{"report", kThree, "--labels", ""}, "label 1 is empty"},
        {{"report", kThree, "--labels", "a,  "}, "label 2 is empty"},
        {{"posterior", kThree}, "--order"},
        {{"posterior", kThree, "--order", "a > x"}, "\"x\""},
        {{"posterior", kThree, "--order", "a > b,a"}, "\"a\" is named more than once"},
        {{"posterior", kThree, "--order", "a > > b"}, "Group 2 is empty"},
        {{"posterior", kThree, "--order", ""}, "Group 1 is empty"},
        {{"posterior", kThree, "--order", "a > b >"}, "Group 3 is empty"},
        {{"posterior", kThree, "--order", "a,,b"}, "empty name"},
        {{"posterior", kThree, "--labels", "x,x", "--order", "x > c"}, "more than one"},
    };
    for (const auto& c : cases) {
        const auto run = RunTool(c.args);
        std::string shown;
        for (const auto& a : c.args) {
            shown += "[" + a + "] ";
        }
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        ASSERT_FALSE(run.err.empty()) << shown;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << run.err;
        EXPECT_NE(run.err.find(c.saying), std::string::npos) << shown << run.err;
    }
}

TEST(CliArguments, HelpGoesToStandardOutputWithExitCode0)
{
    const auto top = RunTool({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("report"), std::string::npos);
    EXPECT_NE(top.out.find("posterior"), std::string::npos);
    EXPECT_EQ(top.err, "");

    const auto posterior = RunTool({"posterior", "--help"});
    EXPECT_EQ(posterior.exitCode, 0);
    EXPECT_NE(posterior.out.find("--order"), std::string::npos);
    EXPECT_NE(posterior.out.find("--focal"), std::string::npos);
}

TEST(CliArguments, VersionPrintsTheProjectVersionWithExitCode0)
{
    const auto run = RunTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "tallymere-cli " TALLYMERE_PROJECT_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedEnvironment() { Set(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class UserDecimalSeparatorTest : public testing::Test
{
protected:
    // A locale whose decimal separator is a comma, compiled into a private
    // directory (found through LOCPATH), since the machine need not have one
    // installed. Only its numeric part matters here, so the other categories
    // are left empty (localedef -c writes it despite the warnings).
    static void SetUpTestSuite()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallymere-cli-locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        localeDir_ = pattern;
        const auto source = localeDir_ / "comma.src";
        std::ofstream(source) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                 "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\n"
                                 "grouping -1\nEND LC_NUMERIC\n";
        const std::string command = "localedef -c -i '" + source.string() +
                                    "' -f ANSI_X3.4-1968 '" + (localeDir_ / kComma).string() +
                                    "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        haveComma_ = std::filesystem::exists(localeDir_ / kComma / "LC_NUMERIC");
    }
    static void TearDownTestSuite()
    {
        if (!localeDir_.empty()) {
            std::filesystem::remove_all(localeDir_);
        }
    }

    static constexpr const char* kComma = "xx_XX";
    static std::filesystem::path localeDir_;
    static bool haveComma_;
};

std::filesystem::path UserDecimalSeparatorTest::localeDir_;
bool UserDecimalSeparatorTest::haveComma_ = false;

TEST_F(UserDecimalSeparatorTest, FollowsLcAllThenLcNumericThenLang)
{
    if (!haveComma_) {
        GTEST_SKIP() << "localedef could not build a test locale";
    }
    using Env = std::optional<std::string>;
    const Env none;
    const Env comma = kComma;
    const Env c = "C";
    struct Case {
        Env lcAll, lcNumeric, lang;
        std::string separator;
    };
    const std::vector<Case> cases = {
        {none, none, none, "."},         {none, none, comma, ","}, {none, comma, c, ","},
        {none, c, comma, "."},           {c, comma, comma, "."},   {comma, c, c, ","},
        {none, Env("yy_YY"), none, "."}, // a locale that does not exist
    };
    const ScopedEnvironment locpath("LOCPATH", localeDir_.string());
    for (const auto& t : cases) {
        const ScopedEnvironment lcAll("LC_ALL", t.lcAll);
        const ScopedEnvironment lcNumeric("LC_NUMERIC", t.lcNumeric);
        const ScopedEnvironment lang("LANG", t.lang);
        EXPECT_EQ(UserDecimalSeparator(), t.separator)
            << t.lcAll.value_or("-") << " " << t.lcNumeric.value_or("-") << " "
            << t.lang.value_or("-");
    }
    // The process locale is left alone.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

} // namespace
} // namespace tallymere
