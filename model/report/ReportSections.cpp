/*
 * Builds the sections of an HTML report as strings, from results that other code has already
 * computed. Most tables begin as CSV text, which TableFromCsv cuts down to chosen columns,
 * headings and decimals; the functions here then rename, replace or add cells, so the report and
 * the CSV show the same figures. Paragraph and Section escape the plain text they are given, while
 * a section's body is ready markup and is joined on unchanged. IndividualsOfVariables makes the
 * kind of map that ConvergenceVerdict and DiagnosticsSection use to show names in place of
 * variables. Sections whose optional data is absent come back as an empty string, so a caller can
 * join them all without testing first.
 */
#include "report/ReportSections.h"

#include "analysis/Convergence.h"
#include "analysis/TableFormats.h"
#include "common/CalendarDate.h"
#include "common/MeasureGlossary.h"
#include "common/TextFields.h"
#include "fit/EffectsFormats.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/SteepnessFormats.h"
#include "input/SampleFiles.h"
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

// The p column of the measures table (rows in MeasureRows order): a p-value
// no randomization reached shows as "< 1/R", not as 0.0000; its title keeps
// the CSV's text.
void ShowZeroCountPValues(HtmlTable& table, const HierarchyMeasures& measures)
{
    // The column is found by the heading shown, not by the CSV's name for it. ClassicMeasuresHtml
    // renames p_value to "p"; if that heading changes there, this function returns without
    // replacing anything.
    const auto column = std::find(table.header.begin(), table.header.end(), "p");
    if (column == table.header.end())
        return;
    const auto at = static_cast<std::size_t>(column - table.header.begin());
    // Nothing in the table ties a row to its measure but its position, so the table's rows must
    // still stand in the order of MeasureRows when this runs.
    const std::vector<MeasureRow> rows = MeasureRows(measures);
    for (std::size_t r = 0; r < rows.size() && r < table.rows.size(); ++r) {
        // An empty result leaves the cell with the rounded p-value it already has.
        if (const auto shown = ZeroCountPValueText(rows[r].pValue, measures.randomizations))
            table.rows[r][at].text = *shown;
    }
}

// Joins the bare file names with commas. The separator depends on the text so far being empty, so
// there is none before the first name.
std::string FilesText(const WorkspaceSource& source)
{
    std::string text;
    for (const auto& file : source.files)
        text += (text.empty() ? "" : ", ") + file.filename().string(); // never the user's folders
    return text.empty() ? "(given to the program directly)" : text;
}

// Lists the individuals by number, counting from 1. The same number indexes labels and names
// directly, so slot 0 of those two vectors is not read here.
HtmlTable IndividualsTable(const AnalysisResult& result)
{
    HtmlTable table;
    table.header = {"Individual", "Label", "Name", "Strength"};
    for (int k = 1; k <= result.individualCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // A label or name vector that is too short for this number gives an empty cell, so each
        // row still has its four cells.
        table.rows.push_back({{std::to_string(k), {}},
                              {index < result.labels.size() ? result.labels[index] : "", {}},
                              {index < result.names.size() ? result.names[index] : "", {}},
                              {result.mapping.IsFocal(k) ? "focal: fixed at 0" : "sampled", {}}});
    }
    return table;
}

// Each entry gives the CSV's column name, the heading shown and the number of decimals, with
// kAsText for a cell that is not a number. DiagnosticsTable needs the variable first, because it
// looks up names by the text of the first cell.
const std::vector<CsvColumn> kDiagnosticsColumns{{"variable", "Variable", kAsText},
                                                 {"rhat", "R-hat", 3},
                                                 {"ess_bulk", "Bulk ESS", 0},
                                                 {"ess_tail", "Tail ESS", 0}};

