/*
 * Drives the explorer's state directly, without a window, and checks rows, ranks, dropped
 * individuals, buttons and posterior text after simulated presses, releases and button clicks. The
 * fixture loads a small weighted result, scripts of steps are replayed on it, and the state's own
 * invariant check runs after each step. Rows can also be set from a short text, which lets the
 * posterior tests reach a grouping without clicking their way to it. A slow, literal version of
 * the grouping rule serves as the reference for the production walk, and the last test breaks the
 * state on purpose to show that the invariant check notices.
 */
#include "ResultBuilders.h"
#include "explorer/ExplorerState.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <locale>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallymere
{
namespace
{

// Individuals are written as letters: a is 1, b is 2, and so on.
int Individual(char letter)
{
    // Relies on lower-case letters in sequence: 'c' - 'a' + 1 is 3. Number 0 stays free, as
    // individuals count from 1.
    return letter - 'a' + 1;
}

using Ordering = test::Weighted; // letters, strongest first: a is individual 1

std::vector<std::string> Letters(int n)
{
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i) {
        // The count-and-character constructor makes a one-letter string, so entry 0 is "a", the
        // label of individual 1.
        labels.emplace_back(1, static_cast<char>('a' + i));
    }
    return labels;
}

// One user action on the explorer.
struct Step {
    // Column and row are read for Press and Release alone; the button kinds leave them at 0.
    enum Kind { Press, Release, Combine, Split, Drop, Restore } kind;
    int column = 0;
    int row = 0;
};
// Column 0 holds the ranks. A press there selects the row, or clears the selection when that row
// is already selected.
Step Select(int row)
{
    return {Step::Press, 0, row};
}
// Column 1 holds the individuals. A press there toggles the row's mark, and does nothing while no
// row is selected.
Step Mark(int row)
{
    return {Step::Press, 1, row};
}
Step PressAt(int column, int row)
{
    return {Step::Press, column, row};
}
Step ReleaseAt(int column, int row)
{
    return {Step::Release, column, row};
}
const Step kCombine{Step::Combine};
const Step kSplit{Step::Split};
const Step kDrop{Step::Drop};
const Step kRestore{Step::Restore};

// Keeps one explorer state per test. Loading again within a test reuses that state, so whatever
// creation failed to reset would leak into the next case of a table.
class Explorer : public ::testing::Test
{
protected:
    // A state as the explorer window has it right after an analysis.
    void Load(std::vector<Ordering> orderings, int n, std::vector<std::string> labels = {})
    {
        // Kept in the fixture as well, so that a test can add up the same probabilities the
        // explorer was given.
        result_ = test::WeightedResult(orderings);
        ShowResult(result_, n, labels.empty() ? Letters(n) : std::move(labels));
    }

    // Follows the order create, result, rows, labels, fill: the fill reads what the earlier calls
    // have set. The labels need at least n entries, with entry 0 belonging to individual 1. A null
    // result is allowed and leads to rows in number order.
    void ShowResult(std::shared_ptr<const AnalysisResult> result, int n,
                    const std::vector<std::string>& labels)
    {
        CreateExplorer(s);
        SetResult(s, std::move(result));
        // The header counts as a grid row, so three individuals need four rows.
        SetRows(s, n + 1);
        for (int i = 1; i <= n; ++i) {
            SetLabel(s, i, labels[i - 1]);
        }
        FillFromRankList(s);
        ExpectConsistent();
    }

    // Sets the rows directly, e.g. "a|bc|d" with "e" dropped.
    void SetGroups(std::string_view rows, std::string_view dropped = "")
    {
        s.Groups = Grouping{};
        // A row is opened by its first letter, not by the bar. "a|bc|d" gives {1}, {2,3}, {4}, and
        // an empty text gives no row at all instead of one empty row, which the invariant check
        // would reject.
        bool startRow = true;
        for (char c : rows) {
            if (c == '|') {
                startRow = true;
                continue;
            }
            if (startRow) {
                s.Groups.groups.emplace_back();
                startRow = false;
            }
            s.Groups.groups.back().push_back(Individual(c));
        }
        for (char c : dropped) {
            s.Groups.dropped.push_back(Individual(c));
        }
        // Written directly because SetRows would also change the number of individuals, which must
        // stay at n when some are dropped.
        s.Grid.GridRows = GroupCount(s) + 1;
        for (int r = 1; r <= GroupCount(s); ++r) {
            ShowRankNumbers(s, r);
            ShowMembers(s, r);
        }
        // The posterior text depends on groups and drops, so it is refreshed once both are in
        // place.
        UpdatePosterior(s);
        ExpectConsistent();
    }

    // Replays the steps through the same handlers a user's actions reach. Buttons are called even
    // when they are disabled, so a test can check that the handlers themselves cope. Checking
    // after each step ties a broken state to the step that caused it, not to the end of the
    // script.
    void Run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Press:
                Press(s, step.column, step.row);
                break;
            case Step::Release:
                Release(s, step.column, step.row);
                break;
            case Step::Combine:
                CombineButtonClick(s);
                break;
            case Step::Split:
                SplitButtonClick(s);
                break;
            case Step::Drop:
                DropButtonClick(s);
                break;
            case Step::Restore:
                RestoreButtonClick(s);
                break;
            }
            ExpectConsistent();
        }
    }

    // The check returns an empty text for a sound state and otherwise a description, which the
    // failure message then prints.
    void ExpectConsistent() const { EXPECT_EQ(ExplorerInvariantViolation(s), ""); }

    // Starts at row 1 to skip the header and stops at the last group, so text left in cells below
    // the rows in use is not compared.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int r = 1; r <= GroupCount(s); ++r) {
            texts.push_back(s.Grid.CellText[column][r]);
        }
        return texts;
    }
    std::vector<std::string> Members() const { return Column(1); }
    std::vector<std::string> Ranks() const { return Column(0); }

    // Scans the whole table and not just the rows in use, so a mark left behind below the last row
    // shows up as well.
    std::vector<int> MarkedRows() const
    {
        std::vector<int> rows;
        for (int r = 1; r <= kTableSize; ++r) {
            if (s.Grid.Marked[r]) {
                rows.push_back(r);
            }
        }
        return rows;
    }

    // Must be declared before the reference below: members are initialised in declaration order,
    // and the reference binds to the object this one owns.
    std::unique_ptr<ExplorerState> owned_ = std::make_unique<ExplorerState>();
    ExplorerState& s = *owned_;
    std::shared_ptr<const AnalysisResult> result_;
};

