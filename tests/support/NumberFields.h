#pragma once

// Numbers read back from the program's printed fields, failing the test
// when a field is not what it should be.

#include "common/TextFields.h"

#include <charconv>
#include <gtest/gtest.h>
#include <string>

namespace tallymere::test
{

// A field that must be one number and nothing else.
inline double WholeNumber(const std::string& text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << "not a whole number: " << text;
    return value;
}

// A field that must also be the shortest text that reads back as its value.
inline double ShortestNumber(const std::string& field)
{
    const double value = std::stod(field);
    EXPECT_EQ(ShortestText(value), field) << "not the shortest round-trip text";
    return value;
}

} // namespace tallymere::test
