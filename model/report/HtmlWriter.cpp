/*
 * Builds the report's markup as strings from the inside out: plain text is escaped, wrapped by
 * Element, and the result becomes the content of the next element up. Element takes its content as
 * finished markup, so text has to pass through EscapeHtml once, before it is wrapped; Attribute,
 * Details and TableHtml do this for the plain text they are given. TableFromCsv works on the other
 * side of that border: it turns CSV text into an HtmlTable that still holds plain text, which
 * TableHtml escapes when it writes the table.
 */
#include "report/HtmlWriter.h"

#include "common/TextForm.h"
#include "common/Utf8.h"
#include "input/Csv.h"

#include <charconv>
#include <cmath>

namespace tallymere
{
namespace
{

// The UTF-8 form of a code point below U+0800.
void AppendTwoByteCharacter(std::string& out, unsigned code)
{
    // The high bits go into the lead byte and the low six into the second: 0xE9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// Null means the character needs no reference. Both kinds of quote are covered, so the same
// escaping serves element content and attribute values.
const char* ReferenceFor(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

// Takes an unsigned char because a signed one would make bytes from 0x80 up negative and so count
// them as controls.
bool IsControl(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
}

} // namespace

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        const auto byte = static_cast<unsigned char>(text[at]);
        // Length 0 marks a malformed byte. Only that one byte is consumed, so a well-formed
        // character right after it is still recognised.
        if (length == 0) {
            AppendTwoByteCharacter(out, byte);
            ++at;
        } else if (length > 1) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            if (const char* reference = ReferenceFor(text[at]))
                out += reference;
            else
                out += IsControl(byte) ? ' ' : text[at];
            ++at;
        }
    }
    return out;
}

// The attributes follow the tag name with nothing in between, so they must bring their own leading
// blank, as Attribute's result does.
std::string Element(std::string_view tag, std::string_view content, std::string_view attributes)
{
    std::string out;
    out.append("<").append(tag).append(attributes).append(">");
    out.append(content);
    out.append("</").append(tag).append(">");
    return out;
}

std::string Attribute(std::string_view name, std::string_view value)
{
    return std::string(" ").append(name).append("=\"").append(EscapeHtml(value)).append("\"");
}

std::string TableHtml(const HtmlTable& table)
{
    std::string head;
    for (const std::string& name : table.header)
        head += Element("th", EscapeHtml(name), Attribute("scope", "col"));
    std::string body;
    for (const auto& row : table.rows) {
        std::string cells;
        for (const HtmlCell& cell : row) {
            // The exact text wins over the note: a cell that has both shows only its title and is
            // aligned as a figure.
            const std::string attributes =
                !cell.title.empty()  ? Attribute("class", "num") + Attribute("title", cell.title)
                : !cell.note.empty() ? Attribute("title", cell.note)
                                     : std::string();
            cells += Element("td", EscapeHtml(cell.text), attributes);
        }
        body += Element("tr", cells) + "\n";
    }
    std::string out = "<table>\n";
    if (!table.caption.empty())
        out += Element("caption", EscapeHtml(table.caption)) + "\n";
    out += Element("thead", Element("tr", head)) + "\n";
    out += Element("tbody", "\n" + body) + "\n</table>\n";
    return out;
}

std::string Details(const std::string& summary, const std::string& content)
{
    return Element("details", "\n" + Element("summary", EscapeHtml(summary)) + "\n" + content) +
           "\n";
}

std::string RoundedForDisplay(std::string_view exact, int decimals)
{
    double value = 0.0;
    // The whole text must parse: "12 m" stops early and comes back unchanged. Words such as "inf"
    // and "nan" do parse, which is why finiteness is tested as well.
    const auto [end, error] = std::from_chars(exact.data(), exact.data() + exact.size(), value);
    if (exact.empty() || error != std::errc{} || end != exact.data() + exact.size() ||
        !std::isfinite(value))
        return std::string(exact);
    return FixedText(value, 0, decimals);
}

namespace
{

std::vector<std::vector<std::string>> CsvCells(std::string_view csv)
{
    std::vector<std::vector<std::string>> rows;
    CsvReader reader(csv);
    CsvRecord record;
    // The one record is reused for each read, so its fields are copied into the row before the
    // next call.
    while (reader.Next(record))
        rows.emplace_back(record.fields.begin(), record.fields.end());
    return rows;
}

HtmlCell CellOf(const std::string& exact, int decimals)
{
    // A text cell gets no title, which keeps TableHtml from marking it as a figure. An empty
    // figure ends up the same way, since its exact text is empty.
    if (decimals == kAsText)
        return {exact, {}};
    return {RoundedForDisplay(exact, decimals), exact};
}

} // namespace

HtmlTable TableFromCsv(std::string_view csv, const std::vector<CsvColumn>& columns,
                       std::size_t maxRows, bool numberRows)
{
    const auto cells = CsvCells(csv);
    HtmlTable table;
    if (cells.empty())
        return table;
    // Columns are matched by header name once, before the records are read, so the CSV's own
    // column order does not matter. If a header occurs twice, its first column is taken.
    std::vector<std::pair<std::size_t, int>> chosen; // CSV column, decimals
    if (numberRows)
        table.header.push_back("#");
    for (const CsvColumn& column : columns) {
        const auto& header = cells.front();
        for (std::size_t k = 0; k < header.size(); ++k) {
            if (header[k] == column.csvHeader) {
                chosen.emplace_back(k, column.decimals);
                table.header.push_back(column.shownHeader);
                break;
            }
        }
    }
    // Record 0 is the header, so r - 1 counts the rows already made. Comparing r with maxRows + 1
    // instead would wrap to 0 for the default maximum and give an empty table.
    for (std::size_t r = 1; r < cells.size() && r - 1 < maxRows; ++r) {
        std::vector<HtmlCell> row;
        if (numberRows)
            row.push_back({std::to_string(r), {}});
        // A record shorter than the header is filled up with empty cells, so the row stays as wide
        // as the table's header.
        for (const auto& [k, decimals] : chosen)
            row.push_back(CellOf(k < cells[r].size() ? cells[r][k] : std::string(), decimals));
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace tallymere
