#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// The field forms every machine-readable output shares (CSV and JSON tables,
// diagnostics, the fit's files). Each returns the whole text and throws only
// std::bad_alloc.

// The shortest round-trip text of `value` ("nan", "inf", "-inf" for those).
std::string ShortestText(double value);

// The shortest text of a figure that may not exist, `none` where it does
// not: a NaN double, or an empty optional. CSV tables write "" or "NA" for
// it, JSON "null".
std::string ShortestTextOr(double value, std::string_view none);
std::string ShortestTextOr(std::optional<double> value, std::string_view none);

// One CSV field: quoted (with inner quotes doubled) when it holds a comma, a
// quote, a carriage return or a line feed, else as it is (RFC 4180).
std::string CsvField(std::string_view text);

// One JSON string literal: quotes, backslashes and control characters
// escaped; valid UTF-8 kept as it is, and every other byte (a label cut to
// 8 bytes may end inside a character) taken as the Latin-1 character of
// that code, so the result is always valid JSON.
std::string JsonString(std::string_view text);

// A table of text cells, the header first: the one shape behind every CSV,
// tab-separated and aligned table the program writes.
using TextRows = std::vector<std::vector<std::string>>;

// RFC 4180 CSV: each cell a CsvField, "\n" after every row.
std::string CsvOfRows(const TextRows& rows);

// A tab between cells and nothing quoted, for pasting into a spreadsheet; a
// tab, carriage return or line feed inside a cell becomes a blank.
std::string TabSeparatedOfRows(const TextRows& rows);

// Cells padded so that each column lines up, two blanks between columns:
// the first `leftColumns` columns to the left, the others (numbers) to the
// right; trailing blanks dropped.
std::string AlignedTable(const TextRows& rows, std::size_t leftColumns);

} // namespace tallymere
