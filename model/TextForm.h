#pragma once

#include <string>

namespace tallymere {

// `value` rounded to `decimals` decimals, period as decimal point, padded on
// the left with blanks to at least `width` characters.
std::string FixedText(long double value, int width, int decimals);

}
