/*
 * Checks the hierarchy measures of a win matrix, where row i, column j counts the wins of i over
 * j: David's scores, steepness, linearity and triangle transitivity. A matrix goes two ways,
 * through test::WinMatrixFrom into the measuring functions and directly into the definitions of
 * the reference namespace, and the results must agree. Some small matrices also have figures
 * worked out by hand, while larger random ones test the rounding of long sums. The last tests
 * cover relabelled individuals, dyad counts and the order of the reported rows.
 */
#include "hierarchy/HierarchyMeasures.h"

#include "HierarchyReference.h"
#include "WinMatrices.h"
#include "common/RandomStream.h"
#include "hierarchy/DavidsScores.h"
#include "hierarchy/Linearity.h"
#include "hierarchy/TriangleTransitivity.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using reference::Matrix;

struct HandMatrix {
    // Becomes part of the test's name through the lambda at the instantiation, so keep it unique
    // and made of letters and digits, without spaces.
    std::string name;
    Matrix wins;
};

// Small matrices whose measures can be checked by hand, each with a
// feature the definitions treat specially.
const std::vector<HandMatrix> kHandMatrices = {
    {"LinearOrder", {{0, 2, 3, 1}, {0, 0, 2, 2}, {0, 0, 0, 4}, {0, 0, 0, 0}}},
    {"Cycle", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    {"Ties", {{0, 2, 3}, {2, 0, 1}, {0, 0, 0}}},
    {"UnknownDyads", {{0, 3, 0, 1}, {1, 0, 2, 0}, {0, 0, 0, 5}, {0, 2, 0, 0}}},
    {"NeverFought", {{0, 4, 2, 0}, {1, 0, 3, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}},
    {"TwoIndividuals", {{0, 3}, {1, 0}}},
    {"MixedFive",
     {{0, 6, 1, 0, 2}, {2, 0, 4, 1, 0}, {3, 0, 0, 2, 2}, {0, 1, 2, 0, 7}, {2, 0, 2, 0, 0}}},
};

// Holds no state; TEST_P needs a fixture class to hand it one HandMatrix at a time through
// GetParam().
class HandMatrices : public testing::TestWithParam<HandMatrix>
{
};

TEST_P(HandMatrices, EveryMeasureEqualsItsDefinition)
{
    const Matrix& w = GetParam().wins;
    const WinMatrix matrix = test::WinMatrixFrom(w);
    for (const bool dij : {true, false}) {
        const DyadicIndex index = dij ? DyadicIndex::Dij : DyadicIndex::Pij;
        const DavidsScores scores = DavidsScoresOf(matrix, index);
        const reference::Scores expected = reference::DavidsScores(w, dij);
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(scores.ds[i], static_cast<double>(expected.ds[i]), 1e-12) << i;
            EXPECT_NEAR(scores.normDs[i], static_cast<double>(expected.normDs[i]), 1e-12) << i;
        }
        EXPECT_NEAR(SteepnessOf(matrix, index), static_cast<double>(reference::Steepness(w, dij)),
                    1e-12)
            << (dij ? "Dij" : "Pij");
    }
    const Linearity linearity = LinearityOf(matrix);
    EXPECT_NEAR(linearity.h, static_cast<double>(reference::LandauH(reference::LandauScores(w))),
                1e-12);
    EXPECT_NEAR(linearity.hPrime, static_cast<double>(reference::HPrime(w)), 1e-12);

    const TriangleTransitivity transitivity = TriangleTransitivityOf(matrix);
    const reference::Triangles triangles = reference::CountTriangles(w);
    EXPECT_EQ(transitivity.transitive, triangles.transitive);
    EXPECT_EQ(transitivity.cyclic, triangles.cyclic);
    // Ties and TwoIndividuals come here: a tied dyad or the lack of a third individual leaves no
    // triangle, and a share of 0 out of 0 must be absent, not a number.
    if (triangles.transitive + triangles.cyclic == 0) {
        EXPECT_FALSE(transitivity.pt);
        EXPECT_FALSE(transitivity.tTri);
    } else {
        const double pt =
            static_cast<double>(triangles.transitive) / (triangles.transitive + triangles.cyclic);
        ASSERT_TRUE(transitivity.pt && transitivity.tTri);
        EXPECT_DOUBLE_EQ(*transitivity.pt, pt);
        // Rescales the share so that 3/4, the value expected of random outcomes, gives 0 and full
        // transitivity gives 1. UnknownDyads has one triangle of each kind: pt = 1/2 and tTri = 4
        // * (0.5 - 0.75) = -1.
        EXPECT_DOUBLE_EQ(*transitivity.tTri, 4 * (pt - 0.75));
    }
}

INSTANTIATE_TEST_SUITE_P(Hierarchy, HandMatrices, testing::ValuesIn(kHandMatrices),
                         [](const auto& suite) { return suite.param.name; });

// Matrices of the sizes real groups have, with every kind of dyad: the
// fast arithmetic keeps to the definitions within 1e-9 however many terms
// the sums have.
TEST(HierarchyMeasures, LargeMatricesKeepToTheDefinitions)
{
    for (const int n : {12, 35, 99}) {
        RandomStream random(static_cast<std::uint64_t>(n));
        Matrix w(static_cast<std::size_t>(n), std::vector<std::int64_t>(n, 0));
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                if (random.UniformInteger(3) == 0)
                    continue; // unknown
                // Can be 0 as well, which makes the dyad unknown just as the skip above does.
                const auto contests = static_cast<std::int64_t>(random.UniformInteger(9));
                const auto won = static_cast<std::int64_t>(
                    random.UniformInteger(static_cast<std::uint64_t>(contests) + 1));
                // For i in the first quarter the larger share goes to i, so these individuals
                // never lose a dyad to a later one: 2 wins of 7 become 5, and j gets the other 2.
                // A triangle with one of them is therefore never cyclic; cycles come from the
                // random rest.
                w[i][j] = i < n / 4 ? std::max(won, contests - won) : won; // a steep top
                w[j][i] = contests - w[i][j];
            }
        const WinMatrix matrix = test::WinMatrixFrom(w);
        for (const bool dij : {true, false})
            EXPECT_NEAR(SteepnessOf(matrix, dij ? DyadicIndex::Dij : DyadicIndex::Pij),
                        static_cast<double>(reference::Steepness(w, dij)), 1e-9)
                << n;
        const Linearity linearity = LinearityOf(matrix);
        EXPECT_NEAR(linearity.h,
                    static_cast<double>(reference::LandauH(reference::LandauScores(w))), 1e-9);
        EXPECT_NEAR(linearity.hPrime, static_cast<double>(reference::HPrime(w)), 1e-9);
        const reference::Triangles triangles = reference::CountTriangles(w);
        const TriangleTransitivity transitivity = TriangleTransitivityOf(matrix);
        EXPECT_EQ(transitivity.transitive, triangles.transitive) << n;
        EXPECT_EQ(transitivity.cyclic, triangles.cyclic) << n;
        EXPECT_GT(triangles.cyclic, 0) << "a case the counting must tell apart";
    }
}

