/*
 * Checks the written forms of rank, pair and ordering tables: CSV, tab-separated text, JSON and
 * aligned plain text. Most CSV and JSON output is parsed back, and its numbers are compared with
 * probabilities counted directly over a few weighted orderings, so the expected values do not come
 * from the code under test. Those comparisons ask for the identical double, which holds only if
 * the numbers are written at full precision and the expected values are rounded at the same steps.
 * The plain text tables are rounded for reading and are compared as whole strings.
 */
#include "analysis/TableFormats.h"

#include "MiniCsv.h"
#include "MiniJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CsvRows;
using test::JsonReader;
using test::ParseCsv;

// from_chars ignores the locale and stops at the first character it cannot use, so comparing its
// end pointer with the end of the text catches trailing characters, as in 0.5x. The expectation is
// not fatal: the test goes on with the part that was read.
double ReadDouble(const std::string& text)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << "not a whole number: " << text;
    return value;
}

// The fewest significant digits with which %g reads back as `value`.
int ShortestDigits(double value)
{
    // Tries each precision in turn. 0.25 stops at 2 digits, while 0.1 + 0.2 needs all 17, the
    // number that is enough for any double.
    for (int digits = 1; digits <= 17; ++digits) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (ReadDouble(buffer) == value)
            return digits;
    }
    return 17;
}

// Counts digits whatever the notation, so 0.000001 and 1e-06 both give 1. Zeros at either end only
// place the decimal point: 0.0250 is collected as 00250, then cut to 250 and to 25, which gives 2.
int SignificantDigits(const std::string& text)
{
    // The exponent goes first, or its digits would be counted too. Without one, the search returns
    // npos and substr keeps the whole text.
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (const char c : mantissa)
        if (c >= '0' && c <= '9')
            digits += c;
    const auto first = digits.find_first_not_of('0');
    // Zero has no digit left after the leading zeros. It counts as 1 to agree with ShortestDigits,
    // where 0.0 already reads back at one digit.
    if (first == std::string::npos)
        return 1;
    digits = digits.substr(first);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return static_cast<int>(digits.size());
}

TEST(ShortestText, ReadsBackToTheSameDoubleWithTheFewestDigits)
{
    // The values range from one digit to seventeen. 1.0 - 1e-16 rounds to the largest double below
    // 1, which a writer with too few digits would turn into 1.
    for (const double value : {0.25, 1.0, 0.0, 1e-6, 1.0 / 3.0, 2.0 / 3.0, 0.1 + 0.2, 7.0 / 40.0,
                               123456.0 / 1000000.0, 1.0 - 1e-16}) {
        const std::string text = ShortestText(value);
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadDouble(text), value);
        EXPECT_EQ(SignificantDigits(text), ShortestDigits(value));
    }
}

