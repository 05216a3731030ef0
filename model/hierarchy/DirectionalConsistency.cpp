#include "hierarchy/DirectionalConsistency.h"

#include <algorithm>
#include <cstdint>

namespace tallymere
{

std::optional<double> DirectionalConsistencyOf(const WinMatrix& matrix)
{
    std::int64_t higher = 0;
    std::int64_t lower = 0;
    for (int i = 0; i < matrix.individuals; ++i)
        for (int j = i + 1; j < matrix.individuals; ++j) {
            higher += std::max(matrix.Wins(i, j), matrix.Wins(j, i));
            lower += std::min(matrix.Wins(i, j), matrix.Wins(j, i));
        }
    if (higher + lower == 0)
        return std::nullopt;
    // whole numbers until the one division
    return static_cast<double>(higher - lower) / static_cast<double>(higher + lower);
}

} // namespace tallymere
