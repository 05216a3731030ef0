// The regression update of the dominance sampler against the model written
// out in covariance form: a priori beta ~ N(0, b^2 I) and d = X beta + e
// with e ~ N(0, sigma^2 I), so (d, beta) is Gaussian with covariance
//     [ sigma^2 I + b^2 XX'    b^2 X ]
//     [ b^2 X'                 b^2 I ]
// and the augmentation multiplies its density by exp(-d'Qd/2 + c'd).

#include "fit/StrengthRegression.h"

#include "DenseMatrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace tallymere
{
namespace
{

using RealMatrix = test::Matrix;

constexpr double kB = kCoefficientPriorSd;

// Five individuals, the last without contests; two terms.
const RealMatrix kX = {{0.9, 0.0}, {-1.2, 1.0}, {0.3, 1.0}, {0.0, 0.0}, {1.1, 1.0}};
constexpr int kN = 5;
constexpr int kP = 2;

// Q and c as an augmentation leaves them: a weight per pair that met
// (Polya-Gamma or meeting counts) times x x' for x = e_i - e_j.
RealMatrix AugmentedPrecision()
{
    RealMatrix q(kN, std::vector<double>(kN, 0.0));
    const struct {
        int i, j;
        double weight;
    } pairs[] = {{0, 1, 1.3}, {0, 2, 0.4}, {1, 2, 0.9}, {2, 3, 2.0}, {0, 3, 0.5}};
    for (const auto& p : pairs) {
        q[p.i][p.i] += p.weight;
        q[p.j][p.j] += p.weight;
        q[p.i][p.j] -= p.weight;
        q[p.j][p.i] -= p.weight;
    }
    return q;
}
const std::vector<double> kShift = {1.2, -0.7, 0.4, -0.9, 0.0};

StrengthPredictors Predictors()
{
    StrengthPredictors x;
    x.individuals = kN;
    x.terms = kP;
    for (const auto& row : kX)
        x.values.insert(x.values.end(), row.begin(), row.end());
    return x;
}

SquareMatrix LowerTriangle(const RealMatrix& full)
{
    SquareMatrix lower(static_cast<int>(full.size()));
    for (int i = 0; i < lower.n; ++i)
        for (int j = 0; j <= i; ++j)
            lower(i, j) = full[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return lower;
}

// The prior covariance of d alone, sigma^2 I + b^2 XX'.
RealMatrix StrengthCovariance(double sigma)
{
    RealMatrix covariance = test::Product(kX, test::Transposed(kX));
    for (std::size_t i = 0; i < kN; ++i) {
        for (std::size_t j = 0; j < kN; ++j)
            covariance[i][j] *= kB * kB;
        covariance[i][i] += sigma * sigma;
    }
    return covariance;
}

// The Gaussian of (d, beta) given sigma and the augmentation.
struct Gaussian {
    std::vector<double> mean;
    RealMatrix covariance;
};

Gaussian ConditionalOfStrengthsAndCoefficients(double sigma)
{
    const std::size_t size = kN + kP;
    RealMatrix prior(size, std::vector<double>(size, 0.0));
    const RealMatrix strengths = StrengthCovariance(sigma);
    for (std::size_t i = 0; i < kN; ++i) {
        for (std::size_t j = 0; j < kN; ++j)
            prior[i][j] = strengths[i][j];
        for (std::size_t k = 0; k < kP; ++k)
            prior[i][kN + k] = prior[kN + k][i] = kB * kB * kX[i][k];
    }
    for (std::size_t k = 0; k < kP; ++k)
        prior[kN + k][kN + k] = kB * kB;
    RealMatrix precision = test::Inverse(prior);
    const RealMatrix q = AugmentedPrecision();
    for (std::size_t i = 0; i < kN; ++i)
        for (std::size_t j = 0; j < kN; ++j)
            precision[i][j] += q[i][j];
    Gaussian result;
    result.covariance = test::Inverse(precision);
    std::vector<double> shift = kShift;
    shift.resize(size, 0.0);
    result.mean = test::Product(result.covariance, shift);
    return result;
}

// log p(log sigma | augmentation) up to a constant: the half-normal prior
// (sd s), the Jacobian sigma, and the integral of exp(-d'Qd/2 + c'd)
// against N(d; 0, S), S = sigma^2 I + b^2 XX', which is
// |S|^-1/2 |Q + S^-1|^-1/2 exp(c'(Q + S^-1)^-1 c / 2).
double ReferenceLogDensity(double logSigma, double s)
{
    const double sigma = std::exp(logSigma);
    const RealMatrix covariance = StrengthCovariance(sigma);
    RealMatrix posterior = test::Inverse(covariance);
    const RealMatrix q = AugmentedPrecision();
    for (std::size_t i = 0; i < kN; ++i)
        for (std::size_t j = 0; j < kN; ++j)
            posterior[i][j] += q[i][j];
    const std::vector<double> solved = test::Product(test::Inverse(posterior), kShift);
    double quadratic = 0.0;
    for (std::size_t i = 0; i < kN; ++i)
        quadratic += kShift[i] * solved[i];
    return -0.5 * sigma * sigma / (s * s) + logSigma - 0.5 * test::LogAbsDeterminant(covariance) -
           0.5 * test::LogAbsDeterminant(posterior) + 0.5 * quadratic;
}

class Regression : public testing::Test
{
protected:
    Regression() : augmented_(LowerTriangle(AugmentedPrecision())), regression_(Predictors(), 0.8)
    {
        regression_.SetAugmentation(augmented_, kShift);
    }

    SquareMatrix augmented_;
    StrengthRegression regression_;
};

TEST_F(Regression, DrawsStrengthsAndCoefficientsFromTheirGaussianConditional)
{
    for (const double sigma : {0.05, 0.8, 4.0}) {
        SCOPED_TRACE(sigma);
        const Gaussian exact = ConditionalOfStrengthsAndCoefficients(sigma);
        ASSERT_TRUE(std::isfinite(regression_.FactorAt(std::log(sigma))));
        constexpr int kDraws = 100000;
        constexpr std::size_t kSize = kN + kP;
        std::vector<double> sum(kSize, 0.0);
        RealMatrix products(kSize, std::vector<double>(kSize, 0.0));
        RandomStream random(RandomStream::StreamSeed(31, static_cast<std::uint64_t>(sigma * 100)));
        std::vector<double> d, beta;
        for (int k = 0; k < kDraws; ++k) {
            regression_.DrawStrengths(random, d, beta);
            ASSERT_EQ(d.size(), std::size_t{kN});
            ASSERT_EQ(beta.size(), std::size_t{kP});
            std::vector<double> draw = d;
            draw.insert(draw.end(), beta.begin(), beta.end());
            for (std::size_t i = 0; i < kSize; ++i) {
                const double centred = draw[i] - exact.mean[i];
                sum[i] += centred;
                for (std::size_t j = 0; j <= i; ++j)
                    products[i][j] += centred * (draw[j] - exact.mean[j]);
            }
        }
        // 5 standard errors; the covariances' from the Gaussian's fourth
        // moments.
        for (std::size_t i = 0; i < kSize; ++i) {
            const double variance = exact.covariance[i][i];
            EXPECT_NEAR(sum[i] / kDraws, 0.0, 5.0 * std::sqrt(variance / kDraws)) << "mean " << i;
            for (std::size_t j = 0; j <= i; ++j) {
                const double c = exact.covariance[i][j];
                const double error =
                    std::sqrt((variance * exact.covariance[j][j] + c * c) / kDraws);
                EXPECT_NEAR(products[i][j] / kDraws, c, 5.0 * error)
                    << "covariance " << i << "," << j;
            }
        }
    }
}

TEST_F(Regression, DensityOfLogSigmaIsTheMarginalGivenTheAugmentation)
{
    const double origin = regression_.FactorAt(0.0);
    const double referenceOrigin = ReferenceLogDensity(0.0, 0.8);
    for (const double logSigma : {-6.0, -2.5, -0.4, 0.9, 2.0}) {
        EXPECT_NEAR(regression_.FactorAt(logSigma) - origin,
                    ReferenceLogDensity(logSigma, 0.8) - referenceOrigin, 1e-9)
            << "log sigma " << logSigma;
    }
    // Beyond what a double holds the density is 0 and nothing is factored.
    EXPECT_EQ(regression_.FactorAt(400.0), -INFINITY);
}

// Long runs of the slice update alone, with the augmentation fixed, against
// the moments of log sigma by quadrature of the reference density: any
// width must leave it invariant, including one so small that the stepping
// out stops at its limit.
TEST_F(Regression, SliceUpdateLeavesTheConditionalOfLogSigmaInvariant)
{
    double total = 0.0, first = 0.0, second = 0.0;
    const double step = 1e-3;
    for (double u = -12.0; u < 4.0; u += step) {
        const double w = std::exp(ReferenceLogDensity(u, 0.8));
        total += w;
        first += w * u;
        second += w * u * u;
    }
    const double mean = first / total;
    const double variance = second / total - mean * mean;

    for (const double width : {0.01, 1.0, 25.0}) {
        SCOPED_TRACE(width);
        RandomStream random(RandomStream::StreamSeed(47, static_cast<std::uint64_t>(width * 100)));
        constexpr int kBatches = 100;
        constexpr int kBatchLength = 1000;
        std::vector<double> batchMeans, batchSquares;
        double u = 1.5; // off the mode: the run must find its way
        for (int b = 0; b < kBatches; ++b) {
            double s1 = 0.0, s2 = 0.0;
            for (int k = 0; k < kBatchLength; ++k) {
                u = regression_.SliceLogSigma(u, width, random);
                s1 += u;
                s2 += (u - mean) * (u - mean);
            }
            batchMeans.push_back(s1 / kBatchLength);
            batchSquares.push_back(s2 / kBatchLength);
        }
        for (const auto& [what, batches, exact] :
             {std::tuple{"mean", batchMeans, mean},
              std::tuple{"variance", batchSquares, variance}}) {
            double average = 0.0;
            for (const double x : batches)
                average += x / kBatches;
            double spread = 0.0;
            for (const double x : batches)
                spread += (x - average) * (x - average);
            const double error = std::sqrt(spread / (kBatches - 1) / kBatches);
            EXPECT_NEAR(average, exact, 5.0 * error) << what;
        }
    }
}

} // namespace
} // namespace tallymere
