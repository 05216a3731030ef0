// The fit with drawn contests against the exact posterior, worked out by
// brute-force quadrature on a grid from the model's definition, and the
// columns such a fit gives back.

#include "ContestTables.h"
#include "fit/DominanceFit.h"
#include "fit/DrawTermUpdates.h"
#include "fit/FitOutput.h"

#include <algorithm>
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

using testing_support::AddDraws;
using testing_support::TableOfWins;

// log P(first beats second) and log P(draw) at strengths a and b with draw
// parameter t, written out from the definitions (not DrawModels.h).
double DefinitionLogWin(LinkFunction link, double a, double b, double t)
{
    if (link == LinkFunction::Logit)
        return a - std::log(std::exp(a) + std::exp(b) + t * std::exp(0.5 * (a + b)));
    return std::log(0.5 * std::erfc(-(a - b - t) / std::numbers::sqrt2));
}

double DefinitionLogDraw(LinkFunction link, double a, double b, double t)
{
    if (link == LinkFunction::Logit)
        return std::log(t) + 0.5 * (a + b) -
               std::log(std::exp(a) + std::exp(b) + t * std::exp(0.5 * (a + b)));
    const auto phi = [](double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); };
    return std::log(phi(a - b + t) - phi(a - b - t));
}

// A table's contests by ordered pair, for the quadrature.
struct DrawnContests {
    std::vector<std::vector<std::int64_t>> wins;  // wins[i][j]: i beat j
    std::vector<std::vector<std::int64_t>> draws; // i < j
};

double DefinitionLogLikelihood(const DrawnContests& contests, LinkFunction link,
                               const std::vector<double>& d, double t)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t j = 0; j < d.size(); ++j) {
            if (contests.wins[i][j] > 0)
                sum += static_cast<double>(contests.wins[i][j]) *
                       DefinitionLogWin(link, d[i], d[j], t);
            if (i < j && contests.draws[i][j] > 0)
                sum += static_cast<double>(contests.draws[i][j]) *
                       DefinitionLogDraw(link, d[i], d[j], t);
        }
    return sum;
}

// Posterior expectations by a midpoint rule on a grid over the sampled
// strengths (each over +-7 prior sds) and the draw term: log nu over
// [-7, 7] with its Normal(0, 1) prior, theta over (0, 6] with its
// Half-Normal(0, 1) prior. `strengths` maps the sampled values to every
// individual's d. Each statistic takes (sampled strengths, term).
using DrawStatistic = std::function<double(const std::vector<double>&, double)>;

std::vector<double>
DrawPosteriorByQuadrature(const DrawnContests& contests, LinkFunction link, int sampled,
                          int pointsPerStrength, int termPoints,
                          const std::function<std::vector<double>(std::vector<double>)>& all,
                          const std::vector<DrawStatistic>& statistics)
{
    constexpr double kPriorSd = 1.5;
    const double reach = 7.0 * kPriorSd;
    const double step = 2.0 * reach / pointsPerStrength;
    const bool nu = link == LinkFunction::Logit;
    const double termLow = nu ? -7.0 : 0.0;
    const double termStep = (nu ? 14.0 : 6.0) / termPoints;
    std::int64_t cells = termPoints;
    for (int k = 0; k < sampled; ++k)
        cells *= pointsPerStrength;
    std::vector<double> logDensity(static_cast<std::size_t>(cells));
    double highest = -INFINITY;
    const auto pointOf = [&](std::int64_t cell, std::vector<double>& x, double& t) {
        const auto termIndex = static_cast<int>(cell % termPoints);
        const double u = termLow + (termIndex + 0.5) * termStep;
        t = nu ? std::exp(u) : u;
        cell /= termPoints;
        for (int k = 0; k < sampled; ++k) {
            x[static_cast<std::size_t>(k)] =
                -reach + (static_cast<double>(cell % pointsPerStrength) + 0.5) * step;
            cell /= pointsPerStrength;
        }
        return u;
    };
    std::vector<double> x(static_cast<std::size_t>(sampled));
    for (std::int64_t cell = 0; cell < cells; ++cell) {
        double t = 0.0;
        const double u = pointOf(cell, x, t);
        double log = -0.5 * u * u; // either prior, on the grid's own variable
        for (const double value : x)
            log -= 0.5 * value * value / (kPriorSd * kPriorSd);
        log += DefinitionLogLikelihood(contests, link, all(x), t);
        logDensity[static_cast<std::size_t>(cell)] = log;
        highest = std::max(highest, log);
    }
    std::vector<double> sums(statistics.size(), 0.0);
    double total = 0.0;
    for (std::int64_t cell = 0; cell < cells; ++cell) {
        double t = 0.0;
        pointOf(cell, x, t);
        const double w = std::exp(logDensity[static_cast<std::size_t>(cell)] - highest);
        total += w;
        for (std::size_t k = 0; k < statistics.size(); ++k)
            sums[k] += w * statistics[k](x, t);
    }
    for (double& sum : sums)
        sum /= total;
    return sums;
}

