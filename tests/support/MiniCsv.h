#pragma once

// A strict RFC 4180 reader for tests: records end with "\n" (a carriage
// return is data), fields are split at commas, and a quoted field may hold
// commas, line feeds and doubled quotes. Throws std::runtime_error when a
// quote is misplaced or the text does not end with a line feed.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::test
{

using CsvRows = std::vector<std::vector<std::string>>;

inline CsvRows ParseCsv(std::string_view text)
{
    CsvRows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the current field was quoted
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (at + 1 < text.size() && text[at + 1] == '"') {
                field += '"';
                ++at;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            if (!field.empty() || wasQuoted)
                throw std::runtime_error("CSV: quote inside an unquoted field");
            quoted = wasQuoted = true;
        } else if (c == ',' || c == '\n') {
            row.push_back(field);
            field.clear();
            wasQuoted = false;
            if (c == '\n') {
                rows.push_back(row);
                row.clear();
            }
        } else {
            if (wasQuoted)
                throw std::runtime_error("CSV: text after a closing quote");
            field += c;
        }
    }
    if (quoted || !field.empty() || !row.empty())
        throw std::runtime_error("CSV: the text does not end with a complete record");
    return rows;
}

} // namespace tallymere::test
