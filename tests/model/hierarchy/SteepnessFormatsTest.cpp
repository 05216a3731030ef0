// The forms of the Bayesian steepness (CSV, tab-separated, JSON, text and
// the per-draw series), the one rule for its link, and what the Hierarchy
// window draws of it (histogram, steepness plot), checked against the
// model's doubles and against references written from the definitions.

#include "hierarchy/SteepnessFormats.h"

#include "HierarchyReference.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "common/RandomStream.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "hierarchy/SteepnessPlots.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Keeps the raw columns beside the view handed to the model, so that a test can recompute a draw
// from the same numbers.
struct SimulatedSteepnessDraws {
    std::vector<std::vector<double>> columns;
    StrengthDraws view;
};

// `sampled` columns over chains of the given lengths, a steep hierarchy.
SimulatedSteepnessDraws SimulatedDraws(int sampled, std::vector<std::int32_t> chainLengths, Focal focal,
                     std::uint64_t seed)
{
    // The same seed and arguments give the same draws, which keeps the tests repeatable.
    RandomStream random(seed);
    std::int32_t total = 0;
    for (const std::int32_t length : chainLengths)
        total += length;
    SimulatedSteepnessDraws draws;
    for (int c = 0; c < sampled; ++c) {
        std::vector<double> column;
        // Column means fall by 1.1 from one individual to the next, with noise scaled by 0.7:
        // three columns centre on 1.65, 0.55 and -0.55. The first column is therefore the
        // strongest individual.
        for (int s = 0; s < total; ++s)
            column.push_back(1.1 * (sampled / 2.0 - c) + 0.7 * random.Normal());
        draws.columns.push_back(column);
    }
    for (const auto& column : draws.columns)
        draws.view.columns.emplace_back(column);
    // Moved from here, so the total length has to be summed before this point.
    draws.view.chainLengths = std::move(chainLengths);
    // The focal comes on top of the sampled columns: 3 columns with a focal make 4 individuals.
    draws.view.focal = focal;
    return draws;
}

// The double a CSV or JSON number reads back to.
double ReadBack(const std::string& text)
{
    // strtod stops at the first character it cannot use, so the end pointer shows whether the
    // whole cell was a number. NA, for one, fails here.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    EXPECT_EQ(end, text.c_str() + text.size()) << text;
    return value;
}

// A missing value must read NA. A present one must pass two checks, because several texts read
// back to one double: 0.1 and 0.10000000000000001 do, and the comparison with ShortestText settles
// which of them is written.
void ExpectSame(const std::string& text, std::optional<double> value, const char* what)
{
    if (!value) {
        EXPECT_EQ(text, "NA") << what;
        return;
    }
    EXPECT_EQ(ReadBack(text), *value) << what << ": " << text;
    EXPECT_EQ(text, ShortestText(*value)) << what;
}

TEST(SteepnessFormats, CsvReadsBackToTheModelsDoubles)
{
    // Three columns and focal 2 make four individuals, hence six rows: the header, the steepness
    // and four win sums. The two chains are equally long, so the Monte Carlo figures exist.
    const SimulatedSteepnessDraws draws = SimulatedDraws(3, {40, 40}, 2, 11);
    const BayesianSteepness result = BayesianSteepnessOf(draws.view, LinkFunction::Probit);
    // The comma inside the second label forces the CSV to quote that cell.
    const std::vector<std::string> labels{"a", "b,c", "d"}; // the fourth has none
    const std::string csv = SteepnessCsv(result, LinkSource::Chosen, labels);
    const test::CsvRows rows = test::ParseCsv(csv);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"quantity", "individual", "label", "mean", "sd", "q2.5",
                                        "q97.5", "mcse_mean", "ess_mean", "link", "link_source"}));
    const auto& top = rows[1];
    const PosteriorSummary& s = result.steepness;
    EXPECT_EQ(top[0], "steepness");
    EXPECT_EQ(top[1], "NA");
    EXPECT_EQ(top[2], "NA");
    ExpectSame(top[3], s.mean, "mean");
    ExpectSame(top[4], s.sd, "sd");
    ExpectSame(top[5], s.low, "2.5%");
    ExpectSame(top[6], s.high, "97.5%");
    // Without this, two missing figures would pass the checks below as NA.
    ASSERT_TRUE(s.mcseMean && s.essMean);
    ExpectSame(top[7], s.mcseMean, "mcse");
    ExpectSame(top[8], s.essMean, "ess");
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& row = rows[i + 2];
        ASSERT_EQ(row.size(), 11u);
        EXPECT_EQ(row[0], "win_sum");
        // Individuals are numbered from 1 in the output, while the result's vector counts from 0.
        EXPECT_EQ(row[1], std::to_string(i + 1));
        EXPECT_EQ(row[2], i < labels.size() ? labels[i] : "");
        ExpectSame(row[3], result.individuals[i].mean, "S mean");
        ExpectSame(row[5], result.individuals[i].low, "S 2.5%");
        ExpectSame(row[6], result.individuals[i].high, "S 97.5%");
        // Columns sd, mcse_mean and ess_mean, which are filled for the steepness row alone.
        for (const std::size_t none : {4u, 7u, 8u})
            EXPECT_EQ(row[none], "NA");
    }
    // The link and its source are repeated on each data row, so a single row can be read without
    // the others.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][9], "probit");
        EXPECT_EQ(rows[r][10], "chosen");
    }

    // The tab-separated table holds the same cells, nothing quoted.
    std::string tabs;
    // Rebuilt from the parsed cells, with the quotes already removed, so the label with the comma
    // must appear bare between tabs.
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k)
            tabs += (k > 0 ? "\t" : "") + row[k];
        tabs += '\n';
    }
    EXPECT_EQ(SteepnessTabSeparated(result, LinkSource::Chosen, labels), tabs);
}