// A statistic's mean over a fit's draws with a batch-means standard error.
struct DrawEstimate {
    double value = 0.0;
    double error = 0.0;
};

DrawEstimate DrawBatchMeans(const FitResult& fit, const DrawStatistic& statistic)
{
    constexpr int kBatches = 25; // per chain
    const int length = fit.samples / kBatches;
    std::vector<double> means;
    std::vector<double> strengths(static_cast<std::size_t>(fit.Columns()));
    for (int c = 0; c < static_cast<int>(fit.chains.size()); ++c)
        for (int b = 0; b < kBatches; ++b) {
            double sum = 0.0;
            for (int s = b * length; s < (b + 1) * length; ++s) {
                for (int k = 0; k < fit.Columns(); ++k)
                    strengths[static_cast<std::size_t>(k)] = fit.Draw(c, k, s);
                sum += statistic(strengths, fit.Draw(c, fit.DrawTermColumn(), s));
            }
            means.push_back(sum / length);
        }
    double mean = 0.0;
    for (const double m : means)
        mean += m;
    mean /= static_cast<double>(means.size());
    double spread = 0.0;
    for (const double m : means)
        spread += (m - mean) * (m - mean);
    const auto count = static_cast<double>(means.size());
    return {mean, std::sqrt(spread / (count - 1) / count)};
}

ContestTable DrawnTable(const DrawnContests& contests)
{
    ContestTable table = TableOfWins(contests.wins);
    AddDraws(table, contests.draws);
    return table;
}

struct DrawQuadratureCase {
    const char* name;
    LinkFunction link;
    DrawnContests contests;
    Focal focal; // of three individuals; none with two
};

class DrawFitAgreesWithQuadrature : public testing::TestWithParam<DrawQuadratureCase>
{
};