// The diagnostics of `variables` as `diagnose` prints them, each row saying
// whether the variable keeps to the limits; a variable that stands for an
// individual shows the individual's name, the variable in its title.
HtmlTable DiagnosticsTable(const std::vector<VariableDiagnostics>& variables,
                           const std::string& caption,
                           const std::map<std::string, std::string>& individualOf)
{
    // Rows and variables are paired by position below, so DiagnosticsCsv has to write one row for
    // each variable, in the order of the vector.
    HtmlTable table = TableFromCsv(DiagnosticsCsv(variables), kDiagnosticsColumns);
    table.caption = caption;
    table.header.push_back("Limits");
    for (std::size_t r = 0; r < table.rows.size() && r < variables.size(); ++r) {
        // This reference points into the row, and the push_back at the end of the loop may move
        // the row's cells. All use of it must therefore come before that call.
        HtmlCell& variable = table.rows[r].front();
        // The cell still holds the variable's own name here, which is the map's key. The new cell
        // is built in full before it is assigned, so the old text survives as the title.
        if (const auto named = individualOf.find(variable.text); named != individualOf.end())
            variable = {named->second, {}, variable.text};
        table.rows[r].push_back({MixesPoorly(variables[r]) ? "FAILS" : "ok", {}});
    }
    return table;
}

// Prints the limits from the constants, so the verdict and the introduction to the diagnostics
// quote the same numbers and follow any change to them.
std::string LimitsText()
{
    return "R-hat at most " + ShortestText(kRhatLimit) + " and a bulk ESS of at least " +
           ShortestText(kBulkEssLimit);
}

// A measure's human label, its command line key in the cell's title.
HtmlCell MeasureCell(const std::string& label, const std::string& key)
{
    return {label, {}, key};
}

// The text form's name of a classic measure, starting with a capital
// unless it is a person's name that starts small ("de Vries' h'").
std::string ClassicMeasureLabel(const std::string& key)
{
    std::string label = ReadableMeasureName(key);
    // The emptiness test keeps front() from being called on an empty string. The cast to unsigned
    // char matters because toupper is undefined for a negative char, which a byte beyond ASCII can
    // be.
    if (!label.starts_with("de ") && !label.empty())
        label.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(label.front())));
    return label;
}

} // namespace

// Writes a count with a comma between groups of three digits. The sign is left off while grouping
// and put back at the end, so -123456 gives "-123,456" and not "-,123,456".
std::string GroupedCount(std::int64_t count)
{
    std::string digits = std::to_string(count < 0 ? -count : count);
    // Works from the right, so a comma just inserted does not shift the places still to come:
    // 1234567 has 7 digits, gets commas at 4 and then 1, and stops at -2. The index is signed
    // because it has to fall below zero, and the test at > 0 keeps a number such as 999 from
    // starting with a comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return (count < 0 ? "-" : "") + digits;
}

// Describes the chains in one of three forms: a single chain, chains of equal length, or a list of
// lengths. The total comes from SamplesPerColumn and is not summed from the lengths.
std::string ChainsText(const SampleStore& samples)
{
    const auto& lengths = samples.ChainLengths;
    // An empty list of lengths counts as one chain holding all the draws. Past this point there
    // are at least two entries, so front() below is valid.
    if (lengths.size() <= 1)
        return "1 chain of " + GroupedCount(samples.SamplesPerColumn) + " draws";
    const bool equal = std::all_of(lengths.begin(), lengths.end(),
                                   [&](std::int32_t length) { return length == lengths.front(); });
    // Both remaining forms share this beginning. Four lengths of 1000 with 4000 samples give "4
    // chains of 1,000 draws each (4,000 in all)"; lengths of 1000 and 900 give "2 chains of 1,000,
    // 900 draws (1,900 in all)".
    std::string text = std::to_string(lengths.size()) + " chains of ";
    if (equal)
        return text + GroupedCount(lengths.front()) + " draws each (" +
               GroupedCount(samples.SamplesPerColumn) + " in all)";
    for (std::size_t k = 0; k < lengths.size(); ++k)
        text += (k == 0 ? "" : ", ") + GroupedCount(lengths[k]);
    return text + " draws (" + GroupedCount(samples.SamplesPerColumn) + " in all)";
}

// Only the heading is escaped. The body goes in as it stands, so callers must pass finished markup
// and have escaped any names or notes within it.
std::string Section(const std::string& id, const std::string& heading, const std::string& body)
{
    return Element("section", "\n" + Element("h2", EscapeHtml(heading)) + "\n" + body,
                   Attribute("id", id)) +
           "\n";
}

// Takes plain text, which is why callers can write "P(>0)" or an apostrophe freely; markup passed
// in would appear on the page as characters. An empty class leaves the attribute out.
std::string Paragraph(const std::string& text, const std::string& cssClass)
{
    return Element("p", EscapeHtml(text), cssClass.empty() ? "" : Attribute("class", cssClass)) +
           "\n";
}