using Strings = std::vector<std::string>;

// --- contents ---

TEST_F(Explorer, StartsWithTheMostProbableOrderingOneIndividualPerRow)
{
    // The first ordering fills the rows: b, c, a are individuals 2, 3, 1. With one individual per
    // row only that ordering fits, hence 0.6.
    Load({{"bca", 0.6L}, {"abc", 0.4L}}, 3);

    EXPECT_EQ(s.Grid.CellText[0][0], "Ranks");
    EXPECT_EQ(s.Grid.CellText[1][0], "Individuals");
    EXPECT_EQ(Ranks(), (Strings{"1", "2", "3"}));
    EXPECT_EQ(Members(), (Strings{"b", "c", "a"}));
    EXPECT_EQ(s.Groups.groups[0][0], 2);
    EXPECT_EQ(s.Groups.groups[1][0], 3);
    EXPECT_EQ(s.Groups.groups[2][0], 1);
    EXPECT_EQ(s.Grid.GridRows, 4);
    EXPECT_EQ(s.Grid.PosteriorText, "0.600000");
    EXPECT_FALSE(s.Grid.RowSelected);
    EXPECT_FALSE(s.Grid.CombineEnabled || s.Grid.SplitEnabled || s.Grid.DropEnabled);
    EXPECT_EQ(s.Grid.DownRow, -1);
    EXPECT_EQ(s.Grid.DownCol, -1);
}

TEST_F(Explorer, CreationResetsTheSelectionAndDropsOfAnEarlierWindow)
{
    Load({{"abc", 1.0L}}, 3);
    // Leaves something of each kind behind: a and bc after the combine, then a dropped, then the
    // remaining row selected and marked. The second load has to clear all of it.
    Run({Select(2), Mark(3), kCombine, Select(1), kDrop, Select(1), Mark(1)});
    ASSERT_EQ(s.Groups.dropped.size(), 1u);

    Load({{"cab", 1.0L}}, 3);

    EXPECT_EQ(Members(), (Strings{"c", "a", "b"}));
    EXPECT_EQ(Ranks(), (Strings{"1", "2", "3"}));
    EXPECT_EQ(s.Groups.dropped.size(), 0u);
    EXPECT_FALSE(s.Grid.RowSelected);
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_EQ(s.Grid.PosteriorText, "1.000000");
}

TEST_F(Explorer, BlankInALabelIsShownAtFirstAndRemovedByShowMembers)
{
    Load({{"abc", 1.0L}}, 3, {"a", "b c", "d"});
    EXPECT_EQ(Members(), (Strings{"a", "b c", "d"}));

    // The click handler runs although nothing is selected. It merges nothing but writes the rows
    // anew, and that path strips blanks from labels.
    Run({kCombine}); // with nothing selected it only shows the rows again
    EXPECT_EQ(Members(), (Strings{"a", "bc", "d"}));

    Run({Select(1), Mark(2), kCombine});
    EXPECT_EQ(Members(), (Strings{"a,bc", "d"}));

    // Splitting writes the bare labels back.
    Run({Select(1), kSplit});
    EXPECT_EQ(Members(), (Strings{"a", "b c", "d"}));
}

