/*
 * Checks the ranking report and the steps that lead to it: sorting the tallied orderings, deriving
 * their probabilities and the size of the credible set, and laying out the lines. Some tests build
 * a tallied result by hand and run GatherStats before RankingLines, while others go from a sample
 * store through Analyze. Higher counts come first and, among equal counts, the ordering first seen
 * later; the cumulative column and the set size both build on that order. The last tests cover the
 * number texts, their rounding and their independence of the process locale.
 */
#include "analysis/Report.h"

#include "ModelFixtures.h"
#include "ResultBuilders.h"
#include "common/TextForm.h"
#include "common/Threads.h"

#include <algorithm>
#include <clocale>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::StoreOf;
using test::TalliedResult;
const std::vector<std::string>& kHeader = test::ReportHeader();
const std::string& kRule = test::kReportRule;

// Builds the expected ranking block: the shared header, the given table lines, a line holding a
// single blank, and the set size.
std::vector<std::string> Lines(std::vector<std::string> table, int setSize)
{
    std::vector<std::string> lines = kHeader;
    lines.insert(lines.end(), table.begin(), table.end());
    lines.push_back(" ");
    lines.push_back("# orderings in 95% credibility set = " + std::to_string(setSize));
    return lines;
}

// The ranking step, then the ranking lines, as one analysis runs them.
std::vector<std::string> RankedLines(AnalysisResult& result, const std::string& separator)
{
    // GatherStats has to run first, because it fills in the result what the table prints. It works
    // on the caller's object, so a test can look at the probabilities and the set size afterwards.
    GatherStats(result);
    return RankingLines(result, separator);
}

// The first `count` permutations of 1..n in lexicographic order.
std::vector<std::vector<std::uint8_t>> Permutations(int n, int count)
{
    // `count` must not exceed n!, since next_permutation wraps round to the first order and the
    // list would repeat. For n = 3 the first four are 1 2 3, 1 3 2, 2 1 3 and 2 3 1.
    std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        order[k] = static_cast<std::uint8_t>(k + 1);
    std::vector<std::vector<std::uint8_t>> result;
    for (int r = 0; r < count; ++r) {
        result.push_back(order);
        std::next_permutation(order.begin(), order.end());
    }
    return result;
}

// --- ordering of the rank list ---

// The insertion sort on a linked list as the program first did it: each
// record goes in front of the first sorted record it does not lose against.
std::vector<std::size_t> InsertionSortReference(const std::vector<std::int32_t>& counts)
{
    // `a` is the record being inserted and `b` one already sorted. Equality answers true, so a
    // later record stops in front of earlier ones with its count. Counts 5, 3, 5, 3 grow as [0],
    // [0 1], [2 0 1], [2 0 3 1].
    const auto comesFirst = [&counts](std::size_t a, std::size_t b) {
        if (counts[b] < counts[a])
            return true;
        if (counts[a] < counts[b])
            return false;
        return true;
    };
    std::vector<std::size_t> sorted;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        auto at = sorted.begin();
        while (at != sorted.end() && !comesFirst(r, *at))
            ++at;
        sorted.insert(at, r);
    }
    return sorted;
}

TEST(SortTallies, EqualCountsPutTheLaterFirstSeenFirst)
{
    // A 5, B 3, C 5, D 3 end as C, A, D, B
    AnalysisResult result = TalliedResult(2, {{1, 2}, {2, 1}, {1, 1}, {2, 2}}, {5, 3, 5, 3});
    // ComesFirst is asked about the positions before sorting, as SortTallies rearranges this very
    // list.
    RankList& list = result.orderings;
    EXPECT_TRUE(ComesFirst(list, 2, 0));
    EXPECT_FALSE(ComesFirst(list, 0, 2));
    EXPECT_TRUE(ComesFirst(list, 0, 1));
    EXPECT_FALSE(ComesFirst(list, 1, 2));
    SortTallies(list);
    EXPECT_EQ(list.counts, (std::vector<std::int32_t>{5, 5, 3, 3}));
    // The order bytes must move together with their counts. Here they serve to tell the records
    // apart; 1 1 and 2 2 are not real orderings.
    EXPECT_EQ(list.orders, (std::vector<std::uint8_t>{1, 1, 1, 2, 2, 2, 2, 1}));
}

