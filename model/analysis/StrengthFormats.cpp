#include "analysis/StrengthFormats.h"

#include "analysis/Strengths.h"
#include "common/Labels.h"
#include "common/TextFields.h"
#include "common/TextForm.h"

#include <cmath>

namespace tallymere
{
namespace
{

std::string TextNumber(double value)
{
    return std::isnan(value) ? std::string("-") : FixedText(value, 0, 4);
}

// The seven figures of a row in column order.
std::vector<double> Figures(const IndividualStrength& row)
{
    return {row.mean, row.sd, row.q2_5, row.q25, row.q50, row.q75, row.q97_5};
}

TextRows StrengthRows(const std::vector<IndividualStrength>& rows,
                      const std::vector<std::string>& labels)
{
    TextRows table{{"individual", "label", "mean", "sd", "q2.5", "q25", "q50", "q75", "q97.5"}};
    for (const IndividualStrength& row : rows) {
        std::vector<std::string> cells{std::to_string(row.individual),
                                       LabelOf(labels, row.individual)};
        for (const double figure : Figures(row))
            cells.push_back(ShortestTextOr(figure, ""));
        table.push_back(std::move(cells));
    }
    return table;
}

std::int64_t DrawsOf(const std::vector<IndividualStrength>& rows)
{
    return rows.empty() ? 0 : rows.front().draws;
}

} // namespace

std::string StrengthsCsv(const std::vector<IndividualStrength>& rows,
                         const std::vector<std::string>& labels)
{
    return CsvOfRows(StrengthRows(rows, labels));
}

std::string StrengthsTabSeparated(const std::vector<IndividualStrength>& rows,
                                  const std::vector<std::string>& labels)
{
    return TabSeparatedOfRows(StrengthRows(rows, labels));
}

std::string StrengthsJson(const std::vector<IndividualStrength>& rows,
                          const std::vector<std::string>& labels)
{
    static const char* const kNames[] = {"mean", "sd", "q2.5", "q25", "q50", "q75", "q97.5"};
    std::string out = "{\"samples\": " + std::to_string(DrawsOf(rows)) + ", \"individuals\": [";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const IndividualStrength& row = rows[r];
        out += r > 0 ? ",\n  " : "\n  ";
        out += "{\"individual\": " + std::to_string(row.individual) +
               ", \"label\": " + JsonString(LabelOf(labels, row.individual)) +
               ", \"focal\": " + (row.focal ? "true" : "false");
        const std::vector<double> figures = Figures(row);
        for (std::size_t f = 0; f < figures.size(); ++f)
            out += std::string(", \"") + kNames[f] + "\": " + ShortestTextOr(figures[f], "null");
        out += '}';
    }
    out += rows.empty() ? "]}\n" : "\n]}\n";
    return out;
}

std::string StrengthsText(const std::vector<IndividualStrength>& rows,
                          const std::vector<std::string>& labels)
{
    TextRows table{{"Individual", "Label", "Mean", "SD", "2.5%", "25%", "Median", "75%", "97.5%"}};
    std::string focalNote;
    for (const IndividualStrength& row : rows) {
        std::vector<std::string> cells{std::to_string(row.individual),
                                       LabelOf(labels, row.individual)};
        for (const double figure : Figures(row))
            cells.push_back(TextNumber(figure));
        table.push_back(std::move(cells));
        if (row.focal)
            focalNote = "Individual " + std::to_string(row.individual) +
                        " is the focal individual: its strength is fixed at 0.\n";
    }
    return "Posterior strengths over " + std::to_string(DrawsOf(rows)) + " samples\n\n" +
           AlignedTable(table, 2) + (focalNote.empty() ? "" : "\n" + focalNote);
}

} // namespace tallymere
