/*
 * Turns a table of one row per individual into the numeric predictors of a strength model. The
 * header and records are checked first, since the later steps index cells without checking.
 * Individuals are then ordered with the contest table's first, and each further column becomes
 * either one standardised term or a set of 0/1 terms for its text levels. Terms and their x
 * columns are appended in step, and the x values are finally laid out individual by individual.
 * Unusable input is thrown as a PredictorTableRefusal, to which the reader of a file adds the
 * path. A record of how each column was used is kept for describing it later.
 */
#include "fit/PredictorDesign.h"

#include "common/DecimalToDouble.h"
#include "input/TextInput.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace tallymere
{
namespace
{

// The match is exact, so "na" or "N/A" counts as text and would make its column categorical.
bool IsMissing(const std::string& cell)
{
    return cell.empty() || cell == "NA";
}

// Guarantees at least two columns, and predictor names that are non-empty and distinct. Column
// numbers in refusals are 1-based, with 0 where no single column is at fault.
void CheckHeader(const PredictorCells& cells)
{
    const std::vector<std::string>& header = cells.header;
    if (header.size() < 2)
        throw PredictorTableRefusal(cells.headerLine, 0, "",
                                    "no predictor columns: the first column names the "
                                    "individuals and every further column is a predictor");
    for (std::size_t c = 1; c < header.size(); ++c) {
        const int column = static_cast<int>(c) + 1;
        if (header[c].empty())
            throw PredictorTableRefusal(cells.headerLine, column, "",
                                        "a predictor column without a name");
        // Scanning from the left reports the earliest namesake: for the header id,age,age the
        // refusal is for column 3 and points to column 2.
        for (std::size_t earlier = 1; earlier < c; ++earlier)
            if (header[earlier] == header[c])
                throw PredictorTableRefusal(cells.headerLine, column, header[c],
                                            "the name is also that of column " +
                                                std::to_string(earlier + 1));
    }
}

// Checks every record's cells in file order; returns the record of each
// name.
std::unordered_map<std::string, std::size_t> CheckRecords(const PredictorCells& cells)
{
    const std::vector<std::string>& header = cells.header;
    std::unordered_map<std::string, std::size_t> recordOf;
    for (std::size_t r = 0; r < cells.records.size(); ++r) {
        const PredictorCells::Record& record = cells.records[r];
        // The length must be settled first, because the loop below indexes the record's cells by
        // header position.
        if (record.cells.size() != header.size())
            throw PredictorTableRefusal(record.line, 0, "",
                                        std::to_string(record.cells.size()) +
                                            " cells where the header has " +
                                            std::to_string(header.size()));
        // Starts at column 0, so an individual's name may not be empty or NA either.
        for (std::size_t c = 0; c < header.size(); ++c)
            if (IsMissing(record.cells[c]))
                throw PredictorTableRefusal(record.line, static_cast<int>(c) + 1, header[c],
                                            record.cells[c].empty()
                                                ? "a missing value (an empty cell)"
                                                : "a missing value (NA)");
        // On a repeated name emplace keeps the earlier entry, and the refusal can therefore quote
        // the line of the first row.
        const auto [where, added] = recordOf.emplace(record.cells[0], r);
        if (!added)
            throw PredictorTableRefusal(record.line, 1, header[0],
                                        Quoted(record.cells[0]) + " already has a row, on line " +
                                            std::to_string(cells.records[where->second].line));
    }
    return recordOf;
}

// The record of each individual, by number - 1: the contest table's
// individuals first, then the others in file order.
std::vector<std::size_t> RecordsOfIndividuals(const PredictorCells& cells,
                                              const std::vector<std::string>& contestNames)
{
    const std::unordered_map<std::string, std::size_t> recordOf = CheckRecords(cells);
    std::vector<std::size_t> records;
    // Marks records already placed, so the second pass adds just the remaining ones. The contest
    // names must be distinct, as a repeated name would place its record twice.
    std::vector<bool> taken(cells.records.size(), false);
    for (const std::string& name : contestNames) {
        const auto found = recordOf.find(name);
        if (found == recordOf.end())
            throw PredictorTableRefusal(0, 1, cells.header[0],
                                        Quoted(name) + " has contests but no row");
        records.push_back(found->second);
        taken[found->second] = true;
    }
    // With file rows A, B, C, D and contest names C, A, the result is records 2, 0, 1, 3.
    for (std::size_t r = 0; r < cells.records.size(); ++r)
        if (!taken[r])
            records.push_back(r);
    return records;
}

// One predictor column as read: its numbers, or its text levels.
struct ColumnReading {
    // Stays true only while each cell parses as a number. False together with someNumbers true
    // means a mixed column, which is treated as text.
    bool numeric = true;
    bool someNumbers = false;
    std::vector<double> numbers;     // by individual, when numeric
    std::vector<std::string> levels; // in order of first appearance in the file
    // Indices into levels, in the order of the individuals and not of the file.
    std::vector<std::size_t> levelOfIndividual;
};

// A single cell that is not a number turns the whole column into text, and the numbers gathered so
// far are then left unused.
ColumnReading ReadColumn(const PredictorCells& cells, std::size_t c,
                         const std::vector<std::size_t>& records)
{
    ColumnReading reading;
    for (const std::size_t r : records) {
        double value = 0.0;
        const bool number = TryDecimalToDouble(cells.records[r].cells[c], value);
        reading.someNumbers = reading.someNumbers || number;
        reading.numeric = reading.numeric && number;
        reading.numbers.push_back(value);
    }
    if (reading.numeric)
        return reading;
    // The keys are views into the strings of cells, which outlive this map, so nothing is copied
    // for the lookup.
    std::unordered_map<std::string_view, std::size_t> levelIndex;
    // Levels are gathered in file order, not in the order of individuals, so the reference level,
    // the first one, does not depend on which individuals have contests.
    for (const PredictorCells::Record& record : cells.records) {
        const std::string& cell = record.cells[c];
        // The index offered is the current size, which is where push_back then puts a new level. A
        // level seen before leaves both the map and the list unchanged.
        if (levelIndex.emplace(cell, reading.levels.size()).second)
            reading.levels.push_back(cell);
    }
    for (const std::size_t r : records)
        reading.levelOfIndividual.push_back(levelIndex.at(cells.records[r].cells[c]));
    return reading;
}

// The numeric term of `column`, and its x for each individual.
PredictorTerm NumericTerm(const PredictorCells& cells, std::size_t c, const ColumnReading& reading,
                          std::vector<std::vector<double>>& columns)
{
    // Extended precision keeps the sums of any finite doubles finite.
    long double sum = 0.0L;
    for (const double value : reading.numbers)
        sum += value;
    const auto count = static_cast<long double>(reading.numbers.size());
    // Mean and spread are taken over all the individuals in the table, including those without
    // contests.
    const long double mean = sum / count;
    long double squares = 0.0L;
    for (const double value : reading.numbers)
        squares += (value - mean) * (value - mean);
    PredictorTerm term;
    term.name = term.column = cells.header[c];
    term.centre = static_cast<double>(mean);
    // The sample standard deviation, with n - 1: the values 1, 2, 3 have mean 2 and squares 2, so
    // the scale is 1 and x is -1, 0, 1.
    term.scale = static_cast<double>(std::sqrt(squares / (count - 1.0L)));
    const int column = static_cast<int>(c) + 1;
    // Refused before the division below, which a zero scale would make meaningless.
    if (term.scale == 0.0)
        throw PredictorTableRefusal(cells.headerLine, column, term.column,
                                    "every value is the same, so it cannot predict anything");
    // The spread is worked out in extended precision, so it may first leave the finite range when
    // narrowed to double.
    if (!std::isfinite(term.scale))
        throw PredictorTableRefusal(cells.headerLine, column, term.column,
                                    "the values are too far apart to scale");
    std::vector<double>& x = columns.emplace_back();
    // Uses the centre and scale as rounded to double and stored in the term, so x can be
    // recomputed exactly from the term's own figures.
    for (const double value : reading.numbers)
        x.push_back((value - term.centre) / term.scale);
    return term;
}

// The level terms of `column`, and their x for each individual.
void AddLevelTerms(const PredictorCells& cells, std::size_t c, const ColumnReading& reading,
                   std::vector<PredictorTerm>& terms, std::vector<std::vector<double>>& columns)
{
    const int column = static_cast<int>(c) + 1;
    const std::string& name = cells.header[c];
    const std::size_t individuals = reading.levelOfIndividual.size();
    // A lone level would be the reference and leave no term at all. Testing this first also means
    // that the check below concerns two or more individuals.
    if (reading.levels.size() == 1)
        throw PredictorTableRefusal(cells.headerLine, column, name,
                                    "a single level, " + Quoted(reading.levels.front()) +
                                        ": a text predictor needs two or more");
    if (reading.levels.size() == individuals)
        throw PredictorTableRefusal(
            cells.headerLine, column, name,
            "each of the " + std::to_string(individuals) +
                " individuals has a level of its own, so it cannot predict anything");
    // Level terms are not standardised, and NaN marks their centre and scale as having no value.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    // Starts at 1 because level 0 is the reference, whose individuals get 0 in all these terms.
    // For a column colour with levels red, blue, green the terms are colour=blue and colour=green:
    // a red individual has 0, 0, a blue one 1, 0 and a green one 0, 1.
    for (std::size_t level = 1; level < reading.levels.size(); ++level) {
        terms.push_back(
            {name + "=" + reading.levels[level], name, reading.levels[level], kNone, kNone});
        std::vector<double>& x = columns.emplace_back();
        for (const std::size_t levelOf : reading.levelOfIndividual)
            x.push_back(levelOf == level ? 1.0 : 0.0);
    }
}

} // namespace

// The order of names, of x and of each reading all follow the one list of records, so an
// individual has the same index throughout.
PredictorDesign BuildPredictorDesign(const PredictorCells& cells,
                                     const std::vector<std::string>& contestNames)
{
    CheckHeader(cells);
    const std::vector<std::size_t> records = RecordsOfIndividuals(cells, contestNames);
    PredictorDesign design;
    // Names below this index have contests; those from it onwards appear in the predictor table
    // alone.
    design.contestIndividuals = static_cast<int>(contestNames.size());
    for (const std::size_t r : records)
        design.names.push_back(cells.records[r].cells[0]);
    std::vector<std::vector<double>> columns; // x of each term, by individual
    // The name column gets an entry too, which keeps design.columns[c] matched to header[c].
    design.columns.push_back(
        {cells.header[0], PredictorColumnRole::Individuals, 0.0, 0.0, {}, false});
    for (std::size_t c = 1; c < cells.header.size(); ++c) {
        const ColumnReading reading = ReadColumn(cells, c, records);
        if (reading.numeric) {
            // NumericTerm appends the x column and this call the term, keeping the two lists
            // aligned. The reference is used at once, as a later addition to design.terms may
            // invalidate it.
            const PredictorTerm& term =
                design.terms.emplace_back(NumericTerm(cells, c, reading, columns));
            design.columns.push_back(
                {term.column, PredictorColumnRole::Numeric, term.centre, term.scale, {}, false});
            continue;
        }
        // Such a column is still used as text; listing it here lets a caller point it out.
        if (reading.someNumbers)
            design.mixedColumns.push_back(cells.header[c]);
        AddLevelTerms(cells, c, reading, design.terms, columns);
        design.columns.push_back({cells.header[c], PredictorColumnRole::Categorical, 0.0, 0.0,
                                  reading.levels, reading.someNumbers});
    }
    StrengthPredictors& x = design.predictors;
    x.individuals = static_cast<int>(records.size());
    x.terms = static_cast<int>(columns.size());
    // Transposes from one vector per term to one run per individual: the value of term t for
    // individual i lands at i * terms + t. With 3 terms, term 2 of individual 1 is at index 5.
    for (std::size_t i = 0; i < records.size(); ++i)
        for (const std::vector<double>& term : columns)
            x.values.push_back(term[i]);
    return design;
}

namespace
{

// Four significant digits, not four decimals: 1234.56 becomes 1235 and 123456 becomes 1.235e+05.
// Text this short always fits the buffer, and to_chars ignores the locale.
std::string FourDigits(double value)
{
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4).ptr;
    return {buffer, end};
}

// Needs at least one level, as front() is the reference. Levels a, b give "reference level a; an
// effect for b against it"; with a further level c the middle reads "an effect for each of b, c".
std::string HowCategoricalIsUsed(const PredictorColumn& column)
{
    const std::vector<std::string>& levels = column.levels;
    std::string how = "reference level " + levels.front() + "; an effect for " +
                      (levels.size() == 2 ? std::string() : "each of ");
    for (std::size_t level = 1; level < levels.size(); ++level)
        how += (level > 1 ? ", " : "") + levels[level];
    how += " against it";
    if (column.mixed)
        how += " (read as text, although some cells are numbers)";
    return how;
}

PredictorColumnUse UseOfColumn(const PredictorColumn& column)
{
    switch (column.role) {
    case PredictorColumnRole::Individuals:
        return {column.name, "ignored", "names the individuals; not a predictor"};
    case PredictorColumnRole::Numeric:
        return {column.name, "numeric",
                "centred on its mean " + FourDigits(column.mean) + " and scaled by its sd " +
                    FourDigits(column.sd)};
    case PredictorColumnRole::Categorical:
        // Leaves the switch for the return below it, so the function ends in a return whatever the
        // role.
        break;
    }
    return {column.name, "categorical", HowCategoricalIsUsed(column)};
}

} // namespace

// Gives one entry per header column in table order, the column of names included.
std::vector<PredictorColumnUse> DescribePredictorColumns(const PredictorDesign& design)
{
    std::vector<PredictorColumnUse> uses;
    for (const PredictorColumn& column : design.columns)
        uses.push_back(UseOfColumn(column));
    return uses;
}

PredictorDesign ReadPredictorDesign(const std::filesystem::path& path,
                                    const std::vector<std::string>& contestNames)
{
    // Stands outside the try block, so a refusal thrown while reading the file passes through
    // unchanged.
    const PredictorCells cells = ReadPredictorTableFile(path);
    try {
        return BuildPredictorDesign(cells, contestNames);
    } catch (const PredictorTableRefusal& refusal) {
        // The builder works on cells alone and knows lines and columns but no file, so the path is
        // added here.
        throw refusal.InFile(path.string());
    }
}

} // namespace tallymere