TEST(SteepnessFormats, FiguresThatDoNotExistAreNAOrNull)
{
    // One draw has no sd; chains of different lengths have no Monte Carlo
    // error.
    const SimulatedSteepnessDraws one = SimulatedDraws(2, {1}, std::nullopt, 3);
    // Fifty draws give a standard deviation, but 30 and 20 do not make chains of equal length.
    const SimulatedSteepnessDraws uneven = SimulatedDraws(2, {30, 20}, std::nullopt, 3);
    for (const SimulatedSteepnessDraws* draws : {&one, &uneven}) {
        const BayesianSteepness result = BayesianSteepnessOf(draws->view, LinkFunction::Logit);
        const auto rows = test::ParseCsv(SteepnessCsv(result, LinkSource::Default, {}));
        EXPECT_EQ(rows[1][7], "NA");
        EXPECT_EQ(rows[1][8], "NA");
        const test::Json json =
            test::JsonReader::Parse(SteepnessJson(result, LinkSource::Default, {}));
        EXPECT_TRUE(json["steepness"]["mcse_mean"].IsNull());
        EXPECT_TRUE(json["steepness"]["ess_mean"].IsNull());
        // The sd is null for the single draw and present for the uneven chains, whereas the two
        // Monte Carlo figures above are null in both.
        EXPECT_EQ(json["steepness"]["sd"].IsNull(), draws == &one);
        EXPECT_NE(SteepnessText(result, LinkSource::Default, {}).find(" NA"), std::string::npos);
    }
}

TEST(SteepnessFormats, JsonHoldsTheSameNumbersByName)
{
    const SimulatedSteepnessDraws draws = SimulatedDraws(4, {25, 25, 25}, std::nullopt, 5);
    const BayesianSteepness result = BayesianSteepnessOf(draws.view, LinkFunction::Logit);
    // The quotation mark in the second label has to be escaped in the JSON and come back
    // unchanged.
    const std::vector<std::string> labels{"Ash", "B\"x", "C", "D"};
    const test::Json json = test::JsonReader::Parse(SteepnessJson(result, LinkSource::Fit, labels));
    EXPECT_EQ(json["link"].text, "logit");
    EXPECT_EQ(json["link_source"].text, "fit");
    EXPECT_EQ(json["draws"].number, 75);
    EXPECT_EQ(json["chains"].number, 3);
    const test::Json& s = json["steepness"];
    // Compared exactly, as the written number must parse to the very double the model holds.
    EXPECT_EQ(s["mean"].number, result.steepness.mean);
    EXPECT_EQ(s["sd"].number, *result.steepness.sd);
    EXPECT_EQ(s["q2.5"].number, result.steepness.low);
    EXPECT_EQ(s["q97.5"].number, result.steepness.high);
    EXPECT_EQ(s["mcse_mean"].number, *result.steepness.mcseMean);
    EXPECT_EQ(s["ess_mean"].number, *result.steepness.essMean);
    ASSERT_EQ(json["individuals"].items.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const test::Json& row = json["individuals"][i];
        EXPECT_EQ(row["individual"].number, static_cast<double>(i + 1));
        EXPECT_EQ(row["label"].text, labels[i]);
        EXPECT_EQ(row["mean"].number, result.individuals[i].mean);
        EXPECT_EQ(row["q2.5"].number, result.individuals[i].low);
        EXPECT_EQ(row["q97.5"].number, result.individuals[i].high);
    }
}

