#pragma once

#include <QString>
#include <string>

namespace tallymere
{

// The model keeps its texts (labels, report lines) as UTF-8 in std::string;
// this is the one way the windows turn them into display text. Malformed
// bytes become replacement characters rather than an error.
inline QString FromModelText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tallymere