TEST_F(Explorer, RelabelShowsTheNewLabelsAndKeepsGroupsDropsAndPosterior)
{
    Load({{"abcd", 0.7L}, {"bacd", 0.3L}}, 4);
    // Combining gives ab, c, d; dropping the third row leaves ab and c with d dropped; then row 2
    // is selected and row 1 marked. Relabelling thus meets a group, a drop, a selection and a mark
    // at once.
    Run({Select(1), Mark(2), kCombine, Select(3), kDrop, Select(2), Mark(1)});
    // Copied beforehand, since the state is changed in place and would otherwise be compared with
    // itself.
    const Grouping groups = s.Groups;
    const std::string posterior = s.Grid.PosteriorText;

    Relabel(s, {"Ann", "Bea Z", "Cy", "Dee"});

    EXPECT_EQ(Members(), (Strings{"Ann,BeaZ", "Cy"}));
    EXPECT_EQ(DroppedText(s), "Dee");
    EXPECT_EQ(s.Groups.groups, groups.groups);
    EXPECT_EQ(s.Groups.dropped, groups.dropped);
    EXPECT_EQ(s.Grid.PosteriorText, posterior);
    EXPECT_TRUE(s.Grid.RowSelected);
    EXPECT_EQ(MarkedRows(), (std::vector<int>{1}));
    ExpectConsistent();
}

TEST_F(Explorer, RankNumbersFollowTheGroupSizes)
{
    Load({{"abcdef", 1.0L}}, 6);
    // Each row takes as many consecutive ranks as it has members: a takes 1, bcd takes 2 to 4, so
    // e starts at 5.
    SetGroups("a|bcd|e|f");
    EXPECT_EQ(Ranks(), (Strings{"1", "2,3,4", "5", "6"}));

    SetGroups("abcdef");
    EXPECT_EQ(Ranks(), (Strings{"1,2,3,4,5,6"}));
    EXPECT_EQ(Members(), (Strings{"a,b,c,d,e,f"}));
}

TEST_F(Explorer, EmptyRankListShowsIndividualsInNumberOrder)
{
    const auto empty = std::make_shared<AnalysisResult>();
    const auto tooShort = test::WeightedResult({{"ab", 1.0L}}); // orderings shorter than n
    const auto noProbabilities = test::WeightedResult({{"cba", 1.0L}});
    // The ordering c, b, a is still there, yet the rows come out as x, y, z: without probabilities
    // the list counts as empty.
    noProbabilities->probabilities.clear();
    const std::vector<std::pair<const char*, std::shared_ptr<const AnalysisResult>>> results = {
        {"null", nullptr},
        {"no record", empty},
        {"orderings too short", tooShort},
        {"no probabilities", noProbabilities},
    };
    for (const auto& [name, result] : results) {
        SCOPED_TRACE(name);
        ShowResult(result, 3, {"x", "y", "z"});

        EXPECT_EQ(Members(), (Strings{"x", "y", "z"}));
        EXPECT_EQ(Ranks(), (Strings{"1", "2", "3"}));
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(s.Groups.groups[r - 1][0], r);
        }
        EXPECT_EQ(s.Grid.PosteriorText, "0.000000");
        // No record is usable, so none can fit, and the sum stays at zero however the rows are
        // grouped.
        EXPECT_FALSE(OrderFits(s, 0));

        Run({Select(1), Mark(2), Mark(3), kCombine});
        EXPECT_EQ(Members(), (Strings{"x,y,z"}));
        EXPECT_EQ(s.Grid.PosteriorText, "0.000000");
        // Split gives x, y, z again; dropping row 2 leaves x and z; the drag turns them into z, x;
        // Restore then has to find number order without a usable ordering to go by.
        Run({Select(1), kSplit, Select(2), kDrop, PressAt(0, 2), ReleaseAt(0, 1), kRestore});
        EXPECT_EQ(Members(), (Strings{"x", "y", "z"}));
        EXPECT_EQ(s.Grid.PosteriorText, "0.000000");
    }
}

TEST_F(Explorer, SettersIgnoreCellsOutsideTheTables)
{
    // The highest valid row is kTableSize itself, so kTableSize + 1 is the first one refused.
    // Label 0 is refused too, because individuals count from 1, and columns end at 1.
    Load({{"ab", 1.0L}}, 2);
    SetLabel(s, 0, "zero");
    SetLabel(s, kTableSize + 1, "beyond");
    SetCell(s, 2, 1, "third column");
    SetCell(s, 1, kTableSize + 1, "beyond");
    SetCell(s, 0, 2, "edited");
    EXPECT_EQ(s.ExplorerLabel[0], "");
    EXPECT_EQ(s.Grid.CellText[0][2], "edited");
    // The count of individuals is capped at the table size. Asking for 0 rows gives 0 individuals
    // and not -1, and the header row remains.
    SetRows(s, kTableSize + 50);
    EXPECT_EQ(s.ExplorerIndividuals, kTableSize);
    SetRows(s, 0);
    EXPECT_EQ(s.ExplorerIndividuals, 0);
    EXPECT_EQ(s.Grid.GridRows, 1);
}

// --- posterior ---

