// Posterior strengths, checked against the definitions worked out slowly
// (R's mean, sd and type-7 formulas by hand over a full sort) on stores built
// to hit each rule, and digit for digit against the figures R itself gave
// (fixtures/strengths, made by its make_reference.R).

#include "analysis/Strengths.h"

#include "MiniCsv.h"
#include "ModelFixtures.h"
#include "StrengthReference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::ExpectSameFigures;
using test::StrengthReference;

// NaN compares unequal even to itself, so checks on a missing figure go through std::isnan instead
// of comparing with this constant.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- stores ---

// Draws on a coarse grid around `centre`, so that ties are common and
// negative values appear.
std::vector<double> GridDraws(std::mt19937_64& random, std::size_t n, double centre)
{
    // The 25 possible steps give values from centre - 3 to centre + 3, so a column of 41 draws
    // must repeat some of them. Quarter steps are exact in binary for the centres used here, which
    // makes the ties equal doubles and not merely close ones.
    std::uniform_int_distribution<int> steps(-12, 12);
    std::vector<double> draws(n);
    for (double& x : draws)
        x = centre + 0.25 * steps(random);
    return draws;
}

// The first n draws of a column. n must not exceed the column's length, since the end iterator is
// formed without a check.
std::vector<double> Leading(const std::vector<double>& column, std::size_t n)
{
    return {column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n)};
}

// One store to summarise. The columns belong to the individuals other than the focal one, in order
// of number; where chain lengths are given they add up to the column length, as 13 + 7 + 21 = 41.
struct StrengthStoreCase {
    const char* name;
    std::vector<std::vector<double>> columns;
    std::vector<std::int32_t> chains;
    // Number of the individual that has no column, counted from 1, or empty when there is none.
    // Three columns with Focal{2} therefore make four individuals, and the columns belong to 1, 3
    // and 4.
    Focal focal;
};

std::vector<StrengthStoreCase> StoreCases()
{
    // One seeded generator feeds all the random columns in turn, so a draw added or moved here
    // changes every random column after it. No expected figure is stored for them: the test works
    // the reference out from the same columns.
    std::mt19937_64 random(20261217);
    std::normal_distribution<double> normal(0.0, 1.7);
    // With an odd count the median is a single sorted draw. At n = 200001 the other type-7
    // positions, (n - 1) x p, are whole as well: 200000 x 0.025 = 5000.
    std::vector<double> wide(200001);
    for (double& x : wide)
        x = normal(random) - 0.4;
    std::vector<double> other(200001);
    for (double& x : other)
        x = normal(random) * 3.0 + 1.0;
    // The elements of a braced list are evaluated from left to right, so the GridDraws calls take
    // their numbers from the generator in a fixed order.
    return {
        // Three chains of unequal length pooled: 13 + 7 + 21 draws.
        {"three chains with ties and negatives",
         {GridDraws(random, 41, 0.5), GridDraws(random, 41, -1.0), GridDraws(random, 41, 0.0)},
         {13, 7, 21},
         std::nullopt},
        // Columns of 7, 10 and 9 draws: only the first 7 of each are tallied;
        // the later draws are far out, so using them would show.
        {"columns of different lengths",
         {{3, -1, 4, 1, -5, 9, 2},
          {2, 7, 1, 8, 2, 8, 1, 1e6, 1e6, 1e6},
          {-3, -3, -3, 0.5, 0.5, -3, 2, -1e6, -1e6}},
         {},
         std::nullopt},
        {"focal individual 2 of four",
         {{1, 2, 3, 4, 5}, {-1, -2, 0, 1, 2}, {0.5, 0.5, 0.5, 0.5, 0.5}},
         {},
         Focal{2}},
        {"focal individual last", {{1.5, -0.5}, {2.5, 2.5}}, {}, Focal{3}},
        {"one draw", {{-2.5}, {7}}, {}, std::nullopt},
        // 400,002 draws in all: enough for the summaries to share the cores.
        {"two large columns, odd length, summarised on several threads",
         {wide, other},
         {100000, 100001},
         std::nullopt},
    };
}

