#include "HierarchyReference.h"
#include "WinMatrices.h"
#include "hierarchy/HierarchyMeasures.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using reference::Matrix;

constexpr std::int64_t kRandomizations = 10000;

RandomizationSettings Settings(std::uint64_t seed, unsigned threads = 0)
{
    return {kRandomizations, seed, threads};
}

// Four binomial standard errors of a share p estimated from R draws, and a
// little more for p at 0 or 1.
double BinomialBound(double p)
{
    return 4.0 * std::sqrt(p * (1.0 - p) / kRandomizations) + 1e-9;
}

struct ExactCase {
    std::string name;
    Matrix wins;
    double p;
};

// The null distributions of n = 3 in closed form. A random tournament on
// three is transitive (h = 1) with probability 3/4 and a cycle (h = 0)
// otherwise; the same holds for a random graph that has its one triangle.
TEST(HierarchyRandomization, LinearityMatchesTheClosedFormForThree)
{
    const std::vector<ExactCase> cases = {
        {"linear, p = P(h_r = 1)", {{0, 1, 1}, {0, 0, 1}, {0, 0, 0}}, 0.75},
        {"cycle, every h_r >= 0", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 1.0},
        // the unknown dyad a-c makes h0 = 1 or 0 with chance 1/2 each
        {"one unknown dyad", {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, 0.5 * 0.75 + 0.5 * 1.0},
    };
    for (const ExactCase& c : cases) {
        const auto p = TestLinearity(test::WinMatrixFrom(c.wins), Settings(11));
        ASSERT_TRUE(p) << c.name;
        EXPECT_NEAR(*p, c.p, BinomialBound(c.p)) << c.name;
        EXPECT_NEAR(static_cast<double>(reference::LinearityNull(c.wins)), c.p, 1e-15) << c.name;
    }
}

TEST(HierarchyRandomization, TransitivityMatchesTheClosedFormForThree)
{
    const std::vector<ExactCase> cases = {
        {"transitive", {{0, 2, 1}, {0, 0, 3}, {0, 0, 0}}, 0.75},
        {"cyclic", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 1.0},
    };
    for (const ExactCase& c : cases) {
        const auto p = TestTransitivity(test::WinMatrixFrom(c.wins), Settings(12));
        ASSERT_TRUE(p) << c.name;
        EXPECT_NEAR(*p, c.p, BinomialBound(c.p)) << c.name;
    }
    EXPECT_FALSE(TestTransitivity(test::WinMatrixFrom({{0, 1}, {0, 0}}), Settings(12)))
        << "no observed triangle, no test";
}

// Two individuals who met m times: NormDS are D_12 and D_21, so the
// steepness is |2w - m| / (m + 1) (Dij) or |2w - m| / m (Pij), w uniform on
// 0..m under the null. For m = 3 and w = 3: p = P(w in {0, 3}) = 1/2, and
// the expected steepness is (3 + 1 + 1 + 3) / 16 = 1/2 (Dij), 2/3 (Pij).
TEST(HierarchyRandomization, SteepnessMatchesTheClosedFormForTwo)
{
    const SteepnessTests tests = TestSteepness(test::WinMatrixFrom({{0, 3}, {0, 0}}), Settings(13));
    EXPECT_NEAR(*tests.dij.pValue, 0.5, BinomialBound(0.5));
    EXPECT_NEAR(*tests.pij.pValue, 0.5, BinomialBound(0.5));
    // the steepness takes two values, 1/4 or 3/4 (Dij), 1/3 or 1 (Pij)
    EXPECT_NEAR(*tests.dij.expected, 0.5, 4 * 0.25 / std::sqrt(kRandomizations));
    EXPECT_NEAR(*tests.pij.expected, 2.0 / 3.0, 4 * (1.0 / 3.0) / std::sqrt(kRandomizations));
    // both outcomes of a single contest give the same steepness
    const SteepnessTests single =
        TestSteepness(test::WinMatrixFrom({{0, 1}, {0, 0}}), Settings(13));
    EXPECT_EQ(*single.dij.pValue, 1.0);
    EXPECT_DOUBLE_EQ(*single.dij.expected, single.dij.steepness);
}

// Small matrices whose every null outcome the reference enumerates.
TEST(HierarchyRandomization, EachTestMatchesTheEnumeratedNull)
{
    const Matrix steep = {{0, 2, 0}, {0, 0, 1}, {1, 2, 0}}; // 3 x 2 x 4 outcomes
    const SteepnessTests tests = TestSteepness(test::WinMatrixFrom(steep), Settings(21));
    for (const bool dij : {true, false}) {
        const auto exact = reference::SteepnessNull(steep, dij, kSteepnessTolerance);
        const SteepnessTest& test = dij ? tests.dij : tests.pij;
        const auto p = static_cast<double>(exact.p);
        EXPECT_NEAR(*test.pValue, p, BinomialBound(p)) << dij;
        EXPECT_NEAR(*test.expected, static_cast<double>(exact.expected),
                    4 * std::sqrt(static_cast<double>(exact.variance) / kRandomizations))
            << dij;
    }

    // a tie (b-c) and two unknown dyads (a-c, b-d): 4 fillings x 64 tournaments
    const Matrix linear = {{0, 2, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 3}, {0, 0, 0, 0}};
    const auto linearP = static_cast<double>(reference::LinearityNull(linear));
    EXPECT_NEAR(*TestLinearity(test::WinMatrixFrom(linear), Settings(22)), linearP,
                BinomialBound(linearP));

    // q = 5/6, one transitive and one cyclic triangle: 729 weighted graphs
    const Matrix triangles = {{0, 1, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
    const auto transitiveP = static_cast<double>(reference::TransitivityNull(triangles));
    EXPECT_NEAR(*TestTransitivity(test::WinMatrixFrom(triangles), Settings(23)), transitiveP,
                BinomialBound(transitiveP));
}

TEST(HierarchyRandomization, TheSameSeedGivesTheSameFiguresOnAnyNumberOfThreads)
{
    const WinMatrix matrix = test::WinMatrixFrom(
        {{0, 6, 1, 0, 2}, {2, 0, 4, 1, 0}, {3, 0, 0, 2, 2}, {0, 1, 2, 0, 7}, {2, 0, 2, 0, 0}});
    RandomizationSettings settings{1000, 99, 1};
    const HierarchyMeasures one = MeasureHierarchy(matrix, settings);
    settings.threads = 3;
    const HierarchyMeasures three = MeasureHierarchy(matrix, settings);
    const auto rowsOne = MeasureRows(one);
    const auto rowsThree = MeasureRows(three);
    for (std::size_t k = 0; k < rowsOne.size(); ++k) {
        EXPECT_EQ(rowsOne[k].value, rowsThree[k].value) << rowsOne[k].name;
        EXPECT_EQ(rowsOne[k].expected, rowsThree[k].expected) << rowsOne[k].name;
        EXPECT_EQ(rowsOne[k].pValue, rowsThree[k].pValue) << rowsOne[k].name;
    }
    settings.seed = 100;
    EXPECT_NE(MeasureHierarchy(matrix, settings).steepness.dij.expected, one.steepness.dij.expected)
        << "another seed, other randomizations";
}

TEST(HierarchyRandomization, ReportsProgressAndStopsWhenCancelled)
{
    const WinMatrix matrix = test::WinMatrixFrom({{0, 3, 1}, {1, 0, 2}, {0, 1, 0}});
    std::atomic<double> highest{0.0};
    WorkControl control([&](double fraction) {
        double seen = highest.load();
        while (fraction > seen && !highest.compare_exchange_weak(seen, fraction)) {
        }
    });
    MeasureHierarchy(matrix, {2000, 5, 2}, &control);
    EXPECT_DOUBLE_EQ(highest.load(), 1.0);

    WorkControl cancelled;
    cancelled.Cancel();
    EXPECT_THROW(MeasureHierarchy(matrix, {2000, 5, 2}, &cancelled), WorkCancelled);

    // cancelled by the user while the steepness test runs
    std::unique_ptr<WorkControl> midway;
    midway = std::make_unique<WorkControl>([&](double fraction) {
        if (fraction > 0.1)
            midway->Cancel();
    });
    EXPECT_THROW(MeasureHierarchy(matrix, {200000, 5, 2}, midway.get()), WorkCancelled);
}

} // namespace
} // namespace tallymere