// A table of up to and including kOpenTableRows rows is shown open and its summary is not used.
// One row more and it is folded under the summary.
std::string TableFoldedWhenLong(const HtmlTable& table, const std::string& summary)
{
    if (table.rows.size() <= kOpenTableRows)
        return Table(table);
    return Details(summary, Table(table));
}

// Maps a variable's name to the name of the individual it stands for. Variables without an entry
// keep their own name wherever the map is used, so leaving one out is harmless to the callers
// here.
std::map<std::string, std::string> IndividualsOfVariables(const Workspace& workspace,
                                                          const AnalysisResult& result)
{
    std::map<std::string, std::string> individualOf;
    const std::vector<std::string> names = IndividualNames(result);
    for (int k = 1; k <= result.individualCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // A focal individual's strength is fixed and not sampled, so it has no variable to map.
        if (index >= result.mapping.columnOf.size() || result.mapping.IsFocal(k))
            continue;
        // Individuals and columns both count from 1, but columnOf is indexed by the number itself
        // while variables and the names from IndividualNames start at 0. If columnOf[3] is 2, then
        // variables[1] is mapped to names[2].
        const auto column = static_cast<std::size_t>(result.mapping.columnOf[index]);
        // Column 0 is refused because it would index before the first variable. A negative column
        // becomes a huge value in the cast and fails the upper bound. Individuals without a name
        // get no entry, so their variable's name is shown and not a blank.
        if (column >= 1 && column <= workspace.variables.size() && index - 1 < names.size() &&
            !names[index - 1].empty())
            individualOf[workspace.variables[column - 1]] = names[index - 1];
    }
    return individualOf;
}

// Sums up the diagnostics of the strengths and of the regression's parameters in a single sentence
// of plain text, which still has to be escaped by whoever puts it on a page.
std::string ConvergenceVerdict(const Workspace& workspace,
                               const std::map<std::string, std::string>& individualOf)
{
    // This test must come first: without diagnostics both lists can be empty, and the code below
    // would then find nothing failing and report that the chains agree.
    if (!workspace.diagnosed)
        return workspace.diagnosticsNote.empty()
                   ? "Convergence was not checked: the draws were not diagnosed."
                   : "Convergence was not checked: " + workspace.diagnosticsNote;
    std::vector<std::string> failing;
    std::size_t variables = 0;
    // Both lists feed the same two totals, so a poorly mixing regression parameter spoils the
    // verdict just as a strength does.
    for (const auto* list : {&workspace.diagnostics, &workspace.parameterDiagnostics}) {
        variables += list->size();
        for (const VariableDiagnostics& variable : *list)
            if (MixesPoorly(variable)) {
                // Regression parameters and unnamed individuals are not in the map and appear
                // under the variable's name.
                const auto named = individualOf.find(variable.name);
                failing.push_back(named == individualOf.end() ? variable.name : named->second);
            }
    }
    if (failing.empty())
        return "The chains agree: every one of the " +
               GroupedCount(static_cast<std::int64_t>(variables)) + " variables has " +
               LimitsText() + ".";
    // Names three failures at most, in list order, to keep the sentence short. With 5 failing of
    // 40 it reads "5 of 40 variables (a, b, c, ...)", where the count still covers all five.
    std::string named;
    for (std::size_t k = 0; k < failing.size() && k < 3; ++k)
        named += (k == 0 ? "" : ", ") + failing[k];
    if (failing.size() > 3)
        named += ", ...";
    return "The chains may not have converged: " +
           GroupedCount(static_cast<std::int64_t>(failing.size())) + " of " +
           GroupedCount(static_cast<std::int64_t>(variables)) + " variables (" + named + ") miss " +
           LimitsText() + ", so the probabilities may be wrong; run longer chains.";
}

