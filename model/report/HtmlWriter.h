#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallymere
{

// The small pieces the HTML report is written with: escaped text, elements,
// and tables whose every figure carries its exact text. Each function
// returns the text it makes and throws only std::bad_alloc.

// `text` safe inside an element or a quoted attribute: & < > " ' become
// character references, other well-formed UTF-8 stays as it is, a control
// character other than tab and line feed becomes a blank, and a byte that
// starts no well-formed sequence becomes the Latin-1 character of that code
// (a label cut to 8 bytes may end inside a character), so that the
// document is always valid UTF-8.
std::string EscapeHtml(std::string_view text);

// <tag attributes>content</tag>. `attributes` is written as given (built
// with Attribute); `content` is markup, already escaped.
std::string Element(std::string_view tag, std::string_view content,
                    std::string_view attributes = {});

// ` name="value"` with the value escaped.
std::string Attribute(std::string_view name, std::string_view value);

// One cell of a report table: what it shows and, for a figure, the exact
// text the CSV output holds (empty: no title). `note` is the hover text of a
// cell that is no figure (the variable a name stands for, the command line's
// key of a measure): a title without the figures' alignment.
struct HtmlCell {
    std::string text;
    std::string title;
    std::string note;

    HtmlCell() = default;
    HtmlCell(std::string shown, std::string exact = {}, std::string hover = {})
        : text(std::move(shown)), title(std::move(exact)), note(std::move(hover))
    {
    }
};

// A table with a header row; every row should have as many cells as the
// header. `caption` (plain text) may be empty.
struct HtmlTable {
    std::string caption;
    std::vector<std::string> header;
    std::vector<std::vector<HtmlCell>> rows;
};

// <table> with <caption>, <thead> and <tbody>; a cell with a title gets
// title="..." and the class "num" (figures align to the right), a cell with
// only a note gets the note as its title.
std::string TableHtml(const HtmlTable& table);

// A closed <details> whose <summary> is the one line `summary` (plain text)
// and whose content is the markup `content`: a long table a reader opens
// when wanted (the print style sheet prints it open).
std::string Details(const std::string& summary, const std::string& content);

// How one column of a CSV text is shown in a report table: the CSV's header
// `csvHeader`, shown under `shownHeader`; a figure rounded to `decimals`
// places for display (the title keeps the CSV's text), or kept as text when
// `decimals` is kAsText. A cell that is not a number (NA, empty) is shown as
// it is.
struct CsvColumn {
    std::string csvHeader;
    std::string shownHeader;
    int decimals = 4;
};
inline constexpr int kAsText = -1;

// The report table of the CSV text `csv` (a header row, then records, as
// the program's CSV writers make them): the columns asked for, in that
// order, of at most `maxRows` records. A column the CSV does not have is
// left out. With `numberRows`, a first column "#" numbers the rows from 1.
HtmlTable TableFromCsv(std::string_view csv, const std::vector<CsvColumn>& columns,
                       std::size_t maxRows = static_cast<std::size_t>(-1), bool numberRows = false);

// A figure shown rounded: `exact` (shortest round-trip text) to `decimals`
// places; text that is not a finite number is returned as it is.
std::string RoundedForDisplay(std::string_view exact, int decimals);

} // namespace tallymere
