#include "report/ReportSections.h"

#include "analysis/Convergence.h"
#include "analysis/TableFormats.h"
#include "common/CalendarDate.h"
#include "common/TextFields.h"
#include "fit/EffectsFormats.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/SteepnessFormats.h"
#include "input/SampleFiles.h"
#include "report/DynamicSection.h"
#include "report/HtmlWriter.h"

#include <algorithm>

namespace tallymere
{
namespace
{

// The orderings the Analysis window lists.
constexpr std::size_t kListedOrderings = 31;

std::string Table(const HtmlTable& table)
{
    return TableHtml(table);
}

std::string ChainsText(const SampleStore& samples)
{
    const auto& lengths = samples.ChainLengths;
    if (lengths.size() <= 1)
        return "1 chain of " + std::to_string(samples.SamplesPerColumn) + " draws";
    const bool equal = std::all_of(lengths.begin(), lengths.end(),
                                   [&](std::int32_t length) { return length == lengths.front(); });
    std::string text = std::to_string(lengths.size()) + " chains of ";
    if (equal)
        return text + std::to_string(lengths.front()) + " draws each (" +
               std::to_string(samples.SamplesPerColumn) + " in all)";
    for (std::size_t k = 0; k < lengths.size(); ++k)
        text += (k == 0 ? "" : ", ") + std::to_string(lengths[k]);
    return text + " draws (" + std::to_string(samples.SamplesPerColumn) + " in all)";
}

// The p column of the measures table (rows in MeasureRows order): a p-value
// no randomization reached shows as "< 1/R", not as 0.0000; its title keeps
// the CSV's text.
void ShowZeroCountPValues(HtmlTable& table, const HierarchyMeasures& measures)
{
    const auto column = std::find(table.header.begin(), table.header.end(), "p");
    if (column == table.header.end())
        return;
    const auto at = static_cast<std::size_t>(column - table.header.begin());
    const std::vector<MeasureRow> rows = MeasureRows(measures);
    for (std::size_t r = 0; r < rows.size() && r < table.rows.size(); ++r) {
        if (const auto shown = ZeroCountPValueText(rows[r].pValue, measures.randomizations))
            table.rows[r][at].text = *shown;
    }
}

std::string FilesText(const WorkspaceSource& source)
{
    std::string text;
    for (const auto& file : source.files)
        text += (text.empty() ? "" : ", ") + file.filename().string(); // never the user's folders
    return text.empty() ? "(given to the program directly)" : text;
}

HtmlTable IndividualsTable(const AnalysisResult& result)
{
    HtmlTable table;
    table.header = {"Individual", "Label", "Name", "Strength"};
    for (int k = 1; k <= result.individualCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        table.rows.push_back({{std::to_string(k), {}},
                              {index < result.labels.size() ? result.labels[index] : "", {}},
                              {index < result.names.size() ? result.names[index] : "", {}},
                              {result.mapping.IsFocal(k) ? "focal: fixed at 0" : "sampled", {}}});
    }
    return table;
}

const std::vector<CsvColumn> kDiagnosticsColumns{{"variable", "Variable", kAsText},
                                                 {"rhat", "R-hat", 3},
                                                 {"ess_bulk", "Bulk ESS", 0},
                                                 {"ess_tail", "Tail ESS", 0}};

// The diagnostics of `variables` as `diagnose` prints them, each row saying
// whether the variable keeps to the limits.
HtmlTable DiagnosticsTable(const std::vector<VariableDiagnostics>& variables,
                           const std::string& caption)
{
    HtmlTable table = TableFromCsv(DiagnosticsCsv(variables), kDiagnosticsColumns);
    table.caption = caption;
    table.header.push_back("Limits");
    for (std::size_t r = 0; r < table.rows.size() && r < variables.size(); ++r)
        table.rows[r].push_back({MixesPoorly(variables[r]) ? "FAILS" : "ok", {}});
    return table;
}

std::string LimitsText()
{
    return "R-hat at most " + ShortestText(kRhatLimit) + " and a bulk ESS of at least " +
           ShortestText(kBulkEssLimit);
}

} // namespace

std::string Section(const std::string& id, const std::string& heading, const std::string& body)
{
    return Element("section", "\n" + Element("h2", EscapeHtml(heading)) + "\n" + body,
                   Attribute("id", id)) +
           "\n";
}

std::string Paragraph(const std::string& text, const std::string& cssClass)
{
    return Element("p", EscapeHtml(text), cssClass.empty() ? "" : Attribute("class", cssClass)) +
           "\n";
}

std::string SourceSection(const Workspace& workspace, const AnalysisResult& result)
{
    const WorkspaceSource& source = workspace.source;
    const std::pair<std::string, std::string> facts[] = {
        {"Files", FilesText(source)},
        {"Read as", source.IsFit() ? "a contest table, fitted in the program"
                                   : std::string(FormatDescription(source.format))},
        {"Chains", ChainsText(workspace.samples)},
        {"Variables",
         std::to_string(workspace.variables.size()) +
             (workspace.variables.empty() ? "" : " (" + workspace.variables.front() + " ...)")},
        {"Individuals", std::to_string(result.individualCount)},
        {"Samples tallied", std::to_string(result.samplesTallied)}};
    std::string list;
    for (const auto& [term, value] : facts)
        list += Element("dt", EscapeHtml(term)) + Element("dd", EscapeHtml(value)) + "\n";
    if (const std::string period = PeriodFact(workspace); !period.empty())
        list += Element("dt", "Period") + Element("dd", EscapeHtml(period)) + "\n";
    return Section("read", "What was read",
                   Element("dl", "\n" + list) + "\n" + Table(IndividualsTable(result)));
}

std::string DiagnosticsSection(const Workspace& workspace)
{
    std::string body;
    if (!workspace.diagnosed) {
        body = Paragraph(workspace.diagnosticsNote.empty()
                             ? "The draws were not diagnosed."
                             : "No diagnostics: " + workspace.diagnosticsNote,
                         "note");
        return Section("diagnostics", "Convergence diagnostics", body);
    }
    body += workspace.convergenceWarning.empty()
                ? Paragraph("Every variable is within the limits: " + LimitsText() + ".", "note")
                : Paragraph(workspace.convergenceWarning, "warning");
    body += Table(DiagnosticsTable(workspace.diagnostics, "The strengths' draws"));
    if (!workspace.parameterDiagnostics.empty())
        body +=
            Table(DiagnosticsTable(workspace.parameterDiagnostics, "The regression's parameters"));
    return Section("diagnostics", "Convergence diagnostics", body);
}

std::string OrderingsSection(const AnalysisResult& result)
{
    const std::string csv = OrderingsCsv(OrderingTableOf(result), IndividualLabels(result));
    HtmlTable table = TableFromCsv(csv,
                                   {{"ordering", "Ordering (strongest first)", kAsText},
                                    {"count", "Samples", 0},
                                    {"probability", "Probability", 4},
                                    {"cumulative_probability", "Cumulative", 4}},
                                   kListedOrderings, true);
    table.header.front() = "Rank";
    const std::size_t listed = std::min(result.OrderingCount(), kListedOrderings);
    table.caption = "The " + std::to_string(listed) + " most probable of " +
                    std::to_string(result.OrderingCount()) + " distinct orderings";
    std::string body = Table(table);
    body += Paragraph(
        "Orderings in the 95% credible set: " + std::to_string(result.credibleSetSize) + ".");
    if (result.individualCount >= 20)
        body += Paragraph("With this many individuals every single ordering is improbable; the "
                          "rank maps and the rank table below say where each individual stands.",
                          "note");
    return Section("orderings", "Orderings", body);
}

std::string StrengthsSection(const std::vector<IntervalRow>& figure, const std::string& csv)
{
    if (figure.empty())
        return {};
    std::string body = Element("figure", IntervalFigureSvg(figure, "Strengths, strongest first"));
    HtmlTable table = TableFromCsv(csv, {{"individual", "Individual", kAsText},
                                         {"label", "Name", kAsText},
                                         {"mean", "Mean", 3},
                                         {"sd", "SD", 3},
                                         {"q2.5", "2.5%", 3},
                                         {"q25", "25%", 3},
                                         {"q50", "Median", 3},
                                         {"q75", "75%", 3},
                                         {"q97.5", "97.5%", 3}});
    table.caption = "Posterior of each individual's strength d, in number order";
    body += Table(table);
    return Section("strengths", "Strengths", body);
}

std::string RankMapsSection(const RankProbabilities& ranks, const std::vector<std::string>& names)
{
    const std::string body = Element("figure", RankHeatMapSvg(ranks, names)) + "\n" +
                             Element("figure", PairMapSvg(ranks, names)) + "\n";
    return Section("rank-maps", "Rank probabilities", body);
}

std::string RankTableSection(const RankProbabilities& ranks, const std::vector<std::string>& names)
{
    HtmlTable table = TableFromCsv(RanksCsv(ranks, names), {{"individual", "Individual", kAsText},
                                                            {"label", "Name", kAsText},
                                                            {"mean_rank", "Mean rank", 2},
                                                            {"rank_low", "95% from", 0},
                                                            {"rank_high", "95% to", 0}});
    table.caption = "Mean rank and 95% rank interval, in number order";
    return Section("ranks", "Ranks", Table(table));
}

std::string EloSection(const ReportData& data)
{
    if (!data.elo)
        return {};
    const EloHistory& history = *data.elo;
    const std::string span =
        IsoDate(history.firstDay) + " to " + IsoDate(history.firstDay + history.days - 1);
    std::string body =
        Element("figure", EloTrajectoriesSvg(history, data.eloNames, "Elo ratings, " + span));
    HtmlTable table = TableFromCsv(
        data.eloCsv,
        {{"individual", "Individual", kAsText}, {"rating", "Rating", 0}, {"rank", "Rank", 1}});
    table.caption = "Elo ratings on " + IsoDate(history.firstDay + history.days - 1) +
                    ", highest first (k 100, start 1000, every individual present throughout)";
    body += Table(table);
    return Section("elo", "Elo ratings over time", body);
}

namespace
{

// The one-line definitions and references of the rows `hierarchy --format
// csv` adds after the classic measures.
const char* ConsistencyDefinition(const std::string& measure)
{
    if (measure == "dci")
        return "Directional consistency index: (H - L) / (H + L) over all dyads, H the contests "
               "won by each dyad's more frequent winner (van Hooff and Wensing 1987)";
    if (measure == "isi_inconsistencies")
        return "I: the pairs an I&SI order ranks above an individual that dominates them, the "
               "least any order reaches (de Vries 1998)";
    if (measure == "isi_strength")
        return "SI: the summed rank distances of those pairs, the least among the orders of "
               "least I (de Vries 1998)";
    if (measure == "isi_optimal_orders")
        return "How many orders attain that I and SI";
    if (measure == "isi_proven")
        return "1 when the exact search proved that no order does better, else 0 (the best "
               "order found)";
    return "";
}

// DCI and the I&SI results, each with its definition, then the first I&SI
// order by name, strongest first.
std::string ConsistencyTableHtml(const ReportData& data)
{
    HtmlTable table =
        TableFromCsv("measure,value,expected,p_value\n" + ConsistencyCsvRows(data.dci, *data.isi),
                     {{"measure", "Measure", kAsText}, {"value", "Value", 4}});
    table.header.push_back("Definition");
    for (std::vector<HtmlCell>& row : table.rows) {
        if (row.front().text != "dci")
            row[1].text = row[1].title; // counts: shown whole
        row.push_back({ConsistencyDefinition(row.front().text), {}});
    }
    std::string first;
    if (!data.isi->orders.empty())
        for (const int individual : data.isi->orders.front())
            first += (first.empty() ? "" : " ") +
                     data.contestNames[static_cast<std::size_t>(individual)];
    table.rows.push_back({{"isi_order", {}},
                          {first, {}},
                          {data.isi->proven ? "The first optimal order, strongest first"
                                            : "The best order found, strongest first",
                           {}}});
    table.caption = "Directional consistency and the I&SI order of the contest table";
    return Table(table);
}

// The shape figure with its definition.
std::string ShapeFigureHtml(const HierarchyShape& shape)
{
    const bool posterior = std::any_of(shape.points.begin(), shape.points.end(),
                                       [](const ShapePoint& p) { return p.mean.has_value(); });
    const std::string caption =
        posterior ? "The hierarchy's shape: P(higher-ranked wins) by rank difference"
                  : "The hierarchy's shape: share of contests the higher-ranked won";
    return Element("figure", ShapeFigureSvg(shape, caption)) + "\n" +
           Paragraph("For each rank difference k, the mean over the pairs k ranks apart (under "
                     "the posterior mean order) of the model's probability that the "
                     "higher-ranked wins: its posterior mean (line), 50% and 95% bands; the points "
                     "are the shares of contests the higher-ranked won (Sanchez-Tojar, Schroeder "
                     "and Farine 2018).") +
           "\n";
}

} // namespace

std::string HierarchySection(const ReportData& data)
{
    std::string body;
    if (data.steepness) {
        HtmlTable table = TableFromCsv(
            SteepnessCsv(*data.steepness, data.linkSource, IndividualNames(*data.result)),
            {{"quantity", "Quantity", kAsText},
             {"individual", "Individual", kAsText},
             {"label", "Name", kAsText},
             {"mean", "Mean", 4},
             {"sd", "SD", 4},
             {"q2.5", "2.5%", 4},
             {"q97.5", "97.5%", 4},
             {"mcse_mean", "MCSE", 4},
             {"ess_mean", "ESS", 0}});
        table.caption = "Steepness of the hierarchy in the draws (" +
                        std::string(LinkName(data.steepness->link)) + " link, " +
                        LinkSourceText(data.linkSource) +
                        "), and each individual's summed "
                        "winning probability";
        body += Table(table);
    } else if (!data.steepnessNote.empty()) {
        body += Paragraph("No steepness: " + data.steepnessNote, "note");
    }
    if (data.measures) {
        HtmlTable table =
            TableFromCsv(MeasuresCsv(*data.measures), {{"measure", "Measure", kAsText},
                                                       {"value", "Value", 4},
                                                       {"expected", "Expected", 4},
                                                       {"p_value", "p", 4}});
        ShowZeroCountPValues(table, *data.measures);
        table.caption = "Classic measures of the contest table" +
                        (data.measures->randomizations > 0
                             ? ", p-values from " + std::to_string(data.measures->randomizations) +
                                   " randomizations, seed " + std::to_string(data.measures->seed)
                             : std::string());
        body += Table(table);
    }
    if (data.isi)
        body += ConsistencyTableHtml(data);
    if (data.shape && !data.shape->points.empty())
        body += ShapeFigureHtml(*data.shape);
    if (data.effects) {
        HtmlTable table =
            TableFromCsv(EffectsCsv(*data.effects), {{"term", "Term", kAsText},
                                                     {"mean", "Mean", 3},
                                                     {"sd", "SD", 3},
                                                     {"q2.5", "2.5%", 3},
                                                     {"q97.5", "97.5%", 3},
                                                     {"p_positive", "P(>0)", 3},
                                                     {"ess_bulk", "Bulk ESS", 0},
                                                     {"rhat", "R-hat", 3},
                                                     {"per_unit_mean", "Per unit", 4}});
        table.caption = "Effects of the predictors on strength (per standard deviation of a "
                        "numeric predictor)";
        body += Table(table);
    } else if (!data.effectsNote.empty()) {
        body += Paragraph("No effects: " + data.effectsNote, "note");
    }
    if (body.empty())
        return {};
    return Section("hierarchy", "Hierarchy and predictors", body);
}

} // namespace tallymere
