/*
 * Turns the settings of a fit and the coding of its predictor terms into fit.json and terms.csv
 * text, and reads both back. ProvenanceOf gathers a record, FitProvenanceJson and TermsCsv write
 * text, and the Parse functions rebuild the values by way of small helpers that each check one
 * member or cell. The Read functions add only the file access. A fault throws a Refusal that names
 * the member or the line, so a caller gets a complete record or none. A change to a member or a
 * cell has to be made in its writer and its reader together.
 */
#include "fit/FitProvenance.h"

#include "common/Json.h"
#include "common/TextFields.h"
#include "input/Csv.h"
#include "input/TableFile.h"
#include "input/TextInput.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tallymere
{
namespace
{

// TermsCsv writes this line and ParseTermsCsv compares against it, so the order of the names must
// match the cell order used in both TermsCsv and TermOfRow.
constexpr std::string_view kTermsHeader = "number,term,column,level,centre,scale";

// --- fit.json ---------------------------------------------------------------

std::string JsonOrNull(const std::optional<std::string>& text)
{
    return text ? JsonString(*text) : "null";
}

std::string TermJson(std::size_t number, const PredictorTerm& term)
{
    // A term has either a level or a centre and scale. The side that does not apply is written as
    // null, because the readers keep NaN there and JSON has no way to write NaN.
    const bool level = term.IsLevel();
    return "{\"number\": " + std::to_string(number) + ", \"term\": " + JsonString(term.name) +
           ", \"column\": " + JsonString(term.column) +
           ", \"level\": " + (level ? JsonString(term.level) : "null") +
           ", \"centre\": " + (level ? "null" : ShortestText(term.centre)) +
           ", \"scale\": " + (level ? "null" : ShortestText(term.scale)) + "}";
}

std::string PredictorsJson(const FitProvenance::Predictors& predictors)
{
    std::string json = "{\"file\": " + JsonString(predictors.file) + ", \"terms\": [";
    // Terms are numbered from 1 by their place in the list, which is what TermOf insists on when
    // it reads them back.
    for (std::size_t k = 0; k < predictors.terms.size(); ++k)
        json += (k == 0 ? "\n    " : ",\n    ") + TermJson(k + 1, predictors.terms[k]);
    return json + "]}";
}

std::string DynamicJson(const FitProvenance::Dynamic& dynamic)
{
    // A length in days goes out as a bare number and the other units as quoted text. PeriodMember
    // tells the two apart by that JSON kind.
    const std::string period = dynamic.period.unit == PeriodUnit::Days
                                   ? std::to_string(dynamic.period.days)
                                   : JsonString(PeriodLengthText(dynamic.period));
    return "{\"period\": " + period + ", \"tau_sd\": " + ShortestText(dynamic.tauSd) +
           ", \"presence\": " + JsonOrNull(dynamic.presence) +
           ", \"periods\": " + std::to_string(dynamic.periods) + "}";
}

// The quoted name comes first and `why` continues the sentence, so RefuseMember("number", "of term
// 3 is out of order") gives: "number" of term 3 is out of order.
[[noreturn]] void RefuseMember(std::string_view name, std::string_view why)
{
    throw Refusal("\"" + std::string(name) + "\" " + std::string(why));
}

// Only an absent key is refused here. A member that is present but null is returned, and the
// caller decides whether null is allowed. The reference points into `object` and lives no longer
// than it does.
const JsonValue& Member(const JsonValue& object, std::string_view name)
{
    const JsonValue* member = object.Find(name);
    if (member == nullptr)
        RefuseMember(name, "is missing");
    return *member;
}

const std::string& TextMember(const JsonValue& object, std::string_view name)
{
    const JsonValue& member = Member(object, name);
    if (member.kind != JsonValue::Kind::String)
        RefuseMember(name, "is not text");
    return member.text;
}

// The key itself must be there; null is the one way to say there is no value.
std::optional<std::string> TextOrNullMember(const JsonValue& object, std::string_view name)
{
    if (Member(object, name).IsNull())
        return std::nullopt;
    return TextMember(object, name);
}

double NumberMember(const JsonValue& object, std::string_view name)
{
    const JsonValue& member = Member(object, name);
    if (member.kind != JsonValue::Kind::Number)
        RefuseMember(name, "is not a number");
    return member.number;
}

// The whole test is negated so that a NaN, which fails every comparison, is refused too. The upper
// bound is checked before the cast, since converting a double outside int's range is undefined.
// With minimum 1, 4 passes, while 0 and 4.5 (floor 4) are refused.
int CountMember(const JsonValue& object, std::string_view name, int minimum)
{
    const double number = NumberMember(object, name);
    if (!(number >= minimum && number <= std::numeric_limits<int>::max() &&
          number == std::floor(number)))
        RefuseMember(name, "is not a whole number of at least " + std::to_string(minimum));
    return static_cast<int>(number);
}

std::uint64_t SeedMember(const JsonValue& object)
{
    const std::string& text = TextMember(object, "seed");
    std::uint64_t seed = 0;
    // from_chars takes neither a sign nor leading spaces for an unsigned type, and reports a value
    // of 2^64 or more as an error. It stops quietly at the first character that is not a digit, so
    // "12x" is caught only by comparing `end` with the end of the text.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        RefuseMember("seed", "is not a whole number below 2^64");
    return seed;
}

LinkFunction LinkMember(const JsonValue& object)
{
    if (const std::optional<LinkFunction> link = LinkNamed(TextMember(object, "link")))
        return *link;
    RefuseMember("link", "is neither \"logit\" nor \"probit\"");
}

PredictorTerm TermOf(const JsonValue& item, std::size_t number)
{
    if (item.kind != JsonValue::Kind::Object)
        RefuseMember("terms", "holds an item that is not an object");
    // The stored number must equal the item's place in the list, as that number ties the term to
    // its coefficient. A reordered or shortened list is refused instead of being matched to the
    // wrong coefficients.
    if (CountMember(item, "number", 1) != static_cast<int>(number))
        RefuseMember("number", "of term " + std::to_string(number) + " is out of order");
    PredictorTerm term;
    term.name = TextMember(item, "term");
    term.column = TextMember(item, "column");
    // The level is filled in before IsLevel() is asked, and null becomes empty text. Centre and
    // scale are then looked up only for a numeric term; a level term gets NaN for both.
    term.level = TextOrNullMember(item, "level").value_or("");
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    term.centre = term.IsLevel() ? kNone : NumberMember(item, "centre");
    term.scale = term.IsLevel() ? kNone : NumberMember(item, "scale");
    if (!term.IsLevel() && !(term.scale > 0.0))
        RefuseMember("scale", "of term " + std::to_string(number) + " is not positive");
    return term;
}

std::optional<FitProvenance::Predictors> PredictorsMember(const JsonValue& object)
{
    const JsonValue& member = Member(object, "predictors");
    if (member.IsNull())
        return std::nullopt;
    if (member.kind != JsonValue::Kind::Object)
        RefuseMember("predictors", "is neither an object nor null");
    FitProvenance::Predictors predictors;
    predictors.file = TextMember(member, "file");
    const JsonValue& terms = Member(member, "terms");
    // An empty list is refused as well: ProvenanceOf sets predictors only when there are terms, so
    // a fit without them is recorded as null.
    if (terms.kind != JsonValue::Kind::Array || terms.items.empty())
        RefuseMember("terms", "is not a list of terms");
    for (std::size_t k = 0; k < terms.items.size(); ++k)
        predictors.terms.push_back(TermOf(terms.items[k], k + 1));
    return predictors;
}

// --period's text, or a whole number of days.
PeriodLength PeriodMember(const JsonValue& object)
{
    const JsonValue& member = Member(object, "period");
    constexpr std::string_view kWhy =
        "is neither day, week, month, year nor a whole number of days";
    if (member.kind == JsonValue::Kind::String) {
        // Only the four words are let through as text, so a day count given as a string, such as
        // "30", is refused here and has to be a JSON number.
        if (member.text != "day" && member.text != "week" && member.text != "month" &&
            member.text != "year")
            RefuseMember("period", kWhy);
        return ParsePeriodLength(member.text);
    }
    if (member.kind != JsonValue::Kind::Number || !(member.number >= 1.0) || member.number > 1e9 ||
        member.number != std::floor(member.number))
        RefuseMember("period", kWhy);
    try {
        // The number goes through long long so that 30.0 becomes "30"; to_string of the double
        // would give "30.000000". The bounds above keep the cast in range. A refusal by the parser
        // is replaced by one that names the member.
        return ParsePeriodLength(std::to_string(static_cast<long long>(member.number)));
    } catch (const Refusal&) {
        RefuseMember("period", kWhy);
    }
}

std::optional<FitProvenance::Dynamic> DynamicMember(const JsonValue& object)
{
    // Find is used in place of Member because a static fit's record has no such key; absent and
    // null both mean a static fit.
    const JsonValue* member = object.Find("dynamic");
    if (member == nullptr || member->IsNull())
        return std::nullopt;
    if (member->kind != JsonValue::Kind::Object)
        RefuseMember("dynamic", "is neither an object nor null");
    FitProvenance::Dynamic dynamic;
    dynamic.period = PeriodMember(*member);
    dynamic.tauSd = NumberMember(*member, "tau_sd");
    if (!(dynamic.tauSd > 0.0))
        RefuseMember("tau_sd", "is not positive");
    dynamic.presence = TextOrNullMember(*member, "presence");
    dynamic.periods = CountMember(*member, "periods", 1);
    return dynamic;
}

// --- terms.csv --------------------------------------------------------------

Refusal RefusedLine(std::size_t line, const std::string& reason)
{
    return Refusal("line " + std::to_string(line) + ": " + reason);
}

// A cell of terms.csv that holds a finite number.
double FiniteCell(std::string_view cell, std::size_t line, std::string_view name)
{
    double value = 0.0;
    // from_chars also accepts "inf" and "nan", hence the isfinite test. Text left after the
    // number, as in "1.5kg", shows as `end` short of the cell's end.
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc{} || end != cell.data() + cell.size() ||
        !std::isfinite(value))
        throw RefusedLine(line, "the " + std::string(name) + " " + Quoted(cell) +
                                    " is not a finite number");
    return value;
}

PredictorTerm TermOfRow(const CsvRecord& record, std::size_t number)
{
    const std::vector<std::string_view>& cells = record.fields;
    if (cells.size() != 6)
        throw RefusedLine(record.line, std::to_string(cells.size()) + " cells where there are 6");
    // The number is compared as text, so row 1 must hold exactly "1"; "01" or "1.0" is refused.
    if (cells[0] != std::to_string(number))
        throw RefusedLine(record.line, "the number " + Quoted(cells[0]) + " where " +
                                           std::to_string(number) + " comes next");
    // The cells are views, so they are copied into strings that outlive the record. Centre and
    // scale start as NaN, and a level term is returned with them unchanged.
    PredictorTerm term{std::string(cells[1]), std::string(cells[2]), std::string(cells[3]),
                       std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::quiet_NaN()};
    if (term.IsLevel()) {
        if (!cells[4].empty() || !cells[5].empty())
            throw RefusedLine(record.line, "a level term with a centre or a scale");
        return term;
    }
    term.centre = FiniteCell(cells[4], record.line, "centre");
    term.scale = FiniteCell(cells[5], record.line, "scale");
    if (!(term.scale > 0.0))
        throw RefusedLine(record.line, "the scale is not positive");
    return term;
}

} // namespace