TEST_F(Explorer, PosteriorSumsTheOrderingsThatFitTheRows)
{
    Load({{"abc", 0.4L}, {"acb", 0.3L}, {"bac", 0.3L}}, 3);
    struct Case {
        const char* rows;
        const char* dropped;
        const char* posterior;
        std::vector<bool> fits;
    };
    // An ordering fits when, with the dropped individuals taken out, each row's members fill that
    // row's ranks in some order. For b|c without a, the orderings shrink to bc, cb, bc, so the
    // first and third fit: 0.4 + 0.3 = 0.7. With everyone dropped nothing can disagree, and all of
    // them fit.
    const std::vector<Case> cases = {
        {"a|b|c", "", "0.400000", {true, false, false}},
        {"a|bc", "", "0.700000", {true, true, false}},
        {"abc", "", "1.000000", {true, true, true}},
        {"", "abc", "1.000000", {true, true, true}},
        {"b|ac", "", "0.300000", {false, false, true}},
        {"a|c", "b", "1.000000", {true, true, true}},
        {"b|c", "a", "0.700000", {true, false, true}},
        {"c|b", "a", "0.300000", {false, true, false}},
        {"ab|c", "", "0.700000", {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " without " + c.dropped);
        SetGroups(c.rows, c.dropped);
        EXPECT_EQ(s.Grid.PosteriorText, c.posterior);
        for (std::size_t r = 0; r < c.fits.size(); ++r) {
            EXPECT_EQ(OrderFits(s, r), c.fits[r]) << "record " << r;
        }
    }
    // Records count from 0, so 3 is one past the last of the three and must give false instead of
    // reading beyond the list.
    EXPECT_FALSE(OrderFits(s, 3));
}

TEST_F(Explorer, IsDroppedLooksOnlyAtTheEntriesInUse)
{
    Load({{"abcd", 1.0L}}, 4);
    SetGroups("a|d", "bc");
    EXPECT_TRUE(IsDropped(s, 2));
    EXPECT_TRUE(IsDropped(s, 3));
    EXPECT_FALSE(IsDropped(s, 1));
    // Shortens the dropped list to b alone. This leaves c neither in a row nor dropped, so the
    // state is no longer consistent and is not checked again.
    s.Groups.dropped.resize(1);
    EXPECT_FALSE(IsDropped(s, 3));
}

TEST_F(Explorer, PosteriorTextIsFixedWithSixDecimals)
{
    // The values test rounding to the sixth decimal, up as well as down, and are shown as given:
    // 12.5 is not cut to 1.
    const std::vector<std::pair<long double, const char*>> cases = {
        {0.0L, "0.000000"},       {0.1234567L, "0.123457"}, {0.0000004L, "0.000000"},
        {0.9999996L, "1.000000"}, {12.5L, "12.500000"},
    };
    for (const auto& [probability, text] : cases) {
        SCOPED_TRACE(text);
        Load({{"ab", probability}}, 2);
        EXPECT_EQ(s.Grid.PosteriorText, text);
    }
}

TEST_F(Explorer, PosteriorTextKeepsThePeriodUnderACommaLocale)
{
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The global locale must change before the load, since that is when the text is formatted. The
    // new locale owns the facet and deletes it, so the bare new needs no matching delete.
    const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaPoint));
    Load({{"ab", 0.25L}}, 2);
    // Put back before the check, so that a failure cannot leave the comma in force for later
    // tests.
    std::locale::global(previous);
    EXPECT_EQ(s.Grid.PosteriorText, "0.250000");
}

TEST_F(Explorer, PosteriorAddsInExtendedPrecisionInListOrder)
{
    // 1 + 2^-60 + 2^-60 is lost in double but kept in the 64-bit mantissa.
    const long double tiny = 1.0L / (1ULL << 60);
    // The three records share one ordering and all fit, so the sum is 1 + 2^-59. Double steps by
    // 2^-52 just above 1 and would drop both small terms. The test therefore needs a long double
    // wider than double.
    Load({{"ab", 1.0L}, {"ab", tiny}, {"ab", tiny}}, 2);
    EXPECT_EQ(PosteriorSum(s), 1.0L + tiny + tiny);
    EXPECT_GT(PosteriorSum(s), 1.0L);
}

// The grouping rule written out step by step, to check the fast walk against.
bool FitsByDefinition(const ExplorerState& s, const RankList& list, std::size_t record)
{
    bool result = true;
    // g is the row being filled, and boundary the last rank it covers. With rows a|bc and ordering
    // acb, a has position 1 > 0 and opens row 1 (boundary 1), c has position 2 > 1 and opens row 2
    // (boundary 3), and b at position 3 stays there. The ordering bac fails at once, as b is not
    // in row 1.
    int g = 0;
    int boundary = 0;
    int position = 0;
    for (int k = 1; k <= s.ExplorerIndividuals; ++k) {
        const int i = list.Order(record)[k - 1];
        // Skipped before the position is counted, so those who remain close up and take
        // consecutive ranks.
        if (IsDropped(s, i)) {
            continue;
        }
        ++position;
        if (position > boundary) {
            // One step is enough because no row is empty. The row sizes add up to the number of
            // individuals not dropped, so g cannot run past the last row.
            ++g;
            boundary += static_cast<int>(s.Groups.groups[static_cast<std::size_t>(g - 1)].size());
        }
        const std::vector<int>& members = s.Groups.groups[static_cast<std::size_t>(g - 1)];
        if (std::find(members.begin(), members.end(), i) == members.end()) {
            result = false;
        }
    }
    return result;
}

