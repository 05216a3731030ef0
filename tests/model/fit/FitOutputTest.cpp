/*
 * Pins down what a fit leaves on disk: a CODA index, one chain file per chain, the table of
 * individuals, and the record and terms that go with them. Small results built by hand are written
 * to a temporary folder and the files compared with literal text, so a change of layout or number
 * format shows at once. The same results are also loaded back and compared bit for bit with what
 * FitDraws gives in memory, which keeps the two routes to the draws in step.
 */
#include "fit/FitOutput.h"

#include "TempFolder.h"
#include "common/Errors.h"
#include "input/SampleFiles.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::ReadAll;

class FitOutputTest : public testing::Test
{
protected:
    // A folder of the test's own, not made yet; gone with everything in it
    // when the test is done.
    const test::TempFolder folder_;
    // Not created here, so the writers have to make the missing folders themselves. It is built
    // from folder_, which must therefore stay declared before it.
    const fs::path dir_ = folder_ / "run";
};

// Two chains of 2 draws of individuals 1 and 3 (2 is focal).
FitResult SmallResult()
{
    FitResult result;
    result.individualOfColumn = {1, 3};
    result.samples = 2;
    // Each chain holds its draws column after column: the first two values belong to individual 1,
    // the next two to individual 3. Among them are the smallest subnormal double, a negative zero
    // and values that need an exponent.
    result.chains = {{{0.1, 1.0 / 3.0, -2.5e-300, 5e-324}}, {{-0.0, 1e21, 123456.75, -7.0}}};
    return result;
}

TEST_F(FitOutputTest, WritesIndexChainsAndNamesInTheIndexAndChainsLayout)
{
    // The 1000 is the warm-up, so the first kept draw is numbered 1001. The names cover the focal
    // individual too, which has a row in individuals.csv though it has no column of draws.
    WriteFitDraws(dir_ / "out", SmallResult(), 1000, {"al", "Smith, J", "say \"hi\""});
    EXPECT_EQ(ReadAll(dir_ / "out" / "CODAindex.txt"), "d[1] 1 2\nd[3] 3 4\n");
    EXPECT_EQ(ReadAll(dir_ / "out" / "CODAchain1.txt"),
              "1001 0.1\n1002 0.3333333333333333\n1001 -2.5e-300\n1002 5e-324\n");
    EXPECT_EQ(ReadAll(dir_ / "out" / "CODAchain2.txt"),
              "1001 -0\n1002 1e+21\n1001 123456.75\n1002 -7\n");
    EXPECT_EQ(ReadAll(dir_ / "out" / "individuals.csv"),
              "number,name\n1,al\n2,\"Smith, J\"\n3,\"say \"\"hi\"\"\"\n");
}

TEST_F(FitOutputTest, EveryValueReadsBackToTheSameDouble)
{
    FitResult result;
    result.individualOfColumn = {1};
    result.samples = 1000;
    result.chains.emplace_back();
    double value = 0.7;
    for (int k = 0; k < 1000; ++k) {
        value = value * 3.7 * (1.0 - value / 4.0) - 1.1; // wanders over many digits
        // The power runs from 10^-20 (k = 0) to 10^19 (k = 39) and then starts over, so the text
        // form is tried over forty magnitudes.
        result.chains[0].draws.push_back(value * std::pow(10.0, k % 40 - 20));
    }
    WriteFitDraws(dir_, result, 0, {"a"});
    std::istringstream lines(ReadAll(dir_ / "CODAchain1.txt"));
    long iteration = 0;
    std::string text;
    for (int k = 0; k < 1000; ++k) {
        // Stops at the first line that cannot be read; otherwise the checks below would go on with
        // stale text.
        ASSERT_TRUE(lines >> iteration >> text);
        EXPECT_EQ(iteration, k + 1);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr),
                  result.chains[0].draws[static_cast<std::size_t>(k)])
            << text;
        // Shortest: one digit fewer would not read back.
        EXPECT_EQ(text, ShortestText(result.chains[0].draws[static_cast<std::size_t>(k)]));
    }
}

// Two chains of 2 draws of individuals 1 and 2, then beta[1], beta[2] and
// sigma.
FitResult RegressionResult()
{
    FitResult result;
    result.individualOfColumn = {1, 2};
    // Two terms mean three further columns, one per beta and one for sigma. With the two strengths
    // that is 5 columns of 2 draws, so each chain must hold 10 values.
    result.terms = 2;
    result.samples = 2;
    result.chains = {{{0.1, 0.2, -0.3, -0.4, 1.5, 1.25, -2.0, 0.0, 0.75, 0.5}},
                     {{1.1, 1.2, -1.3, -1.4, 2.5, 2.25, -3.0, 1.0, 1.75, 1.5}}};
    return result;
}