FitProvenance ProvenanceOf(const FitSettings& settings, const std::vector<std::string>& names,
                           const std::string& contestsFile, const std::string& predictorsFile,
                           const std::vector<PredictorTerm>& terms)
{
    FitProvenance provenance;
    provenance.contests = contestsFile;
    provenance.link = settings.link;
    provenance.priorSd = settings.priorSd;
    provenance.chains = settings.chains;
    provenance.samples = settings.samples;
    provenance.warmup = settings.warmup;
    provenance.seed = settings.seed;
    if (settings.focal)
        provenance.focal = names.at(static_cast<std::size_t>(*settings.focal - 1));
    // The file name is kept only along with terms; without them `predictorsFile` is dropped. The
    // dynamic part is left unset here.
    if (!terms.empty())
        provenance.predictors = FitProvenance::Predictors{predictorsFile, terms};
    return provenance;
}

std::string FitProvenanceJson(const FitProvenance& record)
{
    // The seed is put in quotes by hand, as SeedMember expects text. The dynamic member brings its
    // own leading comma, so a static record ends cleanly after predictors.
    return "{\"contests\": " + JsonString(record.contests) +
           ",\n \"link\": " + JsonString(LinkName(record.link)) +
           ", \"prior_sd\": " + ShortestText(record.priorSd) +
           ",\n \"chains\": " + std::to_string(record.chains) +
           ", \"samples\": " + std::to_string(record.samples) +
           ", \"warmup\": " + std::to_string(record.warmup) + ", \"seed\": \"" +
           std::to_string(record.seed) + "\",\n \"focal\": " + JsonOrNull(record.focal) +
           ",\n \"predictors\": " +
           (record.predictors ? PredictorsJson(*record.predictors) : "null") +
           (record.dynamic ? ",\n \"dynamic\": " + DynamicJson(*record.dynamic) : "") + "}\n";
}