TEST_F(Explorer, FastWalkAgreesWithTheGroupingRuleOnRandomStates)
{
    constexpr int n = 6;
    std::string individuals = "abcdef";
    std::vector<Ordering> orderings;
    // A fixed seed makes a failing trial come back on the next run with the same library.
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    // next_permutation returns false after the last arrangement, so starting from the sorted
    // letters visits all 720. The do-while form keeps the sorted one itself.
    do {
        orderings.push_back({individuals, static_cast<long double>(weight(random))});
    } while (std::next_permutation(individuals.begin(), individuals.end()));
    Load(orderings, n);

    for (int trial = 0; trial < 300; ++trial) {
        std::string shuffled = "abcdef";
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // Both ends are included: 0 drops everyone and leaves no rows, 6 drops nobody.
        const auto kept = std::uniform_int_distribution<int>(0, n)(random);
        std::string rows;
        for (int k = 0; k < kept; ++k) {
            // No bar before the first letter; after that each gap becomes a row break about half
            // the time. The letters dbfaec with 4 kept may give "d|bf|a" with e and c dropped.
            if (k > 0 && random() % 2 == 0) {
                rows += '|';
            }
            rows += shuffled[k];
        }
        SCOPED_TRACE(rows + " without " + shuffled.substr(kept));
        SetGroups(rows, shuffled.substr(kept));

        long double expected = 0.0L;
        const RankList& list = result_->orderings;
        for (std::size_t r = 0; r < list.size(); ++r) {
            const bool fits = FitsByDefinition(s, list, r);
            ASSERT_EQ(OrderFits(s, r), fits) << "record " << r;
            if (fits) {
                // Added in list order and in long double, as the explorer does. Rounding is then
                // the same on both sides and the sums can be compared exactly.
                expected += result_->probabilities[r];
            }
        }
        EXPECT_EQ(PosteriorSum(s), expected);
    }
}

// --- selection and marking ---

struct PressCase {
    const char* name;
    std::vector<Step> presses;
    bool selected;
    // Compared only when a row is expected to be selected; the cases without a selection write 0.
    int selectedRow;
    std::vector<int> marked;
    bool combine, split, drop;
};

TEST_F(Explorer, PressesSelectAndMarkRows)
{
    // All cases start from the rows a, bc, d. Combine turns on with a mark on a row other than the
    // selected one, and goes off when unmarking leaves no such mark. Selecting another row clears
    // the marks but leaves Combine and Split as they were; clearing the selection turns all three
    // buttons off.
    const std::vector<PressCase> cases = {
        {"select a rank row", {Select(3)}, true, 3, {}, false, false, true},
        {"same rank row again clears",
         {Select(3), Mark(1), Select(3)},
         false,
         0,
         {},
         false,
         false,
         false},
        {"one member row, mark another", {Select(1), Mark(3)}, true, 1, {3}, true, false, true},
        {"two member row enables Split", {Select(2)}, true, 2, {}, false, true, true},
        {"Split stays on for a later one member row",
         {Select(2), Select(1)},
         true,
         1,
         {},
         false,
         true,
         true},
        {"new selection clears marks, Combine stays",
         {Select(1), Mark(3), Select(3)},
         true,
         3,
         {},
         true,
         false,
         true},
        {"unmark one of two marks",
         {Select(1), Mark(2), Mark(3), Mark(3)},
         true,
         1,
         {2},
         true,
         false,
         true},
        {"unmark both marks",
         {Select(1), Mark(2), Mark(3), Mark(3), Mark(2)},
         true,
         1,
         {},
         false,
         false,
         true},
        {"own row marked alone", {Select(2), Mark(2)}, true, 2, {2}, false, true, true},
        {"own row left after unmarking another",
         {Select(2), Mark(2), Mark(3), Mark(3)},
         true,
         2,
         {2},
         false,
         true,
         true},
        {"no mark without a selection", {Mark(2)}, false, 0, {}, false, false, false},
        {"header presses ignored",
         {Select(1), Mark(3), PressAt(0, 0), PressAt(1, 0)},
         true,
         1,
         {3},
         true,
         false,
         true},
        {"header press without selection",
         {PressAt(0, 0), PressAt(1, 0)},
         false,
         0,
         {},
         false,
         false,
         false},
        {"presses beyond the rows ignored",
         {Select(1), Mark(3), PressAt(0, 4), PressAt(1, 4), PressAt(-1, -1), PressAt(2, 2)},
         true,
         1,
         {3},
         true,
         false,
         true},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load({{"abcd", 1.0L}}, 4);
        SetGroups("a|bc|d");
        Run(c.presses);
        EXPECT_EQ(s.Grid.RowSelected, c.selected);
        if (c.selected) {
            EXPECT_EQ(s.Grid.SelectedRow, c.selectedRow);
        }
        EXPECT_EQ(MarkedRows(), c.marked);
        EXPECT_EQ(s.Grid.CombineEnabled, c.combine);
        EXPECT_EQ(s.Grid.SplitEnabled, c.split);
        EXPECT_EQ(s.Grid.DropEnabled, c.drop);
    }
}

