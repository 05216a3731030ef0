#include "input/Csv.h"

#include "input/TextInput.h"

#include <algorithm>

namespace tallymere
{

bool CsvRecord::AllEmpty() const
{
    return std::all_of(fields.begin(), fields.end(),
                       [](std::string_view field) { return field.empty(); });
}

std::string_view CsvReader::PeekLine() const
{
    if (AtEnd())
        return {};
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    return text_.substr(at_, WithoutCarriageReturn(at_, end) - at_);
}

void CsvReader::SkipLine()
{
    const std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) {
        at_ = text_.size();
        return;
    }
    at_ = end + 1;
    ++line_;
}

bool CsvReader::Next(CsvRecord& record)
{
    if (AtEnd())
        return false;
    record.line = line_;
    record.anyQuoted = false;
    record.fields.clear();
    record.pieces_.clear();
    record.unquoted_.clear();
    while (ReadField(record)) {
    }
    const std::string_view own = record.unquoted_;
    for (const CsvRecord::Piece& piece : record.pieces_)
        record.fields.push_back((piece.own ? own : text_).substr(piece.at, piece.length));
    return true;
}

namespace
{

// Moves a field's text into the record's own storage, so that more can be
// appended to it.
void MakeOwn(std::string& unquoted, std::string_view text, std::size_t& at, std::size_t length,
             bool& own)
{
    if (own)
        return;
    const std::size_t start = unquoted.size();
    unquoted.append(text.substr(at, length));
    at = start;
    own = true;
}

} // namespace

void CsvReader::ReadQuoted(CsvRecord& record, CsvRecord::Piece& piece)
{
    piece = {false, at_, 0};
    for (;;) {
        const std::size_t quote = std::min(text_.find('"', at_), text_.size());
        const std::string_view segment = text_.substr(at_, quote - at_);
        line_ += static_cast<std::size_t>(std::count(segment.begin(), segment.end(), '\n'));
        if (piece.own)
            record.unquoted_.append(segment);
        piece.length += segment.size();
        if (quote == text_.size()) {
            at_ = quote;
            return;
        }
        if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
            MakeOwn(record.unquoted_, text_, piece.at, piece.length, piece.own);
            record.unquoted_ += '"';
            ++piece.length;
            at_ = quote + 2;
            continue;
        }
        at_ = quote + 1;
        return;
    }
}

bool CsvReader::ReadField(CsvRecord& record)
{
    CsvRecord::Piece piece;
    const std::size_t first = text_.find_first_not_of(" \t", at_);
    const bool quoted = first != std::string_view::npos && text_[first] == '"';
    if (quoted) {
        record.anyQuoted = true;
        at_ = first + 1;
        ReadQuoted(record, piece);
    }
    const std::size_t stop = std::min(text_.find_first_of(",\n", at_), text_.size());
    const std::string_view rest = Trim(text_.substr(at_, WithoutCarriageReturn(at_, stop) - at_));
    if (!quoted) {
        piece.at = rest.empty() ? at_ : static_cast<std::size_t>(rest.data() - text_.data());
        piece.length = rest.size();
    } else if (!rest.empty()) {
        MakeOwn(record.unquoted_, text_, piece.at, piece.length, piece.own);
        record.unquoted_.append(rest);
        piece.length += rest.size();
    }
    record.pieces_.push_back(piece);
    if (stop < text_.size() && text_[stop] == ',') {
        at_ = stop + 1;
        return true;
    }
    at_ = stop < text_.size() ? stop + 1 : stop;
    line_ += stop < text_.size() ? 1 : 0;
    return false;
}

std::size_t CsvReader::WithoutCarriageReturn(std::size_t from, std::size_t to) const
{
    const bool atLineEnd = to == text_.size() || text_[to] == '\n';
    return atLineEnd && to > from && text_[to - 1] == '\r' ? to - 1 : to;
}

std::vector<TableRecord> NonEmptyRecords(std::string_view text)
{
    std::vector<TableRecord> records;
    CsvReader reader(WithoutByteOrderMark(text));
    CsvRecord record;
    while (reader.Next(record)) {
        if (!record.AllEmpty())
            records.push_back({record.line, {record.fields.begin(), record.fields.end()}});
    }
    return records;
}

std::string AsciiLowercase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace tallymere
