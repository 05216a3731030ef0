/*
 * Checks the fit without drawn contests against posteriors worked out independently, and pins down
 * how a fit run behaves. Each parameterised case goes two ways: RunFit samples it, and
 * ByQuadrature sums the same model over a grid of two strengths. BatchMeans then turns the draws
 * into estimates with errors, so that the two can be compared within sampling noise. The remaining
 * tests share the small table kFour and cover reproducibility across thread counts, the layout of
 * the columns, progress and cancelling, and the exact messages for refused settings.
 */
#include "fit/DominanceFit.h"

#include "ContestTables.h"
#include "WorkControls.h"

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

using testing_support::TableOfWins;

// The log of F(gap), the chance that an individual whose strength is `gap` above its opponent's
// wins.
double LogWinProbability(LinkFunction link, double gap)
{
    // Both branches equal -log(1 + e^-gap), but each only takes the exponential of a number that
    // is not positive. At gap = -800 the first form would overflow e^800 and return -inf, while
    // the second returns -800. The cases with a wide prior reach such gaps.
    if (link == LinkFunction::Logit)
        return gap >= 0.0 ? -std::log1p(std::exp(-gap)) : gap - std::log1p(std::exp(gap));
    // The normal distribution function written through erfc, which keeps its precision in the
    // lower tail where 1 + erf would cancel. Far enough down erfc underflows to 0 and the log is
    // -inf.
    return std::log(0.5 * std::erfc(-gap / std::numbers::sqrt2));
}

// Posterior summaries of two sampled strengths u and v.
struct TwoStrengths {
    double meanU = 0.0, meanV = 0.0, varianceU = 0.0, covariance = 0.0, uAboveV = 0.0;
};

// The posterior by brute-force quadrature on a fine grid, straight from the
// model's definition: prior N(0, s^2) on the sampled strengths, F(gap) per
// win. `strengths(u, v)` gives all individuals' d for the grid point.
TwoStrengths ByQuadrature(const ContestTable& table, LinkFunction link, double priorSd,
                          const std::function<std::vector<double>(double, double)>& strengths)
{
    // Seven prior sds each way leave out only a negligible part of the prior. The 700 cells are
    // then 0.02 prior sds wide: with priorSd = 1.5 the grid spans -10.5 to 10.5 in steps of 0.03.
    const double reach = 7.0 * priorSd;
    const int points = 700;
    const double step = 2.0 * reach / points;
    std::vector<double> logDensity;
    // The first pass stores only logs and finds their maximum; the weights have to wait for the
    // second pass, because they are scaled by that maximum.
    double highest = -INFINITY;
    for (int a = 0; a < points; ++a)
        for (int b = 0; b < points; ++b) {
            // Cell midpoints, so the grid is symmetric about 0: with priorSd = 1.5 it runs from
            // -10.485 to 10.485.
            const double u = -reach + (a + 0.5) * step;
            const double v = -reach + (b + 0.5) * step;
            const std::vector<double> d = strengths(u, v);
            // The prior's normalising constant is dropped here, as it cancels when the sums are
            // divided by `total`.
            double log = -0.5 * (u * u + v * v) / (priorSd * priorSd);
            // Pairs without wins are left out: far out the probit's log
            // F(gap) is -inf, and 0 times it is not 0.
            for (int i = 0; i < table.Individuals(); ++i)
                for (int j = 0; j < table.Individuals(); ++j)
                    if (table.Wins(i, j) > 0)
                        log += static_cast<double>(table.Wins(i, j)) *
                               LogWinProbability(link, d[static_cast<std::size_t>(i)] -
                                                           d[static_cast<std::size_t>(j)]);
            logDensity.push_back(log);
            highest = std::max(highest, log);
        }
    double total = 0.0, su = 0.0, sv = 0.0, suu = 0.0, suv = 0.0, above = 0.0;
    // Walks logDensity in the order in which it was filled, a outside and b inside; both pairs of
    // loops must keep the same order or weights land on the wrong grid points.
    std::size_t k = 0;
    for (int a = 0; a < points; ++a)
        for (int b = 0; b < points; ++b) {
            const double u = -reach + (a + 0.5) * step;
            const double v = -reach + (b + 0.5) * step;
            // Scaling by the highest log density makes the largest weight exactly 1, so the
            // weights cannot all underflow however small the likelihood is. A cell at -inf gets
            // weight 0.
            const double w = std::exp(logDensity[k++] - highest);
            total += w;
            su += w * u;
            sv += w * v;
            suu += w * u * u;
            suv += w * u * v;
            above += u > v ? w : 0.0;
        }
    TwoStrengths result;
    result.meanU = su / total;
    result.meanV = sv / total;
    // E[u^2] - E[u]^2, and likewise E[uv] - E[u]E[v] for the covariance.
    result.varianceU = suu / total - result.meanU * result.meanU;
    result.covariance = suv / total - result.meanU * result.meanV;
    result.uAboveV = above / total;
    return result;
}

