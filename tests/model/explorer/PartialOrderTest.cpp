#include "explorer/PartialOrder.h"

#include "ResultBuilders.h"
#include "explorer/ExplorerState.h"

#include <gtest/gtest.h>
#include <memory>

namespace tallymere
{
namespace
{

std::array<std::string, kTableSize + 1> Labels(std::initializer_list<std::string> labels)
{
    std::array<std::string, kTableSize + 1> table{};
    int k = 1;
    for (const auto& label : labels) {
        table[k++] = label;
    }
    return table;
}

TEST(ParsePartialOrder, ReadsGroupsStrongestFirstByLabel)
{
    const auto labels = Labels({"a", "b", "c", "d"});
    const auto parsed = ParsePartialOrder("b,c > a > d", labels, 4);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.order.groups, (std::vector<std::vector<int>>{{2, 3}, {1}, {4}}));
    EXPECT_TRUE(parsed.order.dropped.empty());

    // Blanks and tabs around names do not count; members keep their order.
    const auto spaced = ParsePartialOrder("\t d ,  a>c ", labels, 4);
    ASSERT_EQ(spaced.error, "");
    EXPECT_EQ(spaced.order.groups, (std::vector<std::vector<int>>{{4, 1}, {3}}));
    EXPECT_EQ(spaced.order.dropped, (std::vector<int>{2})); // b is not named
}

TEST(ParsePartialOrder, NamesLabelsWithoutTheirSurroundingBlanks)
{
    // Labels may hold blanks (the Settings grid takes any text); the inner
    // ones are part of the name.
    const auto labels = Labels({" Big Al ", "Zoe", "7"});
    const auto parsed = ParsePartialOrder("Big Al > 7", labels, 3);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.order.groups, (std::vector<std::vector<int>>{{1}, {3}}));
    EXPECT_NE(ParsePartialOrder("BigAl", labels, 3).error, "");
}

TEST(ParsePartialOrder, OnlyIndividualsInTheAnalysisCanBeNamed)
{
    // Labels beyond the individuals (the Settings' spare row) are no one's.
    const auto labels = Labels({"a", "b", "c", "d"});
    const auto parsed = ParsePartialOrder("a > d", labels, 3);
    EXPECT_EQ(parsed.error, "There is no individual named \"d\".");
    EXPECT_TRUE(parsed.order.groups.empty());
}

TEST(ParsePartialOrder, SaysWhatIsWrong)
{
    const auto labels = Labels({"a", "b", "a"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Group 1 is empty."},
        {"  ", "Group 1 is empty."},
        {"b >  > c", "Group 2 is empty."},
        {"b >", "Group 2 is empty."},
        {"b, ,c", "Group 1 holds an empty name."},
        {"b,", "Group 1 holds an empty name."},
        {"b > x", "There is no individual named \"x\"."},
        {"b > b", "The individual \"b\" is named more than once."},
        {"a", "The name \"a\" belongs to more than one individual."},
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = ParsePartialOrder(text, labels, 3);
        EXPECT_EQ(parsed.error, error) << "[" << text << "]";
        EXPECT_TRUE(parsed.order.groups.empty()) << "[" << text << "]";
    }
}

// Explorer for orderings a b c (0.4), a c b (0.3), b a c (0.3) of individuals
// a, b, c (1, 2, 3), loaded as after an analysis.
class LoadPartialOrderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        result_ = test::RankedResult({{"abc", 4}, {"acb", 3}, {"bac", 3}});
        CreateExplorer(*s_);
        LoadExplorer(*s_, result_);
    }

    // Loads the explorer with the partial order and checks that the posterior
    // the command line prints for it is the explorer's.
    void Load(const std::string& text)
    {
        const auto parsed = ParsePartialOrder(text, s_->ExplorerLabel, 3);
        ASSERT_EQ(parsed.error, "");
        LoadGrouping(*s_, parsed.order);
        EXPECT_EQ(ExplorerInvariantViolation(*s_), "") << text;
        UpdatePosterior(*s_);
        EXPECT_EQ(PosteriorText(Posterior(*result_, parsed.order)), s_->Grid.PosteriorText) << text;
    }

    std::shared_ptr<const AnalysisResult> result_;
    std::unique_ptr<ExplorerState> s_ = std::make_unique<ExplorerState>();
};

TEST_F(LoadPartialOrderTest, RowsDescribeTheGroupsAndThePosteriorSumsWhatFits)
{
    Load("a > b,c");
    const ExplorerState& s = *s_;
    EXPECT_EQ(s.Groups.groups, (std::vector<std::vector<int>>{{1}, {2, 3}}));
    EXPECT_EQ(s.Grid.GridRows, 3);
    EXPECT_TRUE(s.Groups.dropped.empty());
    EXPECT_EQ(s.Grid.CellText[0][2], "2,3");
    EXPECT_EQ(s.Grid.CellText[1][2], "b,c");
    EXPECT_EQ(s.Grid.PosteriorText, "0.700000"); // a b c + a c b
}

TEST_F(LoadPartialOrderTest, UnnamedIndividualsAreDroppedAndOldRowsForgotten)
{
    Load("c,a > b"); // a group of two and a row of one, before shrinking
    Press(*s_, 0, 2);
    Press(*s_, 1, 1);
    Load("b");
    const ExplorerState& s = *s_;
    // nothing left of the group c,a
    EXPECT_EQ(s.Groups.groups, (std::vector<std::vector<int>>{{2}}));
    EXPECT_EQ(s.Groups.dropped, (std::vector<int>{1, 3}));
    EXPECT_EQ(s.Grid.CellText[0][1], "1");
    EXPECT_FALSE(s.Grid.RowSelected); // row 2 is gone
    EXPECT_FALSE(s.Grid.Marked[1]);
    EXPECT_FALSE(s.Grid.DropEnabled);
    EXPECT_EQ(s.Grid.PosteriorText, "1.000000"); // b alone: every ordering fits

    Load("b > a"); // c dropped: only b a c has b before a
    EXPECT_EQ(s.Grid.PosteriorText, "0.300000");
}

} // namespace
} // namespace tallymere
