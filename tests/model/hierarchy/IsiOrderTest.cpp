/*
 * Checks the search for orders with the fewest inconsistencies (I) and, among those, the least
 * strength of inconsistencies (SI), along with the directional consistency index. Small random
 * matrices are compared with a brute force over all permutations, larger or special ones with
 * published values, a count worked out in decimal digits, or properties that must hold. Matrices
 * hold the wins of the row over the column, and orders list 0-based individuals from the top rank
 * down. The tests also pin what a search returns when time, states or size stop it, and that
 * threads do not alter the answer.
 */
#include "hierarchy/IsiOrder.h"

#include "HierarchyReference.h"
#include "WinMatrices.h"
#include "hierarchy/DirectionalConsistency.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using reference::Matrix;

// I and SI of an order straight from the definitions: every pair of ranks.
std::pair<std::int64_t, std::int64_t> SlowIsiCost(const Matrix& w, const std::vector<int>& order)
{
    std::int64_t inconsistencies = 0;
    std::int64_t strength = 0;
    for (std::size_t p = 0; p < order.size(); ++p)
        for (std::size_t q = p + 1; q < order.size(); ++q) {
            const int upper = order[p];
            const int lower = order[q];
            // Strictly greater: tied dyads and dyads without contests add nothing, wherever the
            // two stand.
            if (reference::At(w, lower, upper) > reference::At(w, upper, lower)) {
                ++inconsistencies;
                // The distance in ranks, 1 for neighbours. The number of wins plays no part beyond
                // the direction of the dyad.
                strength += static_cast<std::int64_t>(q - p);
            }
        }
    return {inconsistencies, strength};
}

struct IsiBruteForce {
    // Starts at the largest pair, so the first order tried replaces it.
    std::pair<std::int64_t, std::int64_t> best{INT64_MAX, INT64_MAX};
    std::vector<std::vector<int>> orders; // lexicographic, as next_permutation gives them
};

// Tries n! orders, 40320 for n = 8, which is why the random cases stop at 8 individuals.
IsiBruteForce IsiOverEveryOrder(const Matrix& w)
{
    IsiBruteForce found;
    std::vector<int> order(w.size());
    // Must start from the sorted order: next_permutation steps upwards and returns false after the
    // last permutation, so any other start would skip the earlier ones.
    std::iota(order.begin(), order.end(), 0);
    do {
        const auto cost = SlowIsiCost(w, order);
        // A better cost empties the list and becomes the best, so the equality test below then
        // holds for this same order and stores it. An equal cost goes straight to that test, and a
        // worse one is dropped.
        if (cost < found.best) {
            found.best = cost;
            found.orders.clear();
        }
        if (cost == found.best)
            found.orders.push_back(order);
    } while (std::next_permutation(order.begin(), order.end()));
    return found;
}

