#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// The order in which a person lists names such as lizard2, lizard10,
// Lizard11: each name is read as runs of digits and runs of other
// characters; runs compare in turn, a run of digits by its number (so 2
// comes before 10, and a digit run before any other run at the same
// place), other runs by their bytes with ASCII letters taken without their
// case. Names that tie so (lizard7 and lizard007, Bo and bo) follow the
// plain byte order of their texts, so that the order is total and the same
// on every machine. UTF-8 beyond ASCII is ordered by its bytes.
bool NaturallyBefore(std::string_view a, std::string_view b);

// The positions 0..n-1 of `names` in their natural order (NaturallyBefore);
// equal names keep their order. Throws only std::bad_alloc.
std::vector<std::size_t> NaturalOrder(const std::vector<std::string>& names);

} // namespace tallymere
