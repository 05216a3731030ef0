#pragma once

#include <cstddef>
#include <span>

namespace tallymere
{

// R's default quantile (type 7) in R's own arithmetic, so that a figure is
// the very double R's quantile() gives: with index = 1 + (n - 1) p worked
// out in double, the order statistics x_lo at floor(index) and x_hi at
// ceil(index) (1-based), and h = index - floor(index), the quantile is x_lo
// when index is whole or x_hi equals x_lo, else (1 - h) x_lo + h x_hi.
// Nothing here throws.

// Where the quantile of probability p falls among n >= 1 sorted values:
// the 0-based places of x_lo and x_hi, and R's index.
struct Type7Position {
    std::size_t low = 0;
    std::size_t high = 0;
    double index = 1;
};
Type7Position Type7PositionOf(std::size_t n, double probability);

// The quantile at `position` from its two order statistics.
double Type7Value(const Type7Position& position, double atLow, double atHigh);

// The quantile of `sorted` (ascending, at least one value).
double QuantileOfSorted(std::span<const double> sorted, double probability);

} // namespace tallymere
