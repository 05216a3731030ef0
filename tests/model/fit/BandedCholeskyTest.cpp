#include "common/RandomStream.h"
#include "fit/Augmentation.h"
#include "fit/BandedCholesky.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace tallymere
{
namespace
{

// A random symmetric positive definite matrix with the given band, both as
// a band and densely: B B' + I for a random lower-banded B has the band of B.
struct BandedCase {
    int n;
    int bandwidth;
};

struct BothForms {
    BandedMatrix band;
    SquareMatrix dense;
};

BothForms RandomBandedPrecision(const BandedCase& c, std::uint64_t seed)
{
    RandomStream random(seed);
    // Only the half band of B: B B' then has bandwidth 2 * half <= bandwidth.
    const int half = c.bandwidth / 2;
    SquareMatrix b(c.n);
    for (int i = 0; i < c.n; ++i)
        for (int j = std::max(0, i - half); j <= i; ++j)
            b(i, j) = random.Normal();
    BothForms forms{BandedMatrix(c.n, c.bandwidth), SquareMatrix(c.n)};
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j <= i; ++j) {
            double sum = i == j ? 1.0 : 0.0;
            for (int k = 0; k <= j; ++k)
                sum += b(i, k) * b(j, k);
            // An odd bandwidth gets one more diagonal of its own.
            if (i - j == c.bandwidth && c.bandwidth % 2 == 1)
                sum += 0.1 * random.Normal();
            forms.dense(i, j) = sum;
            forms.dense(j, i) = sum;
            if (i - j <= c.bandwidth)
                forms.band.At(i, j) = sum;
        }
    return forms;
}

class BandedCholeskyCases : public testing::TestWithParam<BandedCase>
{
};

// The band's factor, solves, determinant and Gaussian draw are the dense
// ones of Augmentation.h, entry for entry.
TEST_P(BandedCholeskyCases, AgreesWithTheDenseFactorisation)
{
    const BandedCase c = GetParam();
    BothForms forms = RandomBandedPrecision(c, 17 + static_cast<std::uint64_t>(c.n * 31 + c.bandwidth));
    ASSERT_TRUE(CholeskyInPlace(forms.dense));
    ASSERT_TRUE(FactorBanded(forms.band));
    double logDeterminant = 0.0;
    for (int i = 0; i < c.n; ++i) {
        logDeterminant += 2.0 * std::log(forms.dense(i, i));
        for (int j = 0; j <= i; ++j) {
            if (i - j <= c.bandwidth)
                EXPECT_NEAR(forms.band.At(i, j), forms.dense(i, j), 1e-10) << i << "," << j;
            else
                EXPECT_NEAR(forms.dense(i, j), 0.0, 1e-10) << "outside the band " << i << "," << j;
        }
    }
    EXPECT_NEAR(BandedLogDeterminant(forms.band), logDeterminant, 1e-9);

    RandomStream values(5);
    std::vector<double> shift(static_cast<std::size_t>(c.n));
    for (double& value : shift)
        value = values.Normal();
    std::vector<double> lower = shift;
    std::vector<double> denseLower = shift;
    SolveBandedLower(forms.band, lower);
    SolveLowerInPlace(forms.dense, denseLower);
    for (int i = 0; i < c.n; ++i)
        EXPECT_NEAR(lower[static_cast<std::size_t>(i)], denseLower[static_cast<std::size_t>(i)],
                    1e-10);

    // L^-T L^-1 b solves Q x = b.
    std::vector<double> solved = lower;
    SolveBandedUpper(forms.band, solved);
    const BothForms original =
        RandomBandedPrecision(c, 17 + static_cast<std::uint64_t>(c.n * 31 + c.bandwidth));
    for (int i = 0; i < c.n; ++i) {
        double product = 0.0;
        for (int j = 0; j < c.n; ++j)
            product += original.dense(i, j) * solved[static_cast<std::size_t>(j)];
        EXPECT_NEAR(product, shift[static_cast<std::size_t>(i)], 1e-9);
    }

    RandomStream bandStream(99);
    RandomStream denseStream(99);
    std::vector<double> banded;
    std::vector<double> dense;
    DrawFromBandedPrecision(forms.band, shift, bandStream, banded);
    DrawFromPrecision(forms.dense, shift, denseStream, dense);
    ASSERT_EQ(banded.size(), dense.size());
    for (std::size_t i = 0; i < dense.size(); ++i)
        EXPECT_NEAR(banded[i], dense[i], 1e-10);
}

INSTANTIATE_TEST_SUITE_P(BandedCholesky, BandedCholeskyCases,
                         testing::Values(BandedCase{1, 0}, BandedCase{7, 0}, BandedCase{12, 2},
                                         BandedCase{12, 5}, BandedCase{9, 8}, BandedCase{40, 6}));

TEST(BandedCholesky, RefusesAMatrixThatIsNotPositiveDefinite)
{
    BandedMatrix indefinite(3, 1);
    indefinite.At(0, 0) = 1.0;
    indefinite.At(1, 0) = 2.0; // [[1, 2], [2, 1]] has a negative eigenvalue
    indefinite.At(1, 1) = 1.0;
    indefinite.At(2, 2) = 1.0;
    EXPECT_FALSE(FactorBanded(indefinite));

    BandedMatrix notFinite(2, 1);
    notFinite.At(0, 0) = 1.0;
    notFinite.At(1, 1) = std::nan("");
    EXPECT_FALSE(FactorBanded(notFinite));
}

} // namespace
} // namespace tallymere