TEST(SortTallies, GivesTheInsertionSortsOrderOnRandomCounts)
{
    // Small spreads of counts take the counting sort; counts far above the
    // number of records take the comparison sort it falls back to.
    const std::int32_t kSpreads[] = {1, 2, 3, 6, 1200, 5000000};
    std::mt19937 random(99);
    for (int trial = 0; trial < 300; ++trial) {
        // At most 200 records, so that a record's number fits the single byte that stands for its
        // ordering.
        const std::size_t records = 1 + random() % 200;
        // The 300 trials give each spread 50 turns. A spread of 1 makes all counts equal, and the
        // sorted list must then be the records in reverse.
        const std::int32_t spread = kSpreads[trial % std::size(kSpreads)];
        RankList list;
        list.individuals = 1;
        std::vector<std::int32_t> counts;
        for (std::size_t r = 0; r < records; ++r) {
            counts.push_back(1 + static_cast<std::int32_t>(random() % spread));
            list.orders.push_back(static_cast<std::uint8_t>(r)); // names the record
        }
        list.counts = counts;
        SortTallies(list);
        const std::vector<std::size_t> expected = InsertionSortReference(counts);
        for (std::size_t i = 0; i < records; ++i) {
            // With one individual per ordering, the byte at place i is the number of the record
            // that ended up there.
            ASSERT_EQ(list.orders[i], expected[i]) << "trial " << trial << " at " << i;
            ASSERT_EQ(list.counts[i], counts[expected[i]]);
        }
    }
}

TEST(SortTallies, ALongListGathersOnThreadsTheOrderItPermutesToOnOne)
{
    // 250,000 orderings of 20 (5 MB): long enough to be gathered on
    // several threads; the first four bytes of each name its record.
    constexpr std::size_t kRecords = 250000;
    constexpr int kLength = 20;
    std::mt19937 random(7);
    RankList list;
    list.individuals = kLength;
    for (std::size_t r = 0; r < kRecords; ++r) {
        // Three possible counts over 250,000 records leave very long runs of ties, so nearly the
        // whole order rests on the rule for equal counts.
        list.counts.push_back(1 + static_cast<std::int32_t>(random() % 3));
        // The low bytes of `r` come first, and 250,000 fits in three of them. The other sixteen
        // bytes are random, so an ordering copied only in part or to the wrong place shows up in
        // the comparison.
        for (int k = 0; k < kLength; ++k)
            list.orders.push_back(static_cast<std::uint8_t>(k < 4 ? r >> (8 * k) : random()));
    }
    // Sorting happens in place, so the untouched list is kept for the expected order and as the
    // start of each run.
    const RankList unsorted = list;
    std::vector<std::size_t> expected(kRecords);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    // std::sort does not keep equal elements in order, so the tie rule is spelled out: the higher
    // index, seen later, goes first. No two indices compare equal, which leaves exactly one valid
    // order.
    std::sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return unsorted.counts[a] != unsorted.counts[b] ? unsorted.counts[a] > unsorted.counts[b]
                                                        : a > b;
    });
    std::vector<RankList> sorted;
    for (const unsigned threads : {1U, 3U}) {
        // The choice is a named object so that it lives to the end of the loop body; a temporary
        // would be gone before SortTallies runs.
        const ProcessThreadsChoice choice(threads);
        RankList copy = unsorted;
        SortTallies(copy);
        sorted.push_back(std::move(copy));
    }
    // The list sorted with three threads is checked against the independent order, and then the
    // single-thread list against it, which covers both.
    for (std::size_t i = 0; i < kRecords; ++i) {
        const auto order = sorted[1].Order(i);
        ASSERT_TRUE(std::equal(order.begin(), order.end(), unsorted.Order(expected[i]).begin()))
            << "at " << i;
        ASSERT_EQ(sorted[1].counts[i], unsorted.counts[expected[i]]);
    }
    EXPECT_EQ(sorted[1].orders, sorted[0].orders);
    EXPECT_EQ(sorted[1].counts, sorted[0].counts);
}

// --- report step ---

TEST(RankingLines, TwoColumnsOfThreeSamples)
{
    // Sample by sample the strengths are (0.5, -0.2), (0.7, 0.4) and (0.1, 0.9): a leads twice and
    // b once. The first ordering reaches 0.6667, short of 0.95, so the set needs both.
    const SampleStore store = StoreOf({{0.5, 0.7, 0.1}, {-0.2, 0.4, 0.9}});
    const auto result = Analyze(store, {std::nullopt, {"a", "b"}, {}});
    EXPECT_EQ(RankingLines(*result, "."),
              Lines({"  a b   0.6667   0.6667", "  b a   0.3333   1.0000"}, 2));
    EXPECT_EQ(SummaryLines(*result).front(), "There are 2 individuals.");
    EXPECT_EQ(result->probabilities, (std::vector<long double>{2.0L / 3.0L, 1.0L / 3.0L}));
    EXPECT_EQ(result->samplesTallied, 3);
}