TEST_F(Explorer, EveryPressRecordsItsCell)
{
    // Header cells and cells outside the grid are recorded too. A later release therefore starts
    // from the latest press and not from an older valid one.
    Load({{"abc", 1.0L}}, 3);
    for (const auto& [column, row] :
         std::vector<std::pair<int, int>>{{0, 2}, {1, 0}, {-1, -1}, {5, 9}, {1, 3}}) {
        Press(s, column, row);
        EXPECT_EQ(s.Grid.DownCol, column);
        EXPECT_EQ(s.Grid.DownRow, row);
    }
}

// --- group operations ---

// Orderings of four individuals whose sums tell the fitting sets apart.
const std::vector<Ordering> kFourOrderings = {
    {"abcd", 0.4L}, {"acbd", 0.2L}, {"bacd", 0.15L},
    {"abdc", 0.1L}, {"dabc", 0.1L}, {"cabd", 0.05L},
};

struct OperationCase {
    const char* name;
    std::vector<Step> steps;
    Strings members;
    Strings ranks;
    const char* posterior;
};

TEST_F(Explorer, OperationsRegroupTheRows)
{
    // Each posterior is the sum of the fitting orderings. Dropping b and c leaves a before d in
    // all but dabc, hence 0.9. Rows bc, a, d fit none of the six, hence 0. A combined row lists
    // the selected row's members first, so merging a into c reads "c,a".
    const std::vector<OperationCase> cases = {
        {"combine two marked rows into the selected row",
         {Select(2), Mark(3), Mark(4), kCombine},
         {"a", "b,c,d"},
         {"1", "2,3,4"},
         "0.700000"},
        {"combine a row above into the selected row",
         {Select(3), Mark(1), kCombine},
         {"b", "c,a", "d"},
         {"1", "2,3", "4"},
         "0.150000"},
        {"selected row's own mark keeps its group",
         {Select(3), Mark(3), Mark(1), kCombine},
         {"b", "c,a", "d"},
         {"1", "2,3", "4"},
         "0.150000"},
        {"combine with only the own row marked changes no row",
         {Select(2), Mark(2), kCombine},
         {"a", "b", "c", "d"},
         {"1", "2", "3", "4"},
         "0.400000"},
        {"drop the middle group",
         {Select(2), Mark(3), kCombine, Select(2), kDrop},
         {"a", "d"},
         {"1", "2"},
         "0.900000"},
        {"drop everything",
         {Select(1), kDrop, Select(1), kDrop, Select(1), kDrop, Select(1), kDrop},
         {},
         {},
         "1.000000"},
        {"drag the third row to the top",
         {PressAt(0, 3), ReleaseAt(0, 1)},
         {"c", "a", "b", "d"},
         {"1", "2", "3", "4"},
         "0.050000"},
        {"drag the first row down",
         {PressAt(0, 1), ReleaseAt(0, 2)},
         {"b", "a", "c", "d"},
         {"1", "2", "3", "4"},
         "0.150000"},
        {"drag a group keeps its members together",
         {Select(2), Mark(3), kCombine, PressAt(0, 2), ReleaseAt(0, 1)},
         {"b,c", "a", "d"},
         {"1,2", "3", "4"},
         "0.000000"},
        {"restore after drops and combines",
         {Select(2), Mark(3), kCombine, Select(1), kDrop, PressAt(0, 2), ReleaseAt(0, 1), kRestore},
         {"a", "b", "c", "d"},
         {"1", "2", "3", "4"},
         "0.400000"},
        {"split a combined row",
         {Select(1), Mark(2), Mark(3), kCombine, Select(1), kSplit},
         {"a", "b", "c", "d"},
         {"1", "2", "3", "4"},
         "0.400000"},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(kFourOrderings, 4);
        Run(c.steps);
        EXPECT_EQ(Members(), c.members);
        EXPECT_EQ(Ranks(), c.ranks);
        // One more than the expected rows for the header; with everyone dropped the grid still has
        // that one row.
        EXPECT_EQ(s.Grid.GridRows, static_cast<int>(c.members.size()) + 1);
        EXPECT_EQ(s.Grid.PosteriorText, c.posterior);
    }
}

TEST_F(Explorer, CombineEndsTheSelection)
{
    Load(kFourOrderings, 4);
    // The selected row is marked as well, and its member must not be added to the group twice.
    Run({Select(2), Mark(2), Mark(3), kCombine});
    EXPECT_FALSE(s.Grid.RowSelected);
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_FALSE(s.Grid.CombineEnabled);
    EXPECT_FALSE(s.Grid.DropEnabled);
    EXPECT_EQ(s.Groups.groups[1].size(), 2u);
    EXPECT_EQ(s.Groups.groups[1][0], 2);
    EXPECT_EQ(s.Groups.groups[1][1], 3);

    // Selecting the two-member row turns "Split" on, and Combine leaves it on.
    Run({Select(2), Mark(1), kCombine});
    EXPECT_TRUE(s.Grid.SplitEnabled);
    EXPECT_EQ(Members(), (Strings{"b,c,a", "d"}));
}

