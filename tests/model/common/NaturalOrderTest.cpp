#include "common/NaturalOrder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Each pair in the order a person lists them; the reverse must never hold.
TEST(NaturalOrder, ListsNamesAsAPersonWould)
{
    const std::vector<std::pair<std::string, std::string>> before = {
        {"lizard2", "lizard10"}, // numbers by value, not by their first digit
        {"lizard9", "lizard10"},
        {"lizard10", "lizard100"},
        {"C9", "C26"},
        {"bo", "Cy"},             // letters without their case
        {"Bo", "bo"},             // ... and ties broken by bytes
        {"lizard007", "lizard7"}, // equal numbers: byte order
        {"lizard7", "lizard008"}, // but the number counts first
        {"liz", "lizard"},        // a prefix first
        {"7up", "ab"},            // a number before other text
        {"", "a"},
        {"x99999999999999999999", "x100000000000000000000"}, // beyond 64 bits
        {"C2a", "C2b"},
        {"C2b", "C10a"},
    };
    for (const auto& [first, second] : before) {
        EXPECT_TRUE(NaturallyBefore(first, second)) << first << " before " << second;
        EXPECT_FALSE(NaturallyBefore(second, first)) << second << " not before " << first;
    }
    for (const char* name : {"", "lizard10", "Bo", "007"})
        EXPECT_FALSE(NaturallyBefore(name, name)) << name;
}

TEST(NaturalOrder, GivesThePositionsInOrderAndKeepsEqualNamesInPlace)
{
    const std::vector<std::string> names = {"lizard10", "lizard2", "Ada", "lizard2", "lizard1"};
    EXPECT_EQ(NaturalOrder(names), (std::vector<std::size_t>{2, 4, 1, 3, 0}));
    EXPECT_TRUE(NaturalOrder({}).empty());
}

} // namespace
} // namespace tallymere
