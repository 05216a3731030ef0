/*
 * Renders one prediction report as CSV, JSON or a plain text table for reading. The three forms
 * walk the contests and the prediction rows side by side by index, so the report needs a row for
 * each contest, in the same order. Names are looked up in the fit by the contest's 0-based
 * indices. An undated table leaves the CSV date cell empty, gives null in JSON and drops the
 * column from the text form.
 */
#include "fit/PredictionFormats.h"

#include "common/CalendarDate.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "fit/FitOutput.h"

#include <cmath>

namespace tallymere
{
namespace
{

// The index is not range-checked, so a contest must come from the same fit as the names.
const std::string& PredictedName(const PredictionReport& report, int individual)
{
    return report.fit.names[static_cast<std::size_t>(individual)];
}

// An undated contest still yields a cell, an empty one, so that CSV rows keep the header's five
// columns.
std::string PredictedDate(const PredictionReport& report, const PredictedContest& contest)
{
    return report.dated ? IsoDate(contest.day) : std::string();
}

} // namespace

std::string PredictionsCsv(const PredictionReport& report)
{
    TextRows rows{{"winner", "loser", "date", "p_winner", "p_draw"}};
    for (std::size_t c = 0; c < report.contests.size(); ++c) {
        const PredictedContest& contest = report.contests[c];
        const ContestPrediction& row = report.predictions.rows[c];
        rows.push_back({PredictedName(report, contest.winner),
                        PredictedName(report, contest.loser), PredictedDate(report, contest),
                        ShortestText(row.pWinner), ShortestText(row.pDraw)});
    }
    return CsvOfRows(rows);
}

std::string PredictionsJson(const PredictionReport& report)
{
    // The contests figure is the sum of the counts and can exceed the number of rows: one row with
    // count 3 adds 3 to it.
    std::string out = "{\"contests\": " + std::to_string(report.predictions.contests) +
                      ", \"mean_log_score\": " +
                      ShortestTextOr(report.predictions.meanLogScore, "null") + ", \"rows\": [";
    for (std::size_t c = 0; c < report.contests.size(); ++c) {
        const PredictedContest& contest = report.contests[c];
        const ContestPrediction& row = report.predictions.rows[c];
        // The separator precedes each object but the first, which leaves no trailing comma. The
        // explicit std::string is needed because two character pointers cannot be added.
        out += (c == 0 ? "\n  {" : ",\n  {") + std::string("\"winner\": ") +
               JsonString(PredictedName(report, contest.winner)) +
               ", \"loser\": " + JsonString(PredictedName(report, contest.loser)) +
               ", \"date\": " +
               (report.dated ? JsonString(IsoDate(contest.day)) : std::string("null")) +
               ", \"p_winner\": " + ShortestText(row.pWinner) +
               ", \"p_draw\": " + ShortestText(row.pDraw) + "}";
    }
    // With no rows the bracket closes at once, giving "rows": [].
    return out + (report.contests.empty() ? "]}\n" : "\n]}\n");
}

std::string PredictionsText(const PredictionReport& report)
{
    const PredictiveDraws& fit = report.fit;
    // This flag and the dated one decide both the header and the cells of each row, so the two
    // places must change together or the columns shift.
    const bool withDraws = fit.drawTerm != DrawTermKind::None;
    std::vector<std::string> header{"winner", "loser"};
    if (report.dated)
        header.push_back("date");
    header.push_back("outcome");
    header.push_back("P(win)");
    if (withDraws)
        header.push_back("P(draw)");
    TextRows rows{header};
    for (std::size_t c = 0; c < report.contests.size(); ++c) {
        const PredictedContest& contest = report.contests[c];
        const ContestPrediction& row = report.predictions.rows[c];
        std::vector<std::string> cells{PredictedName(report, contest.winner),
                                       PredictedName(report, contest.loser)};
        if (report.dated)
            cells.push_back(IsoDate(contest.day));
        std::string outcome = contest.draw ? "draw" : "win";
        // A count is shown only when it is not 1: a win counted three times reads "win x3".
        if (contest.count != 1)
            outcome += " x" + std::to_string(contest.count);
        cells.push_back(outcome);
        cells.push_back(FixedText(row.pWinner, 0, 3));
        if (withDraws)
            cells.push_back(FixedText(row.pDraw, 0, 3));
        rows.push_back(std::move(cells));
    }
    // Counts the leading text columns: winner, loser, the date if there is one, and outcome. A
    // text column added before the figures must raise it.
    const std::size_t left = report.dated ? 4 : 3;
    std::string text = "Posterior predictive probabilities of " +
                       std::to_string(report.predictions.contests) +
                       (report.predictions.contests == 1 ? " contest" : " contests") + " from " +
                       std::to_string(fit.DrawCount()) + " draws of a " +
                       (fit.Dynamic() ? "dynamic" : "static") + " fit (" +
                       std::string(LinkName(fit.link)) + " link" +
                       (withDraws ? ", draw term " + DrawTermName(fit.drawTerm) : "") +
                       "); P(win) is the listed winner's:\n" + AlignedTable(rows, left);
    text += "Mean log score: ";
    // The mean is NaN when there are no contests, so words replace the figure.
    text += std::isnan(report.predictions.meanLogScore)
                ? std::string("none (no contests)")
                : FixedText(report.predictions.meanLogScore, 0, 4);
    // The natural log of 0.5, about -0.6931, is what giving each listed outcome a probability of
    // one half would score.
    text += " (a coin's: " + FixedText(std::log(0.5), 0, 4) + "; higher is better)\n";
    return text;
}

} // namespace tallymere
