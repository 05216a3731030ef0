#include "common/TextFields.h"

#include "common/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tallymere
{

std::string ShortestText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ShortestTextOr(double value, std::string_view none)
{
    return std::isnan(value) ? std::string(none) : ShortestText(value);
}

std::string ShortestTextOr(std::optional<double> value, std::string_view none)
{
    return value ? ShortestText(*value) : std::string(none);
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace
{

void AppendUnicodeEscape(std::string& out, unsigned code)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

// The Latin-1 character `code` (0x80..0xFF) in UTF-8.
void AppendLatin1(std::string& out, unsigned char code)
{
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            AppendUnicodeEscape(out, c);
        } else if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(text, at); length > 1) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
            AppendLatin1(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    out += '"';
    return out;
}

std::string CsvOfRows(const TextRows& rows)
{
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0)
                out += ',';
            out += CsvField(row[k]);
        }
        out += '\n';
    }
    return out;
}

std::string TabSeparatedOfRows(const TextRows& rows)
{
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0)
                out += '\t';
            for (const char c : row[k])
                out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        }
        out += '\n';
    }
    return out;
}

std::string AlignedTable(const TextRows& rows, std::size_t leftColumns)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], row[k].size());
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0)
                line += "  ";
            const std::string padding(widths[k] - row[k].size(), ' ');
            line += k < leftColumns ? row[k] + padding : padding + row[k];
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace tallymere
