// "Keep only these rows" in the explorer: the selected and marked rows stay,
// every other row's individuals are dropped in one step.

#include "ResultBuilders.h"
#include "analysis/RankProbabilities.h"
#include "explorer/ExplorerState.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::Counted;
using test::RankedResult;

const std::vector<Counted> kOrderings{
    {"abcde", 5}, {"bacde", 3}, {"adcbe", 2}, {"edcba", 1}, {"cbdae", 1}};

// The posterior of "`first` above `second`" by its definition: the sum, in
// extended precision and report order, of the probabilities of the
// orderings that put `first` before `second`.
long double Before(char first, char second)
{
    long double total = 0;
    for (const auto& ordering : kOrderings)
        total += ordering.count;
    long double sum = 0;
    for (const auto& [order, count] : kOrderings)
        if (order.find(first) < order.find(second))
            sum += static_cast<long double>(count) / total;
    return sum;
}

TEST(KeepRows, KeepsTheSelectedAndMarkedRowsAndDropsTheRestInOneStep)
{
    const auto result = RankedResult(kOrderings);
    ExplorerState s;
    LoadExplorer(s, result); // rows a, b, c, d, e
    Press(s, 0, 4);          // select d
    Press(s, 1, 2);          // mark b
    KeepButtonClick(s);

    ASSERT_EQ(GroupCount(s), 2);
    EXPECT_EQ(GroupMembers(s, 1), std::vector<int>{2}); // rows keep their order: b above d
    EXPECT_EQ(GroupMembers(s, 2), std::vector<int>{4});
    EXPECT_EQ(s.Groups.dropped, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(DroppedText(s), "a, c, e");
    EXPECT_EQ(s.Grid.CellText[1][1], "b");
    EXPECT_EQ(s.Grid.CellText[0][2], "2");
    EXPECT_EQ(s.Grid.GridRows, 3);
    EXPECT_FALSE(s.Grid.RowSelected);
    EXPECT_FALSE(s.Grid.DropEnabled || s.Grid.CombineEnabled || s.Grid.SplitEnabled);
    EXPECT_EQ(ExplorerInvariantViolation(s), "");

    // The posterior is now P(b above d), the pairwise table's number too.
    EXPECT_EQ(PosteriorSum(s), Before('b', 'd'));
    EXPECT_NEAR(static_cast<double>(PosteriorSum(s)),
                ComputeRankProbabilities(*result).AboveProbability(2, 4), 1e-15);
    EXPECT_EQ(s.Grid.PosteriorText, PosteriorText(Before('b', 'd')));
}

TEST(KeepRows, TheSelectedRowAloneKeepsOneRowAndEverythingFits)
{
    ExplorerState s;
    LoadExplorer(s, RankedResult(kOrderings));
    Press(s, 0, 3);
    KeepButtonClick(s);
    ASSERT_EQ(GroupCount(s), 1);
    EXPECT_EQ(DroppedText(s), "a, b, d, e");
    EXPECT_EQ(s.Grid.PosteriorText, "1.000000");
    RestoreButtonClick(s);
    EXPECT_EQ(DroppedText(s), "");
    EXPECT_EQ(GroupCount(s), 5);
}

TEST(KeepRows, WithoutASelectionNothingChanges)
{
    ExplorerState s;
    LoadExplorer(s, RankedResult(kOrderings));
    const std::string before = s.Grid.PosteriorText;
    KeepButtonClick(s);
    EXPECT_EQ(GroupCount(s), 5);
    EXPECT_TRUE(s.Groups.dropped.empty());
    EXPECT_EQ(s.Grid.PosteriorText, before);
}

} // namespace
} // namespace tallymere
