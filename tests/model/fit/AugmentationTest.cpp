#include "fit/Augmentation.h"

#include "DenseMatrix.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace tallymere
{
namespace
{

// Moments of many draws. Each check allows 5 standard errors, estimated from
// the draws themselves: a correct sampler fails one check with probability
// below 1e-6, and the seeds are fixed, so the outcome never changes by chance.
struct Moments {
    double mean = 0.0;
    double variance = 0.0;
    double meanError = 0.0;     // standard error of `mean`
    double varianceError = 0.0; // standard error of `variance`
};

template <typename Draw> Moments MomentsOf(int count, Draw draw)
{
    std::vector<double> values(static_cast<std::size_t>(count));
    double sum = 0.0;
    for (double& value : values) {
        value = draw();
        sum += value;
    }
    Moments moments;
    moments.mean = sum / count;
    double second = 0.0;
    double fourth = 0.0;
    for (const double value : values) {
        const double centred = (value - moments.mean) * (value - moments.mean);
        second += centred;
        fourth += centred * centred;
    }
    moments.variance = second / (count - 1);
    moments.meanError = std::sqrt(moments.variance / count);
    moments.varianceError =
        std::sqrt((fourth / count - moments.variance * moments.variance) / count);
    return moments;
}

constexpr double kAllowedErrors = 5.0;
constexpr int kAugmentationDraws = 200000;

double PolyaGammaMean(double z)
{
    return z == 0.0 ? 0.25 : std::tanh(0.5 * z) / (2.0 * z);
}

double PolyaGammaVariance(double z)
{
    if (z == 0.0)
        return 1.0 / 24.0;
    const double c = std::cosh(0.5 * z);
    return (std::sinh(z) - z) / (4.0 * z * z * z * c * c);
}

// E[exp(-t w)] for w ~ PG(1, z).
double PolyaGammaLaplace(double z, double t)
{
    return std::cosh(0.5 * z) / std::cosh(std::sqrt(0.5 * (0.5 * z * z + t)));
}

TEST(PolyaGamma, MeanVarianceAndLaplaceTransformMatchTheClosedForms)
{
    // 0 and 1.5 use the exponential-or-tilted-chi-square side of the inverse
    // Gaussian proposal, 4 and 12 the other side (z/2 above 1/0.64); -4 must
    // equal 4 in law. At 100 the weight of the proposal's exponential piece
    // underflows to 0.
    for (const double z : {0.0, 1.5, 4.0, -4.0, 12.0, 100.0}) {
        SCOPED_TRACE(z);
        RandomStream random(RandomStream::StreamSeed(11, static_cast<std::uint64_t>(z + 100)));
        std::vector<double> draws;
        const Moments moments = MomentsOf(kAugmentationDraws, [&] {
            draws.push_back(DrawPolyaGamma1(z, random));
            return draws.back();
        });
        EXPECT_NEAR(moments.mean, PolyaGammaMean(z), kAllowedErrors * moments.meanError);
        EXPECT_NEAR(moments.variance, PolyaGammaVariance(z),
                    kAllowedErrors * moments.varianceError);
        // Large t weighs the small values, where the other half of the
        // piecewise series applies.
        for (const double t : {2.0, 40.0}) {
            const Moments laplace =
                MomentsOf(kAugmentationDraws,
                          [&, k = std::size_t{0}]() mutable { return std::exp(-t * draws[k++]); });
            EXPECT_NEAR(laplace.mean, PolyaGammaLaplace(z, t), kAllowedErrors * laplace.meanError)
                << "t = " << t;
        }
        for (const double value : draws)
            ASSERT_GT(value, 0.0);
    }
}

// The log posterior of one strength at `value` straight from the model:
// prior N(0, 1/priorPrecision) and a logistic F(gap) per contest won or lost.
struct Opponent {
    double strength;
    std::int64_t winsAgainst; // contests the moving individual won against it
    std::int64_t lossesTo;
};

double LogLogistic(double x)
{
    return x >= 0.0 ? -std::log1p(std::exp(-x)) : x - std::log1p(std::exp(x));
}

double ReferenceLogPosterior(double value, double priorPrecision,
                             const std::vector<Opponent>& opponents)
{
    double sum = -0.5 * priorPrecision * value * value;
    for (const Opponent& o : opponents)
        sum += static_cast<double>(o.winsAgainst) * LogLogistic(value - o.strength) +
               static_cast<double>(o.lossesTo) * LogLogistic(o.strength - value);
    return sum;
}

// A Metropolis decision with uniform `u` accepts exactly when u is below the
// posterior ratio exp(logRatio): just below it accepts, just above it
// refuses (a ratio beyond 1 always accepts, one below 1e-300 never does).
template <typename Accepts> void ExpectAcceptsExactlyBelow(double logRatio, const Accepts& accepts)
{
    if (logRatio < std::log(1e-300)) {
        EXPECT_FALSE(accepts(1e-300)) << "log ratio " << logRatio;
        return;
    }
    constexpr double kMargin = 1e-7; // in the log ratio: rounding stays far below
    if (logRatio > -kMargin) {
        EXPECT_TRUE(accepts(1.0 - 1e-12)) << "log ratio " << logRatio;
        return;
    }
    EXPECT_TRUE(accepts(std::exp(logRatio - kMargin))) << "log ratio " << logRatio;
    EXPECT_FALSE(accepts(std::exp(logRatio + kMargin))) << "log ratio " << logRatio;
}

TEST(LogisticMove, AcceptsExactlyBelowThePosteriorRatio)
{
    struct Case {
        const char* name;
        double current;
        double proposal;
        std::vector<Opponent> opponents;
        bool lastIsFocal; // the last opponent is the focal individual (d = 0)
    };
    std::vector<Opponent> crowd; // many opponents: the running product is folded
    for (int k = 0; k < 300; ++k)
        crowd.push_back({0.01 * (k % 37) - 0.2, k % 3, 2 - k % 3});
    const Case cases[] = {
        {"one win, moving up", 0.3, 0.9, {{-0.5, 1, 0}}, false},
        {"one loss, moving up", 0.3, 0.9, {{-0.5, 0, 1}}, false},
        {"mixed record, moving down", 1.2, -0.4, {{0.4, 3, 2}, {-1.1, 0, 4}, {2.0, 5, 0}}, false},
        {"against the focal individual", -0.2, 0.5, {{1.0, 2, 1}, {0.0, 1, 3}}, true},
        {"many meetings, long step (log form)", 0.0, 1.5, {{0.2, 400, 380}}, false},
        {"hundreds of opponents", -0.3, 0.6, crowd, false},
        {"far apart strengths", 250.0, 251.0, {{-250.0, 2, 0}, {240.0, 0, 1}}, false},
    };
    constexpr double kPriorPrecision = 1.0 / (1.5 * 1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LogisticOpponent> opponents;
        std::vector<double> expStrength;
        std::int64_t wins = 0;
        for (std::size_t k = 0; k < c.opponents.size(); ++k) {
            const Opponent& o = c.opponents[k];
            const bool focal = c.lastIsFocal && k + 1 == c.opponents.size();
            opponents.push_back(
                {focal ? -1 : static_cast<int>(expStrength.size()), o.winsAgainst + o.lossesTo});
            if (!focal)
                expStrength.push_back(std::exp(o.strength));
            wins += o.winsAgainst;
        }
        const double logRatio = ReferenceLogPosterior(c.proposal, kPriorPrecision, c.opponents) -
                                ReferenceLogPosterior(c.current, kPriorPrecision, c.opponents);
        const auto accepts = [&](double uniform) {
            return AcceptLogisticMove(c.current, c.proposal, kPriorPrecision, 0.0, wins, opponents,
                                      expStrength, uniform);
        };
        ExpectAcceptsExactlyBelow(logRatio, accepts);
    }
}

double ReferenceNormalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

// log Phi(x) in long double, whose range holds Phi far beyond where a
// double's underflows.
double ReferenceLogNormalCdf(double x)
{
    const long double half = 0.5L;
    return static_cast<double>(std::log(
        half * std::erfc(-static_cast<long double>(x) / std::sqrt(static_cast<long double>(2)))));
}

TEST(ProbitMove, AcceptsExactlyBelowThePosteriorRatio)
{
    struct Case {
        const char* name;
        double logPriorRatio;
        std::vector<NormalCdfRatio> factors; // the Cdf fields are filled in below
    };
    std::vector<NormalCdfRatio> crowd; // many factors: the running product is folded
    for (int k = 0; k < 300; ++k)
        crowd.push_back({-1.0 + 0.01 * (k % 29), -0.2 + 0.01 * (k % 31), 0.0, 0.0, 1 + k % 3});
    const Case cases[] = {
        {"one win, moving up", -0.1, {{0.2, 0.8, 0, 0, 1}}},
        {"one loss, moving up", -0.1, {{-0.2, -0.8, 0, 0, 1}}},
        {"several pairings", 0.3, {{1.1, 0.4, 0, 0, 2}, {-0.5, 0.2, 0, 0, 3}, {2.5, 1.9, 0, 0, 1}}},
        {"many meetings (log form)", 0.0, {{0.1, 0.3, 0, 0, 500}, {-0.1, -0.3, 0, 0, 480}}},
        {"a ratio beyond 1e8 (log form)", -2.0, {{-8.0, 0.5, 0, 0, 1}}},
        {"far in the lower tail (log form)", -1.0, {{-45.0, -44.0, 0, 0, 2}}},
        {"into the far tail (log form)", 0.5, {{-1.0, -60.0, 0, 0, 1}}},
        {"hundreds of factors", -0.5, crowd},
        {"a prior ratio beyond exp's range", 800.0, {{0.5, -0.5, 0, 0, 1}}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        double logRatio = c.logPriorRatio;
        for (NormalCdfRatio& factor : c.factors) {
            factor.currentCdf = ReferenceNormalCdf(factor.current);
            factor.proposedCdf = ReferenceNormalCdf(factor.proposed);
            logRatio +=
                static_cast<double>(factor.count) *
                (ReferenceLogNormalCdf(factor.proposed) - ReferenceLogNormalCdf(factor.current));
        }
        const auto accepts = [&](double uniform) {
            return AcceptProbitMove(c.logPriorRatio, c.factors, uniform);
        };
        ExpectAcceptsExactlyBelow(logRatio, accepts);
    }
}

double NormalDensity(double x)
{
    return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi);
}

TEST(NormalAboveZero, MomentsMatchTheTruncatedNormal)
{
    // -8 and -2 take the exponential proposal, 0 and 2.5 plain rejection.
    for (const double mean : {-8.0, -2.0, -0.1, 0.0, 2.5}) {
        SCOPED_TRACE(mean);
        RandomStream random(RandomStream::StreamSeed(23, static_cast<std::uint64_t>(mean + 100)));
        bool allPositive = true;
        const Moments moments = MomentsOf(kAugmentationDraws, [&] {
            const double x = DrawNormalAboveZero(mean, random);
            allPositive = allPositive && x > 0.0;
            return x;
        });
        const double ratio = NormalDensity(mean) / ReferenceNormalCdf(mean);
        EXPECT_TRUE(allPositive);
        EXPECT_NEAR(moments.mean, mean + ratio, kAllowedErrors * moments.meanError);
        EXPECT_NEAR(moments.variance, 1.0 - mean * ratio - ratio * ratio,
                    kAllowedErrors * moments.varianceError);
    }
}

// The Kolmogorov-Smirnov distance between the draws and the distribution
// function `cdf`.
template <typename Cdf> double KolmogorovDistance(std::vector<double> draws, Cdf cdf)
{
    std::sort(draws.begin(), draws.end());
    const auto count = static_cast<double>(draws.size());
    double distance = 0.0;
    for (std::size_t k = 0; k < draws.size(); ++k) {
        const double expected = cdf(draws[k]);
        distance = std::max({distance, std::fabs(static_cast<double>(k + 1) / count - expected),
                             std::fabs(static_cast<double>(k) / count - expected)});
    }
    return distance;
}

// sqrt(n) times the KS distance of a correct sampler exceeds this with
// probability about 2 exp(-2 * 2.7^2) < 1e-6.
constexpr double kKolmogorovBound = 2.7;
constexpr int kKolmogorovDraws = 40000;

double UpperNormalTail(double x)
{
    return 0.5 * std::erfc(x / std::numbers::sqrt2);
}

// The standard normal's distribution function cut to (lower, upper), written
// with the tail on the interval's side, so that it keeps its precision as
// far out as 30.
double TruncatedNormalCdf(double x, double lower, double upper)
{
    if (lower >= 0.0)
        return (UpperNormalTail(lower) - UpperNormalTail(x)) /
               (UpperNormalTail(lower) - UpperNormalTail(upper));
    return (ReferenceNormalCdf(x) - ReferenceNormalCdf(lower)) /
           (ReferenceNormalCdf(upper) - ReferenceNormalCdf(lower));
}

TEST(NormalBetween, DrawsFollowTheTruncatedNormalEverywhere)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double lower, upper;
    } cases[] = {
        {"whole line", -kInfinity, kInfinity}, {"wide around 0", -1.0, 2.0},
        {"narrow around 0", -0.3, 0.5},        {"upper half", 0.0, kInfinity},
        {"narrow above 0", 0.5, 0.7},          {"tail cut short", 2.0, 4.0},
        {"narrow in the tail", 2.0, 2.3},      {"far tail", 8.0, kInfinity},
        {"far lower tail", -kInfinity, -30.0}, {"narrow far out", 30.0, 30.01},
        {"cut lower tail", -12.0, -11.5},
    };
    std::uint64_t stream = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RandomStream random(RandomStream::StreamSeed(31, stream++));
        std::vector<double> draws;
        bool allInside = true;
        for (int k = 0; k < kKolmogorovDraws; ++k) {
            const double x = DrawNormalBetween(c.lower, c.upper, random);
            allInside = allInside && x > c.lower && x < c.upper;
            draws.push_back(x);
        }
        EXPECT_TRUE(allInside);
        const double distance = KolmogorovDistance(
            draws, [&](double x) { return TruncatedNormalCdf(x, c.lower, c.upper); });
        EXPECT_LT(distance * std::sqrt(static_cast<double>(kKolmogorovDraws)), kKolmogorovBound);
    }
}

