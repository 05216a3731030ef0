#pragma once

#include <optional>
#include <string_view>

namespace tallymere {

// Converts one decimal number token to the double that the reader stores:
// the value rounded to extended precision (x87, 64-bit mantissa) and then to
// double, bit-identical to (double)strtold(token) in the C locale.
//
// Grammar (the whole token must match, nothing else is accepted):
//     [+-]? digits [ '.' digits? ]? ( [eE] [+-]? digits )?
//   | [+-]? '.' digits ( [eE] [+-]? digits )?
// Returns nullopt for anything else, including nan, inf, hexadecimal forms
// and empty text. Values that overflow the double range (such as 1e99999)
// are rejected too; values that underflow become zero or a subnormal, as
// strtold rounds them.
std::optional<double> DecimalToDouble(std::string_view token);

// Converts an iteration-number token: [+-]? digits, within the signed 32-bit
// range. Returns nullopt for anything else.
std::optional<int> ParseIterationNumber(std::string_view token);

} // namespace tallymere
