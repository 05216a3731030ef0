#pragma once

#include "common/RandomStream.h"

#include <cstdint>
#include <vector>

namespace tallymere
{

// The exact draws that the dominance sampler's conditional updates are made
// of. None of them allocates except DrawFromPrecision's result; none throws.

// A Polya-Gamma PG(1, z) draw, by the exact accept-reject sampler of
// Polson, Scott and Windle (2013, JASA 108:1339), which proposes from a
// mixture of a truncated inverse Gaussian and a truncated exponential and
// accepts by the alternating series of the Jacobi density. Any finite z.
double DrawPolyaGamma1(double z, RandomStream& random);

// The same for many draws with one z: the proposal's constants are worked
// out once. Draw gives exactly what DrawPolyaGamma1(z, random) gives.
class PolyaGammaDrawer
{
public:
    explicit PolyaGammaDrawer(double z);
    double Draw(RandomStream& random) const;

private:
    double tilt_ = 0.0; // z / 2
    double rate_ = 0.0; // of the exponential piece
    double chooseExponential_ = 0.0;
};

// A draw of N(mean, 1) conditioned to be above 0: plain rejection from the
// normal while that accepts at least half the time, else Robert's (1995)
// exponential proposal for the tail. Any finite mean.
double DrawNormalAboveZero(double mean, RandomStream& random);

// A draw of the standard normal conditioned to lie in (lower, upper), where
// lower < upper and either may be infinite. Exact in any interval, however
// far out or narrow: plain rejection from the normal where the interval
// holds a good share of it, a uniform proposal over a narrow interval, and
// Robert's (1995) exponential proposal for a tail.
double DrawNormalBetween(double lower, double upper, RandomStream& random);

// A Gamma(shape, 1) draw, shape > 0: Marsaglia and Tsang's (2000) squeeze
// method, with Gamma(shape + 1) U^(1/shape) for a shape below 1.
double DrawGamma(double shape, RandomStream& random);

// A random-walk Metropolis decision for one strength under the logistic
// model, with the augmentation integrated out. The individual's terms of the
// log posterior at value v are
//   -(v - priorMean)^2 * priorPrecision / 2 + wins * v
//   - sum_k meetings_k * log(e^v + e^d_k)
// over its opponents k (logF(d_a - d_b) = d_a - log(e^d_a + e^d_b)), so with
// the opponents' e^d at hand a move costs one division per opponent and two
// exponentials, not a log1p and an exp per opponent and value.
struct LogisticOpponent {
    int column = -1; // index into the e^d array, or -1 for the focal individual (d = 0)
    std::int64_t meetings = 0;
};

// The largest |d| AcceptLogisticMove takes: e^d and the sums of such stay
// far from overflow and underflow. Beyond it the caller uses the log form.
constexpr double kLogisticMoveLimit = 300.0;

// Whether `uniform` (in (0, 1)) falls below the posterior ratio of
// `proposal` to `current`, i.e. whether the move is accepted.
// `expStrength[column]` is e^d of each opponent's column; `wins` is the
// individual's total wins. Requires |current|, |proposal| and every
// opponent's |d| to be at most kLogisticMoveLimit.
bool AcceptLogisticMove(double current, double proposal, double priorPrecision, double priorMean,
                        std::int64_t wins, const std::vector<LogisticOpponent>& opponents,
                        const std::vector<double>& expStrength, double uniform);

// log of the standard normal distribution function, without underflow far
// in the lower tail (asymptotic series below -30, relative error below 1e-9).
double LogNormalCdf(double x);

// The standard normal distribution function; 0 below about -38.
double NormalCdf(double x);

// One factor of a probit Metropolis ratio: (Phi(proposed) / Phi(current))^count
// for the gaps `current` and `proposed`, with Phi of each at hand.
struct NormalCdfRatio {
    double current = 0.0;
    double proposed = 0.0;
    double currentCdf = 1.0;  // NormalCdf(current)
    double proposedCdf = 1.0; // NormalCdf(proposed)
    std::int64_t count = 0;
};

// Whether `uniform` (in (0, 1)) falls below exp(logPriorRatio) times the
// product of the factors: the probit move's decision, with the latents
// integrated out. The factors are multiplied as plain numbers while they are
// moderate, so that most moves take no logarithm; a factor with a
// distribution function near underflow or a large count goes by
// LogNormalCdf.
bool AcceptProbitMove(double logPriorRatio, const std::vector<NormalCdfRatio>& factors,
                      double uniform);

// A symmetric positive definite matrix of dimension n, row-major.
struct SquareMatrix {
    int n = 0;
    std::vector<double> values;

    explicit SquareMatrix(int dimension = 0)
        : n(dimension), values(static_cast<std::size_t>(dimension) * dimension, 0.0)
    {
    }
    double& operator()(int row, int column)
    {
        return values[static_cast<std::size_t>(row * n + column)];
    }
    double operator()(int row, int column) const
    {
        return values[static_cast<std::size_t>(row * n + column)];
    }
};

// Overwrites the lower triangle of `matrix` with its Cholesky factor L
// (matrix = L L^T); the upper triangle is left as it was. Returns false, with
// `matrix` partly overwritten, when the matrix is not positive definite.
bool CholeskyInPlace(SquareMatrix& matrix);

// Overwrites b with L^-1 b, L the Cholesky factor (as CholeskyInPlace
// leaves it).
void SolveLowerInPlace(const SquareMatrix& factor, std::vector<double>& values);

// A draw of N(Q^-1 b, Q^-1) given the Cholesky factor L of the precision Q
// (as CholeskyInPlace leaves it) and b: x = L^-T (L^-1 b + z) with z standard
// normal. `out` is resized to n.
void DrawFromPrecision(const SquareMatrix& factor, const std::vector<double>& shift,
                       RandomStream& random, std::vector<double>& out);

} // namespace tallymere