FitProvenance ParseFitProvenance(std::string_view text)
{
    const JsonValue json = ParseJson(text);
    if (json.kind != JsonValue::Kind::Object)
        throw Refusal("the record is not a JSON object");
    // Members are looked up by name, so their order in the text does not matter. The order of the
    // reads below decides which fault is reported when there are several.
    FitProvenance record;
    record.contests = TextMember(json, "contests");
    record.link = LinkMember(json);
    record.priorSd = NumberMember(json, "prior_sd");
    if (!(record.priorSd > 0.0))
        RefuseMember("prior_sd", "is not positive");
    record.chains = CountMember(json, "chains", 1);
    record.samples = CountMember(json, "samples", 1);
    record.warmup = CountMember(json, "warmup", 0);
    record.seed = SeedMember(json);
    record.focal = TextOrNullMember(json, "focal");
    record.predictors = PredictorsMember(json);
    record.dynamic = DynamicMember(json);
    return record;
}

std::string TermsCsv(const std::vector<PredictorTerm>& terms)
{
    std::string csv = std::string(kTermsHeader) + "\n";
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const PredictorTerm& term = terms[k];
        csv += std::to_string(k + 1) + "," + CsvField(term.name) + "," + CsvField(term.column) +
               "," + CsvField(term.level) + ",";
        if (!term.IsLevel())
            csv += ShortestText(term.centre) + "," + ShortestText(term.scale);
        else
            csv += ",";
        csv += "\n";
    }
    return csv;
}