// A random matrix with every kind of dyad: `unknownShare` of them without
// contests, some tied, the rest with 1..6 contests of random outcome.
Matrix RandomIsiMatrix(int n, std::uint64_t seed, int unknownPercent)
{
    // Numbers are taken with % and not through the standard distributions, whose results are left
    // to each library. The sequence of calls matters too: one more or one fewer would change the
    // matrices behind each seed.
    std::mt19937_64 engine(seed); // the same numbers on every library
    Matrix w(static_cast<std::size_t>(n),
             std::vector<std::int64_t>(static_cast<std::size_t>(n), 0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // With unknownPercent 30, kinds 0 to 29 have no contests, 30 to 39 are tied at 1 to 3
            // wins each, and 40 to 99 get a random outcome.
            const auto kind = static_cast<int>(engine() % 100);
            if (kind < unknownPercent)
                continue;
            if (kind < unknownPercent + 10) {
                const auto each = static_cast<std::int64_t>(1 + engine() % 3);
                w[i][j] = each;
                w[j][i] = each;
                continue;
            }
            const auto contests = static_cast<std::int64_t>(1 + engine() % 6);
            // Ranges from 0 to `contests` inclusive, so an even number of contests can still come
            // out tied, such as 3 of 6.
            const auto won =
                static_cast<std::int64_t>(engine() % static_cast<std::uint64_t>(contests + 1));
            w[i][j] = won;
            w[j][i] = contests - won;
        }
    return w;
}

struct RandomCase {
    int individuals;
    std::uint64_t seed;
    int unknownPercent;
};

// An empty fixture, there to give the parameterised test its parameter type.
class IsiAgainstEveryOrder : public testing::TestWithParam<RandomCase>
{
};

TEST_P(IsiAgainstEveryOrder, FindsExactlyTheOptimalOrders)
{
    const RandomCase c = GetParam();
    const Matrix w = RandomIsiMatrix(c.individuals, c.seed, c.unknownPercent);
    const IsiBruteForce expected = IsiOverEveryOrder(w);
    IsiSettings settings;
    // More than 8! = 40320, so the cap cannot shorten the list that is compared in full below.
    settings.maxOrders = 100000;
    settings.threads = 3;
    const IsiOrders found = FindIsiOrders(test::WinMatrixFrom(w), settings);
    ASSERT_TRUE(found.proven);
    EXPECT_EQ(found.cost.inconsistencies, expected.best.first);
    EXPECT_EQ(found.cost.strength, expected.best.second);
    EXPECT_EQ(found.inconsistencyBound, expected.best.first);
    EXPECT_EQ(found.orderCount, std::to_string(expected.orders.size()));
    // Compares the sequence as well as the contents, so the search must list its orders
    // lexicographically, as the brute force does.
    EXPECT_EQ(found.orders, expected.orders);
}

INSTANTIATE_TEST_SUITE_P(RandomMatrices, IsiAgainstEveryOrder,
                         testing::Values(RandomCase{2, 1, 30}, RandomCase{3, 2, 0},
                                         RandomCase{4, 3, 20}, RandomCase{5, 4, 0},
                                         RandomCase{5, 5, 40}, RandomCase{6, 6, 0},
                                         RandomCase{6, 7, 30}, RandomCase{7, 8, 0},
                                         RandomCase{7, 9, 20}, RandomCase{7, 10, 50},
                                         RandomCase{8, 11, 0}, RandomCase{8, 12, 15},
                                         RandomCase{8, 13, 35}, RandomCase{8, 14, 60},
                                         RandomCase{8, 15, 0}, RandomCase{8, 16, 25}),
                         [](const testing::TestParamInfo<RandomCase>& param) {
                             // Builds names such as n8_seed14_unknown60. Test names allow letters,
                             // digits and underscores and must differ within the suite, which the
                             // seeds ensure.
                             return "n" + std::to_string(param.param.individuals) + "_seed" +
                                    std::to_string(param.param.seed) + "_unknown" +
                                    std::to_string(param.param.unknownPercent);
                         });

// Twins (1 and 2 lose to 0 and beat 4 alike) and individuals without any
// dominance (5 and 6 never met anyone, 7 only tied with 0), which the
// search ranks in one order and counts in all.
TEST(IsiOrder, TwinsAndStrangersAreCountedAndListedInEveryOrder)
{
    // The win counts of 1 and 2 differ (2 and 1 losses to 0, 1 and 3 wins over 4), yet the cost
    // sees just the direction of each dyad, so the two can swap places freely.
    Matrix w(8, std::vector<std::int64_t>(8, 0));
    w[0][1] = 2;
    w[0][2] = 1;
    w[0][3] = 1;
    w[1][4] = 1;
    w[2][4] = 3;
    w[3][4] = 1;
    // Closes the cycles 0 > 1 > 4 > 0 and its likes through 2 and 3, so no order is free of
    // inconsistencies.
    w[4][0] = 2;
    w[7][0] = 1;
    w[0][7] = 1;
    const IsiBruteForce expected = IsiOverEveryOrder(w);
    IsiSettings settings;
    settings.maxOrders = 100000;
    const IsiOrders found = FindIsiOrders(test::WinMatrixFrom(w), settings);
    ASSERT_TRUE(found.proven);
    EXPECT_EQ(found.cost.inconsistencies, expected.best.first);
    EXPECT_EQ(found.cost.strength, expected.best.second);
    EXPECT_EQ(found.orderCount, std::to_string(expected.orders.size()));
    EXPECT_EQ(found.orders, expected.orders);
    // Looks at the brute force and not at the search: it confirms that this matrix really has many
    // optimal orders to list.
    EXPECT_GT(expected.orders.size(), 12u) << "the twins' and strangers' orders multiply";
}

TEST(IsiOrder, CostOfAnOrderCountsDominatedPairsAboveAndTheirDistance)
{
    // 0 beats 1, 1 beats 2, 2 beats 0; 3 never met anyone
    const Matrix w = {{0, 2, 0, 0}, {0, 0, 3, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    const WinMatrix matrix = test::WinMatrixFrom(w);
    EXPECT_EQ(IsiCostOf(matrix, {0, 1, 2, 3}), (IsiCost{1, 2})); // 2 two ranks below 0
    EXPECT_EQ(IsiCostOf(matrix, {0, 1, 3, 2}), (IsiCost{1, 3})); // 3 between them adds 1
    EXPECT_EQ(IsiCostOf(matrix, {2, 0, 1, 3}), (IsiCost{1, 2})); // 1 two ranks below 2
    EXPECT_EQ(IsiCostOf(matrix, {2, 1, 0, 3}), (IsiCost{2, 2})); // two adjacent ones
}

// Published matrices with their I and SI (de Vries 1998's example; the
// others as the randomised search of EloRating 0.46.18 reports them).
struct PublishedMatrix {
    // Printed with failures, since one loop runs over all the matrices.
    std::string name;
    Matrix wins;
    std::int64_t inconsistencies;
    std::int64_t strength;
    double dci; // as EloRating's DCindex prints it, 7 digits
};

const std::vector<PublishedMatrix> kPublished = {
    {"DeVries1998",
     {{0, 5, 4, 6, 3, 0, 2, 2, 3, 1},
      {0, 0, 0, 0, 2, 1, 2, 0, 7, 7},
      {0, 0, 0, 0, 1, 1, 1, 2, 2, 2},
      {0, 3, 0, 0, 0, 0, 6, 0, 2, 5},
      {0, 0, 0, 1, 0, 2, 4, 0, 3, 0},
      {2, 0, 0, 3, 0, 0, 0, 0, 2, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
      {0, 0, 0, 0, 0, 0, 0, 0, 2, 1},
      {0, 0, 0, 0, 0, 1, 0, 2, 0, 6},
      {0, 0, 0, 0, 0, 0, 0, 0, 2, 0}},
     2,
     7,
     0.9056604},
    {"Badgers",
     {{0, 6, 4, 0, 4, 11, 5},
      {0, 0, 5, 0, 5, 22, 7},
      {0, 3, 0, 0, 2, 7, 4},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 3, 1, 0, 0, 1, 2},
      {0, 4, 1, 1, 3, 0, 5},
      {0, 1, 0, 0, 1, 10, 0}},
     1,
     2,
     0.6610169},
    {"Squirrels",
     {{0, 3, 7, 0, 0, 0, 0, 0},
      {104, 0, 0, 0, 0, 0, 0, 0},
      {21, 3, 0, 0, 0, 3, 0, 1},
      {14, 1, 1, 0, 0, 1, 0, 1},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 4, 0, 0, 0, 0},
      {0, 0, 2, 0, 0, 0, 0, 0},
      {0, 0, 0, 1, 0, 0, 0, 0}},
     1,
     2,
     0.8562874},
    {"Elephants",
     {{0, 1, 6, 3, 0, 1, 1},
      {0, 0, 0, 1, 1, 0, 4},
      {1, 0, 0, 3, 1, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 1},
      {0, 0, 0, 0, 0, 0, 1},
      {0, 1, 0, 0, 0, 0, 0}},
     0,
     0,
     0.8461538},
    {"Bonobos",
     {{0, 0, 1, 2, 10, 63, 8},
      {0, 0, 2, 3, 0, 88, 4},
      {0, 0, 0, 4, 65, 84, 3},
      {0, 0, 0, 0, 0, 80, 10},
      {0, 0, 0, 0, 0, 4, 1},
      {0, 1, 5, 0, 10, 0, 6},
      {0, 0, 0, 0, 0, 2, 0}},
     0,
     0,
     0.9473684},
};

TEST(IsiOrder, PublishedMatricesHaveTheirPublishedValues)
{
    for (const PublishedMatrix& published : kPublished) {
        const WinMatrix matrix = test::WinMatrixFrom(published.wins);
        const IsiOrders found = FindIsiOrders(matrix);
        EXPECT_TRUE(found.proven) << published.name;
        EXPECT_EQ(found.cost, (IsiCost{published.inconsistencies, published.strength}))
            << published.name;
        // Recomputes the cost of each listed order from the matrix, so a wrong order cannot hide
        // behind a right total.
        for (const std::vector<int>& order : found.orders)
            EXPECT_EQ(IsiCostOf(matrix, order), found.cost) << published.name;
        // Half a unit in the seventh decimal, the most that rounding to 7 digits can move the
        // printed value.
        EXPECT_NEAR(*DirectionalConsistencyOf(matrix), published.dci, 5e-8) << published.name;
    }
}

TEST(DirectionalConsistency, ByHand)
{
    // dyads: 3-1 (H 3, L 1), 2-2 tied (H 2, L 2), 0-4 (H 4, L 0), one unknown
    const Matrix w = {{0, 3, 2, 0}, {1, 0, 0, 0}, {2, 4, 0, 0}, {0, 0, 0, 0}};
    // The index is (H - L) / (H + L), with H the larger and L the smaller count of each dyad. The
    // tie adds 2 to both sums: H = 3 + 2 + 4 = 9 and L = 1 + 2 + 0 = 3.
    EXPECT_DOUBLE_EQ(*DirectionalConsistencyOf(test::WinMatrixFrom(w)), (9.0 - 3.0) / 12.0);
    EXPECT_DOUBLE_EQ(*DirectionalConsistencyOf(test::WinMatrixFrom({{0, 2}, {2, 0}})), 0.0);
    EXPECT_DOUBLE_EQ(*DirectionalConsistencyOf(test::WinMatrixFrom({{0, 5}, {0, 0}})), 1.0);
    // Without contests the quotient would be 0 / 0, so no value comes back.
    EXPECT_FALSE(DirectionalConsistencyOf(test::WinMatrixFrom({{0, 0}, {0, 0}})));
}

// 5 chains of 8, each member dominating the next one only: every
// interleaving of the chains is optimal, 40! / (8!)^5 of them, past 64 bits.
TEST(IsiOrder, CountsOrdersPastSixtyFourBits)
{
    const int chains = 5;
    const int length = 8;
    const int n = chains * length;
    Matrix w(n, std::vector<std::int64_t>(n, 0));
    // Chain c holds individuals 8c to 8c + 7. Nothing links two chains, so an order costs nothing
    // as long as each chain keeps its own sequence.
    for (int c = 0; c < chains; ++c)
        for (int k = 0; k + 1 < length; ++k)
            w[c * length + k][c * length + k + 1] = 1;
    // the product of binomials, each step exact, in decimal digits
    std::vector<int> count{1}; // least significant first
    // Schoolbook multiplication from the lowest digit up. What is left in the carry after the top
    // digit is appended one digit at a time, as the factor can have two digits.
    const auto times = [&](int factor) {
        int carry = 0;
        for (int& digit : count) {
            carry += digit * factor;
            digit = carry % 10;
            carry /= 10;
        }
        for (; carry > 0; carry /= 10)
            count.push_back(carry % 10);
    };
    // Long division from the highest digit down, after which leading zeros are dropped so that the
    // text matches a plainly printed number. The remainder is not reported, so the divisor has to
    // go in exactly.
    const auto over = [&](int divisor) {
        int remainder = 0;
        for (auto digit = count.rbegin(); digit != count.rend(); ++digit) {
            remainder = remainder * 10 + *digit;
            *digit = remainder / divisor;
            remainder %= divisor;
        }
        while (count.size() > 1 && count.back() == 0)
            count.pop_back();
    };
    // Merging a chain of 8 into `placed` individuals can be done in C(placed + 8, 8) ways. After
    // step k the count has been multiplied by C(placed + k, k), a whole number, provided that the
    // multiplication comes first: from 8 placed the steps give 9, then 9 * 10 / 2 = 45, while 9 /
    // 2 would not be exact. The result is about 7.7e24, against about 1.8e19 for an unsigned
    // 64-bit integer.
    for (int placed = length, c = 1; c < chains; ++c, placed += length)
        for (int k = 1; k <= length; ++k) {
            times(placed + k);
            over(k);
        }
    std::string digits;
    for (auto digit = count.rbegin(); digit != count.rend(); ++digit)
        digits.push_back(static_cast<char>('0' + *digit));
    IsiSettings settings;
    // Limits the orders listed, not the count, which must still be complete.
    settings.maxOrders = 3;
    const IsiOrders found = FindIsiOrders(test::WinMatrixFrom(w), settings);
    ASSERT_TRUE(found.proven);
    EXPECT_EQ(found.cost, (IsiCost{0, 0}));
    EXPECT_EQ(found.orderCount, digits);
    ASSERT_EQ(found.orders.size(), 3u) << "capped";
    std::vector<int> first(n);
    std::iota(first.begin(), first.end(), 0);
    EXPECT_EQ(found.orders[0], first) << "the lexicographically first comes first";
    EXPECT_LT(found.orders[0], found.orders[1]);
    EXPECT_LT(found.orders[1], found.orders[2]);
}

TEST(IsiOrder, OutOfTimeGivesTheBestOrderFoundUnproven)
{
    const Matrix w = RandomIsiMatrix(30, 99, 10);
    const WinMatrix matrix = test::WinMatrixFrom(w);
    IsiSettings settings;
    // No time at all, so what comes back is an order with its true cost and a lower bound, not a
    // proof. The list then holds that one order, and the count says 1.
    settings.seconds = 0.0;
    const IsiOrders found = FindIsiOrders(matrix, settings);
    EXPECT_FALSE(found.proven);
    ASSERT_EQ(found.orders.size(), 1u);
    EXPECT_EQ(found.orderCount, "1");
    EXPECT_EQ(IsiCostOf(matrix, found.orders[0]), found.cost);
    EXPECT_LE(found.inconsistencyBound, found.cost.inconsistencies);
    EXPECT_GT(found.inconsistencyBound, 0) << "the packed cycles bound it from the start";

    // Time is made ample again, so that the limit of 10 states is what ends this search.
    settings.seconds = 60.0;
    settings.maxStates = 10;
    EXPECT_FALSE(FindIsiOrders(matrix, settings).proven) << "out of memory likewise";

    // Run with the default settings: the size alone keeps the result unproven here, and the same
    // promises about cost and bound must hold.
    const WinMatrix large = test::WinMatrixFrom(RandomIsiMatrix(70, 4, 30));
    const IsiOrders local = FindIsiOrders(large);
    EXPECT_FALSE(local.proven) << "beyond 64 the local search alone";
    ASSERT_EQ(local.orders.size(), 1u);
    EXPECT_EQ(IsiCostOf(large, local.orders[0]), local.cost);
    EXPECT_GT(local.inconsistencyBound, 0);
    EXPECT_LE(local.inconsistencyBound, local.cost.inconsistencies);
}

TEST(IsiOrder, SameOrdersOnAnyNumberOfThreads)
{
    const WinMatrix matrix = test::WinMatrixFrom(RandomIsiMatrix(16, 5, 30));
    IsiSettings one;
    one.threads = 1;
    IsiSettings many;
    many.threads = 5;
    const IsiOrders a = FindIsiOrders(matrix, one);
    const IsiOrders b = FindIsiOrders(matrix, many);
    // Needed before comparing counts and lists, because an unfinished search reports a single
    // order, as in the test above.
    ASSERT_TRUE(a.proven);
    EXPECT_EQ(a.cost, b.cost);
    EXPECT_EQ(a.orderCount, b.orderCount);
    EXPECT_EQ(a.orders, b.orders);
}

TEST(IsiOrder, CancelledSearchThrows)
{
    WorkControl control;
    // Cancelled before the search starts, so it has to notice the request by itself and throw, not
    // return a partial result.
    control.Cancel();
    EXPECT_THROW(FindIsiOrders(test::WinMatrixFrom(RandomIsiMatrix(12, 3, 10)), {}, &control),
                 WorkCancelled);
}

TEST(IsiOrder, TrivialMatrices)
{
    // Nobody to rank still leaves one order, the empty one, just as 0! = 1.
    const IsiOrders none = FindIsiOrders(WinMatrix{0, {}});
    EXPECT_TRUE(none.proven);
    EXPECT_EQ(none.orderCount, "1");
    const IsiOrders one = FindIsiOrders(test::WinMatrixFrom({{0}}));
    EXPECT_EQ(one.orders, (std::vector<std::vector<int>>{{0}}));
    const IsiOrders strangers =
        FindIsiOrders(test::WinMatrixFrom(Matrix(6, std::vector<std::int64_t>(6, 0))));
    // No dominance anywhere, so all 6! = 720 orders are optimal at cost 0.
    EXPECT_EQ(strangers.orderCount, "720");
    EXPECT_EQ(strangers.cost, (IsiCost{0, 0}));
}

} // namespace
} // namespace tallymere