std::string SourceSection(const Workspace& workspace, const AnalysisResult& result)
{
    const WorkspaceSource& source = workspace.source;
    // The order here is the order on the page. For a fitted source the format's description is
    // passed over, since the draws were not read from a file of samples. The first variable is
    // read only when there is one.
    const std::pair<std::string, std::string> facts[] = {
        {"Files", FilesText(source)},
        {"Read as", source.IsFit() ? "a contest table, fitted in the program"
                                   : std::string(FormatDescription(source.format))},
        {"Chains", ChainsText(workspace.samples)},
        {"Variables",
         std::to_string(workspace.variables.size()) +
             (workspace.variables.empty() ? "" : " (" + workspace.variables.front() + " ...)")},
        {"Individuals", std::to_string(result.individualCount)},
        {"Samples tallied", GroupedCount(result.samplesTallied)}};
    // Terms and values are escaped here because Element takes its content as markup, and the
    // values include file names and variable names from the user's data.
    std::string list;
    for (const auto& [term, value] : facts)
        list += Element("dt", EscapeHtml(term)) + Element("dd", EscapeHtml(value)) + "\n";
    return Section("data", "The data",
                   Paragraph("What the report was made from, and every individual with its "
                             "number, label and name.") +
                       Element("dl", "\n" + list) + "\n" +
                       TableFoldedWhenLong(IndividualsTable(result),
                                           "The " + std::to_string(result.individualCount) +
                                               " individuals with their numbers, labels and "
                                               "names"));
}

// Gives the limits, then any warning and the verdict in the open, with the figures for each
// variable folded below, so the conclusion can be read without opening the tables.
std::string DiagnosticsSection(const Workspace& workspace,
                               const std::map<std::string, std::string>& individualOf)
{
    std::string body = Paragraph("Whether the chains agree and are long enough to trust: each "
                                 "variable's R-hat and effective sample sizes (ESS) against the "
                                 "limits, " +
                                 LimitsText() + ".");
    // Without diagnostics the section ends here with a note giving the reason, so no empty tables
    // and no verdict follow.
    if (!workspace.diagnosed) {
        body += Paragraph(workspace.diagnosticsNote.empty()
                              ? "The draws were not diagnosed."
                              : "No diagnostics: " + workspace.diagnosticsNote,
                          "note");
        return Section("diagnostics", "Convergence diagnostics", body);
    }
    if (!workspace.convergenceWarning.empty())
        body += Paragraph(workspace.convergenceWarning, "warning");
    body += Paragraph(ConvergenceVerdict(workspace, individualOf), "note");
    // Counts both lists, because the fold that this number labels holds both tables, and so that
    // it matches the total in the verdict.
    const std::size_t variables =
        workspace.diagnostics.size() + workspace.parameterDiagnostics.size();
    std::string tables =
        Table(DiagnosticsTable(workspace.diagnostics, "The strengths' draws", individualOf));
    // Only some analyses have regression parameters; without them the second table is left out and
    // not shown empty.
    if (!workspace.parameterDiagnostics.empty())
        tables += Table(DiagnosticsTable(workspace.parameterDiagnostics,
                                         "The regression's parameters", individualOf));
    body += Details("R-hat and ESS of each of the " +
                        GroupedCount(static_cast<std::int64_t>(variables)) + " variables",
                    tables);
    return Section("diagnostics", "Convergence diagnostics", body);
}

std::string OrderingsSection(const AnalysisResult& result)
{
    // The CSV spells the orderings with labels, not with the names that other sections show.
    const std::string csv = OrderingsCsv(OrderingTableOf(result), IndividualLabels(result));
    HtmlTable table = TableFromCsv(csv,
                                   {{"ordering", "Ordering (strongest first)", kAsText},
                                    {"count", "Samples", 0},
                                    {"probability", "Probability", 4},
                                    {"cumulative_probability", "Cumulative", 4}},
                                   kListedOrderings, true);
    // The first heading belongs to the leading column that TableFromCsv is asked for by its last
    // argument. Without that argument this line would rename the Ordering column.
    table.header.front() = "Rank";
    // With fewer distinct orderings than the limit, the texts give the number really listed: 6
    // orderings read "The 6 most probable of 6", not 31.
    const std::size_t listed = std::min(result.OrderingCount(), kListedOrderings);
    table.caption = "The " + std::to_string(listed) + " most probable of " +
                    std::to_string(result.OrderingCount()) + " distinct orderings";
    const std::string samples = GroupedCount(result.samplesTallied);
    // There are as many distinct orderings as draws only when no ordering came up twice, and a
    // ranking by frequency then says nothing. A single draw would meet that condition trivially,
    // so it is excluded.
    const bool everyOneDiffers =
        result.samplesTallied > 1 &&
        result.OrderingCount() == static_cast<std::size_t>(result.samplesTallied);
    const std::string summary =
        everyOneDiffers ? "Every one of the " + samples +
                              " draws is a different ordering; see rank probabilities"
                        : "The " + std::to_string(listed) + " most probable of " +
                              GroupedCount(static_cast<std::int64_t>(result.OrderingCount())) +
                              " distinct orderings in " + samples + " draws";
    std::string body = Paragraph("The complete orderings of the individuals, strongest first, "
                                 "each with the share of the draws that show it; telling with a "
                                 "few individuals, while with many almost every draw differs.");
    body += Paragraph(
        "Orderings in the 95% credible set: " + std::to_string(result.credibleSetSize) + ".");
    if (result.individualCount >= 20)
        body += Paragraph("With this many individuals every single ordering is improbable; the "
                          "rank probabilities say where each individual stands.",
                          "note");
    // This table is folded whatever its length, unlike those that go through TableFoldedWhenLong,
    // because the summary itself carries the main finding.
    body += Details(summary, Table(table));
    return Section("orderings", "Orderings", body);
}

