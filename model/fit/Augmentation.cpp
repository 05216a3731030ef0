#include "fit/Augmentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallymere
{

double NormalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

namespace
{

constexpr double kPi = std::numbers::pi;
// Where the Jacobi sampler switches from the inverse Gaussian piece to the
// exponential piece of its proposal; 0.64 is the near-optimal point the
// authors give.
constexpr double kSwitchPoint = 0.64;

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

// The largest a_1 / a_0 can be anywhere: 3 exp(-2k) with k at its least,
// at the switch point (k = 2 / 0.64 below it, a little more above). A
// uniform below 1 minus this is accepted by the first term of the series
// whatever x is, without working the term out.
const double kFirstTermBound =
    3.0 * std::exp(-2.0 * std::min(0.5 * kPi * kPi * kSwitchPoint, 2.0 / kSwitchPoint));
const double kSureAcceptance = 1.0 - kFirstTermBound;

// Whether uniform <= exp(-a) for a >= 0. Since exp(-a) >= 1 - a, most
// uniforms are decided without the exponential; the decision is the same.
bool BelowExpOfMinus(double uniform, double a)
{
    return uniform <= 1.0 - a || uniform <= std::exp(-a);
}

// The inverse Gaussian (mean 1/z, shape 1) distribution function at the
// switch point; z >= 0. The second term only matters for small z, and is
// left out where exp(2z) would overflow next to a normal tail of 0.
double InverseGaussianCdfAtSwitch(double z)
{
    const double root = std::sqrt(1.0 / kSwitchPoint);
    const double first = NormalCdf(root * (kSwitchPoint * z - 1.0));
    const double tail = NormalCdf(-root * (kSwitchPoint * z + 1.0));
    const double second = tail > 0.0 ? std::exp(2.0 * z) * tail : 0.0;
    return first + second;
}

// Inverse Gaussian (mean 1/z, shape 1) restricted to (0, switch point].
double DrawTruncatedInverseGaussian(double z, RandomStream& random)
{
    if (z < 1.0 / kSwitchPoint) {
        // The mean lies beyond the switch point: propose from the z = 0 law
        // (1/x is a chi-square tail, drawn by Devroye's exponential method)
        // and accept with the tilt exp(-z^2 x / 2).
        for (;;) {
            // Accept e1 when an independent Exponential(1) e2 is at least
            // e1^2 * 0.64 / 2, i.e. when e2's uniform is below exp(-that).
            double e1 = 0.0;
            do {
                e1 = random.Exponential();
            } while (!BelowExpOfMinus(random.Uniform(), 0.5 * kSwitchPoint * e1 * e1));
            const double root = 1.0 + kSwitchPoint * e1;
            const double x = kSwitchPoint / (root * root);
            if (BelowExpOfMinus(random.Uniform(), 0.5 * z * z * x))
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
    // The mixture's weights are pi / (2 rate) e^(-rate * 0.64) for the
    // exponential piece and 2 e^(-tilt) IG(0.64) for the inverse Gaussian
    // one; their ratio needs a single exponential. Where it overflows (tilt
    // beyond about 40) the exponential piece's share is 0 to double
    // precision, as 1 / (1 + inf) gives.
    const double gaussianOverExponential = 4.0 * rate_ / kPi * InverseGaussianCdfAtSwitch(tilt_) *
                                           std::exp(rate_ * kSwitchPoint - tilt_);
    chooseExponential_ = 1.0 / (1.0 + gaussianOverExponential);
}

double PolyaGammaDrawer::Draw(RandomStream& random) const
{
    for (;;) {
        const double x = random.Uniform() < chooseExponential_
                             ? kSwitchPoint + random.Exponential() / rate_
                             : DrawTruncatedInverseGaussian(tilt_, random);
        double partialSum = 1.0; // in units of a_0(x)
        const double threshold = random.Uniform();
        if (threshold <= kSureAcceptance)
            return 0.25 * x;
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

namespace
{

// Below this width an interval that holds 0 is drawn by a uniform proposal,
// at or above it by rejection from the normal: at this width both accept
// about half the draws at worst (the interval (0, 2.5)).
constexpr double kUniformWidthAroundZero = 2.5;

// Robert's (1995) rule for an interval (lower, upper) with 0 <= lower: a
// uniform proposal accepts more often than the exponential one when the
// interval is narrower than this.
double UniformTailWidth(double lower, double rate)
{
    return std::exp(0.5 * (lower * lower - lower * rate + 1.0)) / rate;
}

// The standard normal in (lower, upper) with 0 <= lower < upper.
double DrawNormalTailBetween(double lower, double upper, RandomStream& random)
{
    const double rate = 0.5 * (lower + std::sqrt(lower * lower + 4.0));
    if (upper - lower < UniformTailWidth(lower, rate)) {
        // The density over the interval is highest at `lower`.
        const double width = upper - lower;
        for (;;) {
            const double x = lower + width * random.Uniform();
            if (random.Uniform() <= std::exp(-0.5 * (x - lower) * (x + lower)) && x < upper)
                return x;
        }
    }
    for (;;) {
        const double x = lower + random.Exponential() / rate;
        const double gap = x - rate;
        if (x < upper && random.Uniform() <= std::exp(-0.5 * gap * gap))
            return x;
    }
}

} // namespace

double DrawNormalBetween(double lower, double upper, RandomStream& random)
{
    if (lower >= 0.0)
        return DrawNormalTailBetween(lower, upper, random);
    if (upper <= 0.0)
        return -DrawNormalTailBetween(-upper, -lower, random);
    if (upper - lower >= kUniformWidthAroundZero) {
        for (;;) {
            const double y = random.Normal();
            if (y > lower && y < upper)
                return y;
        }
    }
    const double width = upper - lower;
    for (;;) {
        const double x = lower + width * random.Uniform();
        if (random.Uniform() <= std::exp(-0.5 * x * x) && x > lower && x < upper)
            return x;
    }
}

double DrawGamma(double shape, RandomStream& random)
{
    if (shape < 1.0)
        return DrawGamma(shape + 1.0, random) * std::pow(random.Uniform(), 1.0 / shape);
    const double offset = shape - 1.0 / 3.0;
    const double scale = 1.0 / std::sqrt(9.0 * offset);
    for (;;) {
        double normal = 0.0;
        double cube = 0.0;
        do {
            normal = random.Normal();
            cube = 1.0 + scale * normal;
        } while (cube <= 0.0);
        cube = cube * cube * cube;
        const double uniform = random.Uniform();
        const double square = normal * normal;
        if (uniform < 1.0 - 0.0331 * square * square)
            return offset * cube;
        if (std::log(uniform) < 0.5 * square + offset * (1.0 - cube + std::log(cube)))
            return offset * cube;
    }
}

namespace
{

// base^exponent for exponent >= 0 by repeated squaring: a few
// multiplications where std::pow would take a log and an exp.
double IntegerPower(double base, std::int64_t exponent)
{
    double result = 1.0;
    while (exponent > 0) {
        if ((exponent & 1) != 0)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

} // namespace

bool AcceptLogisticMove(double current, double proposal, double priorPrecision, double priorMean,
                        std::int64_t wins, const std::vector<LogisticOpponent>& opponents,
                        const std::vector<double>& expStrength, double uniform)
{
    // log ratio = outside - sum_k m_k log(ratio_k), ratio_k = (e^v' + e^d_k) / (e^v + e^d_k).
    // Each ratio_k lies between 1 and e^(v' - v); their product is kept as a
    // plain number while it is moderate and folded into `logProduct` (one
    // log) when it grows, so that most moves take no log at all.
    constexpr double kFoldAbove = 1e80; // e^184: a factor up to e^400 still fits
    constexpr double kMaxPowerExponent = 400.0;
    const double step = proposal - current;
    const double outside = -0.5 * priorPrecision * (proposal + current - 2.0 * priorMean) * step +
                           static_cast<double>(wins) * step;
    const double expCurrent = std::exp(current);
    const double expProposal = std::exp(proposal);
    double product = 1.0;
    double logProduct = 0.0;
    for (const LogisticOpponent& opponent : opponents) {
        const double expOpponent =
            opponent.column < 0 ? 1.0 : expStrength[static_cast<std::size_t>(opponent.column)];
        const double ratio = (expProposal + expOpponent) / (expCurrent + expOpponent);
        const auto meetings = static_cast<double>(opponent.meetings);
        if (meetings * std::fabs(step) > kMaxPowerExponent) {
            logProduct += meetings * std::log(ratio);
            continue;
        }
        product *= opponent.meetings == 1 ? ratio : IntegerPower(ratio, opponent.meetings);
        if (product > kFoldAbove || product < 1.0 / kFoldAbove) {
            logProduct += std::log(product);
            product = 1.0;
        }
    }
    if (logProduct == 0.0)
        return uniform * product < std::exp(outside); // exp may overflow: then accepted
    return std::log(uniform) < outside - logProduct - std::log(product);
}

double LogNormalCdf(double x)
{
    if (x > -30.0)
        return std::log(NormalCdf(x));
    const double inverseSquare = 1.0 / (x * x);
    return -0.5 * x * x - std::log(-x) - 0.5 * std::log(2.0 * std::numbers::pi) +
           std::log1p(inverseSquare * (-1.0 + inverseSquare * (3.0 - 15.0 * inverseSquare)));
}

bool AcceptProbitMove(double logPriorRatio, const std::vector<NormalCdfRatio>& factors,
                      double uniform)
{
    // A factor is multiplied in as it is when both distribution functions
    // are far from underflow and its power stays within 1e64 of 1, so that a
    // product kept within 1e80 of 1 cannot overflow; it is folded into
    // `logProduct` (one log) beyond that.
    constexpr double kLeastCdf = 1e-250;
    constexpr double kWidestRatio = 1e8;
    constexpr std::int64_t kLargestPower = 8;
    constexpr double kFoldAbove = 1e80;
    double product = 1.0;
    double logProduct = 0.0;
    for (const NormalCdfRatio& factor : factors) {
        const double ratio = factor.proposedCdf / factor.currentCdf;
        const bool plain = factor.currentCdf > kLeastCdf && factor.proposedCdf > kLeastCdf &&
                           factor.count <= kLargestPower && ratio < kWidestRatio &&
                           ratio > 1.0 / kWidestRatio;
        if (!plain) {
            logProduct += static_cast<double>(factor.count) *
                          (LogNormalCdf(factor.proposed) - LogNormalCdf(factor.current));
            continue;
        }
        product *= factor.count == 1 ? ratio : IntegerPower(ratio, factor.count);
        if (product > kFoldAbove || product < 1.0 / kFoldAbove) {
            logProduct += std::log(product);
            product = 1.0;
        }
    }
    if (logProduct == 0.0)
        return uniform < std::exp(logPriorRatio) * product; // exp may overflow: then accepted
    return std::log(uniform) < logPriorRatio + logProduct + std::log(product);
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

void SolveLowerInPlace(const SquareMatrix& factor, std::vector<double>& values)
{
    for (int i = 0; i < factor.n; ++i) {
        double sum = values[static_cast<std::size_t>(i)];
        for (int k = 0; k < i; ++k)
            sum -= factor(i, k) * values[static_cast<std::size_t>(k)];
        values[static_cast<std::size_t>(i)] = sum / factor(i, i);
    }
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