std::vector<PredictorTerm> ParseTermsCsv(std::string_view text)
{
    CsvReader reader(WithoutByteOrderMark(text));
    CsvRecord record;
    if (!reader.Next(record))
        throw RefusedLine(1, "the file is empty");
    std::string header;
    // The header is joined again from its parsed cells, so the comparison is with their contents
    // and not with the raw line.
    for (std::size_t k = 0; k < record.fields.size(); ++k)
        header += (k == 0 ? "" : ",") + std::string(record.fields[k]);
    if (header != kTermsHeader)
        throw RefusedLine(record.line, "the header is not " + std::string(kTermsHeader));
    std::vector<PredictorTerm> terms;
    // Rows with only empty cells are skipped without using up a number, since the expected number
    // follows from the terms read so far. A file with just the header gives an empty list.
    while (reader.Next(record))
        if (!record.AllEmpty())
            terms.push_back(TermOfRow(record, terms.size() + 1));
    return terms;
}

std::optional<FitProvenance> ReadFitProvenance(const std::filesystem::path& dir)
{
    const std::filesystem::path path = dir / kFitProvenanceFile;
    std::error_code error;
    // The overload with an error code returns false when the lookup itself fails, where the other
    // would throw.
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    return ParseTableFile(path, [](std::string_view text) { return ParseFitProvenance(text); });
}

std::vector<PredictorTerm> ReadTermsFile(const std::filesystem::path& path)
{
    return ParseTableFile(path, [](std::string_view text) { return ParseTermsCsv(text); });
}

} // namespace tallymere