// Values worked out by hand from the definitions.
TEST(HierarchyMeasures, HandWorkedValues)
{
    // Two individuals, 3:1. Dij: 0.7 and 0.3, DS +-0.4, NormDS 0.7 and 0.3;
    // Pij: 0.75, DS +-0.5, NormDS 0.75 and 0.25. h = 12/6 (1/4 + 1/4) = 1.
    const WinMatrix two = test::WinMatrixFrom({{0, 3}, {1, 0}});
    // Dij = (3 + 0.5) / (4 + 1) = 0.7. DS = w + w2 - l - l2 = 0.7 + 0.7 * 0.3 - 0.3 - 0.3 * 0.7 =
    // 0.4, and NormDS = (DS + n(n - 1)/2) / n = (0.4 + 1) / 2 = 0.7.
    const DavidsScores dij = DavidsScoresOf(two, DyadicIndex::Dij);
    EXPECT_NEAR(dij.ds[0], 0.4, 1e-15);
    EXPECT_NEAR(dij.normDs[1], 0.3, 1e-15);
    EXPECT_NEAR(SteepnessOf(two, DyadicIndex::Dij), 0.4, 1e-15);
    EXPECT_NEAR(SteepnessOf(two, DyadicIndex::Pij), 0.5, 1e-15);
    EXPECT_EQ(LinearityOf(two).h, 1.0);
    EXPECT_FALSE(TriangleTransitivityOf(two).pt);

    // A 3-cycle of single wins: every DS is 0, NormDS 1, steepness 0; h = 0;
    // its one triangle is cyclic: P_t = 0, t_tri = -3.
    const WinMatrix cycle = test::WinMatrixFrom({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
    EXPECT_NEAR(SteepnessOf(cycle, DyadicIndex::Dij), 0.0, 1e-15);
    EXPECT_EQ(LinearityOf(cycle).h, 0.0);
    EXPECT_EQ(*TriangleTransitivityOf(cycle).tTri, -3.0);

    // A linear order of single wins, Pij: DS 3, 0, -3; NormDS 2, 1, 0; slope 1.
    const WinMatrix line = test::WinMatrixFrom({{0, 1, 1}, {0, 0, 1}, {0, 0, 0}});
    // The first individual has w = 2 and w2 = 1, the second w = l = 1, the last l = 2 and l2 = 1.
    // The terms are whole numbers, so exact equality can be asked for.
    EXPECT_EQ(DavidsScoresOf(line, DyadicIndex::Pij).ds, (std::vector<double>{3, 0, -3}));
    EXPECT_NEAR(SteepnessOf(line, DyadicIndex::Pij), 1.0, 1e-15);
    EXPECT_EQ(LinearityOf(line).h, 1.0);
    EXPECT_EQ(*TriangleTransitivityOf(line).tTri, 1.0);

    // Nobody fought: every v_i is (n - 1)/2, h = 0 and h' = 6u / (n^3 - n) = 1.
    const Linearity none = LinearityOf(test::WinMatrixFrom({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(none.h, 0.0);
    // With n = 3 all u = 3 dyads are unknown, so the term added to h = 0 is 6 * 3 / (27 - 3) = 18
    // / 24 = 0.75.
    EXPECT_DOUBLE_EQ(none.hPrime, 0.75);
}

// The steepness does not depend on how tied scores are ranked, nor on the
// order of the individuals in the matrix.
TEST(HierarchyMeasures, SteepnessIgnoresTheOrderOfIndividualsAndTies)
{
    // The same values in another order, with ties at 2.0 and 0.5. Sorted they are 2, 2, 1, 0.5,
    // 0.5 on ranks 1 to 5, with slope -4.5 / 10, so the steepness is 0.45 whichever of two equal
    // scores gets the better rank.
    std::vector<double> scores{2.0, 0.5, 2.0, 1.0, 0.5};
    std::vector<double> reordered{0.5, 2.0, 1.0, 0.5, 2.0};
    EXPECT_DOUBLE_EQ(RankSlopeSteepness(scores), RankSlopeSteepness(reordered));
    const Matrix w = kHandMatrices.back().wins;
    Matrix swapped = w;
    // Rows and columns must both be swapped for individuals 0 and 3 to trade labels only; rows
    // alone would credit wins against the wrong opponents. The sums then run in another order,
    // hence the small tolerance below.
    std::swap(swapped[0], swapped[3]);
    for (auto& row : swapped)
        std::swap(row[0], row[3]);
    EXPECT_NEAR(SteepnessOf(test::WinMatrixFrom(w), DyadicIndex::Dij),
                SteepnessOf(test::WinMatrixFrom(swapped), DyadicIndex::Dij), 1e-14);
}

TEST(HierarchyMeasures, DyadCountsAndRowsInTheirOrder)
{
    // Entries are picked by position, 4 for NeverFought and 2 for Ties below, so reordering
    // kHandMatrices breaks this test. The last individual of NeverFought met nobody, and its 3
    // dyads are the unknown ones.
    const DyadCounts neverFought = CountDyads(test::WinMatrixFrom(kHandMatrices[4].wins));
    EXPECT_EQ(neverFought.dominance, 3);
    EXPECT_EQ(neverFought.tied, 0);
    EXPECT_EQ(neverFought.unknown, 3);

    const WinMatrix ties = test::WinMatrixFrom(kHandMatrices[2].wins);
    // With 0 randomizations the measures are still computed, but expected and pValue stay empty in
    // each row.
    const HierarchyMeasures measures = MeasureHierarchy(ties, {0, 1, 1});
    EXPECT_EQ(measures.dyads.dominance, 2);
    EXPECT_EQ(measures.dyads.tied, 1);
    EXPECT_EQ(measures.dyads.unknown, 0);
    const std::vector<MeasureRow> rows = MeasureRows(measures);
    const std::vector<std::string> names{"steepness_dij",   "steepness_pij", "landau_h",
                                         "devries_h_prime", "triangle_pt",   "triangle_ttri"};
    // Stops the test on a wrong count, since the loop and the lines after it read rows by index: 2
    // is h, 3 is h', 4 and 5 are the triangle figures.
    ASSERT_EQ(rows.size(), names.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].name, names[k]);
        EXPECT_FALSE(rows[k].expected) << "no randomizations";
        EXPECT_FALSE(rows[k].pValue) << "no randomizations";
    }
    // v = (1.5, 1.5, 0): h = 12/24 (1/4 + 1/4 + 1) = 0.75; no unknown dyad.
    EXPECT_DOUBLE_EQ(*rows[2].value, 0.75);
    EXPECT_EQ(*rows[3].value, *rows[2].value);
    EXPECT_FALSE(rows[4].value) << "the tied dyad leaves no triangle";
    EXPECT_FALSE(rows[5].value);
}

} // namespace
} // namespace tallymere
