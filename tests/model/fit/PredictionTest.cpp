#include "fit/Prediction.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/ContestTable.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// --- the outcome model, written from its definition --------------------------

// P(w beats l) and P(draw) at strengths a = d_w and b = d_l: the logistic,
// Davidson's e^a / (e^a + e^b + nu e^((a+b)/2)), or the probit threshold
// Phi(a - b - theta) and Phi(a - b + theta) - Phi(a - b - theta).
struct WinAndDraw {
    double win = 0.0;
    double draw = 0.0;
};

double Phi(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

WinAndDraw DefinedOutcome(LinkFunction link, DrawTerm term, double a, double b)
{
    if (link == LinkFunction::Probit) {
        const double theta = term.kind == DrawTermKind::Theta ? term.value : 0.0;
        return {Phi(a - b - theta), Phi(a - b + theta) - Phi(a - b - theta)};
    }
    const double nu = term.kind == DrawTermKind::Nu ? term.value : 0.0;
    const double sum = std::exp(a) + std::exp(b) + nu * std::exp(0.5 * (a + b));
    return {std::exp(a) / sum, nu * std::exp(0.5 * (a + b)) / sum};
}

double NormalDensity(double x, double mean, double variance)
{
    return std::exp(-0.5 * (x - mean) * (x - mean) / variance) /
           std::sqrt(2.0 * std::numbers::pi * variance);
}

// The slow reference of one draw: each individual's unseen strength has a
// density on a fine grid (an unnormalised one is normalised on the grid),
// and the outcome model is summed over the product of the two; a known
// strength is a single point.
struct StrengthDensity {
    std::vector<double> values;
    std::vector<double> weights; // sum 1
};

StrengthDensity KnownStrength(double value)
{
    return {{value}, {1.0}};
}

StrengthDensity GridStrength(double low, double high, int points,
                             const std::function<double(double)>& density)
{
    StrengthDensity grid;
    double total = 0.0;
    const double step = (high - low) / points;
    for (int j = 0; j < points; ++j) {
        const double x = low + (j + 0.5) * step; // midpoints
        grid.values.push_back(x);
        grid.weights.push_back(density(x));
        total += grid.weights.back();
    }
    for (double& weight : grid.weights)
        weight /= total;
    return grid;
}

WinAndDraw ReferenceOutcome(LinkFunction link, DrawTerm term, const StrengthDensity& winner,
                            const StrengthDensity& loser)
{
    WinAndDraw sum;
    for (std::size_t i = 0; i < winner.values.size(); ++i)
        for (std::size_t j = 0; j < loser.values.size(); ++j) {
            const WinAndDraw at = DefinedOutcome(link, term, winner.values[i], loser.values[j]);
            const double weight = winner.weights[i] * loser.weights[j];
            sum.win += weight * at.win;
            sum.draw += weight * at.draw;
        }
    return sum;
}

// d[i,k] = d[i,last] + tau sqrt(k - last) z, z standard normal.
StrengthDensity WalkedStrength(double last, double tau, int periodsOn)
{
    const double variance = tau * tau * periodsOn;
    const double reach = 12.0 * std::sqrt(variance);
    return GridStrength(last - reach, last + reach, 800,
                        [&](double x) { return NormalDensity(x, last, variance); });
}

// In a gap k1 < k < k2 between the strengths d1 and d2: the walk's two
// steps, d[k] ~ Normal(d1, tau^2 (k - k1)) and d2 ~ Normal(d[k], tau^2 (k2 - k)).
StrengthDensity BridgedStrength(double d1, double d2, double tau, int toGap, int fromGap)
{
    return GridStrength(-15.0, 15.0, 2000, [&](double x) {
        return NormalDensity(x, d1, tau * tau * toGap) * NormalDensity(d2, x, tau * tau * fromGap);
    });
}

// --- fixtures -----------------------------------------------------------------

// A static fit of a, b and the focal c, two draws: d[a] = 1, 0 and
// d[b] = 0.5, -1; with a draw term, its two draws.
PredictiveDraws StaticFit(LinkFunction link, DrawTermKind term = DrawTermKind::None,
                          std::vector<double> termDraws = {})
{
    PredictiveDraws fit;
    fit.link = link;
    fit.drawTerm = term;
    fit.names = {"a", "b", "c"};
    fit.columns = {{1.0, 0.0}, {0.5, -1.0}};
    fit.tracks = {{{0}, {0}}, {{0}, {1}}, {{0}, {-1}}};
    if (term != DrawTermKind::None) {
        fit.drawTermColumn = 2;
        fit.columns.push_back(std::move(termDraws));
    }
    return fit;
}

std::vector<Period> MonthsOf2024(int count)
{
    std::vector<Period> months;
    for (int m = 1; m <= count; ++m) {
        const std::string month = (m < 10 ? "2024-0" : "2024-") + std::to_string(m);
        const int first = *ParseIsoDay(month + "-01");
        const int next =
            m == 12
                ? *ParseIsoDay("2025-01-01")
                : *ParseIsoDay((m + 1 < 10 ? "2024-0" : "2024-") + std::to_string(m + 1) + "-01");
        months.push_back({first, next - 1, month});
    }
    return months;
}

// A dynamic fit over January to April 2024, two draws (tau 0.4 and 0.9):
// a in every month; b in January and April only (a gap); c from February
// to March (then gone); e entered the table but has no strength.
PredictiveDraws DynamicFit(LinkFunction link, DrawTermKind term = DrawTermKind::None,
                           std::vector<double> termDraws = {})
{
    PredictiveDraws fit;
    fit.link = link;
    fit.drawTerm = term;
    fit.names = {"a", "b", "c", "e"};
    fit.periods = MonthsOf2024(4);
    fit.periodLength = {PeriodUnit::Month, 1};
    fit.columns = {
        {0.2, 0.1},  {0.3, 0.0},  {0.5, -0.4}, {0.8, 0.6}, // a, months 1..4
        {-0.5, 0.7}, {1.2, -0.3},                          // b, months 1 and 4
        {0.0, 1.1},  {-0.6, 0.9},                          // c, months 2 and 3
        {0.4, 0.9},                                        // tau
    };
    fit.tracks = {{{0, 1, 2, 3}, {0, 1, 2, 3}}, {{0, 3}, {4, 5}}, {{1, 2}, {6, 7}}, {}};
    fit.tauColumn = 8;
    if (term != DrawTermKind::None) {
        fit.drawTermColumn = 9;
        fit.columns.push_back(std::move(termDraws));
    }
    return fit;
}

PredictedContest Contest(int winner, int loser, int period, bool draw = false)
{
    PredictedContest contest;
    contest.winner = winner;
    contest.loser = loser;
    contest.period = period;
    contest.draw = draw;
    return contest;
}

double Mean2(double x, double y)
{
    return 0.5 * (x + y);
}

// --- tests --------------------------------------------------------------------

TEST(Prediction, StaticFitAveragesTheOutcomeModelOverTheDraws)
{
    const auto L = [](double g) { return 1.0 / (1.0 + std::exp(-g)); }; // the logistic
    {
        const PredictiveDraws fit = StaticFit(LinkFunction::Logit);
        // a beats b (gaps 0.5 and 1); c, fixed at 0, beats a (gaps -1 and 0).
        std::vector<PredictedContest> contests{Contest(0, 1, 0), Contest(2, 0, 0)};
        contests[1].count = 3;
        const Predictions p = Predict(fit, contests, 1);
        ASSERT_EQ(p.rows.size(), 2U);
        EXPECT_NEAR(p.rows[0].pWinner, Mean2(L(0.5), L(1.0)), 1e-15);
        EXPECT_NEAR(p.rows[1].pWinner, Mean2(L(-1.0), L(0.0)), 1e-15);
        EXPECT_EQ(p.rows[0].pDraw, 0.0);
        EXPECT_EQ(p.contests, 4);
        EXPECT_NEAR(p.meanLogScore,
                    (std::log(Mean2(L(0.5), L(1.0))) + 3 * std::log(Mean2(L(-1.0), L(0.0)))) / 4,
                    1e-14);
    }
    const struct {
        LinkFunction link;
        DrawTermKind term;
        std::vector<double> termDraws;
    } withDraws[] = {
        {LinkFunction::Logit, DrawTermKind::Nu, {0.5, 2.0}},
        {LinkFunction::Probit, DrawTermKind::Theta, {0.3, 0.8}},
        {LinkFunction::Probit, DrawTermKind::None, {}},
    };
    for (const auto& c : withDraws) {
        SCOPED_TRACE(std::string(LinkName(c.link)) + (c.termDraws.empty() ? "" : " with draws"));
        const PredictiveDraws fit = StaticFit(c.link, c.term, c.termDraws);
        const bool draws = c.term != DrawTermKind::None;
        const std::vector<PredictedContest> contests{Contest(1, 0, 0, draws), Contest(0, 2, 0)};
        const Predictions p = Predict(fit, contests, 1);
        WinAndDraw expected[2];
        const double strengths[2][3] = {{1.0, 0.5, 0.0}, {0.0, -1.0, 0.0}};
        for (int s = 0; s < 2; ++s) {
            const DrawTerm term{c.term, draws ? c.termDraws[static_cast<std::size_t>(s)] : 0.0};
            for (int k = 0; k < 2; ++k) {
                const WinAndDraw at = DefinedOutcome(c.link, term, strengths[s][contests[k].winner],
                                                     strengths[s][contests[k].loser]);
                expected[k].win += 0.5 * at.win;
                expected[k].draw += 0.5 * at.draw;
            }
        }
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(p.rows[k].pWinner, expected[k].win, 1e-14) << k;
            EXPECT_NEAR(p.rows[k].pDraw, expected[k].draw, 1e-14) << k;
        }
        // The first contest's outcome is the draw when the fit has draws.
        EXPECT_NEAR(p.rows[0].logScore, std::log(draws ? expected[0].draw : expected[0].win),
                    1e-13);
        EXPECT_NEAR(p.meanLogScore, Mean2(p.rows[0].logScore, std::log(expected[1].win)), 1e-13);
    }
}

