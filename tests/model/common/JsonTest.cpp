/*
 * Checks the JSON reader from both sides: one text with every kind of value is parsed and its tree
 * inspected through Find, `items` and the value fields, and a table of malformed texts must each
 * raise a Refusal with an exact message. The messages carry the byte offset at which reading
 * stopped, so a change in how far the parser reads before refusing shows up here too.
 */
#include "common/Json.h"

#include <gtest/gtest.h>
#include <string>

namespace tallymere
{
namespace
{

TEST(Json, ReadsEveryKindOfValue)
{
    // The doubled backslashes reach the parser as JSON escapes, while \xc3\xa9 is already raw
    // UTF-8. The pair d83d, de00 joins to 0x10000 + 0x3d * 0x400 + 0x200 = 0x1F600, four bytes in
    // the result.
    const JsonValue json =
        ParseJson(" {\"a\": [1, -0.5, 2.5e-3, 1E+2, 0], \"s\": "
                  "\"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xc3\xa9\","
                  " \"t\": true, \"f\": false, \"n\": null, \"o\": {}, \"e\": [], \"a\": 7}\n");
    ASSERT_EQ(json.kind, JsonValue::Kind::Object);
    const JsonValue& a = *json.Find("a"); // the first of two
    // An ASSERT, since the indexing below would run past a shorter array.
    ASSERT_EQ(a.items.size(), 5u);
    EXPECT_EQ(a.items[1].number, -0.5);
    EXPECT_EQ(a.items[2].number, 2.5e-3);
    EXPECT_EQ(a.items[3].number, 100.0);
    EXPECT_EQ(json.Find("s")->text, "q\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
    EXPECT_TRUE(json.Find("t")->boolean);
    EXPECT_EQ(json.Find("f")->kind, JsonValue::Kind::Boolean);
    EXPECT_FALSE(json.Find("f")->boolean);
    EXPECT_TRUE(json.Find("n")->IsNull());
    EXPECT_TRUE(json.Find("o")->members.empty());
    EXPECT_EQ(json.Find("e")->kind, JsonValue::Kind::Array);
    EXPECT_EQ(json.Find("missing"), nullptr);
    // The shortest round-trip text of a double reads back to that double.
    EXPECT_EQ(ParseJson("0.30000000000000004").number, 0.1 + 0.2);
    // The smallest subnormal must be read, not refused as out of range.
    EXPECT_EQ(ParseJson("5e-324").number, 5e-324);
}

TEST(Json, RefusesWhatIsNotJsonSayingWhere)
{
    // Offsets count from 0 and skip white space: in "[1 2]" the fault is the 2 at byte 3. A number
    // out of range is reported at its start, a malformed one where reading stopped.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "byte 0: the text ends where a value or a mark should follow"},
        {"{\"a\": 1,}", "byte 8: expected a member name"},
        {"[1 2]", "byte 3: expected ','"},
        {"01", "byte 2: a malformed number"},
        {"-", "byte 1: a malformed number"},
        {"1.", "byte 2: a malformed number"},
        {"1e400", "byte 0: a number beyond the range of a double"},
        {"nan", "byte 0: not a JSON value"},
        {"\"a\tb\"", "byte 2: a control character inside a string"},
        {"\"\\x\"", "byte 2: an unknown escape"},
        {"\"\\ud800\"", "byte 7: a lone surrogate escape"},
        {"\"\\u12g4\"", "byte 5: a malformed \\u escape"},
        {"\"\xff\"", "byte 1: a string that is not valid UTF-8"},
        {"\"open", "byte 5: the text ends inside a string"},
        {"{} {}", "byte 3: text after the value"},
        {std::string(65, '[') + std::string(65, ']'), "byte 64: values nested more than 64 deep"},
    };
    for (const auto& c : cases) {
        try {
            ParseJson(c.text);
            // Reached only if ParseJson returned.
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), c.message) << c.text;
        }
    }
    // Exactly 64 levels pass; the table's last row, with 65, fails at the 65th bracket, byte 64.
    EXPECT_NO_THROW(ParseJson(std::string(64, '[') + std::string(64, ']')));
}

} // namespace
} // namespace tallymere
