#include "analysis/TableFormats.h"

#include "common/Labels.h"
#include "common/TextFields.h"
#include "common/TextForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tallymere
{

namespace
{

std::string TextNumber(double value, int decimals)
{
    return std::isnan(value) ? std::string("-") : FixedText(value, 0, decimals);
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields)
{
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            out += ',';
        out += fields[k];
    }
    out += '\n';
}

std::vector<std::string> NumberedHeader(std::vector<std::string> first, const std::string& prefix,
                                        int count)
{
    for (int k = 1; k <= count; ++k)
        first.push_back(prefix + std::to_string(k));
    return first;
}

template <typename Item> void AppendJsonArray(std::string& out, int count, const Item& item)
{
    out += '[';
    for (int k = 1; k <= count; ++k) {
        if (k > 1)
            out += ", ";
        out += item(k);
    }
    out += ']';
}

using Rows = TextRows;

Rows RanksRows(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    const int n = ranks.individuals;
    Rows rows{NumberedHeader({"individual", "label", "mean_rank", "rank_low", "rank_high"},
                             "p_rank_", n)};
    for (int i = 1; i <= n; ++i) {
        std::vector<std::string> row{
            std::to_string(i), LabelOf(labels, i), ShortestTextOr(ranks.MeanRank(i), ""),
            std::to_string(ranks.RankLow(i)), std::to_string(ranks.RankHigh(i))};
        for (int r = 1; r <= n; ++r)
            row.push_back(ShortestTextOr(ranks.RankProbability(i, r), ""));
        rows.push_back(std::move(row));
    }
    return rows;
}

Rows PairsRows(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    const int n = ranks.individuals;
    Rows rows{NumberedHeader({"individual", "label"}, "p_above_", n)};
    for (int i = 1; i <= n; ++i) {
        std::vector<std::string> row{std::to_string(i), LabelOf(labels, i)};
        for (int j = 1; j <= n; ++j)
            row.push_back(ShortestTextOr(ranks.AboveProbability(i, j), ""));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::string RanksCsv(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    return CsvOfRows(RanksRows(ranks, labels));
}

std::string PairsCsv(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    return CsvOfRows(PairsRows(ranks, labels));
}

std::string RanksTabSeparated(const RankProbabilities& ranks,
                              const std::vector<std::string>& labels)
{
    return TabSeparatedOfRows(RanksRows(ranks, labels));
}

std::string PairsTabSeparated(const RankProbabilities& ranks,
                              const std::vector<std::string>& labels)
{
    return TabSeparatedOfRows(PairsRows(ranks, labels));
}

std::string RanksJson(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    const int n = ranks.individuals;
    std::string out = "{\"samples\": " + std::to_string(ranks.samples) + ", \"individuals\": [";
    for (int i = 1; i <= n; ++i) {
        out += i > 1 ? ",\n  " : "\n  ";
        out += "{\"individual\": " + std::to_string(i) +
               ", \"label\": " + JsonString(LabelOf(labels, i)) +
               ", \"mean_rank\": " + ShortestTextOr(ranks.MeanRank(i), "null") +
               ", \"rank_low\": " + std::to_string(ranks.RankLow(i)) +
               ", \"rank_high\": " + std::to_string(ranks.RankHigh(i)) + ", \"p_rank\": ";
        AppendJsonArray(out, n,
                        [&](int r) { return ShortestTextOr(ranks.RankProbability(i, r), "null"); });
        out += '}';
    }
    out += n > 0 ? "\n]}\n" : "]}\n";
    return out;
}

std::string PairsJson(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    const int n = ranks.individuals;
    std::string out = "{\"samples\": " + std::to_string(ranks.samples) + ", \"individuals\": [";
    for (int i = 1; i <= n; ++i) {
        out += i > 1 ? ",\n  " : "\n  ";
        out += "{\"individual\": " + std::to_string(i) +
               ", \"label\": " + JsonString(LabelOf(labels, i)) + ", \"p_above\": ";
        AppendJsonArray(
            out, n, [&](int j) { return ShortestTextOr(ranks.AboveProbability(i, j), "null"); });
        out += '}';
    }
    out += n > 0 ? "\n]}\n" : "]}\n";
    return out;
}

std::string RanksText(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    const int n = ranks.individuals;
    std::vector<std::vector<std::string>> rows{
        NumberedHeader({"Individual", "Label", "Mean rank", "95% interval"}, "P(rank ", n)};
    for (int r = 1; r <= n; ++r)
        rows.front()[static_cast<std::size_t>(3 + r)] += ")";
    for (int i = 1; i <= n; ++i) {
        std::vector<std::string> row{
            std::to_string(i), LabelOf(labels, i), TextNumber(ranks.MeanRank(i), 2),
            std::to_string(ranks.RankLow(i)) + "-" + std::to_string(ranks.RankHigh(i))};
        for (int r = 1; r <= n; ++r)
            row.push_back(TextNumber(ranks.RankProbability(i, r), 4));
        rows.push_back(std::move(row));
    }
    return "Rank probabilities over " + std::to_string(ranks.samples) + " samples\n\n" +
           AlignedTable(rows, 2);
}

std::string PairsText(const RankProbabilities& ranks, const std::vector<std::string>& labels)
{
    const int n = ranks.individuals;
    std::vector<std::vector<std::string>> rows{{"Individual", "Label"}};
    for (int j = 1; j <= n; ++j)
        rows.front().push_back(LabelOf(labels, j));
    for (int i = 1; i <= n; ++i) {
        std::vector<std::string> row{std::to_string(i), LabelOf(labels, i)};
        for (int j = 1; j <= n; ++j)
            row.push_back(TextNumber(ranks.AboveProbability(i, j), 4));
        rows.push_back(std::move(row));
    }
    return "Probability that the row's individual ranks above the column's, over " +
           std::to_string(ranks.samples) + " samples\n\n" + AlignedTable(rows, 2);
}

namespace
{

struct OrderingRow {
    double probability;
    double cumulative;
};

// The probability and running cumulative probability of every ordering,
// formed as the report forms them.
std::vector<OrderingRow> OrderingRows(const OrderingTable& table)
{
    std::vector<OrderingRow> rows;
    rows.reserve(table.counts.size());
    double cumulative = 0.0;
    for (const std::int32_t count : table.counts) {
        const long double probability =
            static_cast<long double>(count) / static_cast<long double>(table.samples);
        cumulative = AddToCumulative(cumulative, probability);
        rows.push_back({static_cast<double>(probability), cumulative});
    }
    return rows;
}

bool HasErrors(const OrderingTable& table)
{
    return !table.errors.empty();
}

std::string FigureOr(std::optional<double> figure, const char* missing)
{
    return figure ? ShortestText(*figure) : std::string(missing);
}

std::span<const std::uint8_t> OrderOf(const OrderingTable& table, std::size_t d)
{
    const auto n = static_cast<std::size_t>(table.individuals);
    return table.orders.subspan(d * n, n);
}

} // namespace

OrderingTable OrderingTableOf(const AnalysisResult& result)
{
    const RankList& list = result.orderings;
    return {list.individuals, list.orders, list.counts, result.samplesTallied};
}

namespace
{

std::vector<std::string> OfIndividuals(const std::vector<std::string>& table, int count)
{
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        entries.push_back(index < table.size() ? table[index] : std::string());
    }
    return entries;
}

} // namespace

std::vector<std::string> IndividualLabels(const AnalysisResult& result)
{
    return OfIndividuals(result.labels, result.individualCount);
}

std::vector<std::string> IndividualNames(const AnalysisResult& result)
{
    return OfIndividuals(result.names, result.individualCount);
}

std::string OrderingsCsv(const OrderingTable& table, const std::vector<std::string>& labels)
{
    std::string out = HasErrors(table)
                          ? "ordering,count,probability,cumulative_probability,mcse,ess\n"
                          : "ordering,count,probability,cumulative_probability\n";
    const auto rows = OrderingRows(table);
    for (std::size_t d = 0; d < rows.size(); ++d) {
        std::string ordering;
        for (const std::uint8_t individual : OrderOf(table, d)) {
            if (!ordering.empty())
                ordering += ' ';
            ordering += LabelOf(labels, individual);
        }
        std::vector<std::string> fields{CsvField(ordering), std::to_string(table.counts[d]),
                                        ShortestText(rows[d].probability),
                                        ShortestText(rows[d].cumulative)};
        if (HasErrors(table)) {
            fields.push_back(FigureOr(table.errors[d].mcse, "NA"));
            fields.push_back(FigureOr(table.errors[d].ess, "NA"));
        }
        AppendCsvRow(out, fields);
    }
    return out;
}

std::string OrderingsJson(const OrderingTable& table, const std::vector<std::string>& labels)
{
    std::string out = "{\"samples\": " + std::to_string(table.samples) + ", \"orderings\": [";
    const auto rows = OrderingRows(table);
    for (std::size_t d = 0; d < rows.size(); ++d) {
        out += d > 0 ? ",\n  " : "\n  ";
        const auto order = OrderOf(table, d);
        const int n = table.individuals;
        out += "{\"ordering\": ";
        AppendJsonArray(out, n, [&](int k) { return JsonString(LabelOf(labels, order[k - 1])); });
        out += ", \"individuals\": ";
        AppendJsonArray(out, n, [&](int k) { return std::to_string(order[k - 1]); });
        out += ", \"count\": " + std::to_string(table.counts[d]) +
               ", \"probability\": " + ShortestText(rows[d].probability) +
               ", \"cumulative_probability\": " + ShortestText(rows[d].cumulative);
        if (HasErrors(table))
            out += ", \"mcse\": " + FigureOr(table.errors[d].mcse, "null") +
                   ", \"ess\": " + FigureOr(table.errors[d].ess, "null");
        out += '}';
    }
    out += rows.empty() ? "]}\n" : "\n]}\n";
    return out;
}

} // namespace tallymere
