#include "input/NamesFile.h"

#include "common/Errors.h"
#include "input/Csv.h"
#include "input/TextInput.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace tallymere
{
namespace
{

[[noreturn]] void Refuse(std::size_t line, std::string_view name, const std::string& reason)
{
    throw Refusal(AtLine(line, name) + reason + ".");
}

bool IsNumberNameHeader(const CsvRecord& record)
{
    const auto lower = [](std::string_view text) {
        std::string folded(text);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return folded;
    };
    return record.fields.size() == 2 && lower(record.fields[0]) == "number" &&
           lower(record.fields[1]) == "name";
}

std::optional<int> WholeNumber(std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1)
        return std::nullopt;
    return number;
}

std::vector<std::string> ReadNumberedNames(CsvReader& reader, std::string_view name)
{
    std::vector<std::string> names;
    std::vector<std::size_t> lineOf; // the line of each number's row, 0 when none yet
    CsvRecord record;
    while (reader.Next(record)) {
        if (record.AllEmpty())
            continue;
        if (record.fields.size() != 2)
            Refuse(record.line, name, "a row must hold a number and a name");
        const std::optional<int> number = WholeNumber(record.fields[0]);
        if (!number)
            Refuse(record.line, name, Quoted(record.fields[0]) + " is not a number from 1");
        const std::string_view text = Trim(record.fields[1]);
        if (text.empty())
            Refuse(record.line, name, "the name of " + std::to_string(*number) + " is empty");
        const auto index = static_cast<std::size_t>(*number - 1);
        if (index >= names.size()) {
            names.resize(index + 1);
            lineOf.resize(index + 1, 0);
        }
        if (lineOf[index] != 0)
            Refuse(record.line, name,
                   "number " + std::to_string(*number) + " was given on line " +
                       std::to_string(lineOf[index]));
        names[index] = std::string(text);
        lineOf[index] = record.line;
    }
    const auto missing = std::find(lineOf.begin(), lineOf.end(), std::size_t{0});
    if (missing != lineOf.end())
        Refuse(reader.Line(), name,
               "the numbers must run from 1 to " + std::to_string(names.size()) + ", but " +
                   std::to_string(missing - lineOf.begin() + 1) + " is missing");
    return names;
}

std::vector<std::string> ReadNamePerLine(std::string_view text, std::string_view name)
{
    std::vector<std::string> names;
    std::size_t blankLine = 0; // the first blank line since the last name
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty()) {
            blankLine = blankLine == 0 ? lines.Number() : blankLine;
            continue;
        }
        if (blankLine != 0)
            Refuse(blankLine, name,
                   "the name of individual " + std::to_string(names.size() + 1) + " is empty");
        names.emplace_back(trimmed);
    }
    return names;
}

} // namespace

std::vector<std::string> ReadNamesText(std::string_view text, std::string_view name)
{
    text = WithoutByteOrderMark(text);
    CsvReader reader(text);
    CsvRecord first;
    while (reader.Next(first) && first.AllEmpty()) {
    }
    std::vector<std::string> names =
        IsNumberNameHeader(first) ? ReadNumberedNames(reader, name) : ReadNamePerLine(text, name);
    if (names.empty())
        throw Refusal("No names were found in " + Quoted(name) + ".");
    return names;
}

std::vector<std::string> ReadNamesFile(const std::filesystem::path& path)
{
    return ReadNamesText(ReadFileText(path), path.filename().string());
}

void CheckNameCount(const std::vector<std::string>& names, int individuals,
                    std::string_view fileName)
{
    if (static_cast<int>(names.size()) == individuals)
        return;
    throw Refusal(Quoted(fileName) + " gives " + std::to_string(names.size()) +
                  (names.size() == 1 ? " name" : " names") + ", but there " +
                  (individuals == 1 ? "is 1 individual."
                                    : "are " + std::to_string(individuals) + " individuals."));
}

std::optional<std::vector<std::string>> NamesBesideFitIndex(const std::filesystem::path& loaded)
{
    const std::filesystem::path file = loaded.parent_path() / "individuals.csv";
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    try {
        return ReadNamesFile(file);
    } catch (const Refusal&) {
        return std::nullopt;
    }
}

} // namespace tallymere