// The Gamma(shape, 1) distribution function for a whole or half-whole
// shape, in closed form: 1 - e^-x sum_{j < k} x^j / j! for shape k, and
// erf(sqrt x) - e^-x sum_{j < k} x^(j + 1/2) / Gamma(j + 3/2) for k + 1/2.
double GammaCdf(double shape, double x)
{
    const bool half = shape != std::floor(shape);
    double term = half ? std::exp(-x) * std::sqrt(x) / std::tgamma(1.5) : std::exp(-x);
    double sum = 0.0;
    for (double j = 0.0; j < std::floor(shape); ++j) {
        sum += term;
        term *= x / (j + (half ? 1.5 : 1.0));
    }
    return (half ? std::erf(std::sqrt(x)) : 1.0) - sum;
}

TEST(Gamma, DrawsFollowTheGammaDistribution)
{
    // 0.5 takes the boost below 1; 125 is the latents' shape for 250 contests.
    for (const double shape : {0.5, 1.0, 2.5, 125.0}) {
        SCOPED_TRACE(shape);
        RandomStream random(RandomStream::StreamSeed(37, static_cast<std::uint64_t>(shape * 2)));
        std::vector<double> draws;
        for (int k = 0; k < kKolmogorovDraws; ++k)
            draws.push_back(DrawGamma(shape, random));
        EXPECT_GT(*std::min_element(draws.begin(), draws.end()), 0.0);
        const double distance =
            KolmogorovDistance(draws, [&](double x) { return GammaCdf(shape, x); });
        EXPECT_LT(distance * std::sqrt(static_cast<double>(kKolmogorovDraws)), kKolmogorovBound);
    }
}