TEST_F(Explorer, SplitPutsEachMemberOnItsOwnRowAndKeepsTheSelection)
{
    Load({{"abcde", 0.75L}, {"acbde", 0.25L}}, 5);
    Run({Select(2), Mark(3), Mark(4), kCombine});
    ASSERT_EQ(Members(), (Strings{"a", "b,c,d", "e"}));
    EXPECT_EQ(s.Grid.PosteriorText, "1.000000");

    // Combine ended the selection, so this press on row 2 selects it again and does not clear it.
    // Rows 3 and 1 are then e and a.
    Run({Select(2), Mark(3), Mark(1), kSplit});

    EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(Ranks(), (Strings{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(s.Groups.groups[4][0], 5); // e moved down by two
    EXPECT_EQ(s.Grid.GridRows, 6);
    EXPECT_EQ(s.Grid.PosteriorText, "0.750000");
    EXPECT_TRUE(s.Grid.RowSelected);
    EXPECT_EQ(s.Grid.SelectedRow, 2);
    // Marks belong to row positions. Row 3 held e before the split and holds c after it, and its
    // mark stays where it was.
    EXPECT_EQ(MarkedRows(), (std::vector<int>{1, 3})); // the positions, now c
    EXPECT_TRUE(s.Grid.CombineEnabled);
    EXPECT_TRUE(s.Grid.SplitEnabled);
    EXPECT_TRUE(s.Grid.DropEnabled);

    // Split again on the now single row: only the posterior is computed.
    Run({kSplit});
    EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d", "e"}));
}

TEST_F(Explorer, SplitInTheMiddleShiftsOnlyTheRowsBelow)
{
    Load({{"abcdef", 1.0L}}, 6);
    // Split has to put d and e on rows 4 and 5, so f must move from row 4 to row 6 first or
    // otherwise survive, while a and b stay.
    Run({Select(3), Mark(4), Mark(5), kCombine});
    ASSERT_EQ(Members(), (Strings{"a", "b", "c,d,e", "f"}));
    Run({Select(3), kSplit});
    EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d", "e", "f"}));
}

TEST_F(Explorer, DropRemovesTheSelectedRowAndEndsTheSelection)
{
    Load(kFourOrderings, 4);
    // Row 3 is marked but not selected. Only the selected row, b and c, is dropped, which is why
    // two entries are expected and not three.
    Run({Select(2), Mark(3), kCombine, Select(2), Mark(3), kDrop});
    EXPECT_EQ(s.Groups.dropped.size(), 2u);
    EXPECT_EQ(s.Groups.dropped[0], 2);
    EXPECT_EQ(s.Groups.dropped[1], 3);
    EXPECT_TRUE(IsDropped(s, 2));
    EXPECT_FALSE(s.Grid.RowSelected);
    EXPECT_EQ(s.Grid.SelectedRow, 0);
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_FALSE(s.Grid.CombineEnabled || s.Grid.SplitEnabled || s.Grid.DropEnabled);
}

TEST_F(Explorer, OperationsWithoutASelectionChangeNoRow)
{
    Load(kFourOrderings, 4);
    // The second press on row 1 clears the selection and with it the mark, so both button handlers
    // run with nothing to act on.
    Run({Select(1), Mark(2), Select(1), kDrop, kSplit});
    EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(s.Groups.dropped.size(), 0u);
    EXPECT_EQ(s.Grid.PosteriorText, "0.400000");
}

TEST_F(Explorer, RestoreKeepsSelectionMarksAndButtons)
{
    Load(kFourOrderings, 4);
    // Leads to the rows ab and d with c dropped, row 1 selected and both rows marked. Restore
    // rebuilds the rows but leaves these positions alone, so Split stays on although row 1 then
    // has one member.
    Run({Select(1), Mark(2), kCombine, Select(2), kDrop, Select(1), Mark(2), Mark(1)});
    ASSERT_EQ(Members(), (Strings{"a,b", "d"}));

    Run({kRestore});

    EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(s.Groups.dropped.size(), 0u);
    EXPECT_EQ(s.Grid.PosteriorText, "0.400000");
    EXPECT_TRUE(s.Grid.RowSelected);
    EXPECT_EQ(s.Grid.SelectedRow, 1);
    EXPECT_EQ(MarkedRows(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(s.Grid.CombineEnabled);
    EXPECT_TRUE(s.Grid.SplitEnabled);
    EXPECT_TRUE(s.Grid.DropEnabled);
}

TEST_F(Explorer, RestoredRowsShowTheirOwnRanksWhenShownAgain)
{
    // A move leaves "Combine" on without a selection; after "Restore" that
    // Combine shows every row from its rank numbers.
    Load(kFourOrderings, 4);
    // The drag swaps the rows to d and abc, so row 2 shows "2,3,4". After Restore row 2 holds a
    // single individual, and showing it again must give "2" and not those older ranks.
    Run({Select(1), Mark(2), Mark(3), kCombine, Select(2), Mark(1), PressAt(0, 1), ReleaseAt(0, 2),
         kRestore});
    ASSERT_TRUE(s.Grid.CombineEnabled);
    Run({kCombine});
    EXPECT_EQ(Ranks(), (Strings{"1", "2", "3", "4"}));
}

TEST_F(Explorer, MoveKeepsCombineAndSplitAvailability)
{
    Load(kFourOrderings, 4);
    Run({Select(1), Mark(2), Mark(3), kCombine}); // a,b,c | d
    Run({Select(1), Mark(2)});
    ASSERT_TRUE(s.Grid.CombineEnabled);
    ASSERT_TRUE(s.Grid.SplitEnabled);

    // The press itself selects row 2 and clears the mark before the release moves it. The move
    // then ends the selection and turns Drop off. Only dabc fits the rows d and abc, hence 0.1.
    Run({PressAt(0, 2), ReleaseAt(0, 1)});

    EXPECT_EQ(Members(), (Strings{"d", "a,b,c"}));
    EXPECT_EQ(Ranks(), (Strings{"1", "2,3,4"}));
    EXPECT_FALSE(s.Grid.RowSelected);
    EXPECT_FALSE(s.Grid.DropEnabled);
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_TRUE(s.Grid.CombineEnabled);
    EXPECT_TRUE(s.Grid.SplitEnabled);
    EXPECT_EQ(s.Grid.PosteriorText, "0.100000");
}

TEST_F(Explorer, ReleaseMovesOnlyFromOneRankCellToAnother)
{
    // A move needs both ends to be rank cells of two different existing rows. With four
    // individuals row 5 is the first one beyond the grid, and row 0 is the header.
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"same row", {PressAt(0, 2), ReleaseAt(0, 2)}},
        {"onto the header", {PressAt(0, 2), ReleaseAt(0, 0)}},
        {"from the header", {PressAt(0, 0), ReleaseAt(0, 2)}},
        {"below the rows", {PressAt(0, 2), ReleaseAt(0, 5)}},
        {"from below the rows", {PressAt(0, 5), ReleaseAt(0, 2)}},
        {"outside the grid", {PressAt(0, 2), ReleaseAt(-1, -1)}},
        {"from outside the grid", {PressAt(-1, -1), ReleaseAt(0, 2)}},
        {"onto an individuals cell", {PressAt(0, 2), ReleaseAt(1, 1)}},
        {"from an individuals cell", {Select(1), PressAt(1, 3), ReleaseAt(0, 1)}},
        {"release without a press", {ReleaseAt(0, 1)}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        Load(kFourOrderings, 4);
        Run(steps);
        EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d"}));
    }
}

TEST_F(Explorer, MoveGroupRefusesRowsThatAreNotThere)
{
    Load(kFourOrderings, 4);
    Run({Select(1), Mark(2)});
    for (const auto& [from, to] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 2}, {5, 1}, {1, 5}, {-1, 2}}) {
        // Called directly, past the checks on press and release. A real move would end the
        // selection, so the selection and mark that survive show that each of these calls changed
        // nothing, including the move of row 2 onto itself.
        MoveGroup(s, from, to);
        ExpectConsistent();
    }
    EXPECT_EQ(Members(), (Strings{"a", "b", "c", "d"}));
    EXPECT_TRUE(s.Grid.RowSelected);
    EXPECT_EQ(MarkedRows(), (std::vector<int>{2}));
}

// --- the invariant check itself ---

TEST_F(Explorer, InvariantCheckNamesBrokenStates)
{
    // Lambdas without captures convert to plain function pointers, so one table can hold them all.
    // Each spoils a freshly loaded state that has just passed the check.
    const std::vector<std::pair<const char*, void (*)(ExplorerState&)>> breaks = {
        {"duplicate member", [](ExplorerState& t) { t.Groups.groups[1][0] = 1; }},
        {"an individual in no row and not dropped",
         [](ExplorerState& t) {
             t.Groups.groups.pop_back();
             // Lowered together with the groups so that the row count still agrees; what remains
             // to be noticed is the missing individual.
             t.Grid.GridRows -= 1;
         }},
        {"empty row", [](ExplorerState& t) { t.Groups.groups[2].clear(); }},
        {"member out of range", [](ExplorerState& t) { t.Groups.groups[0][0] = 9; }},
        {"dropped and in a row", [](ExplorerState& t) { t.Groups.dropped.push_back(1); }},
        {"grid rows", [](ExplorerState& t) { t.Grid.GridRows = 3; }},
        {"selected row missing",
         [](ExplorerState& t) {
             t.Grid.RowSelected = true;
             t.Grid.SelectedRow = 7;
         }},
        {"mark without a selection", [](ExplorerState& t) { t.Grid.Marked[1] = true; }},
    };
    for (const auto& [name, breakIt] : breaks) {
        SCOPED_TRACE(name);
        Load(kFourOrderings, 4);
        breakIt(s);
        // Any text will do: the test asks that the breach is noticed, not how it is worded.
        EXPECT_NE(ExplorerInvariantViolation(s), "");
    }
}

} // namespace
} // namespace tallymere