// A strength the fit has, carried past its last period by the walk, and
// bridged over a gap, each against the slow reference of the definition.
TEST(Prediction, DynamicStrengthsWalkOnAndBridgeGapsAsTheModelSays)
{
    const struct {
        LinkFunction link;
        DrawTermKind term;
        std::vector<double> termDraws;
    } models[] = {
        {LinkFunction::Logit, DrawTermKind::None, {}},
        {LinkFunction::Logit, DrawTermKind::Nu, {0.7, 1.6}},
        {LinkFunction::Probit, DrawTermKind::None, {}},
        {LinkFunction::Probit, DrawTermKind::Theta, {0.25, 0.6}},
    };
    // (winner, loser, 0-based period): both known; a bridged (b in March);
    // c walked on after March; both walked on past the fit (June 2024, two
    // periods after the last); a draw of a walked and a bridged individual.
    const std::vector<PredictedContest> contests{Contest(0, 2, 1), Contest(0, 1, 2),
                                                 Contest(2, 0, 3), Contest(0, 1, 5),
                                                 Contest(2, 1, 1, true)};
    const double tau[2] = {0.4, 0.9};
    for (const auto& m : models) {
        const bool draws = m.term != DrawTermKind::None;
        SCOPED_TRACE(std::string(LinkName(m.link)) + (draws ? " with draws" : ""));
        const PredictiveDraws fit = DynamicFit(m.link, m.term, m.termDraws);
        const Predictions p = Predict(fit, contests, 2);
        // Each draw's strengths as the definition gives them.
        const auto strength = [&](int individual, int period, int s) -> StrengthDensity {
            const auto d = [&](int column) {
                return fit.columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(s)];
            };
            if (individual == 0)
                return period <= 3 ? KnownStrength(d(period))
                                   : WalkedStrength(d(3), tau[s], period - 3);
            if (individual == 1)
                return period == 0   ? KnownStrength(d(4))
                       : period == 3 ? KnownStrength(d(5))
                       : period < 3  ? BridgedStrength(d(4), d(5), tau[s], period, 3 - period)
                                     : WalkedStrength(d(5), tau[s], period - 3);
            return period == 1   ? KnownStrength(d(6))
                   : period == 2 ? KnownStrength(d(7))
                                 : WalkedStrength(d(7), tau[s], period - 2);
        };
        for (std::size_t k = 0; k < contests.size(); ++k) {
            SCOPED_TRACE(k);
            const PredictedContest& c = contests[k];
            WinAndDraw expected;
            for (int s = 0; s < 2; ++s) {
                const DrawTerm term{m.term, draws ? m.termDraws[static_cast<std::size_t>(s)] : 0.0};
                const WinAndDraw at = ReferenceOutcome(
                    m.link, term, strength(c.winner, c.period, s), strength(c.loser, c.period, s));
                expected.win += 0.5 * at.win;
                expected.draw += 0.5 * at.draw;
            }
            EXPECT_NEAR(p.rows[k].pWinner, expected.win, 1e-7);
            EXPECT_NEAR(p.rows[k].pDraw, expected.draw, 1e-7);
            if (c.draw && draws) {
                EXPECT_NEAR(p.rows[k].logScore, std::log(expected.draw), 1e-6);
            }
        }
    }
}

