#include "fit/EffectsFormats.h"

#include "common/TextFields.h"
#include "common/TextForm.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace tallymere
{
namespace
{

const std::vector<std::string> kHeader = {"term",       "mean",     "sd",   "q2.5",         "q97.5",
                                          "p_positive", "ess_bulk", "rhat", "per_unit_mean"};

std::string Exact(std::optional<double> value, const char* none)
{
    return value && !std::isnan(*value) ? ShortestText(*value) : std::string(none);
}

// A row's figures after its term, in the header's order.
std::vector<std::optional<double>> Figures(const EffectRow& row)
{
    return {row.mean,      row.sd,      row.lower, row.upper,
            row.pPositive, row.essBulk, row.rhat,  row.perUnitMean};
}

} // namespace

TextRows EffectsExactCells(const EffectsTable& table)
{
    TextRows rows{kHeader};
    for (const EffectRow& row : table.rows) {
        std::vector<std::string> cells{row.term};
        for (const std::optional<double>& figure : Figures(row))
            cells.push_back(Exact(figure, "NA"));
        rows.push_back(std::move(cells));
    }
    return rows;
}

namespace
{

std::string RoundedEffect(std::optional<double> value, int decimals)
{
    return value && std::isfinite(*value) ? FixedText(*value, 0, decimals) : "-";
}

std::string Significant(std::optional<double> value, int digits)
{
    if (!value || !std::isfinite(*value))
        return "-";
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::general, digits)
            .ptr;
    return {buffer, end};
}

} // namespace

std::string EffectsCsv(const EffectsTable& table)
{
    return CsvOfRows(EffectsExactCells(table));
}

std::string EffectsTabSeparated(const EffectsTable& table)
{
    return TabSeparatedOfRows(EffectsExactCells(table));
}

std::string EffectsJson(const EffectsTable& table)
{
    std::string out = "{\"draws\": " + std::to_string(table.draws) +
                      ", \"chains\": " + std::to_string(table.chains) + ", \"effects\": [";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const EffectRow& row = table.rows[r];
        out += (r == 0 ? "\n  {" : ",\n  {") + std::string("\"term\": ") + JsonString(row.term);
        const std::vector<std::optional<double>> figures = Figures(row);
        for (std::size_t k = 0; k < figures.size(); ++k)
            out += ", " + JsonString(kHeader[k + 1]) + ": " + Exact(figures[k], "null");
        out += '}';
    }
    return out + (table.rows.empty() ? "]}\n" : "\n]}\n");
}

TextRows EffectsReadableCells(const EffectsTable& table)
{
    TextRows rows{
        {"term", "mean", "sd", "2.5%", "97.5%", "P(>0)", "bulk-ESS", "R-hat", "per unit"}};
    for (const EffectRow& row : table.rows)
        rows.push_back({row.term, RoundedEffect(row.mean, 3), RoundedEffect(row.sd, 3),
                        RoundedEffect(row.lower, 3), RoundedEffect(row.upper, 3),
                        RoundedEffect(row.pPositive, 3), RoundedEffect(row.essBulk, 0),
                        RoundedEffect(row.rhat, 3), Significant(row.perUnitMean, 4)});
    return rows;
}

std::string EffectsText(const EffectsTable& table)
{
    return "Effects on strength, per standard deviation of each numeric predictor (" +
           std::to_string(table.draws) + " draws of " + std::to_string(table.chains) +
           (table.chains == 1 ? " chain" : " chains") + "):\n" +
           AlignedTable(EffectsReadableCells(table), 1);
}

} // namespace tallymere
