#include "hierarchy/HierarchyFormats.h"

#include "common/TextFields.h"

#include <cstdio>

namespace tallymere
{
namespace
{

// Rounded to 4 decimals, right-aligned in `width`; NA without a value.
std::string RoundedMeasure(std::optional<double> value, int width)
{
    char text[64];
    if (value)
        std::snprintf(text, sizeof text, "%*.4f", width, *value);
    else
        std::snprintf(text, sizeof text, "%*s", width, "NA");
    return text;
}

} // namespace

const char* ReadableMeasureName(const std::string& measure)
{
    if (measure == "steepness_dij")
        return "steepness (Dij)";
    if (measure == "steepness_pij")
        return "steepness (Pij)";
    if (measure == "landau_h")
        return "Landau's h";
    if (measure == "devries_h_prime")
        return "de Vries' h'";
    if (measure == "triangle_pt")
        return "triangle P_t";
    return "triangle t_tri";
}

std::optional<std::string> ZeroCountPValueText(std::optional<double> pValue,
                                               std::int64_t randomizations)
{
    if (!pValue || *pValue != 0.0 || randomizations <= 0)
        return std::nullopt;
    const double bound = 1.0 / static_cast<double>(randomizations);
    int decimals = 0;
    for (double scaled = bound; scaled < 10.0 && decimals < 30; scaled *= 10.0)
        ++decimals; // until two significant digits stand before the point
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, bound);
    std::string shown = text;
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    return "< " + shown;
}