// The draws a fit hands to a front end are those a load of its written files
// gives: same names, same chains, same bits.
void ExpectDrawsAsWrittenFilesLoad(const fs::path& dir, const FitResult& result)
{
    // Three names are enough for both results, whose individual numbers go no higher than 3.
    WriteFitDraws(dir, result, 10, {"al", "bo", "cy"});
    // Only the index is named; the loader finds the chain files beside it.
    const SampleFiles files = ReadSampleFiles({dir / "CODAindex.txt"});

    const Draws draws = FitDraws(result);
    ASSERT_EQ(draws.variables.size(), files.draws.variables.size());
    for (std::size_t v = 0; v < draws.variables.size(); ++v) {
        EXPECT_EQ(draws.variables[v].name, files.draws.variables[v].name);
        EXPECT_EQ(draws.variables[v].family, files.draws.variables[v].family);
        EXPECT_EQ(draws.variables[v].index, files.draws.variables[v].index);
    }
    EXPECT_EQ(draws.faults, files.draws.faults);
    ASSERT_EQ(draws.ChainCount(), 2U);
    ASSERT_EQ(draws.values.size(), files.draws.values.size());
    for (std::size_t c = 0; c < draws.values.size(); ++c) {
        for (std::size_t v = 0; v < draws.values[c].size(); ++v) {
            const std::vector<double>& ours = draws.values[c][v];
            const std::vector<double>& read = files.draws.values[c][v];
            ASSERT_EQ(ours.size(), read.size());
            // Bits are compared because == takes -0.0 and 0.0 as equal, and SmallResult holds a
            // -0.0 whose sign must survive the file.
            for (std::size_t s = 0; s < ours.size(); ++s)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(ours[s]),
                          std::bit_cast<std::uint64_t>(read[s]))
                    << "chain " << c << " variable " << v << " draw " << s;
        }
    }
    // What is analysed by default is the strengths.
    EXPECT_EQ(DefaultFamily(files.draws), "d");
    // With nothing chosen, beta, sigma and a draw term stay out: the theta result has six
    // variables but gives two names.
    EXPECT_EQ(ChooseSamples(files, {}).names.size(), result.individualOfColumn.size());
}

// Each result gets a folder of its own, so no load can pick up another's chain files.
TEST_F(FitOutputTest, DrawsAreThoseTheWrittenFilesLoadAs)
{
    ExpectDrawsAsWrittenFilesLoad(dir_ / "plain", SmallResult());
    ExpectDrawsAsWrittenFilesLoad(dir_ / "regression", RegressionResult());
    FitResult withNu = SmallResult();
    // A draw term adds one column after all others, so every chain must grow by exactly `samples`
    // values, here two.
    withNu.drawTerm = DrawTermKind::Nu;
    for (FitChain& chain : withNu.chains)
        chain.draws.insert(chain.draws.end(), {0.5, 2.0});
    ExpectDrawsAsWrittenFilesLoad(dir_ / "nu", withNu);
    EXPECT_EQ(ReadAll(dir_ / "nu" / "CODAindex.txt"), "d[1] 1 2\nd[3] 3 4\nnu 5 6\n");
    FitResult withTheta = RegressionResult();
    withTheta.drawTerm = DrawTermKind::Theta;
    for (FitChain& chain : withTheta.chains)
        chain.draws.insert(chain.draws.end(), {0.25, 0.75});
    ExpectDrawsAsWrittenFilesLoad(dir_ / "theta", withTheta);
    EXPECT_EQ(ReadAll(dir_ / "theta" / "CODAindex.txt"),
              "d[1] 1 2\nd[2] 3 4\nbeta[1] 5 6\nbeta[2] 7 8\nsigma 9 10\ntheta 11 12\n");
}

TEST_F(FitOutputTest, WithPredictorsTheStrengthsComeFirstThenBetaAndSigma)
{
    FitProvenance record;
    record.warmup = 10;
    // The second term stands for a level of a text column, so it has no centre or scale and
    // carries NAN in both.
    record.predictors = FitProvenance::Predictors{
        "traits.csv", {{"mass", "mass", "", 2.0, 0.5}, {"sex=m", "sex", "m", NAN, NAN}}};
    // The warm-up comes from the record here: 10, so iterations are numbered 11 and 12.
    WriteFitFiles(dir_, RegressionResult(), record, {"al", "bo"});
    EXPECT_EQ(ReadAll(dir_ / "CODAindex.txt"),
              "d[1] 1 2\nd[2] 3 4\nbeta[1] 5 6\nbeta[2] 7 8\nsigma 9 10\n");
    EXPECT_EQ(ReadAll(dir_ / "CODAchain2.txt"),
              "11 1.1\n12 1.2\n11 -1.3\n12 -1.4\n11 2.5\n12 2.25\n11 -3\n12 1\n11 1.75\n"
              "12 1.5\n");
    EXPECT_EQ(ReadAll(dir_ / "terms.csv"), TermsCsv(record.predictors->terms));
    const std::optional<FitProvenance> read = ReadFitProvenance(dir_);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->warmup, 10);
    ASSERT_TRUE(read->predictors);
    EXPECT_EQ(read->predictors->terms.size(), 2u);

    // Without predictors there is a record but no terms.
    WriteFitFiles(dir_ / "plain", SmallResult(), FitProvenance{}, {"a", "b", "c"});
    EXPECT_TRUE(fs::exists(dir_ / "plain" / "fit.json"));
    EXPECT_FALSE(fs::exists(dir_ / "plain" / "terms.csv"));
}

TEST_F(FitOutputTest, FolderThatCannotBeMadeIsNamed)
{
    fs::create_directories(dir_);
    // A regular file where a parent folder is needed makes the creation fail whatever the user's
    // permissions. The folder around it has to exist first, since ofstream makes none.
    std::ofstream(dir_ / "file") << "x";
    try {
        WriteFitDraws(dir_ / "file" / "out", SmallResult(), 0, {"a", "b", "c"});
        FAIL() << "written";
    } catch (const Refusal& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create the folder \"" + (dir_ / "file" / "out").string() + "\".");
    }
}

// A comma, a quote, a line feed or a carriage return brings quotes round the field, and quotes
// inside are doubled. An empty text stays empty.
TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    const struct {
        const char* text;
        const char* field;
    } cases[] = {{"plain", "plain"},
                 {"", ""},
                 {"a,b", "\"a,b\""},
                 {"say \"x\"", "\"say \"\"x\"\"\""},
                 {"two\nlines", "\"two\nlines\""},
                 {"cr\r", "\"cr\r\""}};
    for (const auto& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

} // namespace
} // namespace tallymere