// The figure's rows and the CSV arrive separately and must describe the same strengths. The figure
// runs from strongest to weakest, the table by the individuals' numbers. An empty figure drops the
// whole section, whatever the CSV holds.
std::string StrengthsSection(const std::vector<IntervalRow>& figure, const std::string& csv)
{
    if (figure.empty())
        return {};
    std::string body =
        Paragraph("Each individual's strength d on the model's scale, strongest first: the dot is "
                  "the posterior median, the thick bar the 50% interval and the thin bar the 95% "
                  "interval; individuals whose bars overlap much may be in either order.");
    body += Element("figure", IntervalFigureSvg(figure, "Strengths, strongest first"));
    // The CSV's label column is shown under the heading Name. These keys must match the CSV's
    // header, including the spelling of the quantiles such as q2.5.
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
    // The count is taken from the rows actually in the table, so the summary cannot disagree with
    // what it folds.
    body += TableFoldedWhenLong(table, "Mean, SD and quantiles of the strength of each of the " +
                                           std::to_string(table.rows.size()) + " individuals");
    return Section("strengths", "Strengths", body);
}

// The heat map and the table are made from the same ranks and names but ordered differently: the
// map by mean rank, the table by number. The table keeps only P(rank 1) and the interval, since
// the map already shows every rank.
std::string RankProbabilitiesSection(const RankProbabilities& ranks,
                                     const std::vector<std::string>& names)
{
    std::string body = Paragraph(
        "How likely each individual is to hold each rank (1 the top): a row per individual, "
        "ordered by mean rank, a column per rank; the darker the cell, the more probable, the "
        "colours running from 0 to the largest probability shown.");
    body += Element("figure", RankHeatMapSvg(ranks, names)) + "\n";
    HtmlTable table = TableFromCsv(RanksCsv(ranks, names), {{"individual", "Individual", kAsText},
                                                            {"label", "Name", kAsText},
                                                            {"mean_rank", "Mean rank", 2},
                                                            {"p_rank_1", "P(rank 1)", 4},
                                                            {"rank_low", "95% from", 0},
                                                            {"rank_high", "95% to", 0}});
    table.caption = "Mean rank, probability of the top rank and 95% rank interval, in number order";
    body +=
        TableFoldedWhenLong(table, "Mean rank, 95% rank interval and P(rank 1) of each of the " +
                                       std::to_string(table.rows.size()) + " individuals");
    return Section("rank-probabilities", "Rank probabilities", body);
}

// Uses the same ranks and names as the rank section, so both maps agree on the individuals. The
// pairs are shown in the figure alone, without a table.
std::string PairwiseSection(const RankProbabilities& ranks, const std::vector<std::string>& names)
{
    std::string body = Paragraph(
        "How likely the individual of each row is to rank above the individual of each column, "
        "both ordered by mean rank: dark, the row is almost surely above; white, almost surely "
        "below; in between, the pair's order is uncertain.");
    body += Element("figure", PairMapSvg(ranks, names)) + "\n";
    return Section("pairwise", "Pairwise probabilities", body);
}