namespace
{

TextRows MeasuresTable(const HierarchyMeasures& measures)
{
    TextRows rows{{"measure", "value", "expected", "p_value"}};
    for (const MeasureRow& row : MeasureRows(measures))
        rows.push_back({row.name, ShortestTextOr(row.value, "NA"),
                        ShortestTextOr(row.expected, "NA"), ShortestTextOr(row.pValue, "NA")});
    return rows;
}

std::string Padded(std::string text, std::size_t width)
{
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

} // namespace

std::string MeasuresCsv(const HierarchyMeasures& measures)
{
    return CsvOfRows(MeasuresTable(measures));
}

std::string MeasuresTabSeparated(const HierarchyMeasures& measures)
{
    return TabSeparatedOfRows(MeasuresTable(measures));
}

std::string MeasuresJson(const HierarchyMeasures& measures)
{
    const DyadCounts& dyads = measures.dyads;
    std::string json =
        "{\"individuals\": " + std::to_string(measures.individuals) +
        ", \"dyads\": {\"dominance\": " + std::to_string(dyads.dominance) +
        ", \"tied\": " + std::to_string(dyads.tied) +
        ", \"unknown\": " + std::to_string(dyads.unknown) +
        "}, \"triangles\": {\"transitive\": " + std::to_string(measures.transitivity.transitive) +
        ", \"cyclic\": " + std::to_string(measures.transitivity.cyclic) +
        "}, \"randomizations\": " + std::to_string(measures.randomizations) + ", \"seed\": " +
        (measures.randomizations > 0 ? "\"" + std::to_string(measures.seed) + "\""
                                     : std::string("null")) +
        ", \"measures\": [";
    const std::vector<MeasureRow> rows = MeasureRows(measures);
    for (std::size_t k = 0; k < rows.size(); ++k)
        json += std::string(k > 0 ? ",\n  " : "\n  ") + "{\"measure\": \"" + rows[k].name +
                "\", \"value\": " + ShortestTextOr(rows[k].value, "null") +
                ", \"expected\": " + ShortestTextOr(rows[k].expected, "null") +
                ", \"p_value\": " + ShortestTextOr(rows[k].pValue, "null") + "}";
    return json + "]}\n";
}

std::string MeasuresText(const HierarchyMeasures& measures)
{
    const DyadCounts& dyads = measures.dyads;
    std::string text = std::to_string(measures.individuals) + " individuals, " +
                       std::to_string(dyads.dominance + dyads.tied + dyads.unknown) +
                       " dyads: " + std::to_string(dyads.dominance) +
                       " with a dominance relationship, " + std::to_string(dyads.tied) + " tied, " +
                       std::to_string(dyads.unknown) + " unknown\n";
    text += "Triangles with a relationship in every dyad: " +
            std::to_string(measures.transitivity.transitive) + " transitive, " +
            std::to_string(measures.transitivity.cyclic) + " cyclic\n";
    text += measures.randomizations > 0
                ? "Randomizations: " + std::to_string(measures.randomizations) + ", seed " +
                      std::to_string(measures.seed) + "\n"
                : std::string("Randomizations: none (no p-values)\n");
    text += "\nmeasure              value  expected   p-value\n";
    for (const MeasureRow& row : MeasureRows(measures))
        text += Padded(ReadableMeasureName(row.name), 16) + RoundedMeasure(row.value, 10) +
                RoundedMeasure(row.expected, 10) + RoundedMeasure(row.pValue, 10) + "\n";
    return text;
}

std::string ConsistencyCsvRows(std::optional<double> dci, const IsiOrders& isi)
{
    const TextRows rows{
        {"dci", ShortestTextOr(dci, "NA"), "NA", "NA"},
        {"isi_inconsistencies", std::to_string(isi.cost.inconsistencies), "NA", "NA"},
        {"isi_strength", std::to_string(isi.cost.strength), "NA", "NA"},
        {"isi_optimal_orders", isi.orderCount, "NA", "NA"},
        {"isi_proven", isi.proven ? "1" : "0", "NA", "NA"},
    };
    return CsvOfRows(rows);
}

std::string IsiOrderLines(const IsiOrders& isi, const std::vector<std::string>& names)
{
    std::string lines;
    for (const std::vector<int>& order : isi.orders) {
        for (std::size_t k = 0; k < order.size(); ++k)
            lines += (k > 0 ? " " : "") + names[static_cast<std::size_t>(order[k])];
        lines += "\n";
    }
    return lines;
}

std::string ShapeCsv(const HierarchyShape& shape)
{
    TextRows rows{{"rank_difference", "mean", "q2.5", "q25", "q75", "q97.5", "observed"}};
    for (const ShapePoint& point : shape.points)
        rows.push_back({std::to_string(point.rankDifference), ShortestTextOr(point.mean, "NA"),
                        ShortestTextOr(point.q025, "NA"), ShortestTextOr(point.q25, "NA"),
                        ShortestTextOr(point.q75, "NA"), ShortestTextOr(point.q975, "NA"),
                        ShortestTextOr(point.observed.share, "NA")});
    return CsvOfRows(rows);
}

IndividualScores IndividualScoresOf(const WinMatrix& matrix)
{
    return {DavidsScoresOf(matrix, DyadicIndex::Dij), DavidsScoresOf(matrix, DyadicIndex::Pij)};
}

std::string ScoresCsv(const IndividualScores& scores, const std::vector<std::string>& names)
{
    std::string csv = "individual,name,ds_dij,norm_ds_dij,ds_pij,norm_ds_pij\n";
    for (std::size_t k = 0; k < names.size(); ++k)
        csv += std::to_string(k + 1) + "," + CsvField(names[k]) + "," +
               ShortestText(scores.dij.ds[k]) + "," + ShortestText(scores.dij.normDs[k]) + "," +
               ShortestText(scores.pij.ds[k]) + "," + ShortestText(scores.pij.normDs[k]) + "\n";
    return csv;
}

std::string ScoresJson(const IndividualScores& scores, const std::vector<std::string>& names)
{
    std::string json = "{\"individuals\": [";
    for (std::size_t k = 0; k < names.size(); ++k)
        json += std::string(k > 0 ? ",\n  " : "\n  ") +
                "{\"individual\": " + std::to_string(k + 1) +
                ", \"name\": " + JsonString(names[k]) +
                ", \"ds_dij\": " + ShortestText(scores.dij.ds[k]) +
                ", \"norm_ds_dij\": " + ShortestText(scores.dij.normDs[k]) +
                ", \"ds_pij\": " + ShortestText(scores.pij.ds[k]) +
                ", \"norm_ds_pij\": " + ShortestText(scores.pij.normDs[k]) + "}";
    return json + "]}\n";
}

std::string ScoresText(const IndividualScores& scores, const std::vector<std::string>& names)
{
    std::string text = "   #   DS (Dij)  NormDS (Dij)   DS (Pij)  NormDS (Pij)  name\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        char number[32];
        std::snprintf(number, sizeof number, "%4zu", k + 1);
        text += number + RoundedMeasure(scores.dij.ds[k], 11) +
                RoundedMeasure(scores.dij.normDs[k], 14) + RoundedMeasure(scores.pij.ds[k], 11) +
                RoundedMeasure(scores.pij.normDs[k], 14) + "  " + names[k] + "\n";
    }
    return text;
}

} // namespace tallymere