TEST_P(DrawFitAgreesWithQuadrature, StrengthsAndDrawTerm)
{
    const DrawQuadratureCase& c = GetParam();
    FitSettings settings;
    settings.link = c.link;
    settings.focal = c.focal;
    settings.samples = 20000;
    settings.seed = 2031;
    const FitResult fit = RunFit(DrawnTable(c.contests), settings);
    ASSERT_EQ(fit.Columns(), 2);
    ASSERT_EQ(fit.drawTerm, c.link == LinkFunction::Logit ? DrawTermKind::Nu : DrawTermKind::Theta);

    // Two individuals: the grid runs over d1 and d2; with focal individual
    // 2 of three, over d1 and d3 with d2 = 0.
    const auto all = [&](std::vector<double> x) {
        return c.focal ? std::vector<double>{x[0], 0.0, x[1]} : x;
    };
    std::vector<double> exactMeans =
        DrawPosteriorByQuadrature(c.contests, c.link, 2, 90, 90, all,
                                  {[](const std::vector<double>& x, double) { return x[0]; },
                                   [](const std::vector<double>& x, double) { return x[1]; },
                                   [](const std::vector<double>&, double t) { return t; }});
    const double meanU = exactMeans[0], meanV = exactMeans[1], meanT = exactMeans[2];
    const std::vector<DrawStatistic> statistics = {
        [](const std::vector<double>& x, double) { return x[0]; },
        [](const std::vector<double>& x, double) { return x[1]; },
        [&](const std::vector<double>& x, double) { return (x[0] - meanU) * (x[1] - meanV); },
        // Half for a tie, which only the grid has: its points on the
        // diagonal stand for cells that it cuts in two.
        [](const std::vector<double>& x, double) {
            return x[0] > x[1] ? 1.0 : x[0] == x[1] ? 0.5 : 0.0;
        },
        [](const std::vector<double>&, double t) { return t; },
        [&](const std::vector<double>&, double t) { return (t - meanT) * (t - meanT); },
        [](const std::vector<double>&, double t) { return std::log(t); },
    };
    const char* const names[] = {
        "mean of the first",     "mean of the second", "covariance",
        "P(first above second)", "mean of the term",   "variance of the term",
        "mean of the term's log"};
    const std::vector<double> exact =
        DrawPosteriorByQuadrature(c.contests, c.link, 2, 90, 90, all, statistics);
    for (std::size_t k = 0; k < statistics.size(); ++k) {
        const DrawEstimate estimate = DrawBatchMeans(fit, statistics[k]);
        // 5 standard errors, plus a little for the grid.
        EXPECT_NEAR(estimate.value, exact[k], 5.0 * estimate.error + 2e-3) << names[k];
    }
}

const DrawnContests kTwoWithDraws{{{0, 3}, {1, 0}}, {{0, 2}, {0, 0}}};
const DrawnContests kTwoOnlyDraws{{{0, 0}, {0, 0}}, {{0, 3}, {0, 0}}};
const DrawnContests kThreeWithDraws{{{0, 2, 1}, {0, 0, 2}, {1, 0, 0}},
                                    {{0, 1, 0}, {0, 0, 2}, {0, 0, 0}}};

INSTANTIATE_TEST_SUITE_P(
    DrawFit, DrawFitAgreesWithQuadrature,
    testing::Values(
        DrawQuadratureCase{"LogitTwoIndividuals", LinkFunction::Logit, kTwoWithDraws, std::nullopt},
        DrawQuadratureCase{"ProbitTwoIndividuals", LinkFunction::Probit, kTwoWithDraws,
                           std::nullopt},
        // No decided contest: the draw term's only information is the draws.
        DrawQuadratureCase{"LogitOnlyDraws", LinkFunction::Logit, kTwoOnlyDraws, std::nullopt},
        DrawQuadratureCase{"ProbitOnlyDraws", LinkFunction::Probit, kTwoOnlyDraws, std::nullopt},
        DrawQuadratureCase{"LogitFocalMiddleOfThree", LinkFunction::Logit, kThreeWithDraws, 2},
        DrawQuadratureCase{"ProbitFocalMiddleOfThree", LinkFunction::Probit, kThreeWithDraws, 2}),
    [](const testing::TestParamInfo<DrawQuadratureCase>& row) { return row.param.name; });