TEST(RankingLines, CountsGiveTheTableAndTheCredibleSetSize)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> counts;
        std::vector<std::string> table;
        int setSize;
    };
    // The set size is the number of orderings whose cumulative probability stays below 0.95, plus
    // one. Counts 1, 2, 1 sort to the second, third and first permutation with cumulative values
    // 0.5, 0.75 and 1, so two lie below and the set holds three.
    const Case cases[] = {
        {"a single ordering", {7}, {"  a b c   1.0000   1.0000"}, 1},
        // the double nearest 0.95 lies below 0.95 in extended precision
        {"95 and 5", {95, 5}, {"  a b c   0.9500   0.9500", "  a c b   0.0500   1.0000"}, 2},
        // 0.8 + 0.15 rounds to the double above 0.95
        {"50, 30, 15, 5",
         {50, 30, 15, 5},
         {"  a b c   0.5000   0.5000", "  a c b   0.3000   0.8000", "  b a c   0.1500   0.9500",
          "  b c a   0.0500   1.0000"},
         3},
        {"equal counts, the later first seen first",
         {1, 2, 1},
         {"  a c b   0.5000   0.5000", "  b a c   0.2500   0.7500", "  a b c   0.2500   1.0000"},
         3},
    };
    for (const Case& c : cases) {
        const int records = static_cast<int>(c.counts.size());
        AnalysisResult result = TalliedResult(3, Permutations(3, records), c.counts);
        EXPECT_EQ(RankedLines(result, "."), Lines(c.table, c.setSize)) << c.what;
        EXPECT_EQ(result.credibleSetSize, c.setSize) << c.what;
    }
}

TEST(RankingLines, PrintsThirtyOneLinesButCountsEveryOrdering)
{
    // first ordering twice, 39 more once each: 41 samples
    std::vector<std::int32_t> counts(40, 1);
    counts[0] = 2;
    AnalysisResult result = TalliedResult(5, Permutations(5, 40), counts);
    const std::vector<std::string> lines = RankedLines(result, ".");
    // Of the 40 orderings 31 are printed, followed by the blank line and the set size. The five
    // header lines put the first ordering at index 5 and the last one printed at index 35.
    ASSERT_EQ(lines.size(), kHeader.size() + 31 + 2);
    EXPECT_EQ(lines[5], "  a b c d e   0.0488   0.0488");
    EXPECT_EQ(lines[6], "  b d c e a   0.0244   0.0732");  // permutation 39, seen last
    // After the ordering counted twice come 30 with one sample each, so the cumulative value is 32
    // / 41 = 0.7805. Permutations are numbered from 0 here.
    EXPECT_EQ(lines[35], "  a c e b d   0.0244   0.7805"); // permutation 10
    EXPECT_EQ(lines[36], " ");
    // 38/41 is below 0.95, 39/41 above: 37 orderings below, set of 38
    EXPECT_EQ(lines[37], "# orderings in 95% credibility set = 38");
    // The cut at 31 concerns the printed lines; probabilities are kept for all 40 orderings.
    ASSERT_EQ(result.probabilities.size(), 40u);
    EXPECT_EQ(result.probabilities.back(), 1.0L / 41.0L);
    EXPECT_EQ(result.samplesTallied, 41);
}

TEST(RankingLines, CumulativeColumnTakesTheDecimalSeparator)
{
    AnalysisResult result = TalliedResult(2, Permutations(2, 2), {50, 50});
    // The separator reaches the cumulative column alone, and the probability column keeps its
    // point. With equal counts b a leads, being the later permutation.
    EXPECT_EQ(RankedLines(result, ","),
              Lines({"  b a   0.5000   0,5000", "  a b   0.5000   1,0000"}, 2));
}

TEST(RankingLines, EmptyRankListGivesHeadersAndASetOfOne)
{
    AnalysisResult result = TalliedResult(3, {}, {});
    // No ordering lies below 0.95, and the size is that number plus one, hence 1 even for an empty
    // list. The header and the closing lines are printed all the same.
    EXPECT_EQ(RankedLines(result, "."), Lines({}, 1));
    EXPECT_TRUE(result.probabilities.empty());
    EXPECT_EQ(result.samplesTallied, 0);
}