TEST(CsvField, QuotesOnlyWhatRfc4180Requires)
{
    const std::vector<std::pair<std::string, std::string>> rows{
        {"plain", "plain"},
        {"a b", "a b"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    // Each field is also read back as a one-field row, so commas, quotes and line ends inside it
    // must not split it. The empty text has to return as one empty field.
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(CsvField(text), expected) << text;
        EXPECT_EQ(ParseCsv(CsvField(text) + "\n"), CsvRows{{text}}) << text;
    }
}

TEST(JsonString, EscapesAndKeepsEveryLabelValid)
{
    // Bytes that do not form valid UTF-8 are each taken as a Latin-1 character: e9 becomes c3 a9,
    // and the overlong pair c0 af becomes two characters, c3 80 and c2 af. When adding rows, note
    // that a hex escape in a C++ literal swallows every hex digit that follows it.
    const std::vector<std::tuple<const char*, std::string, std::string>> rows{
        {"plain", "ab c", "ab c"},
        {"quote and backslash", "a\"b\\c", "a\"b\\c"},
        {"control characters", "a\tb\x01", "a\tb\x01"},
        {"valid UTF-8 kept", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"lone byte read as Latin-1", "caf\xe9", "caf\xc3\xa9"},
        {"sequence cut short at the end", "ab\xc3", "ab\xc3\x83"},
        {"overlong form is not UTF-8", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
    };
    for (const auto& [name, label, decoded] : rows) {
        SCOPED_TRACE(name);
        // The comparison is made on the decoded text, so the test does not fix which escape is
        // used for a control character.
        const test::Json parsed = JsonReader::Parse(JsonString(label));
        EXPECT_EQ(parsed.text, decoded);
    }
}

// Three individuals with labels that need quoting; orderings with counts.
struct Fixture {
    // AtRank, Above and MeanRank use a literal 3 for this number, so a change here has to be made
    // there too.
    int n = 3;
    std::vector<std::string> labels{"a,b", "q\"t", "c"};
    // Four orderings laid end to end, three entries each, first rank first: 1 2 3, 2 1 3, 3 2 1
    // and 1 3 2. The length must be 3 times that of counts.
    std::vector<std::uint8_t> orders{1, 2, 3, 2, 1, 3, 3, 2, 1, 1, 3, 2};
    std::vector<std::int32_t> counts{3, 2, 1, 1};
    // Must equal the sum of counts, 3 + 2 + 1 + 1, because Fraction divides by it.
    std::int64_t total = 7;

    // The definitions, counted over the orderings directly.
    std::int64_t AtRank(int i, int r) const
    {
        // Ranks start at 1, hence r - 1. Individual 1 is first in the first and last orderings, so
        // AtRank(1, 1) = 3 + 1 = 4.
        std::int64_t sum = 0;
        for (std::size_t d = 0; d < counts.size(); ++d)
            if (orders[d * 3 + (r - 1)] == i)
                sum += counts[d];
        return sum;
    }
    std::int64_t Above(int i, int j) const
    {
        // Looks at each pair of positions p < q, so an ordering counts when i stands anywhere
        // before j. Above(1, 2) takes the first and last orderings, 3 + 1 = 4, and Above(i, i) is
        // 0.
        std::int64_t sum = 0;
        for (std::size_t d = 0; d < counts.size(); ++d)
            for (int p = 0; p < 3; ++p)
                for (int q = p + 1; q < 3; ++q)
                    if (orders[d * 3 + p] == i && orders[d * 3 + q] == j)
                        sum += counts[d];
        return sum;
    }
    double Fraction(std::int64_t count) const
    {
        // A single division of two whole numbers, hence a single rounding, which is what makes
        // exact comparison with the written value possible.
        return static_cast<double>(count) / static_cast<double>(total);
    }
    double MeanRank(int i) const
    {
        // The weighted ranks are added as integers and divided once at the end; adding rounded
        // fractions could end on a neighbouring double. For individual 1 the sum is 1 x 4 + 2 x 2
        // + 3 x 1 = 11, and the mean rank 11 / 7.
        std::int64_t sum = 0;
        for (int r = 1; r <= 3; ++r)
            sum += r * AtRank(i, r);
        return Fraction(sum);
    }
    RankProbabilities Ranks() const { return ComputeRankProbabilities(n, orders, counts); }
};

TEST(RanksCsv, HeaderAndOneRowPerIndividualWithTheDefinedNumbers)
{
    const Fixture f;
    const CsvRows rows = ParseCsv(RanksCsv(f.Ranks(), f.labels));
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"individual", "label", "mean_rank", "rank_low",
                                                 "rank_high", "p_rank_1", "p_rank_2", "p_rank_3"}));
    for (int i = 1; i <= 3; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        ASSERT_EQ(row.size(), 8U);
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], f.labels[static_cast<std::size_t>(i - 1)]);
        EXPECT_EQ(ReadDouble(row[2]), f.MeanRank(i));
        // The probabilities start at column 5, after the number, the label, the mean rank and the
        // two interval ends, so rank r is in column 4 + r.
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(ReadDouble(row[static_cast<std::size_t>(4 + r)]), f.Fraction(f.AtRank(i, r)));
    }
    // Individual 1: ranks 1, 2, 3, 1 in 3, 2, 1, 1 samples: cum(1) = 4 and
    // cum(2) = 6 of 7, so 40 x 4 >= 7 but 40 x 6 < 39 x 7 = 273.
    EXPECT_EQ(rows[1][3], "1");
    EXPECT_EQ(rows[1][4], "3");
}

TEST(PairsCsv, DiagonalIsEmptyAndEachCellIsPAbove)
{
    const Fixture f;
    const CsvRows rows = ParseCsv(PairsCsv(f.Ranks(), f.labels));
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"individual", "label", "p_above_1", "p_above_2",
                                                 "p_above_3"}));
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            // The number and the label come first, so the column for individual j is 1 + j.
            const std::string& cell =
                rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(1 + j)];
            if (i == j)
                EXPECT_EQ(cell, "");
            else
                EXPECT_EQ(ReadDouble(cell), f.Fraction(f.Above(i, j))) << i << " above " << j;
        }
    }
}