TEST(SteepnessFormats, DrawsRowsAreThePerDrawSeriesBitForBit)
{
    const SimulatedSteepnessDraws draws = SimulatedDraws(3, {3, 5}, std::nullopt, 9);
    const BayesianSteepness result = BayesianSteepnessOf(draws.view, LinkFunction::Logit);
    // Without chain numbers the chains count from 1. Given numbers are used as they stand, even
    // out of sequence: 4 labels the first three rows and 2 the next five, and the rows themselves
    // do not move.
    const struct {
        std::vector<int> chainNumbers;
        std::vector<std::string> chains; // of each row
    } cases[] = {
        {{}, {"1", "1", "1", "2", "2", "2", "2", "2"}},
        {{4, 2}, {"4", "4", "4", "2", "2", "2", "2", "2"}},
    };
    for (const auto& c : cases) {
        const auto rows = test::ParseCsv(SteepnessDrawsCsv(result, c.chainNumbers));
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"chain", "draw", "steepness"}));
        for (std::size_t s = 0; s < 8; ++s) {
            EXPECT_EQ(rows[s + 1][0], c.chains[s]);
            // Draws count from 1 again within each chain: rows 0 to 2 give 1 to 3, and rows 3 to 7
            // give 1 to 5.
            EXPECT_EQ(rows[s + 1][1], std::to_string(s < 3 ? s + 1 : s - 2));
            EXPECT_EQ(ReadBack(rows[s + 1][2]), result.perDraw[s]) << s;
        }
    }
    // One chain that the store does not split.
    SimulatedSteepnessDraws single = SimulatedDraws(2, {4}, std::nullopt, 9);
    // With no lengths given, all the draws count as one chain, numbered 1.
    single.view.chainLengths.clear();
    const auto rows =
        test::ParseCsv(SteepnessDrawsCsv(BayesianSteepnessOf(single.view, LinkFunction::Probit)));
    ASSERT_EQ(rows.size(), 5u);
    // The third cell is taken from the row itself, so this line looks at the chain and draw
    // numbers.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"1", "4", rows[4][2]}));
}

TEST(SteepnessFormats, TextSaysWhichLinkAndWhereItCameFrom)
{
    const SimulatedSteepnessDraws draws = SimulatedDraws(2, {10, 10}, 1, 2);
    // Two columns and a focal make three individuals, one for each of the labels x, y and z below.
    const struct {
        LinkFunction link;
        LinkSource source;
        std::string line;
    } cases[] = {
        {LinkFunction::Probit, LinkSource::Fit, "Link: probit (the fit's own)\n"},
        {LinkFunction::Probit, LinkSource::Chosen, "Link: probit (chosen)\n"},
        {LinkFunction::Logit, LinkSource::Default,
         "Link: logit (the default for draws not from a fit)\n"},
    };
    for (const auto& c : cases) {
        const BayesianSteepness result = BayesianSteepnessOf(draws.view, c.link);
        const std::string text = SteepnessText(result, c.source, {"x", "y", "z"});
        // Searching backwards from position 0 can match nowhere but at the start, so this tests
        // that the text begins with these two lines.
        EXPECT_EQ(text.rfind("Bayesian steepness over 20 draws in 2 chains\n" + c.line, 0), 0u)
            << text;
        EXPECT_NE(text.find(FixedText(result.steepness.mean, 0, 4)), std::string::npos);
        EXPECT_NE(text.find("z"), std::string::npos) << "every individual's row";
    }
}

TEST(LinkChoice, TheFitsOwnLinkWinsThenTheChoiceThenLogit)
{
    // The first case sets a fit and a contrary choice against each other, and the fit's link wins.
    // The choice counts when there is no fit link, and logit is used when there is neither.
    const struct {
        std::optional<LinkFunction> fit, chosen;
        LinkFunction link;
        LinkSource source;
    } cases[] = {
        {LinkFunction::Probit, LinkFunction::Logit, LinkFunction::Probit, LinkSource::Fit},
        {LinkFunction::Logit, std::nullopt, LinkFunction::Logit, LinkSource::Fit},
        {std::nullopt, LinkFunction::Probit, LinkFunction::Probit, LinkSource::Chosen},
        {std::nullopt, std::nullopt, LinkFunction::Logit, LinkSource::Default},
    };
    for (const auto& c : cases) {
        const LinkChoice choice = ChooseLink(c.fit, c.chosen);
        EXPECT_EQ(choice.link, c.link);
        EXPECT_EQ(choice.source, c.source);
    }
    EXPECT_EQ(LinkNamed("probit"), LinkFunction::Probit);
    EXPECT_EQ(LinkNamed(LinkName(LinkFunction::Logit)), LinkFunction::Logit);
    // Names are matched by case, and an unknown name gives no link instead of a default.
    EXPECT_EQ(LinkNamed("Probit"), std::nullopt);
}