TEST(OrderString, LabelsStrongestFirstEachFollowedByABlank)
{
    // Labels are indexed by the individual's own number, so entry 0 belongs to nobody. Individual
    // 2 keeps the default label b, and the text opens with a blank as well.
    AnalysisResult result = TalliedResult(3, {{3, 1, 2}}, {1});
    result.labels[1] = "Ann";
    result.labels[3] = "Édith";
    EXPECT_EQ(OrderString(result, 0), " Édith Ann b ");
}

TEST(SummaryLines, WithAndWithoutFocalIndividual)
{
    AnalysisResult plain;
    plain.individualCount = 3;
    plain.samplesPerColumn = 1000;
    AnalysisResult focal;
    focal.individualCount = 4;
    focal.focal = 2;
    focal.samplesPerColumn = 3000;
    // The sample count is printed only when there is a focal individual, so the 1000 set above
    // must not appear. In the other result, 4 individuals less the focal one leave 3 that have
    // estimates.
    EXPECT_EQ(SummaryLines(plain),
              (std::vector<std::string>{"There are 3 individuals.", " ", kRule, " "}));
    EXPECT_EQ(SummaryLines(focal),
              (std::vector<std::string>{"There are 4 individuals.", "The focal individual is # 2",
                                        "3000 estimates for each of 3 other individuals read.", " ",
                                        kRule, " "}));
}