// Tab-separated text for the clipboard: the CSV's fields, unquoted, with
// tabs and line ends inside labels turned into blanks.
TEST(RankTables, TabSeparatedHoldsTheCsvFields)
{
    const Fixture f;
    const std::vector<std::string> labels{"a,b", "t\tx", "c\nd"};
    for (const bool pairs : {false, true}) {
        // The expected text is built from the parsed CSV, where quoting is already undone. This
        // ties the two forms together, while the numbers themselves are checked by the CSV tests.
        const CsvRows csv =
            ParseCsv(pairs ? PairsCsv(f.Ranks(), labels) : RanksCsv(f.Ranks(), labels));
        std::string expected;
        for (auto row : csv) {
            // Both labels have their tab or line end at index 1, so that one character is blanked.
            // The comma in a,b stays, as it does not separate fields here.
            if (row[1] == "t\tx" || row[1] == "c\nd")
                row[1][1] = ' ';
            for (std::size_t k = 0; k < row.size(); ++k)
                expected += (k > 0 ? "\t" : "") + row[k];
            expected += '\n';
        }
        EXPECT_EQ(pairs ? PairsTabSeparated(f.Ranks(), labels)
                        : RanksTabSeparated(f.Ranks(), labels),
                  expected);
    }
}

TEST(RankJson, SameNumbersByName)
{
    const Fixture f;
    const auto ranks = JsonReader::Parse(RanksJson(f.Ranks(), f.labels));
    const auto pairs = JsonReader::Parse(PairsJson(f.Ranks(), f.labels));
    EXPECT_EQ(ranks["samples"].number, 7.0);
    EXPECT_EQ(pairs["samples"].number, 7.0);
    ASSERT_EQ(ranks["individuals"].items.size(), 3U);
    for (int i = 1; i <= 3; ++i) {
        const auto index = static_cast<std::size_t>(i - 1);
        const auto& row = ranks["individuals"][index];
        EXPECT_EQ(row["individual"].number, i);
        EXPECT_EQ(row["label"].text, f.labels[index]);
        EXPECT_EQ(row["mean_rank"].number, f.MeanRank(i));
        EXPECT_EQ(row["rank_low"].number, f.Ranks().RankLow(i));
        EXPECT_EQ(row["rank_high"].number, f.Ranks().RankHigh(i));
        const auto& pairRow = pairs["individuals"][index];
        EXPECT_EQ(pairRow["label"].text, f.labels[index]);
        // The inner index does two jobs: it is the rank for p_rank and the other individual's
        // number for p_above, which works because there are as many ranks as individuals.
        for (int r = 1; r <= 3; ++r) {
            const auto k = static_cast<std::size_t>(r - 1);
            EXPECT_EQ(row["p_rank"][k].number, f.Fraction(f.AtRank(i, r)));
            if (i == r)
                EXPECT_TRUE(pairRow["p_above"][k].IsNull());
            else
                EXPECT_EQ(pairRow["p_above"][k].number, f.Fraction(f.Above(i, r)));
        }
    }
}

TEST(RankTables, NothingTalliedLeavesTheProbabilitiesEmpty)
{
    // With a total of 0 there is nothing to divide by, so means and probabilities are left blank
    // instead of becoming NaN. The interval is still written, as 1 to 1: with zero counts both of
    // its bounds, 40 x cum >= N and 40 x cum >= 39 x N, hold at the first rank.
    const RankProbabilities none = ComputeRankProbabilities(2, {}, {});
    const std::vector<std::string> labels{"a", "b"};
    EXPECT_EQ(RanksCsv(none, labels),
              "individual,label,mean_rank,rank_low,rank_high,p_rank_1,p_rank_2\n"
              "1,a,,1,1,,\n2,b,,1,1,,\n");
    EXPECT_EQ(PairsCsv(none, labels), "individual,label,p_above_1,p_above_2\n1,a,,\n2,b,,\n");
    const auto json = JsonReader::Parse(RanksJson(none, labels));
    EXPECT_TRUE(json["individuals"][0]["mean_rank"].IsNull());
    EXPECT_TRUE(json["individuals"][1]["p_rank"][0].IsNull());
}

TEST(RankTables, TextTablesLineUpWithLabels)
{
    const Fixture f;
    const std::vector<std::string> labels{"alpha", "b", "c"};
    EXPECT_EQ(RanksText(f.Ranks(), labels),
              "Rank probabilities over 7 samples\n"
              "\n"
              "Individual  Label  Mean rank  95% interval  P(rank 1)  P(rank 2)  P(rank 3)\n"
              "1           alpha       1.57           1-3     0.5714     0.2857     0.1429\n"
              "2           b           1.86           1-3     0.2857     0.5714     0.1429\n"
              "3           c           2.57           1-3     0.1429     0.1429     0.7143\n");
    // The headings are the labels, so column widths follow them. Opposite cells add up to 1, as
    // 0.5714 and 0.4286 do for individuals 1 and 2, because one of the two is above the other in
    // each ordering.
    EXPECT_EQ(PairsText(f.Ranks(), labels),
              "Probability that the row's individual ranks above the column's, over 7 samples\n"
              "\n"
              "Individual  Label   alpha       b       c\n"
              "1           alpha       -  0.5714  0.8571\n"
              "2           b      0.4286       -  0.7143\n"
              "3           c      0.1429  0.2857       -\n");
}

