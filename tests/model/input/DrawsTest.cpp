// Variable names cut into families and indices, and the default family.
#include "input/Draws.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Element numbers, not text, order a family; names that only look indexed
// stay scalars.
TEST(DrawsTest, VariableNames)
{
    struct Row {
        const char* name;
        const char* family;
        std::vector<int> index;
    };
    const std::vector<Row> rows = {
        {"d[3]", "d", {3}},     {"d.12", "d", {12}},          {"a[1,2]", "a", {1, 2}},
        {"a.1.2", "a", {1, 2}}, {"deviance", "deviance", {}}, {"sigma.y", "sigma.y", {}},
        {"d[0]", "d[0]", {}},   {"d[01]", "d[01]", {}},       {"lp__", "lp__", {}},
        {"x.2.b", "x.2.b", {}}, {"[1]", "[1]", {}},           {"r.a.3", "r.a", {3}},
    };
    for (const Row& row : rows) {
        const DrawVariable variable = ParseVariableName(row.name);
        EXPECT_EQ(variable.family, row.family) << row.name;
        EXPECT_EQ(variable.index, row.index) << row.name;
    }
}

TEST(DrawsTest, FamiliesAndTheDefaultChoice)
{
    Draws draws;
    for (const char* name : {"lp__", "b[1]", "b[2]", "d.1", "deviance", "c[1]", "c[2]", "c[3]"})
        draws.AddVariable(name);
    const std::vector<DrawFamily> families = Families(draws);
    ASSERT_EQ(families.size(), 5u);
    EXPECT_EQ(families[1].name, "b");
    EXPECT_EQ(families[1].size, 2);
    EXPECT_EQ(DefaultFamily(draws), "d");
    draws.variables[3] = ParseVariableName("e.1");
    EXPECT_EQ(DefaultFamily(draws), "c");
}

} // namespace
} // namespace tallymere
