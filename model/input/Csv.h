#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// One record of a CSV text, as CsvReader splits it. The views point into
// the text read or into the record itself; they are valid until the record
// is read into again or destroyed, and as long as the text is.
class CsvRecord
{
public:
    std::size_t line = 0; // the line the record starts on, from 1
    std::vector<std::string_view> fields;
    bool anyQuoted = false; // a field of it was in quotes

    // No field holds anything (a blank line, or only commas and blanks).
    bool AllEmpty() const;

private:
    friend class CsvReader;
    // Where a field's text is: in the text read, or in `unquoted_` for a
    // field whose quotes had to be taken out.
    struct Piece {
        bool own = false;
        std::size_t at = 0;
        std::size_t length = 0;
    };
    std::vector<Piece> pieces_;
    std::string unquoted_;
};

// The one CSV splitter of the readers (RFC 4180, read leniently). Fields are
// separated by commas and records by line feeds; a carriage return right
// before a line feed (or the end of the text) is dropped. A field whose first
// character other than blanks and tabs is a double quote is quoted: it runs
// to the next lone quote, "" inside it stands for one quote, and it may hold
// commas and line breaks; its text is kept as written, and whatever follows
// the closing quote up to the next comma or line end is appended, trimmed of
// blanks and tabs. A quote that is never closed runs to the end of the text.
// Any other field is taken as written, trimmed of blanks and tabs; quotes
// inside it are ordinary characters. A line feed ends the record, so an empty
// line is a record of one empty field, and a comma at the end of a line adds
// an empty field. Never throws but std::bad_alloc.
class CsvReader
{
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    // True when no byte is left.
    bool AtEnd() const { return at_ >= text_.size(); }
    // The number of the line where the next record starts, from 1.
    std::size_t Line() const { return line_; }
    // The rest of the line where the next record starts, without its line
    // end, for readers that take some lines as something other than records
    // (comments, blank lines).
    std::string_view PeekLine() const;
    // Passes over the rest of that line.
    void SkipLine();

    // Reads the next record into `record`; false at the end of the text.
    bool Next(CsvRecord& record);

private:
    // Reads one field into `record`; true when another field of the record
    // follows.
    bool ReadField(CsvRecord& record);
    void ReadQuoted(CsvRecord& record, CsvRecord::Piece& piece);
    // The end of the line part [from, to) once a carriage return before the
    // line end is dropped.
    std::size_t WithoutCarriageReturn(std::size_t from, std::size_t to) const;

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// A record of a table file kept past the reader: its line and its fields'
// text, unquoted.
struct TableRecord {
    std::size_t line = 0; // where the record starts, from 1
    std::vector<std::string> fields;
};

// The records of `text` (a byte order mark at its start skipped) that hold
// something: blank lines and lines of only commas are left out.
std::vector<TableRecord> NonEmptyRecords(std::string_view text);

// `text` with the ASCII letters in lower case (header names are matched in
// any case; other bytes, UTF-8 included, are kept as they are).
std::string AsciiLowercase(std::string_view text);

} // namespace tallymere
