/*
 * Checks the operations that edit a grouping in place, and the posterior summed for a grouping,
 * against results worked out by hand. The operation tests compare both the groups and the dropped
 * individuals, so one that loses or reorders a member fails. The restore and posterior tests read
 * one small fixed result of three orderings. Groups are numbered from 1 in the calls, while the
 * marks start at index 0.
 */
#include "explorer/Grouping.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using Groups = std::vector<std::vector<int>>;

Grouping Of(Groups groups, std::vector<int> dropped = {})
{
    return Grouping{std::move(groups), std::move(dropped)};
}

// Four individuals; orderings in report order with their probabilities.
AnalysisResult FourIndividuals()
{
    AnalysisResult result;
    result.individualCount = 4;
    result.orderings.individuals = 4;
    // The orderings lie end to end, four entries each: 2 1 3 4, then 1 2 4 3, then 4 3 2 1. Counts
    // and probabilities run in step with them, so 5 of 10 gives 0.5.
    result.orderings.orders = {2, 1, 3, 4, 1, 2, 4, 3, 4, 3, 2, 1};
    result.orderings.counts = {5, 3, 2};
    result.probabilities = {0.5L, 0.3L, 0.2L};
    return result;
}

TEST(GroupingOperations, RegroupAsTheExplorerButtonsDo)
{
    struct Case {
        const char* name;
        Grouping before;
        // A plain function pointer, so the lambdas below cannot capture anything.
        void (*operation)(Grouping&);
        Grouping after;
    };
    const std::vector<Case> cases = {
        {"combine marked groups after the selected one's members", Of({{1}, {2}, {3}, {4}}),
         [](Grouping& g) {
             // Marks 0, 2 and 3 stand for groups 1, 3 and 4. Group 3 is the selected one, so 1 and
             // 4 join behind its member.
             Combine(g, 3, {true, false, true, true});
         },
         Of({{2}, {3, 1, 4}})},
        {"combine ignores a mark on the selected group and marks past the end", Of({{1}, {2}}),
         [](Grouping& g) {
             Combine(g, 1, {true, false, true});
         },
         Of({{1}, {2}})},
        {"combine without a selected group changes nothing", Of({{1}, {2}}),
         [](Grouping& g) {
             Combine(g, 3, {true, true});
         },
         Of({{1}, {2}})},
        {"split keeps member order and shifts the rest down", Of({{1}, {4, 2, 3}, {5}}),
         [](Grouping& g) { Split(g, 2); }, Of({{1}, {4}, {2}, {3}, {5}})},
        {"drop appends to the dropped individuals", Of({{1}, {3, 2}}, {4}),
         [](Grouping& g) { Drop(g, 2); }, Of({{1}}, {4, 3, 2})},
        {"drop of a missing group changes nothing", Of({{1}}), [](Grouping& g) { Drop(g, 0); },
         Of({{1}})},
        {"move down", Of({{1}, {2}, {3}, {4}}), [](Grouping& g) { Move(g, 1, 3); },
         Of({{2}, {3}, {1}, {4}})},
        {"move up", Of({{1}, {2, 5}, {3}, {4}}), [](Grouping& g) { Move(g, 4, 2); },
         Of({{1}, {4}, {2, 5}, {3}})},
        {"move onto itself or off the end changes nothing", Of({{1}, {2}}),
         [](Grouping& g) {
             Move(g, 2, 2);
             Move(g, 1, 3);
         },
         Of({{1}, {2}})},
    };
    for (const Case& c : cases) {
        Grouping grouping = c.before;
        c.operation(grouping);
        EXPECT_EQ(grouping.groups, c.after.groups) << c.name;
        EXPECT_EQ(grouping.dropped, c.after.dropped) << c.name;
    }
}

TEST(GroupingOperations, RestoreGivesTheMostProbableOrderingOnePerGroup)
{
    const AnalysisResult result = FourIndividuals();
    // Starts both merged and with dropped individuals, so restoring has to undo each.
    Grouping grouping = Of({{1, 2}}, {3, 4});
    Restore(grouping, result);
    EXPECT_EQ(grouping.groups, (Groups{{2}, {1}, {3}, {4}}));
    EXPECT_TRUE(grouping.dropped.empty());

    // Without orderings the individuals come in number order.
    AnalysisResult empty;
    // The grouping still holds four rows here, so individual 4 has to disappear.
    empty.individualCount = 3;
    Restore(grouping, empty);
    EXPECT_EQ(grouping.groups, (Groups{{1}, {2}, {3}}));
}

TEST(Posterior, SumsTheProbabilitiesOfTheOrderingsThatFit)
{
    const AnalysisResult result = FourIndividuals();
    struct Case {
        Grouping grouping;
        long double posterior;
    };
    // An ordering fits when members of earlier groups all precede those of later ones; order
    // within a group and dropped individuals do not count. For {1, 2} above {3, 4} the first two
    // orderings fit: 0.5 + 0.3 = 0.8.
    const std::vector<Case> cases = {
        {Of({{2}, {1}, {3}, {4}}), 0.5L}, {Of({{1, 2}, {3, 4}}), 0.8L},
        {Of({{3, 4}, {1, 2}}), 0.2L},     {Of({{1}, {3}}, {2, 4}), 0.8L},
        {Of({{1, 2, 3, 4}}), 1.0L},       {Of({}, {1, 2, 3, 4}), 1.0L},
        {Of({{4}, {1}}, {2, 3}), 0.2L},
    };
    // The comparison has no tolerance, so the precision and order of the summation matter.
    for (const Case& c : cases)
        EXPECT_EQ(Posterior(result, c.grouping), c.posterior);
    EXPECT_EQ(PosteriorText(Posterior(result, Of({{1, 2}, {3, 4}}))), "0.800000");
}

TEST(Posterior, ResultWithoutReadableOrderingsGivesZero)
{
    AnalysisResult noOrdering;
    noOrdering.individualCount = 2;
    AnalysisResult noProbability = FourIndividuals();
    noProbability.probabilities.clear();
    for (const AnalysisResult* result : {&noOrdering, &noProbability})
        EXPECT_EQ(Posterior(*result, Of({{1, 2}})), 0.0L);
}

} // namespace
} // namespace tallymere