// The bin of `value` as the definition puts it: Edge(k) <= v < Edge(k + 1),
// the largest value in the last bin.
std::size_t ReferenceBin(const Histogram& histogram, double value)
{
    // The loop leaves out the last bin, which takes what no earlier bin claims. That is where the
    // largest value goes, since it sits on the upper edge and fails the strict comparison. There
    // must be at least one bin.
    const std::size_t bins = histogram.counts.size();
    for (std::size_t k = 0; k + 1 < bins; ++k)
        if (histogram.Edge(k) <= value && value < histogram.Edge(k + 1))
            return k;
    return bins - 1;
}

TEST(SteepnessPlots, HistogramPutsEveryValueInTheBinOfItsDefinition)
{
    RandomStream random(4);
    std::vector<double> values;
    for (int k = 0; k < 500; ++k)
        values.push_back(0.3 + 0.03 * random.Normal());
    // These two lie far outside the cluster around 0.3, so they fix the range: low is 0.1 and the
    // width is 0.5 / 7.
    values.push_back(0.1);
    values.push_back(0.6);
    // Rounding decides on which side of the edge this value falls. The reference asks the
    // histogram's own Edge, so both sides judge it by the same double.
    values.push_back(0.1 + 0.5 / 7 * 3); // on an inner edge, as near as a double gets
    const Histogram histogram = HistogramOf(values, 7);
    ASSERT_EQ(histogram.counts.size(), 7u);
    EXPECT_EQ(histogram.low, 0.1);
    EXPECT_EQ(histogram.width, (0.6 - 0.1) / 7);
    std::vector<std::int64_t> expected(7);
    for (const double value : values)
        ++expected[ReferenceBin(histogram, value)];
    EXPECT_EQ(histogram.counts, expected);

    // Equal values span no range to divide, so they share one bin, whatever number was asked for.
    const std::vector<double> same(5, 0.25);
    const Histogram flat = HistogramOf(same, 12);
    EXPECT_EQ(flat.counts, std::vector<std::int64_t>{5});
    EXPECT_EQ(flat.low, 0.25);
    // No values give no bins at all, a case that drawing code has to expect.
    EXPECT_TRUE(HistogramOf({}, 12).counts.empty());

    // These four agree with twice the cube root of the count, rounded up and kept between 10 and
    // 80: 20000 gives 54.3 and so 55, while a count of 1 is lifted to 10 and 2^30 is held at 80.
    const std::pair<std::size_t, int> bins[] = {{1, 10}, {1000, 20}, {20000, 55}, {1u << 30, 80}};
    for (const auto& [count, expectedBins] : bins)
        EXPECT_EQ(HistogramBins(count), expectedBins) << count;
}

TEST(SteepnessPlots, RanksFollowTheMeansAndTheLineIsTheMeanOfEachDrawsLine)
{
    // Run without a focal and with individual 3 as the focal, which makes five individuals out of
    // the four columns.
    for (const Focal focal : {Focal(), Focal(3)}) {
        const SimulatedSteepnessDraws draws = SimulatedDraws(4, {60, 60}, focal, 21);
        const BayesianSteepness result = BayesianSteepnessOf(draws.view, LinkFunction::Logit);
        const SteepnessPlot plot = SteepnessPlotOf(result);
        const std::size_t n = result.individuals.size();
        ASSERT_EQ(plot.individuals.size(), n);
        // The plot lists individuals from 1, hence the subtraction. Means may not rise from one
        // rank to the next, though equal ones are allowed.
        for (std::size_t r = 1; r < n; ++r)
            EXPECT_GE(
                result.individuals[static_cast<std::size_t>(plot.individuals[r - 1] - 1)].mean,
                result.individuals[static_cast<std::size_t>(plot.individuals[r] - 1)].mean);

        // A line is fitted to each draw's win sums, and the intercepts and slopes are averaged
        // afterwards. RankLine sees one draw at a time, so this need not equal a line through the
        // averaged win sums.
        long double intercepts = 0, slopes = 0;
        const std::size_t count = result.perDraw.size();
        for (std::size_t s = 0; s < count; ++s) {
            std::vector<long double> d;
            for (const auto& column : draws.columns)
                d.push_back(column[s]);
            // Puts the focal's fixed 0 at its own place, index 2 for individual 3, so that the
            // later columns move up by one.
            if (focal)
                d.insert(d.begin() + (*focal - 1), 0.0L);
            const reference::Line line = reference::RankLine(reference::WinSums(d, false));
            intercepts += line.intercept;
            slopes += line.slope;
        }
        EXPECT_NEAR(plot.slope, static_cast<double>(slopes / count), 1e-12);
        EXPECT_NEAR(plot.intercept, static_cast<double>(intercepts / count), 1e-12);
    }
}

} // namespace
} // namespace tallymere
