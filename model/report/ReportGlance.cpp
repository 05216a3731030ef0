/*
 * Writes the report's first screen from results already worked out. The figures in its tables and
 * sentences are not formatted here: the CSV text of the ranks, steepness and measures is produced,
 * read back through TableFromCsv and picked apart by cell, so what is shown and the exact text in
 * the title come from the same source. AtAGlanceSection then joins the facts and the top table on
 * one side with the strengths figure on the other. A fact that comes back as an empty string is
 * left out.
 */
#include "analysis/TableFormats.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/SteepnessFormats.h"
#include "report/HtmlWriter.h"
#include "report/ReportSections.h"

#include <algorithm>

namespace tallymere
{
namespace
{

// How many individuals the first screen lists.
constexpr std::size_t kGlanceTopIndividuals = 5;
// The height the first screen's strengths figure squeezes its rows into.
constexpr double kGlanceFigureRows = 380.0;

// A figure inside a sentence: shown rounded, its exact CSV text in the
// title, as a table cell shows it.
std::string GlanceFigure(const HtmlCell& cell)
{
    // Without an exact text there is nothing to put in a title, so the words stand alone without a
    // span.
    if (cell.title.empty())
        return EscapeHtml(cell.text);
    return Element("span", EscapeHtml(cell.text),
                   Attribute("class", "num") + Attribute("title", cell.title));
}

std::string GlanceFact(const std::string& term, const std::string& markup)
{
    return Element("dt", EscapeHtml(term)) + Element("dd", markup) + "\n";
}

std::string DataFact(const ReportData& data)
{
    // The contest count appears only when the contest table is known; otherwise the sentence goes
    // straight from the individuals to the chains.
    const AnalysisResult& result = *data.result;
    std::string text = GroupedCount(result.individualCount) + " individuals";
    if (data.contestCount)
        text += ", " + GroupedCount(*data.contestCount) + " contests";
    text += ", " + ChainsText(data.workspace->samples);
    return EscapeHtml(text);
}

// The top individuals by mean rank: their names, mean ranks, 95% rank
// intervals and P(rank 1), each figure the `ranks --format csv` text.
HtmlTable TopIndividualsTable(const ReportData& data)
{
    const std::vector<std::string> names = IndividualNames(*data.result);
    // The cells are used by position below: 0 is the label, 1 the mean rank, 2 and 3 the ends of
    // the interval, 4 the probability. A change to this column list has to be carried over to
    // those indexes.
    const HtmlTable all =
        TableFromCsv(RanksCsv(data.ranks, names), {{"label", "Individual", kAsText},
                                                   {"mean_rank", "Mean rank", 2},
                                                   {"rank_low", "from", 0},
                                                   {"rank_high", "to", 0},
                                                   {"p_rank_1", "P(rank 1)", 3}});
    HtmlTable table;
    table.header = {"Individual", "Mean rank", "95% of ranks", "P(rank 1)"};
    for (const int individual : MeanRankOrder(data.ranks)) {
        if (table.rows.size() == kGlanceTopIndividuals)
            break;
        // Individuals are numbered from 1 and the table's rows from 0, so individual 3 is looked
        // up in row 2.
        const auto at = static_cast<std::size_t>(individual - 1);
        // TableFromCsv drops a column the CSV lacks, which would shift the later cells; a row with
        // fewer than five is passed over rather than misread.
        if (at >= all.rows.size() || all.rows[at].size() < 5)
            continue;
        const std::vector<HtmlCell>& row = all.rows[at];
        // The two ends are joined from their exact texts into one cell, for example "1 to 3". That
        // cell has no title, so it is shown as text and not as a figure.
        table.rows.push_back({row[0], row[1], {row[2].title + " to " + row[3].title, {}}, row[4]});
    }
    // Set after the loop because the table may hold fewer rows than the limit: with three
    // individuals it reads "The top 3 of 3 by mean rank".
    table.caption = "The top " + std::to_string(table.rows.size()) + " of " +
                    GroupedCount(data.result->individualCount) + " by mean rank";
    return table;
}

// Who is most likely first, and how likely: the individual of the largest
// P(rank 1), as `ranks --format csv` prints it (the first of equals in
// number order).
std::string OnTopFact(const ReportData& data)
{
    const std::vector<std::string> names = IndividualNames(*data.result);
    const HtmlTable all = TableFromCsv(RanksCsv(data.ranks, names),
                                       {{"label", "Individual", kAsText}, {"p_rank_1", "P", 3}});
    int best = 0;
    // Compares the probabilities themselves, not their rounded text. The strict comparison keeps
    // the lower number on a tie: with 0.4, 0.4 and 0.2, individual 1 stays.
    for (int i = 1; i <= data.ranks.individuals; ++i)
        if (best == 0 || data.ranks.RankProbability(i, 1) > data.ranks.RankProbability(best, 1))
            best = i;
    const auto at = static_cast<std::size_t>(best - 1);
    // With no individuals best is still 0 and the index above has wrapped to a huge value, so best
    // is tested before the index is used. The empty result makes the caller drop the fact.
    if (best == 0 || at >= all.rows.size() || all.rows[at].size() < 2)
        return {};
    return EscapeHtml(all.rows[at][0].text) + " is the most likely first, with probability " +
           GlanceFigure(all.rows[at][1]);
}

// The Bayesian steepness with its 95% interval, and the classic steepness
// of the contests observed where it is known.
std::string SteepnessFact(const ReportData& data)
{
    // The two parts are independent: either may be missing, and with neither the text stays empty
    // and the fact is not shown.
    std::string markup;
    if (data.steepness) {
        const HtmlTable bayesian = TableFromCsv(
            SteepnessCsv(*data.steepness, data.linkSource, IndividualNames(*data.result)),
            {{"mean", "mean", 3}, {"q2.5", "low", 3}, {"q97.5", "high", 3}}, 1);
        // All three columns must have been found, since the cells are read by position as mean,
        // lower end and upper end.
        if (!bayesian.rows.empty() && bayesian.rows.front().size() == 3) {
            const std::vector<HtmlCell>& row = bayesian.rows.front();
            markup += GlanceFigure(row[0]) + " (95% interval " + GlanceFigure(row[1]) + " to " +
                      GlanceFigure(row[2]) +
                      ") on a scale from 0, no hierarchy, to 1, the steepest";
        }
    } else if (!data.steepnessNote.empty()) {
        markup += EscapeHtml("not worked out: " + data.steepnessNote);
    }
    if (data.measures) {
        const HtmlTable classic = TableFromCsv(
            MeasuresCsv(*data.measures), {{"measure", "measure", kAsText}, {"value", "value", 4}});
        // The row is found by its measure key, not by its place in the CSV. The separator is
        // written only when a Bayesian part, or the note on why there is none, stands before it.
        for (const std::vector<HtmlCell>& row : classic.rows)
            if (row.size() == 2 && row[0].text == "steepness_dij")
                markup += std::string(markup.empty() ? "" : "; ") +
                          "the classic steepness (Dij) of the contests observed is " +
                          GlanceFigure(row[1]) + EscapeHtml(" (see Hierarchy measures)");
    }
    return markup;
}

} // namespace

std::string AtAGlanceSection(const ReportData& data)
{
    const std::map<std::string, std::string> individualOf =
        IndividualsOfVariables(*data.workspace, *data.result);
    std::string facts = GlanceFact("Data", DataFact(data));
    facts +=
        GlanceFact("Convergence", EscapeHtml(ConvergenceVerdict(*data.workspace, individualOf)));
    // The text is worked out once and kept for the test and the row alike, so a term never stands
    // without its description.
    if (const std::string top = OnTopFact(data); !top.empty())
        facts += GlanceFact("On top", top);
    if (const std::string steepness = SteepnessFact(data); !steepness.empty())
        facts += GlanceFact("Steepness", steepness);
    std::string left = Element("dl", "\n" + facts, Attribute("class", "facts")) + "\n";
    left += TableHtml(TopIndividualsTable(data));
    // Stays empty without strengths rows; the facts and the table are then the only content of the
    // surrounding block.
    std::string right;
    if (!data.strengthFigure.empty())
        right = Element("figure",
                        CompactIntervalFigureSvg(data.strengthFigure, "Strengths, strongest first",
                                                 kGlanceFigureRows));
    const std::string body =
        Element("div", "\n" + Element("div", "\n" + left) + "\n" + right + "\n",
                Attribute("class", "glance")) +
        "\n";
    return Section("glance", "At a glance", body);
}

} // namespace tallymere
