#pragma once

#include "fit/Prediction.h"

#include <string>
#include <vector>

namespace tallymere
{

// The forms of `tallymere-cli predict`'s output: one row per contest in
// the table's order, its winner (of a draw, the first of the two), loser,
// date (none for an undated table) and the posterior predictive
// probabilities that the winner wins and that the contest is a draw; and
// the mean log score, the mean over contests of the log probability of the
// outcome each one had (the win, or the draw). Each function returns the
// whole text and throws only std::bad_alloc.

struct PredictionReport {
    const PredictiveDraws& fit;
    const std::vector<PredictedContest>& contests;
    const Predictions& predictions;
    bool dated = false;
};

// "winner,loser,date,p_winner,p_draw", the figures in their shortest exact
// text.
std::string PredictionsCsv(const PredictionReport& report);

// {"contests": N, "mean_log_score": S, "rows": [{"winner": .., "loser": ..,
// "date": .. or null, "p_winner": .., "p_draw": ..}, ...]}; S is null when
// there are no contests.
std::string PredictionsJson(const PredictionReport& report);

// What was predicted from what, a table of the rows (probabilities to 3
// decimals; the draw column only when the fit has a draw term), and the
// mean log score beside a coin's, log 0.5.
std::string PredictionsText(const PredictionReport& report);

} // namespace tallymere
