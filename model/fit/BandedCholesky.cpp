#include "fit/BandedCholesky.h"

#include <algorithm>
#include <cmath>

namespace tallymere
{

bool FactorBanded(BandedMatrix& matrix)
{
    const int n = matrix.Dimension();
    const int p = matrix.Bandwidth();
    const auto width = static_cast<std::size_t>(p + 1);
    double* band = matrix.Values().data();
    // Row i's entry of column j sits at band[i * width + (j - i + p)].
    for (int i = 0; i < n; ++i) {
        double* rowI = band + static_cast<std::size_t>(i) * width;
        const int first = std::max(0, i - p);
        for (int j = first; j <= i; ++j) {
            const double* rowJ = band + static_cast<std::size_t>(j) * width;
            // sum over k = max(first, j - p) .. j - 1 of L_ik L_jk; both rows
            // reach back to `first`, since j >= first >= i - p.
            const int from = std::max(first, j - p);
            double sum = rowI[j - i + p];
            const double* a = rowI + (from - i + p);
            const double* b = rowJ + (from - j + p);
            for (int k = 0; k < j - from; ++k)
                sum -= a[k] * b[k];
            if (j < i)
                rowI[j - i + p] = sum / rowJ[p];
            else {
                if (!(sum > 0.0) || !std::isfinite(sum))
                    return false;
                rowI[p] = std::sqrt(sum);
            }
        }
    }
    return true;
}

void SolveBandedLower(const BandedMatrix& factor, std::vector<double>& values)
{
    const int n = factor.Dimension();
    const int p = factor.Bandwidth();
    for (int i = 0; i < n; ++i) {
        double sum = values[static_cast<std::size_t>(i)];
        for (int k = std::max(0, i - p); k < i; ++k)
            sum -= factor.At(i, k) * values[static_cast<std::size_t>(k)];
        values[static_cast<std::size_t>(i)] = sum / factor.At(i, i);
    }
}

void SolveBandedUpper(const BandedMatrix& factor, std::vector<double>& values)
{
    const int n = factor.Dimension();
    const int p = factor.Bandwidth();
    for (int i = n - 1; i >= 0; --i) {
        double sum = values[static_cast<std::size_t>(i)];
        const int last = std::min(n - 1, i + p);
        for (int k = i + 1; k <= last; ++k)
            sum -= factor.At(k, i) * values[static_cast<std::size_t>(k)];
        values[static_cast<std::size_t>(i)] = sum / factor.At(i, i);
    }
}

double BandedLogDeterminant(const BandedMatrix& factor)
{
    double sum = 0.0;
    for (int i = 0; i < factor.Dimension(); ++i)
        sum += std::log(factor.At(i, i));
    return 2.0 * sum;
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