// Probability and cumulative probability formed as the report forms them:
// count / N in extended precision, the running sum added in extended
// precision and rounded to a double at each step.
TEST(OrderingsCsv, ReportOrderRowsAtFullPrecision)
{
    const std::vector<std::string> labels{"a", "b c", "d,e"};
    const std::vector<std::uint8_t> orders{2, 1, 3, 1, 2, 3, 3, 2, 1, 1, 3, 2};
    const std::vector<std::int32_t> counts{50, 30, 15, 5};
    const OrderingTable table{3, orders, counts, 100};
    const CsvRows rows = ParseCsv(OrderingsCsv(table, labels));
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ordering", "count", "probability",
                                                 "cumulative_probability"}));
    // Labels are joined by blanks in CSV, so one that contains a blank runs into its neighbours.
    // JSON keeps the labels and the individuals' numbers as separate lists.
    EXPECT_EQ(rows[1][0], "b c a d,e");
    EXPECT_EQ(rows[3][0], "d,e b c a");
    double cumulative = 0.0;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        const long double probability = static_cast<long double>(counts[d]) / 100.0L;
        // The unrounded probability is added, not the double written in the column beside it;
        // rounding it first could change the last digit of the running sum.
        cumulative = static_cast<double>(probability + static_cast<long double>(cumulative));
        EXPECT_EQ(rows[d + 1][1], std::to_string(counts[d]));
        EXPECT_EQ(ReadDouble(rows[d + 1][2]), static_cast<double>(probability));
        EXPECT_EQ(ReadDouble(rows[d + 1][3]), cumulative);
    }
    // The third running sum lands on the double just above 0.95.
    EXPECT_GT(ReadDouble(rows[3][3]), 0.95);

    const auto json = JsonReader::Parse(OrderingsJson(table, labels));
    EXPECT_EQ(json["samples"].number, 100.0);
    ASSERT_EQ(json["orderings"].items.size(), 4U);
    const auto& third = json["orderings"][2];
    EXPECT_EQ(third["ordering"][0].text, "d,e");
    EXPECT_EQ(third["individuals"][0].number, 3.0);
    EXPECT_EQ(third["count"].number, 15.0);
    // Compared with the CSV value, so both forms must carry the very same double.
    EXPECT_EQ(third["cumulative_probability"].number, ReadDouble(rows[3][3]));
}

// With chains, each ordering carries its Monte Carlo error at full
// precision; a missing figure is NA in CSV and null in JSON.
TEST(OrderingsCsv, MonteCarloErrorsFollowEachOrdering)
{
    const std::vector<std::string> labels{"a", "b"};
    const std::vector<std::uint8_t> orders{2, 1, 1, 2};
    const std::vector<std::int32_t> counts{7, 3};
    // One entry for each ordering, in the same order. The effective sample size comes first in the
    // entry and the error second, while the CSV columns have mcse before ess.
    const std::vector<IndicatorError> errors{{1234.5678901234567, 0.1 / 3},
                                             {std::nullopt, std::nullopt}};
    OrderingTable table{2, orders, counts, 10};
    table.errors = errors;
    const CsvRows rows = ParseCsv(OrderingsCsv(table, labels));
    ASSERT_EQ(rows.size(), 3U);
    // The two extra columns appear once errors are set; the table in the test above, which sets
    // none, has only the first four.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ordering", "count", "probability",
                                                 "cumulative_probability", "mcse", "ess"}));
    EXPECT_EQ(ReadDouble(rows[1][4]), 0.1 / 3);
    EXPECT_EQ(ReadDouble(rows[1][5]), 1234.5678901234567);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"a b", "3", "0.3", "1", "NA", "NA"}));

    const std::string jsonText = OrderingsJson(table, labels);
    // Searched in the raw text, which also fixes the two keys as the last ones in the ordering's
    // object.
    EXPECT_NE(jsonText.find(", \"mcse\": null, \"ess\": null}"), std::string::npos);
    const auto json = JsonReader::Parse(jsonText);
    EXPECT_EQ(json["orderings"][0]["mcse"].number, 0.1 / 3);
    EXPECT_EQ(json["orderings"][0]["ess"].number, 1234.5678901234567);
    EXPECT_TRUE(json["orderings"][1]["mcse"].IsNull());
    EXPECT_TRUE(json["orderings"][1]["ess"].IsNull());
    EXPECT_EQ(json["orderings"][1]["count"].number, 3.0);
}

} // namespace
} // namespace tallymere