// The shared slice update of the draw term, repeated at fixed gaps, draws
// from the term's exact conditional: its mean against one-dimensional
// quadrature.
TEST(DrawTermUpdates, SliceStepsAtFixedGapsTargetTheConditional)
{
    const std::vector<PairOutcomes> pairs = {{0.4, 3, 1, 2}, {-1.2, 0, 2, 1}, {2.0, 4, 0, 0}};
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
        const DrawTermKind kind =
            link == LinkFunction::Logit ? DrawTermKind::Nu : DrawTermKind::Theta;
        // On a grid of the term's log, prior and Jacobian from the definition.
        double total = 0.0, sum = 0.0;
        for (int k = 0; k < 20000; ++k) {
            const double u = -10.0 + (k + 0.5) * 14.0 / 20000;
            const double t = std::exp(u);
            double log = link == LinkFunction::Logit ? -0.5 * u * u : -0.5 * t * t + u;
            for (const PairOutcomes& p : pairs) {
                if (p.firstWins > 0)
                    log += static_cast<double>(p.firstWins) * DefinitionLogWin(link, p.gap, 0.0, t);
                if (p.secondWins > 0)
                    log +=
                        static_cast<double>(p.secondWins) * DefinitionLogWin(link, 0.0, p.gap, t);
                if (p.draws > 0)
                    log += static_cast<double>(p.draws) * DefinitionLogDraw(link, p.gap, 0.0, t);
            }
            total += std::exp(log);
            sum += std::exp(log) * t;
        }
        const double exact = sum / total;
        RandomStream random(17);
        DrawTerm term{kind, 1.0};
        constexpr int kSteps = 50000;
        double mean = 0.0, squares = 0.0;
        for (int k = 0; k < kSteps; ++k) {
            term = SliceDrawTerm(link, term, pairs, 1.0, random);
            ASSERT_EQ(term.kind, kind);
            mean += term.value / kSteps;
            squares += term.value * term.value / kSteps;
        }
        // Slice steps on a one-dimensional density are nearly independent;
        // 6 standard errors of independent draws, twice over for what
        // correlation remains.
        const double error = std::sqrt((squares - mean * mean) / kSteps);
        EXPECT_NEAR(mean, exact, 12.0 * error) << LinkName(link);
    }
}

// Strengths, then beta and sigma, then the draw term; names as written.
TEST(DrawFit, TheDrawTermComesAfterEveryOtherColumn)
{
    ContestTable table = TableOfWins({{0, 3, 1, 0}, {1, 0, 2, 4}, {0, 0, 0, 1}, {0, 1, 0, 0}});
    AddDraws(table, {{0, 2, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 0, 0}});
    FitSettings settings;
    settings.samples = 200;
    settings.warmup = 50;
    settings.seed = 5;
    settings.threads = 1;
    settings.predictors.individuals = 5;
    settings.predictors.terms = 2;
    settings.predictors.values = {-1.1, 0.0, 0.3, 1.0, 1.4, 0.0, -0.2, 1.0, -0.4, 1.0};
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
        settings.link = link;
        const FitResult fit = RunFit(table, settings);
        EXPECT_EQ(fit.ParameterColumns(), 9);
        EXPECT_EQ(fit.DrawTermColumn(), 8);
        EXPECT_EQ(FitParameterName(fit, 7), "sigma");
        EXPECT_EQ(FitParameterName(fit, 8), link == LinkFunction::Logit ? "nu" : "theta");
        ASSERT_EQ(fit.chains[0].draws.size(), 9u * 200u);
        for (int s = 0; s < fit.samples; ++s)
            ASSERT_GT(fit.Draw(0, fit.DrawTermColumn(), s), 0.0);
        const Draws draws = FitDraws(fit);
        ASSERT_EQ(draws.variables.size(), 9u);
        EXPECT_EQ(draws.variables.back().name, FitParameterName(fit, 8));
        EXPECT_EQ(draws.values[1].back()[7], fit.Draw(1, 8, 7));
        // The chains' own streams with draws too.
        settings.threads = 3;
        const FitResult threeThreads = RunFit(table, settings);
        settings.threads = 1;
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(fit.chains[c].draws, threeThreads.chains[c].draws) << "chain " << c;
    }

    settings.predictors = {};
    settings.focal = 4;
    settings.link = LinkFunction::Logit;
    const FitResult focal = RunFit(table, settings);
    EXPECT_EQ(focal.individualOfColumn, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(FitParameterName(focal, 3), "nu");
}

} // namespace
} // namespace tallymere