// Walks the individuals and the columns side by side, comparing each row with a reference computed
// from the raw draws instead of from the store.
TEST(Strengths, EveryFigureEqualsTheDefinitionWorkedOutSlowly)
{
    for (const StrengthStoreCase& c : StoreCases()) {
        SCOPED_TRACE(c.name);
        const SampleStore store = test::StoreOf(c.columns, c.chains);
        const auto result = Analyze(store, {.focal = c.focal, .labels = {}, .names = {}});
        const std::vector<IndividualStrength> rows = ComputeStrengths(store, *result);
        // Fatal on purpose: the loop below indexes rows by individual number and would read past
        // the end if a row were missing.
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(result->individualCount));
        // The reference may use only the draws that were tallied. For the columns of 7, 10 and 9
        // draws this is 7, which cuts off the far-out values at their ends.
        const auto tallied = static_cast<std::size_t>(result->samplesTallied);
        // Advances only for individuals that have a column. With focal individual 2, k = 1 reads
        // column 0, k = 2 reads none, and k = 3 and 4 read columns 1 and 2.
        std::size_t column = 0;
        for (int k = 1; k <= result->individualCount; ++k) {
            SCOPED_TRACE("individual " + std::to_string(k));
            const IndividualStrength& row = rows[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(row.individual, k);
            // An empty optional is unequal to every number, so stores without a focal individual
            // never enter this branch.
            if (c.focal == k) {
                EXPECT_TRUE(row.focal);
                // The focal row must hold the default figures. Its own draws value is copied into
                // the expected row, which makes that one comparison empty, so the count is checked
                // separately on the next line.
                ExpectSameFigures(row, IndividualStrength{.draws = row.draws});
                EXPECT_EQ(row.draws, result->samplesTallied);
                continue;
            }
            EXPECT_FALSE(row.focal);
            ExpectSameFigures(row, StrengthReference(Leading(c.columns[column++], tallied)));
        }
    }
}

