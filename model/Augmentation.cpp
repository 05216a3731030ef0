#include "Augmentation.h"

#include <cmath>
#include <numbers>

namespace tallymere
{
namespace
{

constexpr double kPi = std::numbers::pi;
// Where the Jacobi sampler switches from the inverse Gaussian piece to the
// exponential piece of its proposal; 0.64 is the near-optimal point the
// authors give.
constexpr double kSwitchPoint = 0.64;

double NormalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

// The n-th term a_n(x) of the alternating series for the density of J*(1, 0)
// over the first term a_0(x), in the form that converges quickly on each
// side of the switch point: a_n / a_0 = (2n + 1) exp(-(n^2 + n) k) with
// k = pi^2 x / 2 above it and k = 2 / x below. Comparing against the series
// in units of a_0 saves working out a_0 itself.
double SeriesRatio(int n, double x)
{
    const double k = x > kSwitchPoint ? 0.5 * kPi * kPi * x : 2.0 / x;
    const double nn = static_cast<double>(n) * (n + 1);
    return (2.0 * n + 1.0) * std::exp(-nn * k);
}

// log of the inverse Gaussian (mean 1/z, shape 1) distribution function at
// the switch point; z >= 0. The second term only matters for small z, and is
// left out where exp(2z) would overflow next to a normal tail of 0.
double LogInverseGaussianCdfAtSwitch(double z)
{
    const double root = std::sqrt(1.0 / kSwitchPoint);
    const double first = NormalCdf(root * (kSwitchPoint * z - 1.0));
    const double tail = NormalCdf(-root * (kSwitchPoint * z + 1.0));
    const double second = tail > 0.0 ? std::exp(2.0 * z) * tail : 0.0;
    return std::log(first + second);
}

// Inverse Gaussian (mean 1/z, shape 1) restricted to (0, switch point].
double DrawTruncatedInverseGaussian(double z, RandomStream& random)
{
    if (z < 1.0 / kSwitchPoint) {
        // The mean lies beyond the switch point: propose from the z = 0 law
        // (1/x is a chi-square tail, drawn by Devroye's exponential method)
        // and accept with the tilt exp(-z^2 x / 2).
        for (;;) {
            double e1 = 0.0;
            double e2 = 0.0;
            do {
                e1 = random.Exponential();
                e2 = random.Exponential();
            } while (e1 * e1 > 2.0 * e2 / kSwitchPoint);
            const double root = 1.0 + kSwitchPoint * e1;
            const double x = kSwitchPoint / (root * root);
            if (random.Uniform() <= std::exp(-0.5 * z * z * x))
                return x;
        }
    }
    // The mean lies inside: the transformation method of Michael, Schucany
    // and Haas (1976), repeated until the draw falls inside.
    const double mean = 1.0 / z;
    for (;;) {
        const double normal = random.Normal();
        const double y = normal * normal;
        double x = mean + 0.5 * mean * mean * y -
                   0.5 * mean * std::sqrt(4.0 * mean * y + (mean * y) * (mean * y));
        if (random.Uniform() > mean / (mean + x))
            x = mean * mean / x;
        if (x <= kSwitchPoint)
            return x;
    }
}

} // namespace

PolyaGammaDrawer::PolyaGammaDrawer(double z)
{
    // PG(1, z) = J*(1, z/2) / 4.
    tilt_ = 0.5 * std::fabs(z);
    rate_ = kPi * kPi / 8.0 + 0.5 * tilt_ * tilt_;
    const double logExponentialWeight = std::log(kPi / (2.0 * rate_)) - rate_ * kSwitchPoint;
    const double logGaussianWeight = std::log(2.0) - tilt_ + LogInverseGaussianCdfAtSwitch(tilt_);
    chooseExponential_ = 1.0 / (1.0 + std::exp(logGaussianWeight - logExponentialWeight));
}

double PolyaGammaDrawer::Draw(RandomStream& random) const
{
    for (;;) {
        const double x = random.Uniform() < chooseExponential_
                             ? kSwitchPoint + random.Exponential() / rate_
                             : DrawTruncatedInverseGaussian(tilt_, random);
        double partialSum = 1.0; // in units of a_0(x)
        const double threshold = random.Uniform();
        for (int n = 1;; ++n) {
            if (n % 2 == 1) {
                partialSum -= SeriesRatio(n, x);
                if (threshold <= partialSum)
                    return 0.25 * x;
            } else {
                partialSum += SeriesRatio(n, x);
                if (threshold > partialSum)
                    break;
            }
        }
    }
}

double DrawPolyaGamma1(double z, RandomStream& random)
{
    return PolyaGammaDrawer(z).Draw(random);
}

double DrawNormalAboveZero(double mean, RandomStream& random)
{
    const double lower = -mean; // the bound for the standard normal part
    if (lower <= 0.0) {
        for (;;) {
            const double y = random.Normal();
            if (y > lower)
                return mean + y;
        }
    }
    const double rate = 0.5 * (lower + std::sqrt(lower * lower + 4.0));
    for (;;) {
        // mean + y with y = lower + e, written as e itself so that a value
        // just above 0 keeps its precision.
        const double e = random.Exponential() / rate;
        const double gap = lower + e - rate;
        if (random.Uniform() <= std::exp(-0.5 * gap * gap) && e > 0.0)
            return e;
    }
}

bool CholeskyInPlace(SquareMatrix& matrix)
{
    const int n = matrix.n;
    for (int j = 0; j < n; ++j) {
        double diagonal = matrix(j, j);
        for (int k = 0; k < j; ++k)
            diagonal -= matrix(j, k) * matrix(j, k);
        if (!(diagonal > 0.0))
            return false;
        const double pivot = std::sqrt(diagonal);
        matrix(j, j) = pivot;
        for (int i = j + 1; i < n; ++i) {
            double sum = matrix(i, j);
            for (int k = 0; k < j; ++k)
                sum -= matrix(i, k) * matrix(j, k);
            matrix(i, j) = sum / pivot;
        }
    }
    return true;
}

void DrawFromPrecision(const SquareMatrix& factor, const std::vector<double>& shift,
                       RandomStream& random, std::vector<double>& out)
{
    const int n = factor.n;
    out.resize(static_cast<std::size_t>(n));
    // Forward: solve L y = b, then add the noise.
    for (int i = 0; i < n; ++i) {
        double sum = shift[static_cast<std::size_t>(i)];
        for (int k = 0; k < i; ++k)
            sum -= factor(i, k) * out[static_cast<std::size_t>(k)];
        out[static_cast<std::size_t>(i)] = sum / factor(i, i);
    }
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] += random.Normal();
    // Backward: solve L^T x = y + z.
    for (int i = n - 1; i >= 0; --i) {
        double sum = out[static_cast<std::size_t>(i)];
        for (int k = i + 1; k < n; ++k)
            sum -= factor(k, i) * out[static_cast<std::size_t>(k)];
        out[static_cast<std::size_t>(i)] = sum / factor(i, i);
    }
}

} // namespace tallymere