// The integral over a normal gap holds its accuracy over wide and narrow
// gaps and far into the tails, where a plain sum would underflow.
TEST(Prediction, ExpectedOutcomeIsAccurateOverGapsWideAndNarrowAndInTheTails)
{
    const struct {
        LinkFunction link;
        DrawTerm term;
        double mean;
        double variance;
    } cases[] = {
        {LinkFunction::Logit, {DrawTermKind::None, 0.0}, 0.3, 0.01},
        {LinkFunction::Logit, {DrawTermKind::None, 0.0}, -1.0, 2.0},
        {LinkFunction::Logit, {DrawTermKind::None, 0.0}, 2.0, 25.0},
        {LinkFunction::Logit, {DrawTermKind::Nu, 0.4}, 1.5, 6.0},
        {LinkFunction::Logit, {DrawTermKind::Nu, 3.0}, -0.5, 0.5},
        {LinkFunction::Probit, {DrawTermKind::None, 0.0}, -0.7, 3.0},
        {LinkFunction::Probit, {DrawTermKind::Theta, 0.5}, 0.2, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mean) + " " + std::to_string(c.variance));
        const OutcomeLogProbabilities got = ExpectedOutcome(c.link, c.term, c.mean, c.variance);
        const double sd = std::sqrt(c.variance);
        const StrengthDensity gap =
            GridStrength(c.mean - 14 * sd, c.mean + 14 * sd, 20000,
                         [&](double x) { return NormalDensity(x, c.mean, c.variance); });
        const WinAndDraw expected = ReferenceOutcome(c.link, c.term, gap, KnownStrength(0.0));
        EXPECT_NEAR(std::exp(got.win), expected.win, 1e-10);
        if (c.term.kind == DrawTermKind::None) {
            EXPECT_EQ(got.draw, -INFINITY);
        } else {
            EXPECT_NEAR(std::exp(got.draw), expected.draw, 1e-10);
        }
    }
    // Far in the lower tail (a gap of -800, sd 2): the logit's P(win) is
    // E[e^g] = e^(mean + variance / 2) to many digits, where a plain sum
    // underflows; the probit's is Phi(mean / sqrt(1 + variance)).
    const OutcomeLogProbabilities logit =
        ExpectedOutcome(LinkFunction::Logit, {DrawTermKind::None, 0.0}, -800.0, 4.0);
    EXPECT_NEAR(logit.win, -800.0 + 2.0, 1e-9);
    const OutcomeLogProbabilities probit =
        ExpectedOutcome(LinkFunction::Probit, {DrawTermKind::None, 0.0}, -80.0, 3.0);
    EXPECT_NEAR(probit.win, LogPhi(-40.0), 1e-9);
    EXPECT_TRUE(std::isfinite(probit.win));
}