std::string EloSection(const ReportData& data)
{
    if (!data.elo)
        return {};
    const EloHistory& history = *data.elo;
    // The first day counts as one of the days, hence the minus 1: a history of 10 days that starts
    // on day 100 ends on day 109. The table's caption uses the same sum for its date.
    const std::string span =
        IsoDate(history.firstDay) + " to " + IsoDate(history.firstDay + history.days - 1);
    std::string body = Paragraph("How each individual's Elo rating moved, contest by contest over "
                                 "the dated contests: the higher the line, the more it had been "
                                 "winning by then.");
    body += Element("figure", EloTrajectoriesSvg(history, data.eloNames, "Elo ratings, " + span));
    // This CSV was written beforehand and must come from the same history, because the caption
    // takes its date from the history and its ratings from here. One decimal in the rank leaves
    // room for a value such as 2.5.
    HtmlTable table = TableFromCsv(
        data.eloCsv,
        {{"individual", "Individual", kAsText}, {"rating", "Rating", 0}, {"rank", "Rank", 1}});
    // The k and the starting rating are fixed text and are not read from the history, so a change
    // to how the ratings are computed has to be carried into this caption too.
    table.caption = "Elo ratings on " + IsoDate(history.firstDay + history.days - 1) +
                    ", highest first (k 100, start 1000, every individual present throughout)";
    body +=
        TableFoldedWhenLong(table, "The Elo ratings of the " + std::to_string(table.rows.size()) +
                                       " individuals on the last day");
    return Section("elo", "Elo ratings over time", body);
}

