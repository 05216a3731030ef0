#pragma once

#include "common/LinkFunction.h"
#include "common/WorkControl.h"
#include "fit/DrawModels.h"
#include "input/ContestTable.h"
#include "timeline/Periods.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallymere
{

// Posterior predictive probabilities of contests from a fit's draws. For
// each contest, the probability that its listed winner wins and that it is
// a draw are the means over the posterior draws of the outcome model's
// probabilities (DrawModels.h) at the two individuals' strengths in the
// contest's period. In draw s, individual i's strength in period k is:
// - d[i,k] itself when the fit has it (a static fit has one period, where
//   d[i] is that strength and a focal individual's is 0);
// - after i's last present period k0 < k, its walk carried on:
//   d[i,k] = d[i,k0] + tau sqrt(k - k0) z, z standard normal;
// - in a gap between present periods k1 < k < k2, the walk's bridge:
//   Normal(d1 + (k - k1) / (k2 - k1) (d2 - d1), tau^2 (k - k1) (k2 - k) / (k2 - k1)).
// The unknown z is integrated out rather than drawn, so that a prediction
// needs no seed and has no Monte Carlo error of its own beyond the
// posterior's: the gap of a draw is then normal, the probit's
// probabilities are closed forms of it, and the logit's are integrated by
// the trapezoid rule on the normal density, whose error falls as
// exp(-2 pi a / h) for a step h in the gap and these integrands' poles a
// >= pi off the real line; h = 0.5 gives about 1e-14 relative to a fine
// long-double integration.

// One individual's strengths in the draws: the 0-based periods with a
// column, ascending, and each one's column in PredictiveDraws::columns (-1:
// fixed at 0, the focal individual). Empty for an individual the fit never
// saw.
struct StrengthTrack {
    std::vector<int> periods;
    std::vector<int> columns;
};

// What a prediction reads from a fit: pooled draws of every column it
// needs, all of one length.
struct PredictiveDraws {
    LinkFunction link = LinkFunction::Logit;
    DrawTermKind drawTerm = DrawTermKind::None;
    std::vector<std::string> names; // individual i at i - 1, as individuals.csv
    std::vector<StrengthTrack> tracks; // one per name
    std::vector<std::vector<double>> columns;
    int tauColumn = -1;      // a dynamic fit's tau
    int drawTermColumn = -1; // nu or theta, with a draw term
    // A dynamic fit's periods (k = 1..K at k - 1) and their length; no
    // periods for a static fit.
    std::vector<Period> periods;
    PeriodLength periodLength;

    bool Dynamic() const { return !periods.empty(); }
    std::size_t DrawCount() const { return columns.empty() ? 0 : columns.front().size(); }
};

// The draws of the fit whose files are in `dir`: CODAindex.txt and its
// chains (every chain pooled, in order), individuals.csv, fit.json (for the
// link) and, for a dynamic fit, periods.csv and presence.csv
// (ReadDynamicLayout) and the period length of fit.json's `dynamic`
// member. Refuses (Refusal) a folder without those files, naming the one
// missing, and draws that do not agree with them: a strength column of no
// individual or period, an individual without strengths that is not the
// focal one of a static fit, a dynamic fit without tau.
PredictiveDraws ReadPredictiveDraws(const std::filesystem::path& dir,
                                    const WorkControl* control = nullptr);

// The 0-based period of `day` on the grid of `periods` carried on past its
// last period by `length`: a period of the grid when one holds it, K, K+1,
// ... for the periods after the last (each of `length`, counted as
// MakePeriods counts them); -1 before the first. `periods` is not empty.
int PeriodOfDay(const std::vector<Period>& periods, PeriodLength length, int day);

// One contest to predict, its individuals by their 0-based index in
// PredictiveDraws::names, and where it came from.
struct PredictedContest {
    int winner = 0; // of a draw, the first of the two
    int loser = 0;
    int period = 0; // 0-based; 0 for a static fit; K and more past the fit's periods
    bool draw = false;
    std::int64_t count = 1;
    int day = 0; // CalendarDate's day; meaningful only in a dated table
    std::size_t line = 0;
};

// The contests of `table` (a contest list) as `fit` sees them. Refuses
// (Refusal, "line L: reason") a win matrix, an individual the fit never saw
// (naming it), and for a dynamic fit an undated table, a contest before
// the fit's first period, an individual in a period before its first one,
// and a draw when the fit has no draw term (it gives draws no
// probability).
std::vector<PredictedContest> ContestsToPredict(const PredictiveDraws& fit,
                                                const ContestTable& table);

// The log probabilities of a win and a draw (-infinity without a draw term)
// of the listed winner when the gap d_w - d_l is Normal(mean, variance),
// variance >= 0: the outcome model's probabilities integrated over the gap
// (see above). Never throws.
struct OutcomeLogProbabilities {
    double win = 0.0;
    double draw = 0.0;
};
OutcomeLogProbabilities ExpectedOutcome(LinkFunction link, DrawTerm term, double mean,
                                        double variance);

struct ContestPrediction {
    double pWinner = 0.0;
    double pDraw = 0.0;
    double logScore = 0.0; // log of the listed outcome's probability
};

struct Predictions {
    std::vector<ContestPrediction> rows; // one per contest, in order
    std::int64_t contests = 0;           // the sum of the counts
    double meanLogScore = 0.0;           // over contests, each row by its count; NaN for none
};

// The posterior predictive probabilities of `contests` over every draw of
// `fit`, the contests shared among `threads` workers (0: ThreadCount's
// choice; the result does not depend on it), progress and cancel through
// `control`. Throws WorkCancelled and std::bad_alloc.
Predictions Predict(const PredictiveDraws& fit, const std::vector<PredictedContest>& contests,
                    unsigned threads = 0, const WorkControl* control = nullptr);

} // namespace tallymere
