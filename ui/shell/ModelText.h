#pragma once

#include "common/MeasureGlossary.h"

#include <QString>
#include <string>
#include <string_view>

namespace tallymere
{

// The model keeps its texts (labels, report lines) as UTF-8 in std::string;
// this is the one way the windows turn them into display text. Malformed
// bytes become replacement characters rather than an error.
inline QString FromModelText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The one-line definition of the measure `key` (MeasureGlossary.h), for a
// tooltip; empty for a key without one.
inline QString MeasureTip(std::string_view key)
{
    const std::string_view line = MeasureDefinitionOf(key);
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

} // namespace tallymere