TEST(GaussianFromPrecision, MeanAndCovarianceAreTheFullConditionals)
{
    // A precision as the logit update builds it: prior 1/1.5^2 on the
    // diagonal plus omega-weighted pair terms.
    const std::vector<std::vector<double>> precision = {{0.444 + 1.3 + 0.2, -1.3, -0.2},
                                                        {-1.3, 0.444 + 1.3 + 0.7, -0.7},
                                                        {-0.2, -0.7, 0.444 + 0.9}};
    const std::vector<double> shift = {1.5, -0.5, -2.0};
    const auto covariance = test::Inverse(precision);
    std::vector<double> mean(3, 0.0);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            mean[i] += covariance[i][j] * shift[j];

    SquareMatrix factor(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            factor(i, j) = precision[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    ASSERT_TRUE(CholeskyInPlace(factor));

    // The forward solve alone: L times it gives the shift back.
    std::vector<double> solved = shift;
    SolveLowerInPlace(factor, solved);
    for (int i = 0; i < 3; ++i) {
        double product = 0.0;
        for (int k = 0; k <= i; ++k)
            product += factor(i, k) * solved[static_cast<std::size_t>(k)];
        EXPECT_NEAR(product, shift[static_cast<std::size_t>(i)], 1e-12);
    }

    RandomStream random(5);
    std::vector<std::vector<double>> draws(3);
    std::vector<double> draw;
    for (int k = 0; k < kAugmentationDraws; ++k) {
        DrawFromPrecision(factor, shift, random, draw);
        for (std::size_t i = 0; i < 3; ++i)
            draws[i].push_back(draw[i]);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            SCOPED_TRACE(testing::Message() << "entry " << i << "," << j);
            double sumI = 0.0, sumJ = 0.0, sumIJ = 0.0;
            for (int k = 0; k < kAugmentationDraws; ++k) {
                sumI += draws[i][static_cast<std::size_t>(k)];
                sumJ += draws[j][static_cast<std::size_t>(k)];
                sumIJ +=
                    draws[i][static_cast<std::size_t>(k)] * draws[j][static_cast<std::size_t>(k)];
            }
            const double meanI = sumI / kAugmentationDraws;
            const double sampleCovariance =
                sumIJ / kAugmentationDraws - meanI * (sumJ / kAugmentationDraws);
            const double covarianceError = std::sqrt(
                (covariance[i][i] * covariance[j][j] + covariance[i][j] * covariance[i][j]) /
                kAugmentationDraws);
            EXPECT_NEAR(sampleCovariance, covariance[i][j], kAllowedErrors * covarianceError);
            if (i == j) {
                EXPECT_NEAR(meanI, mean[i],
                            kAllowedErrors * std::sqrt(covariance[i][i] / kAugmentationDraws));
            }
        }
    }
}

TEST(Cholesky, RefusesMatricesThatAreNotPositiveDefinite)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        bool positiveDefinite;
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 1}, true},
        {"singular", {1, 1, 1, 1}, false},
        {"indefinite", {1, 2, 2, 1}, false},
        {"negative diagonal", {-1, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SquareMatrix matrix(2);
        matrix.values = c.values;
        EXPECT_EQ(CholeskyInPlace(matrix), c.positiveDefinite) << c.name;
    }
}

} // namespace
} // namespace tallymere