// sd(c(1, 2, 3, 4, 10)) and quantile(c(1, 2, 3, 4, 10), c(.025, .25, .5,
// .75, .975)) in R: mean 4, sd sqrt(50 / 4), quantiles 1.1 2 3 4 9.4. The
// draws come shuffled, over two chains.
TEST(Strengths, MatchWhatRGivesForATinyInput)
{
    // The chains split the column into 10, 2 and 4, 1, 3; the figures must come from all five
    // draws pooled.
    const SampleStore store = test::StoreOf({{10, 2, 4, 1, 3}}, {2, 3});
    const auto rows = ComputeStrengths(store, *Analyze(store, {}));
    ASSERT_EQ(rows.size(), 1U);
    const IndividualStrength& row = rows[0];
    EXPECT_DOUBLE_EQ(row.mean, 4.0);
    // The deviations from 4 are -3, -2, -1, 0 and 6, whose squares add up to 50; dividing by n - 1
    // = 4 gives 12.5.
    EXPECT_DOUBLE_EQ(row.sd, std::sqrt(12.5));
    // Type 7 puts the quantile at (5 - 1) x 0.025 = 0.1 past the first sorted draw: 1 + 0.1 x (2 -
    // 1) = 1.1.
    EXPECT_DOUBLE_EQ(row.q2_5, 1.1);
    EXPECT_DOUBLE_EQ(row.q25, 2.0);
    EXPECT_DOUBLE_EQ(row.q50, 3.0);
    EXPECT_DOUBLE_EQ(row.q75, 4.0);
    // Position 4 x 0.975 = 3.9 lies between the fourth and fifth sorted draws: 4 + 0.9 x (10 - 4)
    // = 9.4.
    EXPECT_DOUBLE_EQ(row.q97_5, 9.4);
    EXPECT_EQ(row.draws, 5);
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened yields an empty string and no error here, so the caller asserts
    // on the number of rows before it uses them.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// R writes NA where sd has no value.
double FromR(const std::string& cell)
{
    return cell == "NA" ? kNaN : std::strtod(cell.c_str(), nullptr);
}

// Each case of draws.csv (a column, padded with empty cells) summarised as R
// summarised it in reference.csv, at 17 significant digits: every figure the
// same double, bit for bit.
TEST(Strengths, EqualWhatRItselfGaveDigitForDigit)
{
    const std::string folder = std::string(TALLYMERE_MODEL_FIXTURES) + "/strengths/";
    const test::CsvRows draws = test::ParseCsv(ReadText(folder + "draws.csv"));
    const test::CsvRows reference = test::ParseCsv(ReadText(folder + "reference.csv"));
    ASSERT_GT(draws.size(), 1U);
    // The reference has a header row and then one row for each column of the draws, hence the one
    // extra.
    ASSERT_EQ(reference.size(), draws.front().size() + 1);
    for (std::size_t c = 0; c < draws.front().size(); ++c) {
        std::vector<double> column;
        // Row 0 holds the case names. Empty cells are padding below a shorter column and must be
        // skipped, because strtod would turn them into zeros and lengthen the case.
        for (std::size_t r = 1; r < draws.size(); ++r)
            if (c < draws[r].size() && !draws[r][c].empty())
                column.push_back(std::strtod(draws[r][c].c_str(), nullptr));
        const std::vector<std::string>& want = reference[c + 1];
        // The case name, the mean, the sd and the five quantiles.
        ASSERT_EQ(want.size(), 8U);
        SCOPED_TRACE(want[0]);
        // The two files are matched by position, so this makes sure that both sides describe the
        // same case before any figure is compared.
        ASSERT_EQ(want[0], draws.front()[c]);
        const IndividualStrength row = SummarizeDraws(column);
        IndividualStrength fromR;
        fromR.mean = FromR(want[1]);
        fromR.sd = FromR(want[2]);
        fromR.q2_5 = FromR(want[3]);
        fromR.q25 = FromR(want[4]);
        fromR.q50 = FromR(want[5]);
        fromR.q75 = FromR(want[6]);
        fromR.q97_5 = FromR(want[7]);
        // The reference has no count of draws, so it is taken from the cells that were read.
        fromR.draws = static_cast<std::int64_t>(column.size());
        ExpectSameFigures(row, fromR);
    }
}

TEST(Strengths, FiguresThatDoNotExistAreNaN)
{
    struct Case {
        const char* name;
        std::vector<double> draws;
        bool sdOnly; // only the sd is missing
    };
    const std::vector<Case> cases{
        {"no draw", {}, false},
        {"a draw that is not a number", {1, kNaN, 3}, false},
        {"one draw: no sd, as R's NA", {0.75}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndividualStrength row = SummarizeDraws(c.draws);
        EXPECT_TRUE(std::isnan(row.sd));
        // A single draw still has a mean and quantiles, all finite, while no draw or a NaN among
        // the draws leaves every figure NaN. The expectation therefore flips with sdOnly.
        for (const double figure : {row.mean, row.q2_5, row.q25, row.q50, row.q75, row.q97_5})
            EXPECT_EQ(std::isnan(figure), !c.sdOnly);
        EXPECT_EQ(row.draws, static_cast<std::int64_t>(c.draws.size()));
    }
    // A store with empty columns: nothing tallied; the focal row stays 0.
    const SampleStore store = test::StoreOf({{}, {}});
    // Two empty columns and a focal individual make three rows. The focal row keeps its fixed 0
    // where the others have nothing to summarise.
    const auto rows =
        ComputeStrengths(store, *Analyze(store, {.focal = Focal{1}, .labels = {}, .names = {}}));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_TRUE(rows[0].focal);
    EXPECT_EQ(rows[0].mean, 0.0);
    EXPECT_TRUE(std::isnan(rows[1].mean));
    EXPECT_TRUE(std::isnan(rows[2].q50));
}

// Since -0.0 == 0.0 holds, comparing values alone would let a negative zero through; the sign bit
// tells the two apart.
TEST(Strengths, AZeroQuantileIsPositiveZero)
{
    const IndividualStrength row = SummarizeDraws(std::vector<double>{-0.0, 0.0, -0.0, -0.0, 0.0});
    for (const double figure : {row.mean, row.sd, row.q2_5, row.q25, row.q50, row.q75, row.q97_5}) {
        EXPECT_EQ(figure, 0.0);
        EXPECT_FALSE(std::signbit(figure));
    }
}

// Individuals 2 and 4 tie at 2.0, and 1 and 7 at 0.5, so the lower number goes first in each pair.
// The NaN mean of 6 comes last, even after 7: it needs a rule of its own, because comparing with
// NaN is false either way and would upset a sort's ordering.
TEST(Strengths, OrderIsByMeanLargestFirstThenByNumber)
{
    const auto row = [](int individual, double mean) {
        IndividualStrength r;
        r.individual = individual;
        r.mean = mean;
        return r;
    };
    EXPECT_EQ(StrengthOrder({row(1, 0.5), row(2, 2.0), row(3, 0.0), row(4, 2.0), row(5, -1.0),
                             row(6, kNaN), row(7, 0.5)}),
              (std::vector<int>{2, 4, 1, 7, 3, 5, 6}));
    EXPECT_TRUE(StrengthOrder({}).empty());
}

// --- the written forms ---

std::vector<IndividualStrength> SmallRows()
{
    // The figures are picked for how they are written, not as a possible summary: the 75% quantile
    // is below the median. They cover a fraction with no short decimal form, whole numbers and one
    // in exponent form.
    IndividualStrength first{.individual = 1,
                             .focal = false,
                             .mean = 0.25,
                             .sd = 1.0 / 3.0,
                             .q2_5 = -1.5,
                             .q25 = 0,
                             .q50 = 0.25,
                             .q75 = 1e-06,
                             .q97_5 = 2,
                             .draws = 5};
    // The figures are left out so that they take their defaults, which the expected texts below
    // show as 0.
    IndividualStrength focal{.individual = 2, .focal = true, .draws = 5};
    // The missing sd is the point of this row: it becomes an empty field in CSV and tab-separated
    // text, null in JSON and a dash in the text table.
    IndividualStrength single{.individual = 3,
                              .focal = false,
                              .mean = -2,
                              .sd = kNaN,
                              .q2_5 = -2,
                              .q25 = -2,
                              .q50 = -2,
                              .q75 = -2,
                              .q97_5 = -2,
                              .draws = 5};
    return {first, focal, single};
}

// The first label holds the comma that CSV must quote; the second holds the tab that would split a
// tab-separated field, and quotes that CSV must double.
const std::vector<std::string> kLabels{"Ann, the first", "b\t\"x\"", "c"};

TEST(StrengthFormats, CsvAndTabSeparatedTextIsExact)
{
    EXPECT_EQ(StrengthsCsv(SmallRows(), kLabels),
              "individual,label,mean,sd,q2.5,q25,q50,q75,q97.5\n"
              "1,\"Ann, the first\",0.25,0.3333333333333333,-1.5,0,0.25,1e-06,2\n"
              "2,\"b\t\"\"x\"\"\",0,0,0,0,0,0,0\n"
              "3,c,-2,,-2,-2,-2,-2,-2\n");
    EXPECT_EQ(StrengthsTabSeparated(SmallRows(), kLabels),
              "individual\tlabel\tmean\tsd\tq2.5\tq25\tq50\tq75\tq97.5\n"
              "1\tAnn, the first\t0.25\t0.3333333333333333\t-1.5\t0\t0.25\t1e-06\t2\n"
              "2\tb \"x\"\t0\t0\t0\t0\t0\t0\t0\n"
              "3\tc\t-2\t\t-2\t-2\t-2\t-2\t-2\n");
    // Full precision: every number reads back to the same double.
    const auto rows = test::ParseCsv(StrengthsCsv(SmallRows(), kLabels));
    // Row 1 follows the header, and column 3 is the sd, after the number, the label and the mean.
    EXPECT_EQ(std::stod(rows[1][3]), 1.0 / 3.0);
}

TEST(StrengthFormats, JsonIsExact)
{
    // One label is given for three rows: individuals without a label get an empty string, not an
    // error.
    EXPECT_EQ(StrengthsJson(SmallRows(), {"a"}),
              "{\"samples\": 5, \"individuals\": [\n"
              "  {\"individual\": 1, \"label\": \"a\", \"focal\": false, \"mean\": 0.25, "
              "\"sd\": 0.3333333333333333, \"q2.5\": -1.5, \"q25\": 0, \"q50\": 0.25, "
              "\"q75\": 1e-06, \"q97.5\": 2},\n"
              "  {\"individual\": 2, \"label\": \"\", \"focal\": true, \"mean\": 0, \"sd\": 0, "
              "\"q2.5\": 0, \"q25\": 0, \"q50\": 0, \"q75\": 0, \"q97.5\": 0},\n"
              "  {\"individual\": 3, \"label\": \"\", \"focal\": false, \"mean\": -2, "
              "\"sd\": null, \"q2.5\": -2, \"q25\": -2, \"q50\": -2, \"q75\": -2, \"q97.5\": -2}\n"
              "]}\n");
    EXPECT_EQ(StrengthsJson({}, {}), "{\"samples\": 0, \"individuals\": []}\n");
}

TEST(StrengthFormats, TextIsAlignedAndNamesTheFocalIndividual)
{
    // Figures are rounded to four decimals here, so 1e-06 shows as 0.0000; full precision is left
    // to the other forms.
    EXPECT_EQ(StrengthsText(SmallRows(), {"a", "bb", "c"}),
              "Posterior strengths over 5 samples\n"
              "\n"
              "Individual  Label     Mean      SD     2.5%      25%   Median      75%    97.5%\n"
              "1           a       0.2500  0.3333  -1.5000   0.0000   0.2500   0.0000   2.0000\n"
              "2           bb      0.0000  0.0000   0.0000   0.0000   0.0000   0.0000   0.0000\n"
              "3           c      -2.0000       -  -2.0000  -2.0000  -2.0000  -2.0000  -2.0000\n"
              "\n"
              "Individual 2 is the focal individual: its strength is fixed at 0.\n");
}

} // namespace
} // namespace tallymere
