#include "fit/BandedCholesky.h"

#include <algorithm>
#include <cmath>

namespace tallymere
{

namespace
{

// sum_k a[k] b[k] for k < length, in four independent partial sums: the
// factorisation spends nearly all its time here, and one running sum makes
// every addition wait for the one before it.
[[gnu::always_inline]] inline double BandedDotProduct(const double* a, const double* b,
                                                      int length)
{
    if (length < 8) { // a narrow band's rows: the partial sums would cost more than they save
        double sum = 0.0;
        for (int k = 0; k < length; ++k)
            sum += a[k] * b[k];
        return sum;
    }
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    int k = 0;
    for (; k + 4 <= length; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < length; ++k)
        s0 += a[k] * b[k];
    return (s0 + s2) + (s1 + s3);
}

} // namespace

bool FactorBanded(BandedMatrix& matrix)
{
    const int n = matrix.Dimension();
    const int p = matrix.Bandwidth();
    const auto width = static_cast<std::size_t>(p + 1);
    double* band = matrix.Values().data();
    // 1 / L_jj: each entry of a row waits for the one before it, and a
    // product is several times quicker than a quotient to come out.
    std::vector<double> inverseDiagonal(static_cast<std::size_t>(n));
    // Row i's entry of column j sits at band[i * width + (j - i + p)].
    for (int i = 0; i < n; ++i) {
        double* rowI = band + static_cast<std::size_t>(i) * width;
        const int first = std::max(0, i - p);
        for (int j = first; j <= i; ++j) {
            const double* rowJ = band + static_cast<std::size_t>(j) * width;
            // sum over k = max(first, j - p) .. j - 1 of L_ik L_jk; both rows
            // reach back to `first`, since j >= first >= i - p.
            const int from = std::max(first, j - p);
            const double sum = rowI[j - i + p] - BandedDotProduct(rowI + (from - i + p),
                                                                  rowJ + (from - j + p), j - from);
            if (j < i)
                rowI[j - i + p] = sum * inverseDiagonal[static_cast<std::size_t>(j)];
            else {
                if (!(sum > 0.0) || !std::isfinite(sum))
                    return false;
                rowI[p] = std::sqrt(sum);
                inverseDiagonal[static_cast<std::size_t>(i)] = 1.0 / rowI[p];
            }
        }
    }
    return true;
}

void SolveBandedLower(const BandedMatrix& factor, std::vector<double>& values)
{
    const int n = factor.Dimension();
    const int p = factor.Bandwidth();
    const auto width = static_cast<std::size_t>(p + 1);
    const double* band = factor.Values().data();
    double* x = values.data();
    for (int i = 0; i < n; ++i) {
        const double* row = band + static_cast<std::size_t>(i) * width;
        const int first = std::max(0, i - p);
        const double sum = x[i] - BandedDotProduct(row + (first - i + p), x + first, i - first);
        x[i] = sum / row[p];
    }
}

void SolveBandedUpper(const BandedMatrix& factor, std::vector<double>& values)
{
    // Column by column from the last: once x_i is known, it leaves the
    // equations of the rows above it. L's row i holds column i of L^T, so
    // this reads the band in storage order rather than across it.
    const int n = factor.Dimension();
    const int p = factor.Bandwidth();
    const auto width = static_cast<std::size_t>(p + 1);
    const double* band = factor.Values().data();
    double* x = values.data();
    for (int i = n - 1; i >= 0; --i) {
        const double* row = band + static_cast<std::size_t>(i) * width;
        const double solved = x[i] / row[p];
        x[i] = solved;
        const int first = std::max(0, i - p);
        const double* entries = row + (first - i + p);
        for (int k = 0; k < i - first; ++k)
            x[first + k] -= entries[k] * solved;
    }
}

double BandedLogDeterminant(const BandedMatrix& factor)
{
    // The logarithm of running products rather than a logarithm per
    // diagonal entry: the collapsed update of tau takes one determinant per
    // evaluation, and a product is folded into the sum before it can leave
    // the range where it is exact to rounding (a diagonal entry, the root of
    // a double, lies within 1e+-155, so a product stays normal).
    constexpr double kFoldAbove = 1e100;
    constexpr double kFoldBelow = 1e-100;
    double sum = 0.0;
    double product = 1.0;
    for (int i = 0; i < factor.Dimension(); ++i) {
        product *= factor.At(i, i);
        if (product > kFoldAbove || product < kFoldBelow) {
            sum += std::log(product);
            product = 1.0;
        }
    }
    return 2.0 * (sum + std::log(product));
}

void DrawFromBandedPrecision(const BandedMatrix& factor, const std::vector<double>& shift,
                             RandomStream& random, std::vector<double>& out)
{
    out.assign(shift.begin(), shift.end());
    out.resize(static_cast<std::size_t>(factor.Dimension()), 0.0);
    SolveBandedLower(factor, out);
    for (double& value : out)
        value += random.Normal();
    SolveBandedUpper(factor, out);
}

} // namespace tallymere
