#pragma once

#include "hierarchy/WinMatrix.h"

#include <optional>

namespace tallymere
{

// The directional consistency index (van Hooff and Wensing 1987):
// (H - L) / (H + L) summed over all dyads, H the contests the dyad's more
// frequent winner won and L those the other won (a tied dyad adds its wins
// to both). 1 when every dyad always goes one way, 0 when every dyad is
// tied. nullopt without any contest. Never throws.
std::optional<double> DirectionalConsistencyOf(const WinMatrix& matrix);

} // namespace tallymere