namespace
{

// The human labels and one-line definitions of the rows `hierarchy --format
// csv` adds after the classic measures (DCI's definition is the glossary's).
struct ConsistencyRowText {
    // Compared with the text of the CSV's measure column, so it has to be spelled exactly as
    // ConsistencyCsvRows writes it.
    const char* key;
    const char* label;
    // Empty for dci, whose text ConsistencyTableHtml takes from the glossary.
    const char* definition;
};

// A measure the CSV gains without an entry here still appears in the table, but under its raw key
// and with an empty definition.
constexpr ConsistencyRowText kConsistencyRows[] = {
    {"dci", "Directional consistency (DCI)", ""},
    {"isi_inconsistencies", "I&SI: inconsistencies I",
     "The pairs an I&SI order ranks above an individual that dominates them, the least any "
     "order reaches (de Vries 1998)"},
    {"isi_strength", "I&SI: strength of inconsistencies SI",
     "The summed rank distances of those pairs, the least among the orders of least I (de Vries "
     "1998)"},
    {"isi_optimal_orders", "I&SI: optimal orders", "How many orders attain that I and SI"},
    {"isi_proven", "I&SI: proven optimal",
     "1 when the exact search proved that no order does better, else 0 (the best order found)"},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown key,
// which the caller must test. The comparison is by content, since one side is a std::string.
const ConsistencyRowText* ConsistencyRowOf(const std::string& key)
{
    for (const ConsistencyRowText& row : kConsistencyRows)
        if (key == row.key)
            return &row;
    return nullptr;
}

// DCI and the I&SI results, each with its definition, then the first I&SI
// order by name, strongest first.
std::string ConsistencyTableHtml(const ReportData& data)
{
    // ConsistencyCsvRows gives rows without a header, so one is put in front for TableFromCsv to
    // find its columns by. The function reads data.isi without a test; HierarchySection calls it
    // only when that is set.
    HtmlTable table =
        TableFromCsv("measure,value,expected,p_value\n" + ConsistencyCsvRows(data.dci, *data.isi),
                     {{"measure", "Measure", kAsText}, {"value", "Value", 4}});
    table.header.push_back("Definition");
    for (std::vector<HtmlCell>& row : table.rows) {
        // A copy, not a reference, because the first cell is overwritten below while the key is
        // still needed.
        const std::string key = row.front().text;
        // Every value was rounded to four decimals, which suits DCI but would show a count of 12
        // as "12.0000". The title still holds the CSV's own text, so the counts are restored from
        // there.
        if (key != "dci")
            row[1].text = row[1].title; // counts: shown whole
        const ConsistencyRowText* text = ConsistencyRowOf(key);
        row.front() = MeasureCell(text ? text->label : key, key);
        row.push_back({key == "dci" ? std::string(MeasureDefinitionOf("dci"))
                                    : std::string(text ? text->definition : ""),
                       {}});
    }
    table.caption = "Directional consistency and the I&SI order of the contest table";
    // The individuals in an order are used directly as positions in contestNames, with nothing
    // subtracted. If there are no orders, no names follow the colon.
    std::string first;
    if (!data.isi->orders.empty())
        for (const int individual : data.isi->orders.front())
            first += (first.empty() ? "" : " ") +
                     data.contestNames[static_cast<std::size_t>(individual)];
    // The order is called optimal only when the exact search proved it; otherwise the wording
    // claims no more than the best one found.
    return Table(table) + Paragraph((data.isi->proven ? "The first optimal I&SI order"
                                                      : "The best I&SI order found") +
                                    std::string(", strongest first: ") + first);
}

// The shape figure with its definition.
std::string ShapeFigureHtml(const HierarchyShape& shape)
{
    // One point with a posterior mean is enough to caption the figure as the model's
    // probabilities. With none, the figure has only the observed shares, and the caption says so.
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

// The classic measures with their human labels, the key in the title, and
// the glossary's definition and reference of each.
std::string ClassicMeasuresHtml(const HierarchyMeasures& measures)
{
    HtmlTable table = TableFromCsv(MeasuresCsv(measures), {{"measure", "Measure", kAsText},
                                                           {"value", "Value", 4},
                                                           {"expected", "Expected", 4},
                                                           {"p_value", "p", 4}});
    // Must run while the rows are still in the order MeasuresCsv wrote them, because p-values are
    // matched to measures by position.
    ShowZeroCountPValues(table, measures);
    table.header.push_back("Definition");
    for (std::vector<HtmlCell>& row : table.rows) {
        // Copied before the first cell is replaced, since both the label and the definition are
        // looked up by the original key.
        const std::string key = row.front().text;
        row.front() = MeasureCell(ClassicMeasureLabel(key), key);
        row.push_back({std::string(MeasureDefinitionOf(key)), {}});
    }
    // Without randomizations there are no p-values to explain, so their number and seed are left
    // out of the caption.
    table.caption =
        "Classic measures of the contest table" +
        (measures.randomizations > 0 ? ", p-values from " + GroupedCount(measures.randomizations) +
                                           " randomizations, seed " + std::to_string(measures.seed)
                                     : std::string());
    return Table(table);
}

// The Bayesian steepness alone in its table (the `steepness` row of the
// CSV), its definition and reference below.
std::string BayesianSteepnessHtml(const ReportData& data, const std::string& csv)
{
    // The final 1 keeps just the first row, so this relies on the CSV having its steepness row
    // ahead of the win_sum rows. The function also needs data.steepness to be set, for the link
    // named in the caption.
    HtmlTable table = TableFromCsv(csv,
                                   {{"quantity", "Measure", kAsText},
                                    {"mean", "Mean", 4},
                                    {"sd", "SD", 4},
                                    {"q2.5", "2.5%", 4},
                                    {"q97.5", "97.5%", 4},
                                    {"mcse_mean", "MCSE", 4},
                                    {"ess_mean", "ESS", 0}},
                                   1);
    for (std::vector<HtmlCell>& row : table.rows)
        row.front() = MeasureCell("Bayesian steepness", row.front().text);
    table.caption = "Steepness of the hierarchy in the draws (" +
                    std::string(LinkName(data.steepness->link)) + " link, " +
                    LinkSourceText(data.linkSource) + ")";
    return Table(table) +
           Paragraph(std::string(MeasureDefinitionOf("steepness")) +
                     " (the Bayesian counterpart of de Vries, Stevens and Vervaecke 2006).");
}

// Each individual's summed winning probability (the `win_sum` rows of the
// CSV) by name, without the columns that have no figure for it.
std::string WinSumsHtml(const std::string& csv)
{
    // The quantity column is requested only to tell the rows apart and never reaches the page, so
    // its heading is not made readable.
    HtmlTable table = TableFromCsv(csv, {{"quantity", "quantity", kAsText},
                                         {"individual", "Individual", kAsText},
                                         {"label", "Name", kAsText},
                                         {"mean", "Mean", 3},
                                         {"q2.5", "2.5%", 3},
                                         {"q97.5", "97.5%", 3}});
    // The heading goes here and the matching cell of each row in the loop below. The two must go
    // together, or every value would stand under its neighbour's heading.
    table.header.erase(table.header.begin());
    std::vector<std::vector<HtmlCell>> rows;
    // Rows of other quantities, such as the steepness itself, are dropped. A kept row loses its
    // first cell, so {win_sum, 3, name, mean, ...} becomes {3, name, mean, ...}.
    for (std::vector<HtmlCell>& row : table.rows)
        if (row.front().text == "win_sum")
            rows.emplace_back(row.begin() + 1, row.end());
    table.rows = std::move(rows);
    table.caption = "Each individual's summed winning probability S_i: " +
                    std::string(MeasureDefinitionOf("win_sum"));
    return TableFoldedWhenLong(table, "The summed winning probability of each of the " +
                                          std::to_string(table.rows.size()) + " individuals");
}

// Puts two blocks of markup into columns. When one is empty the other is returned without the
// wrapper, so it is not squeezed beside a blank column; two empty blocks give an empty string.
std::string SideBySide(const std::string& left, const std::string& right)
{
    if (left.empty() || right.empty())
        return left + right;
    return Element("div",
                   "\n" + Element("div", "\n" + left) + "\n" + Element("div", "\n" + right) + "\n",
                   Attribute("class", "side-by-side")) +
           "\n";
}

} // namespace

// Collects the classic and the Bayesian part separately, each from whatever data is present, and
// only then decides whether there is a section and whether it needs two columns.
std::string HierarchySection(const ReportData& data)
{
    std::string classic;
    if (data.measures)
        classic += Element("h3", "Classic: from the contests observed") + "\n" +
                   ClassicMeasuresHtml(*data.measures);
    if (data.isi)
        classic += ConsistencyTableHtml(data);
    std::string bayesian;
    // Written once and read twice, for the steepness table and for the win sums further down. It
    // stays empty when there is no steepness, which is how the end of the function knows to leave
    // the win sums out.
    std::string steepnessCsv;
    if (data.steepness) {
        steepnessCsv =
            SteepnessCsv(*data.steepness, data.linkSource, IndividualNames(*data.result));
        bayesian += Element("h3", EscapeHtml("Bayesian: from the model's strengths")) + "\n" +
                    BayesianSteepnessHtml(data, steepnessCsv);
    } else if (!data.steepnessNote.empty()) {
        // The note alone makes this part non-empty, so the section still appears and tells the
        // reader why the steepness is missing.
        bayesian += Paragraph("No steepness: " + data.steepnessNote, "note");
    }
    // Does not depend on the steepness: the shape can be shown from observed contests alone, as
    // ShapeFigureHtml's second caption provides for.
    if (data.shape && !data.shape->points.empty())
        bayesian += ShapeFigureHtml(*data.shape);
    if (classic.empty() && bayesian.empty())
        return {};
    std::string body = Paragraph(
        "How linear and how steep the hierarchy is: the classic measures from the contests "
        "observed beside the Bayesian steepness from the model's strengths, each with its "
        "definition and reference.");
    // The explanation compares the two kinds of measure, so it is given only when the reader has
    // both in view.
    if (data.measures && data.steepness)
        body += Paragraph("Why they differ: the classic measures count a pair that never met as "
                          "no dominance, so a sparse table looks shallow; the Bayesian steepness "
                          "infers every pair from the model.",
                          "note");
    body += SideBySide(classic, bayesian);
    // Placed after the two columns and not inside the Bayesian one, so this table with a row per
    // individual does not stretch one side of the comparison.
    if (!steepnessCsv.empty())
        body += WinSumsHtml(steepnessCsv);
    return Section("hierarchy", "Hierarchy measures", body);
}

std::string PredictorsSection(const ReportData& data)
{
    // The section is dropped only when there are neither effects nor a reason for their absence.
    // With a note but no effects it appears and gives the note in place of the table.
    if (!data.effects && data.effectsNote.empty())
        return {};
    std::string body = Paragraph(
        "How each predictor shifts strength: the posterior mean effect and its 95% interval per "
        "standard deviation of a numeric predictor, or of a category against the reference "
        "category; Per unit is a numeric predictor's mean effect per unit of it (NA for a "
        "category); P(>0) is the probability that the effect is positive, and sigma the spread "
        "of strength the predictors leave unexplained.");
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
        table.caption = "Effects of the predictors on strength, per standard deviation of a "
                        "numeric predictor and per unit of it";
        // Shown open whatever its length, unlike the tables with a row per individual, since these
        // effects are the whole content of the section.
        body += Table(table);
    } else {
        body += Paragraph("No effects: " + data.effectsNote, "note");
    }
    return Section("predictors", "Predictor effects", body);
}

} // namespace tallymere