TEST(Analyze, FocalSettingsLabelsAndTheReportTogether)
{
    // Individual 2 is focal (strength 0): columns 1 and 2 belong to 1 and 3.
    const SampleStore store = StoreOf({{0.5, -0.5, 0.2, 0.3}, {-0.2, 0.4, 0.9, -0.1}});
    const auto result = Analyze(store, {2, {"Ann", "Bo"}, {}}); // 3 keeps no label
    EXPECT_EQ(result->individualCount, 3);
    // Entry 0 is unused, and the focal individual's 0 means that it has no column; real columns
    // are numbered from 1.
    EXPECT_EQ(result->mapping.columnOf, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_TRUE(result->mapping.IsFocal(2));
    EXPECT_EQ(result->focal, 2);
    EXPECT_EQ(result->labels, (std::vector<std::string>{"", "Ann", "Bo", ""}));
    EXPECT_EQ(result->samplesPerColumn, 4);
    EXPECT_EQ(result->samplesTallied, 4);
    // Orderings 1 2 3 (samples 1 and 4), 3 2 1, 3 1 2.
    std::vector<std::string> expected = kHeader;
    // 3 2 1 and 3 1 2 occur once each, and 3 1 2 comes first because sample 3 follows sample 2.
    // The empty label of individual 3 still leaves its own blank, which explains the extra spaces
    // in these lines.
    for (const char* line :
         {"  Ann Bo    0.5000   0.5000", "   Ann Bo   0.2500   0.7500",
          "   Bo Ann   0.2500   1.0000", " ", "# orderings in 95% credibility set = 3",
          "There are 3 individuals.", "The focal individual is # 2",
          "4 estimates for each of 2 other individuals read.", " "})
        expected.push_back(line);
    expected.push_back(kRule);
    expected.push_back(" ");
    // The full report is the ranking block followed directly by the summary lines.
    EXPECT_EQ(ReportLines(*result, "."), expected);
}

// --- number texts ---

TEST(Analyze, ReportOfTheWalkOnSeveralThreadsIsTheSequentialOne)
{
    // Many orderings share a count, so the table's order rests on first
    // appearance; with every sample new, all counts are 1 and the whole
    // table is latest-seen first.
    struct Case {
        const char* what;
        bool tieHeavy;
    };
    const Case cases[] = {{"ties and repeats", true}, {"every sample new", false}};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> few(0, 2);
    std::normal_distribution<double> normal;
    for (const Case& c : cases) {
        // Four columns and a focal individual make five individuals, matching the five labels. In
        // the tie-heavy case the values 0, 1 and 2 also tie with the focal strength of 0.
        std::vector<std::vector<double>> columns(4);
        for (int s = 0; s < 400; ++s)
            for (std::vector<double>& column : columns)
                column.push_back(c.tieHeavy ? few(random) : normal(random));
        const SampleStore store = StoreOf(columns);
        const AnalysisSettings settings{3, {"a", "b", "c", "d", "e"}, {}};
        const auto sequential = Analyze(store, settings, WalkTuning{1, 0});
        // The table prints at most 31 orderings, so equal texts say nothing about the rest. This
        // makes sure there is a rest, and the loop below compares complete orders, counts and
        // probabilities as well.
        ASSERT_GT(sequential->OrderingCount(), 31U) << c.what;
        for (const unsigned threads : {2U, 3U, 5U}) {
            const auto parallel = Analyze(store, settings, WalkTuning{threads, 0});
            EXPECT_EQ(ReportLines(*parallel, ","), ReportLines(*sequential, ","))
                << c.what << ", threads " << threads;
            EXPECT_EQ(parallel->orderings.orders, sequential->orderings.orders) << c.what;
            EXPECT_EQ(parallel->orderings.counts, sequential->orderings.counts) << c.what;
            EXPECT_EQ(parallel->probabilities, sequential->probabilities) << c.what;
        }
    }
}

TEST(FixedText, RoundsToDecimalsHalvesAwayFromZeroAndPads)
{
    struct Case {
        long double value;
        int width;
        int decimals;
        const char* text;
    };
    // The last kept digit carries through: 9.99995 becomes 10.0000 and 99.5 becomes 100. Halves
    // move away from zero on both sides, as 0.03125 x 10000 = 312.5 gives 313 with either sign. A
    // negative value that rounds to zero loses its minus. The width is a minimum: 12345.7 keeps
    // its seven characters although 4 were asked for.
    const Case cases[] = {
        {2.0L / 3.0L, 6, 4, "0.6667"},  {1.0L, 6, 4, "1.0000"},       {0.95L, 6, 4, "0.9500"},
        {0.03125L, 6, 4, "0.0313"},     {-0.03125L, 0, 4, "-0.0313"}, {2.5L, 0, 0, "3"},
        {0.00005L, 6, 4, "0.0001"},     {0.0000499L, 6, 4, "0.0000"}, {-0.00001L, 6, 4, "0.0000"},
        {9.99995L, 0, 4, "10.0000"},    {99.5L, 0, 0, "100"},         {0.5L, 8, 2, "    0.50"},
        {12345.678L, 4, 1, "12345.7"},  {0.0L, 6, 4, "0.0000"},       {1e-30L, 6, 4, "0.0000"},
        {1.0L / 41.0L, 6, 4, "0.0244"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedText(c.value, c.width, c.decimals), c.text) << static_cast<double>(c.value);
}

TEST(SignificantFixedText, RoundsToSixSignificantDigitsBeforeTheDecimals)
{
    struct Case {
        double value;
        // A string, not a character, because the middle dot takes two bytes in UTF-8. Its expected
        // text is split into two literals, since a hex escape would otherwise swallow the zeros
        // that follow as further digits.
        const char* separator;
        const char* text;
    };
    // 0.50005 and 0.12344951 lie just below their halves as doubles; their
    // six-digit forms 0.500050 and 0.123450 are halves and round up.
    const Case cases[] = {
        {0.50005, ".", "0.5001"},
        {0.12344951, ".", "0.1235"},
        {0.12344949, ".", "0.1234"},
        {0.9999996, ".", "1.0000"},
        {0.99994, ".", "0.9999"},
        {0.5, ",", "0,5000"},
        {1.0, "\xC2\xB7",
         "1\xC2\xB7"
         "0000"},
        {0.0, ".", "0.0000"},
        {0.0000499, ".", "0.0000"},
    };
    // Two roundings follow each other: 0.12344951 becomes 0.123450 and then 0.1235, whereas
    // 0.12344949 becomes 0.123449 and then 0.1234. Rounding straight to four decimals would give
    // 0.1234 for both.
    for (const Case& c : cases)
        EXPECT_EQ(SignificantFixedText(c.value, 6, 4, c.separator), c.text) << c.value;
}

TEST(NumberTexts, IgnoreTheProcessLocale)
{
    // Names for the same locale differ between systems, so several spellings are tried and the
    // first one that works is used.
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8",
                                  "fr_FR.utf8",  "nl_NL.UTF-8", "de_DE"};
    const char* chosen = nullptr;
    // setlocale returns null and changes nothing when a locale is not installed. The decimal point
    // is checked too, so that the test really runs under a comma.
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            chosen = name;
            break;
        }
    if (chosen == nullptr) {
        // A locale that was accepted but has no decimal comma may still be set from the loop, so
        // it is reset before the test is skipped.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Both texts are made while the comma locale is in force, and the locale goes back to C before
    // anything is compared. It applies to the whole process, so leaving it set would affect the
    // tests that run later.
    const std::string fixed = FixedText(0.5L, 6, 4);
    const std::string significant = SignificantFixedText(0.75, 6, 4, ".");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(fixed, "0.5000") << chosen;
    EXPECT_EQ(significant, "0.7500") << chosen;
}

} // namespace
} // namespace tallymere
