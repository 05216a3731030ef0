#pragma once

#include "common/RandomStream.h"

#include <cstddef>
#include <vector>

namespace tallymere
{

// A symmetric matrix of dimension n whose entries vanish more than
// `bandwidth` places off the diagonal, kept as its lower band: row i holds
// columns i - bandwidth .. i. The dynamic fit's precisions are of this
// shape (block-tridiagonal in time), and a Cholesky factor keeps the band,
// so factoring costs n bandwidth^2 instead of n^3.
class BandedMatrix
{
public:
    BandedMatrix() = default;
    BandedMatrix(int dimension, int bandwidth)
        : n_(dimension), bandwidth_(bandwidth),
          values_(static_cast<std::size_t>(dimension) * static_cast<std::size_t>(bandwidth + 1),
                  0.0)
    {
    }

    int Dimension() const { return n_; }
    int Bandwidth() const { return bandwidth_; }

    // Entry (row, column) of the lower band: column <= row <= column + bandwidth.
    double& At(int row, int column) { return values_[Offset(row, column)]; }
    double At(int row, int column) const { return values_[Offset(row, column)]; }

    // The whole band, row by row (bandwidth + 1 entries each, the diagonal last).
    std::vector<double>& Values() { return values_; }
    const std::vector<double>& Values() const { return values_; }

private:
    std::size_t Offset(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(bandwidth_ + 1) +
               static_cast<std::size_t>(column - row + bandwidth_);
    }

    int n_ = 0;
    int bandwidth_ = 0;
    std::vector<double> values_;
};

// Overwrites `matrix` with its Cholesky factor L (matrix = L L^T), which has
// the same band. Returns false, the matrix partly overwritten, when it is not
// positive definite (or holds a value that is not finite).
bool FactorBanded(BandedMatrix& matrix);

// Overwrites b with L^-1 b, L a factor as FactorBanded leaves it.
void SolveBandedLower(const BandedMatrix& factor, std::vector<double>& values);

// Overwrites y with L^-T y.
void SolveBandedUpper(const BandedMatrix& factor, std::vector<double>& values);

// log det(L L^T) = 2 sum log L_ii.
double BandedLogDeterminant(const BandedMatrix& factor);

// A draw of N(Q^-1 b, Q^-1) given the factor L of Q and b:
// x = L^-T (L^-1 b + z), z standard normal drawn in index order, as
// DrawFromPrecision does (the same stream gives the same draw). `out` is
// resized to n.
void DrawFromBandedPrecision(const BandedMatrix& factor, const std::vector<double>& shift,
                             RandomStream& random, std::vector<double>& out);

} // namespace tallymere
