// The one CSV splitter of the readers (RFC 4180, read leniently).
#include "input/Csv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Holds its fields as strings of its own, because those of a CsvRecord are views and the record is
// filled again by the next read.
struct SplitRecord {
    std::size_t line;
    std::vector<std::string> fields;
    bool anyQuoted;
    // Compares line, fields and the quoted flag, so a case also fails when only the starting line
    // is wrong.
    bool operator==(const SplitRecord&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SplitRecord& r)
{
    os << "line " << r.line << (r.anyQuoted ? " quoted" : "") << ":";
    for (const std::string& field : r.fields)
        os << " [" << field << "]";
    return os;
}

std::vector<SplitRecord> SplitRecords(std::string_view text)
{
    std::vector<SplitRecord> records;
    CsvReader reader(text);
    CsvRecord record;
    // One record serves every call, so its fields are copied out before the next call overwrites
    // them.
    while (reader.Next(record))
        records.push_back(
            {record.line, {record.fields.begin(), record.fields.end()}, record.anyQuoted});
    return records;
}

TEST(CsvReader, SplitsRecordsAsDocumented)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<SplitRecord> records;
    };
    const std::vector<Case> cases = {
        {"fields and records", "a,b\nc,d\n", {{1, {"a", "b"}, false}, {2, {"c", "d"}, false}}},
        {"no final line feed", "a,b", {{1, {"a", "b"}, false}}},
        {"nothing", "", {}},
        {"blanks and tabs around unquoted fields", "  a , b\t\n", {{1, {"a", "b"}, false}}},
        {"a carriage return before a line feed or the end is dropped",
         "a,b\r\nc\r",
         {{1, {"a", "b"}, false}, {2, {"c"}, false}}},
        {"any other carriage return is kept", "a\r,b\n", {{1, {"a\r", "b"}, false}}},
        {"a comma at the end adds an empty field", "a,\n", {{1, {"a", ""}, false}}},
        {"an empty line is one empty field", "\n,\n", {{1, {""}, false}, {2, {"", ""}, false}}},
        {"quoted commas, line breaks and doubled quotes",
         "\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\nz\n",
         {{1, {"x, y", "say \"hi\"", "two\r\nlines"}, true}, {3, {"z"}, false}}},
        {"quoted text is kept as written", "\" a \",b\n", {{1, {" a ", "b"}, true}}},
        {"blanks before an opening quote", "  \"a\",b\n", {{1, {"a", "b"}, true}}},
        {"text after the closing quote is appended, trimmed",
         "\"a\" b ,c\n",
         {{1, {"ab", "c"}, true}}},
        {"an empty quoted field", "\"\",x\n", {{1, {"", "x"}, true}}},
        {"quotes inside an unquoted field are characters",
         "a\"b,c\"\n",
         {{1, {"a\"b", "c\""}, false}}},
        {"a quote never closed runs to the end", "\"abc\n,d", {{1, {"abc\n,d"}, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitRecords(c.text), c.records) << c.name;
}

TEST(CsvReader, LinesCanBeTakenAsSomethingElse)
{
    CsvReader reader("# a \"comment\r\n\nx,y\n");
    // Peeking does not move the reader, and the carriage return before the line feed is left out
    // of the view.
    EXPECT_EQ(reader.PeekLine(), "# a \"comment");
    reader.SkipLine();
    EXPECT_EQ(reader.Line(), 2u);
    // An empty view here means a blank line, not the end of the text; AtEnd tells the two apart.
    EXPECT_EQ(reader.PeekLine(), "");
    reader.SkipLine();
    CsvRecord record;
    ASSERT_TRUE(reader.Next(record));
    // Skipped lines count, so the first record split after them still has its line number in the
    // file.
    EXPECT_EQ(record.line, 3u);
    EXPECT_EQ(record.fields, (std::vector<std::string_view>{"x", "y"}));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Next(record));
    // After the failed call the record must not pass for a blank one, or a caller that skips blank
    // records could misread the end.
    EXPECT_FALSE(record.AllEmpty());
}

} // namespace
} // namespace tallymere