// The same summaries from a fit's two columns, with a batch-means standard
// error for each (autocorrelation included).
struct Estimate {
    double value = 0.0;
    double error = 0.0;
};

// Averages the statistic over consecutive stretches of each chain and takes the error from the
// scatter of those averages. Neighbouring draws are correlated, but averages over long stretches
// nearly are not. It reads columns 0 and 1, and needs at least 25 samples per chain, since a
// shorter chain would give batches of length 0.
Estimate BatchMeans(const FitResult& fit, const std::function<double(double, double)>& statistic)
{
    constexpr int kBatches = 25; // per chain
    // 20000 samples give batches of 800. The division rounds down, so draws beyond the last full
    // batch are not used.
    const int length = fit.samples / kBatches;
    std::vector<double> means;
    for (int c = 0; c < static_cast<int>(fit.chains.size()); ++c)
        for (int b = 0; b < kBatches; ++b) {
            double sum = 0.0;
            for (int s = b * length; s < (b + 1) * length; ++s)
                sum += statistic(fit.Draw(c, 0, s), fit.Draw(c, 1, s));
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
    // spread / (count - 1) is the variance of one batch mean; dividing by count again gives the
    // variance of their average.
    return {mean, std::sqrt(spread / (count - 1) / count)};
}

// One data set for the comparison. wins[i][j] counts how often i beat j, so {{0, 3}, {1, 0}} means
// that the first won three contests and the second one. `focal` counts individuals from 1, and
// `name` becomes part of the test's name, so it must be unique and alphanumeric.
struct QuadratureCase {
    const char* name;
    LinkFunction link;
    std::vector<std::vector<std::int64_t>> wins;
    Focal focal;
    double priorSd = 1.5;
};

class FitAgreesWithQuadrature : public testing::TestWithParam<QuadratureCase>
{
};

TEST_P(FitAgreesWithQuadrature, PosteriorMomentsAndOrderProbability)
{
    const QuadratureCase& c = GetParam();
    const ContestTable table = TableOfWins(c.wins);
    FitSettings settings;
    settings.link = c.link;
    settings.focal = c.focal;
    settings.priorSd = c.priorSd;
    settings.samples = 20000;
    settings.seed = 2024;
    const FitResult fit = RunFit(table, settings);
    // The grid has two axes and BatchMeans reads two columns, so a case must leave exactly two
    // sampled strengths.
    ASSERT_EQ(fit.Columns(), 2);

    // Without a focal individual the grid runs over d1 and d2; with focal
    // individual 2 of three, over d1 and d3 with d2 = 0.
    const auto strengths = [&](double u, double v) {
        // Any focal value yields this same layout, so a case with a focal individual has to have
        // three individuals and name the second.
        return c.focal ? std::vector<double>{u, 0.0, v} : std::vector<double>{u, v};
    };
    const TwoStrengths exact = ByQuadrature(table, c.link, settings.priorSd, strengths);
    // The variance and covariance below are centred on the exact means, not on the fit's own. That
    // makes them plain averages of a function of each draw, which is what BatchMeans can give an
    // error for.
    const double meanU = exact.meanU, meanV = exact.meanV;
    const struct {
        const char* what;
        double exact;
        std::function<double(double, double)> statistic;
    } checks[] = {
        {"mean of the first", meanU, [](double u, double) { return u; }},
        {"mean of the second", meanV, [](double, double v) { return v; }},
        {"variance of the first", exact.varianceU,
         [&](double u, double) { return (u - meanU) * (u - meanU); }},
        {"covariance", exact.covariance,
         [&](double u, double v) { return (u - meanU) * (v - meanV); }},
        {"P(first above second)", exact.uAboveV,
         [](double u, double v) { return u > v ? 1.0 : 0.0; }},
    };
    for (const auto& check : checks) {
        // The fixed part of the tolerance grows with the prior: 0.0015 at priorSd = 1.5 and 0.2 at
        // 200.
        const Estimate estimate = BatchMeans(fit, check.statistic);
        // 5 standard errors, plus a little for the grid (its step is a
        // hundredth of the prior sd).
        EXPECT_NEAR(estimate.value, check.exact, 5.0 * estimate.error + 1e-3 * c.priorSd)
            << check.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DominanceFit, FitAgreesWithQuadrature,
    testing::Values(
        QuadratureCase{"LogitTwoIndividuals", LinkFunction::Logit, {{0, 3}, {1, 0}}, std::nullopt},
        QuadratureCase{
            "ProbitTwoIndividuals", LinkFunction::Probit, {{0, 3}, {1, 0}}, std::nullopt},
        QuadratureCase{
            "LogitFocalMiddleOfThree", LinkFunction::Logit, {{0, 2, 1}, {0, 0, 2}, {1, 0, 0}}, 2},
        QuadratureCase{
            "ProbitFocalMiddleOfThree", LinkFunction::Probit, {{0, 2, 1}, {0, 0, 2}, {1, 0, 0}}, 2},
        // All wins one way: the likelihood alone has no maximum.
        QuadratureCase{
            "LogitOneSidedLopsided", LinkFunction::Logit, {{0, 12}, {0, 0}}, std::nullopt},
        // The probit moves of d with its latents are bound on one side only.
        QuadratureCase{
            "ProbitOneSidedLopsided", LinkFunction::Probit, {{0, 12}, {0, 0}}, std::nullopt},
        // A prior so wide that the gap lies tens of units out, where the
        // latents and the cut prior are drawn far in their tails.
        QuadratureCase{"ProbitStrengthsInTheTens",
                       LinkFunction::Probit,
                       {{0, 12}, {0, 0}},
                       std::nullopt,
                       20.0},
        // A prior so wide that the strengths often pass 300, where the
        // logistic moves leave e^d for the log form.
        QuadratureCase{"LogitStrengthsInTheHundreds",
                       LinkFunction::Logit,
                       {{0, 12}, {0, 0}},
                       std::nullopt,
                       200.0}),
    [](const testing::TestParamInfo<QuadratureCase>& row) { return row.param.name; });

// Rows are winners and columns losers: the 4 in the second row says that individual 2 beat
// individual 4 four times.
const ContestTable kFour = TableOfWins({{0, 3, 1, 0}, {1, 0, 2, 4}, {0, 0, 0, 1}, {0, 1, 0, 0}});

TEST(DominanceFit, SameSeedSameDrawsWhateverTheThreadCount)
{
    FitSettings settings;
    settings.samples = 300;
    settings.warmup = 50;
    settings.seed = 99;
    settings.threads = 1;
    const FitResult oneThread = RunFit(kFour, settings);
    // Fewer threads than the four chains, so the chains cannot all have a thread of their own; the
    // draws must still match exactly, not just closely.
    settings.threads = 3;
    const FitResult threeThreads = RunFit(kFour, settings);
    ASSERT_EQ(oneThread.chains.size(), 4u);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(oneThread.chains[c].draws, threeThreads.chains[c].draws) << "chain " << c;
    // Guards against the comparison passing for a trivial reason, such as all chains sharing one
    // stream or the seed being ignored.
    EXPECT_NE(oneThread.chains[0].draws, oneThread.chains[1].draws);
    settings.seed = 100;
    EXPECT_NE(RunFit(kFour, settings).chains[0].draws, oneThread.chains[0].draws);
}

TEST(DominanceFit, FocalIndividualIsLeftOutOfTheColumns)
{
    FitSettings settings;
    settings.samples = 10;
    settings.focal = 2;
    settings.chains = 2;
    const FitResult fit = RunFit(kFour, settings);
    // Columns carry the individuals' numbers from 1, with the focal one skipped. Three columns of
    // 10 samples make the 30 values below, so warm-up sweeps are not stored.
    EXPECT_EQ(fit.individualOfColumn, (std::vector<int>{1, 3, 4}));
    ASSERT_EQ(fit.chains.size(), 2u);
    EXPECT_EQ(fit.chains[0].draws.size(), 30u);
}

// Four individuals of the table and a fifth with predictors only; one
// numeric term and one level term.
StrengthPredictors FivePredicted()
{
    StrengthPredictors x;
    x.individuals = 5;
    x.terms = 2;
    // Row by row, two terms for each individual: the first has -1.1 and 0, the second 0.3 and 1.
    x.values = {-1.1, 0.0, 0.3, 1.0, 1.4, 0.0, -0.2, 1.0, -0.4, 1.0};
    return x;
}

TEST(DominanceFit, WithPredictorsEveryIndividualThenBetaThenSigma)
{
    FitSettings settings;
    settings.samples = 200;
    settings.warmup = 50;
    settings.seed = 7;
    settings.threads = 1;
    settings.predictors = FivePredicted();
    const FitResult fit = RunFit(kFour, settings);
    EXPECT_EQ(fit.individualOfColumn, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(fit.terms, 2);
    // Strengths take columns 0 to 4, the two coefficients 5 and 6, and sigma 7. The fifth
    // individual has a strength although the table holds no contest of its own.
    EXPECT_EQ(fit.ParameterColumns(), 8);
    EXPECT_EQ(fit.CoefficientColumn(1), 6);
    EXPECT_EQ(fit.SigmaColumn(), 7);
    ASSERT_EQ(fit.chains.size(), 4u);
    EXPECT_EQ(fit.chains[0].draws.size(), 8u * 200u);
    for (int s = 0; s < fit.samples; ++s)
        ASSERT_GT(fit.Draw(0, fit.SigmaColumn(), s), 0.0);
    // Each chain has its own stream with predictors too.
    settings.threads = 3;
    const FitResult threeThreads = RunFit(kFour, settings);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(fit.chains[c].draws, threeThreads.chains[c].draws) << "chain " << c;
}

TEST(DominanceFit, ProgressCountsEverySweepAndCancelStopsTheRun)
{
    FitSettings settings;
    settings.samples = 40;
    settings.warmup = 10;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        settings.threads = threads;
        test::ProgressRecorder recorder;
        const FitResult done = RunFit(kFour, settings, &recorder);
        EXPECT_EQ(done.chains.size(), 4U);
        const std::vector<double> reports = recorder.Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        // Compared exactly: a finished run must end on 1.0 itself, not on a rounded sum near it.
        EXPECT_EQ(reports.back(), 1.0);
        // Each report is a count of sweeps over all 4 x 50.
        for (const double fraction : reports)
            EXPECT_DOUBLE_EQ(fraction * 200, std::round(fraction * 200)) << fraction;
    }

    // A warm-up long enough that the first progress report comes well
    // before the end.
    settings.chains = 2;
    settings.samples = 1;
    settings.warmup = 100'000'000;
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        settings.threads = threads;
        test::CancelAtFirstReport cancelling;
        // The exception has to come out of RunFit with one thread and with two, and the count of 1
        // shows that no chain reports again after the cancel.
        EXPECT_THROW(RunFit(TableOfWins({{0, 1}, {1, 0}}), settings, &cancelling), WorkCancelled);
        EXPECT_EQ(cancelling.Reports(), 1);
    }
}

TEST(DominanceFit, SettingsOutOfRangeAreRefusedByName)
{
    struct Case {
        const char* name;
        std::function<void(FitSettings&)> change;
        std::string message;
    };
    // Each case starts from default settings and spoils one thing, so the message can only come
    // from the check under test.
    const Case cases[] = {
        {"zero prior sd", [](FitSettings& s) { s.priorSd = 0.0; },
         "--prior-sd must be a positive number"},
        {"infinite prior sd", [](FitSettings& s) { s.priorSd = INFINITY; },
         "--prior-sd must be a positive number"},
        {"no chains", [](FitSettings& s) { s.chains = 0; }, "--chains must be at least 1"},
        {"no samples", [](FitSettings& s) { s.samples = 0; }, "--samples must be at least 1"},
        {"negative warm-up", [](FitSettings& s) { s.warmup = -1; },
         "--warmup must not be negative"},
        {"focal beyond the table", [](FitSettings& s) { s.focal = 5; },
         "--focal must name one of the 4 individuals"},
        {"focal numbered 0", [](FitSettings& s) { s.focal = 0; },
         "--focal must name one of the 4 individuals"},
        {"more lines than a chain file numbers", [](FitSettings& s) { s.samples = 600'000'000; },
         "--samples must be at most 536870911 for 4 columns"},
        {"focal with predictors",
         [](FitSettings& s) {
             // Focal individual 1 is valid by itself for this table; only the combination is
             // refused.
             s.predictors = FivePredicted();
             s.focal = 1;
         },
         "--focal cannot be combined with predictors: with them no individual's strength is "
         "fixed at 0"},
        {"predictors without a row for every individual",
         [](FitSettings& s) {
             s.predictors = FivePredicted();
             // The values shrink along with the rows, 3 times 2 terms making 6, so the predictors
             // stay consistent in themselves and only miss a row for the fourth individual.
             s.predictors.individuals = 3;
             s.predictors.values.resize(6);
         },
         "the predictors need a row for each of the 4 individuals"},
        // 5 strengths, 2 coefficients and sigma
        {"more lines than a chain file numbers, with predictors",
         [](FitSettings& s) {
             s.predictors = FivePredicted();
             // The limit is the largest 32-bit signed integer divided by the columns, rounded
             // down: 2147483647 / 8 gives 268435455, and / 4 gives 536870911. 300 million would
             // pass with four columns, so this case shows that the predictors' extra columns are
             // counted.
             s.samples = 300'000'000;
         },
         "--samples must be at most 268435455 for 8 columns"},
    };
    for (const Case& c : cases) {
        FitSettings settings;
        c.change(settings);
        try {
            RunFit(kFour, settings);
            // Reached only if RunFit returns. The failure is recorded without stopping, so the
            // remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FitSettingsError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
}

} // namespace
} // namespace tallymere