TEST(Prediction, TheResultDoesNotDependOnTheThreads)
{
    const PredictiveDraws fit = DynamicFit(LinkFunction::Logit, DrawTermKind::Nu, {0.7, 1.6});
    std::vector<PredictedContest> contests;
    for (int period = 0; period < 9; ++period) {
        contests.push_back(Contest(0, 1, period));
        if (period > 0)
            contests.push_back(Contest(2, 0, period, true));
    }
    const Predictions one = Predict(fit, contests, 1);
    const Predictions four = Predict(fit, contests, 4);
    ASSERT_EQ(one.rows.size(), four.rows.size());
    for (std::size_t k = 0; k < one.rows.size(); ++k) {
        EXPECT_EQ(one.rows[k].pWinner, four.rows[k].pWinner);
        EXPECT_EQ(one.rows[k].pDraw, four.rows[k].pDraw);
    }
    EXPECT_EQ(one.meanLogScore, four.meanLogScore);
}

TEST(Prediction, PeriodOfDayCarriesTheGridOnPastItsLastPeriod)
{
    const std::vector<Period> months = MonthsOf2024(3); // January to March 2024
    const std::vector<Period> weeks{{*ParseIsoDay("2024-02-26"), *ParseIsoDay("2024-03-03"), ""},
                                    {*ParseIsoDay("2024-03-04"), *ParseIsoDay("2024-03-10"), ""}};
    const std::vector<Period> years{{*ParseIsoDay("2023-01-01"), *ParseIsoDay("2023-12-31"), ""}};
    const std::vector<Period> days{{*ParseIsoDay("2024-02-28"), *ParseIsoDay("2024-02-28"), ""},
                                   {*ParseIsoDay("2024-02-29"), *ParseIsoDay("2024-02-29"), ""}};
    const std::vector<Period> blocks{{*ParseIsoDay("2024-01-01"), *ParseIsoDay("2024-01-10"), ""}};
    const struct {
        const std::vector<Period>& grid;
        PeriodLength length;
        const char* date;
        int period;
    } cases[] = {
        {months, {PeriodUnit::Month, 1}, "2023-12-31", -1},
        {months, {PeriodUnit::Month, 1}, "2024-01-01", 0},
        {months, {PeriodUnit::Month, 1}, "2024-02-29", 1},
        {months, {PeriodUnit::Month, 1}, "2024-03-31", 2},
        {months, {PeriodUnit::Month, 1}, "2024-04-01", 3},
        {months, {PeriodUnit::Month, 1}, "2025-01-15", 12},
        {weeks, {PeriodUnit::Week, 7}, "2024-03-10", 1},
        {weeks, {PeriodUnit::Week, 7}, "2024-03-11", 2},
        {weeks, {PeriodUnit::Week, 7}, "2024-03-17", 2},
        {weeks, {PeriodUnit::Week, 7}, "2024-03-18", 3},
        {years, {PeriodUnit::Year, 1}, "2024-12-31", 1},
        {years, {PeriodUnit::Year, 1}, "2030-01-01", 7},
        {days, {PeriodUnit::Day, 1}, "2024-03-01", 2},
        {days, {PeriodUnit::Day, 1}, "2024-02-27", -1},
        {blocks, {PeriodUnit::Days, 10}, "2024-01-20", 1},
        {blocks, {PeriodUnit::Days, 10}, "2024-01-21", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeriodOfDay(c.grid, c.length, *ParseIsoDay(c.date)), c.period) << c.date;
}

std::string RefusalOf(const PredictiveDraws& fit, const std::string& table)
{
    try {
        ContestsToPredict(fit, ReadContestTable(table));
    } catch (const Refusal& refusal) {
        return refusal.what();
    }
    return "(accepted)";
}

TEST(Prediction, ContestsTheFitCannotPredictAreRefusedNamingThem)
{
    const PredictiveDraws dynamic = DynamicFit(LinkFunction::Logit);
    const PredictiveDraws staticFit = StaticFit(LinkFunction::Logit);
    const struct {
        const PredictiveDraws& fit;
        std::string table;
        std::string message;
    } cases[] = {
        {staticFit, "winner,loser\na,b\nz,a\n", "line 3: \"z\" is not an individual of the fit"},
        {dynamic, "winner,loser,date\na,e,2024-02-01\n",
         "line 2: \"e\" is not an individual of the fit"},
        {dynamic, "winner,loser\na,b\n",
         "line 1: the fit is dynamic, so each contest needs its date; the table has no date "
         "column"},
        {dynamic, "winner,loser,date\na,b,2023-12-31\n",
         "line 2: the contest of 2023-12-31 is before the fit's first period, 2024-01"},
        {dynamic, "winner,loser,date\na,b,2024-01-05\nc,a,2024-01-20\n",
         "line 3: \"c\" enters the fit in period 2024-02, after the contest of 2024-01-20"},
        {staticFit, "winner,loser,draw\na,b,no\nb,c,yes\n",
         "line 3: a draw, but the fit has no draw term (nu or theta), so it gives draws no "
         "probability"},
        {staticFit, ",a,b\na,0,1\nb,2,0\n",
         "line 1: a win matrix lists no contests to predict; give a contest list with winner "
         "and loser columns"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalOf(c.fit, c.table), c.message) << c.table;

    // What is accepted lands in the right periods: in the grid, past it,
    // and an individual after it left.
    const std::vector<PredictedContest> contests = ContestsToPredict(
        dynamic, ReadContestTable("winner,loser,date,count\nb,a,2024-03-03,2\nc,a,2024-07-01,1\n"));
    ASSERT_EQ(contests.size(), 2U);
    EXPECT_EQ(contests[0].winner, 1);
    EXPECT_EQ(contests[0].loser, 0);
    EXPECT_EQ(contests[0].period, 2);
    EXPECT_EQ(contests[0].count, 2);
    EXPECT_EQ(contests[1].period, 6);
    EXPECT_EQ(IsoDate(contests[1].day), "2024-07-01");
}

} // namespace
} // namespace tallymere
