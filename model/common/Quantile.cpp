#include "common/Quantile.h"

#include <cmath>

namespace tallymere
{

Type7Position Type7PositionOf(std::size_t n, double probability)
{
    const double index = 1 + static_cast<double>(n - 1) * probability;
    return {static_cast<std::size_t>(std::floor(index)) - 1,
            static_cast<std::size_t>(std::ceil(index)) - 1, index};
}

double Type7Value(const Type7Position& position, double atLow, double atHigh)
{
    const double low = std::floor(position.index);
    if (!(position.index > low && atHigh != atLow))
        return atLow;
    const double h = position.index - low;
    return (1 - h) * atLow + h * atHigh;
}

double QuantileOfSorted(std::span<const double> sorted, double probability)
{
    const Type7Position position = Type7PositionOf(sorted.size(), probability);
    return Type7Value(position, sorted[position.low], sorted[position.high]);
}

} // namespace tallymere
