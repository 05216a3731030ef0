// The dynamic sampler: simulation-based calibration (Talts, Betancourt,
// Simpson, Vehtari and Gelman 2018) of tau, nu, theta and chosen d[i,k] on
// sequences simulated from the model, the one-period fit against the static
// one, reproducibility, progress, cancel and the refusals.

#include "fit/DynamicFit.h"

#include "ContestTables.h"
#include "WorkControls.h"
#include "analysis/Diagnostics.h"
#include "common/RandomStream.h"
#include "fit/DominanceFit.h"
#include "fit/DrawModels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace tallymere
{
// Its own namespace: the calibration's helpers share their names with the
// static fit's, and a unity build may compile both files as one.
namespace dynamic_fit_tests
{
namespace
{

// --- the simulated sequences ---

// Three individuals over three periods. With gaps: the first is present
// throughout, the second in periods 1 and 3 (absent in 2: its walk takes a
// double step), the third from period 2 on (its entry is late).
constexpr int kIndividuals = 3;
constexpr int kPeriods = 3;
constexpr int kContestsPerPeriod = 6;

std::vector<char> PresenceOf(bool gaps)
{
    if (!gaps)
        return std::vector<char>(kIndividuals * kPeriods, 1);
    return {1, 1, 1, //
            1, 0, 1, //
            0, 1, 1};
}

// What generated a data set: tau, the draw term, and d by (i, k).
struct Truth {
    double tau = 0.0;
    double drawTerm = 0.0; // nu or theta
    std::vector<double> d; // by i * kPeriods + k; 0 where absent
};

struct Sequence {
    DynamicData data;
    Truth truth;
};

// The outcome of one contest between a and b: 0 a wins, 1 b wins, 2 a draw.
int SimulateOutcome(LinkFunction link, DrawTerm term, double gap, RandomStream& random)
{
    const double win = std::exp(LogWinProbability(link, term, gap));
    const double loss = std::exp(LogWinProbability(link, term, -gap));
    const double u = random.Uniform();
    return u < win ? 0 : u < win + loss ? 1 : 2;
}

// Draws tau (Half-Normal(0, 1)), the draw term from its prior, d along each
// walk (entry sd 1.5), and kContestsPerPeriod contests per period between
// uniformly drawn pairs of the present individuals.
Sequence SimulateSequence(LinkFunction link, bool gaps, bool draws, RandomStream& random)
{
    Sequence s;
    s.data.individuals = kIndividuals;
    s.data.periods = kPeriods;
    s.data.present = PresenceOf(gaps);
    s.truth.tau = std::fabs(random.Normal());
    DrawTerm term;
    if (draws) {
        term.kind = link == LinkFunction::Logit ? DrawTermKind::Nu : DrawTermKind::Theta;
        term.value =
            link == LinkFunction::Logit ? std::exp(random.Normal()) : std::fabs(random.Normal());
        s.truth.drawTerm = term.value;
    }
    s.truth.d.assign(kIndividuals * kPeriods, 0.0);
    for (int i = 0; i < kIndividuals; ++i) {
        int last = -1;
        for (int k = 0; k < kPeriods; ++k) {
            if (!s.data.Present(i, k))
                continue;
            const double before =
                last < 0 ? 0.0 : s.truth.d[static_cast<std::size_t>(i * kPeriods + last)];
            const double sd =
                last < 0 ? 1.5 : s.truth.tau * std::sqrt(static_cast<double>(k - last));
            s.truth.d[static_cast<std::size_t>(i * kPeriods + k)] = before + sd * random.Normal();
            last = k;
        }
    }
    for (int k = 0; k < kPeriods; ++k) {
        std::vector<int> present;
        for (int i = 0; i < kIndividuals; ++i)
            if (s.data.Present(i, k))
                present.push_back(i);
        for (int c = 0; c < kContestsPerPeriod; ++c) {
            const auto count = static_cast<std::uint64_t>(present.size());
            const std::uint64_t first = random.UniformInteger(count);
            std::uint64_t second = random.UniformInteger(count - 1);
            if (second >= first)
                ++second;
            const int a = present[first];
            const int b = present[second];
            const double gap = s.truth.d[static_cast<std::size_t>(a * kPeriods + k)] -
                               s.truth.d[static_cast<std::size_t>(b * kPeriods + k)];
            const int outcome = SimulateOutcome(link, term, gap, random);
            DynamicContest contest;
            contest.winner = outcome == 1 ? b : a;
            contest.loser = outcome == 1 ? a : b;
            contest.period = k;
            contest.draw = outcome == 2;
            s.data.contests.push_back(contest);
        }
    }
    return s;
}

// --- the calibration ---

constexpr int kReplications = 1000;
constexpr int kThinnedDraws = 19; // ranks 0..19, 20 bins
constexpr int kThin = 10;
constexpr int kBins = kThinnedDraws + 1;
// The 0.999 quantile of chi-square with 19 degrees of freedom. The seeds
// are fixed, so a pass or a fail is the same on every run.
constexpr double kChiSquareLimit = 43.82;

struct Calibration {
    const char* name;
    LinkFunction link;
    bool gaps;
    bool draws;
    double fitTauSd; // the data always come from tau ~ Half-Normal(0, 1)
};

// A checked quantity: a column of the fit, and its true value.
struct Checked {
    std::string name;
    int column = 0;
    double truth = 0.0;
};

// tau, the draw term, and d of the first individual in the first and last
// period, of the second in the last period (after its gap, with gaps) and of
// the third in the last period (late entry, with gaps).
std::vector<Checked> CheckedColumns(const DynamicResult& fit, const Truth& truth)
{
    std::vector<Checked> checked{{"tau", fit.TauColumn(), truth.tau}};
    if (fit.drawTerm != DrawTermKind::None)
        checked.push_back({"draw term", fit.DrawTermColumn(), truth.drawTerm});
    const std::array<std::pair<int, int>, 4> cells{{{1, 1}, {1, 3}, {2, 3}, {3, 3}}};
    for (const auto& [i, k] : cells)
        for (int c = 0; c < fit.StrengthColumns(); ++c)
            if (fit.strengthOfColumn[static_cast<std::size_t>(c)] == std::make_pair(i, k))
                checked.push_back({"d[" + std::to_string(i) + "," + std::to_string(k) + "]", c,
                                   truth.d[static_cast<std::size_t>((i - 1) * kPeriods + k - 1)]});
    return checked;
}

struct RankStatistics {
    std::vector<std::string> names;
    std::vector<double> chiSquares;
};

RankStatistics RankChiSquares(const Calibration& c)
{
    DynamicSettings settings;
    settings.link = c.link;
    settings.tauSd = c.fitTauSd;
    settings.chains = 1;
    settings.threads = 1;
    settings.warmup = 100;
    settings.samples = kThinnedDraws * kThin;
    std::vector<std::array<int, kBins>> histograms;
    RankStatistics statistics;
    for (int r = 0; r < kReplications; ++r) {
        RandomStream random(RandomStream::StreamSeed(3101, static_cast<std::uint64_t>(r)));
        // The model with a draw term is fitted to data with draws only, so
        // a data set without one is drawn again: the ranks stay uniform
        // given any data set the fit sees.
        Sequence sequence = SimulateSequence(c.link, c.gaps, c.draws, random);
        while (c.draws && !sequence.data.HasDraws())
            sequence = SimulateSequence(c.link, c.gaps, c.draws, random);
        settings.seed = RandomStream::StreamSeed(3102, static_cast<std::uint64_t>(r));
        const DynamicResult fit = RunDynamicFit(sequence.data, settings);
        const std::vector<Checked> checked = CheckedColumns(fit, sequence.truth);
        if (histograms.empty()) {
            histograms.assign(checked.size(), {});
            for (const Checked& column : checked)
                statistics.names.push_back(column.name);
        }
        for (std::size_t k = 0; k < checked.size(); ++k) {
            int rank = 0;
            for (int draw = 1; draw <= kThinnedDraws; ++draw)
                rank += fit.Draw(0, checked[k].column, draw * kThin - 1) < checked[k].truth ? 1 : 0;
            ++histograms[k][static_cast<std::size_t>(rank)];
        }
    }
    const double expected = static_cast<double>(kReplications) / kBins;
    for (const auto& histogram : histograms) {
        double chiSquare = 0.0;
        for (const int count : histogram)
            chiSquare += (count - expected) * (count - expected) / expected;
        statistics.chiSquares.push_back(chiSquare);
    }
    return statistics;
}

class CalibratedDynamicFit : public testing::TestWithParam<Calibration>
{
};

TEST_P(CalibratedDynamicFit, RanksOfTheTrueValuesAreUniform)
{
    const RankStatistics statistics = RankChiSquares(GetParam());
    ASSERT_FALSE(statistics.names.empty());
    for (std::size_t k = 0; k < statistics.names.size(); ++k)
        EXPECT_LT(statistics.chiSquares[k], kChiSquareLimit) << statistics.names[k];
}

INSTANTIATE_TEST_SUITE_P(
    DynamicFitCalibration, CalibratedDynamicFit,
    testing::Values(Calibration{"Logit", LinkFunction::Logit, false, false, 1.0},
                    Calibration{"LogitGaps", LinkFunction::Logit, true, false, 1.0},
                    Calibration{"LogitDraws", LinkFunction::Logit, false, true, 1.0},
                    Calibration{"LogitGapsDraws", LinkFunction::Logit, true, true, 1.0},
                    Calibration{"Probit", LinkFunction::Probit, false, false, 1.0},
                    Calibration{"ProbitGaps", LinkFunction::Probit, true, false, 1.0},
                    Calibration{"ProbitDraws", LinkFunction::Probit, false, true, 1.0},
                    Calibration{"ProbitGapsDraws", LinkFunction::Probit, true, true, 1.0}),
    [](const testing::TestParamInfo<Calibration>& row) { return row.param.name; });

// The check has power: a fit whose tau prior is five times too narrow
// pulls tau towards 0, and its true values pile up above the draws.
TEST(DynamicFitCalibration, WrongTauPriorIsDetected)
{
    const RankStatistics statistics =
        RankChiSquares(Calibration{"WrongTauPrior", LinkFunction::Logit, false, false, 0.2});
    ASSERT_EQ(statistics.names.front(), "tau");
    EXPECT_GT(statistics.chiSquares.front(), kChiSquareLimit);
}

// --- the one-period fit is the static fit ---

// With one period tau has nothing to act on: the model is the static one,
// d_i ~ Normal(0, s^2) and the logistic (or normal) contests, with draws
// Davidson's nu (or the threshold theta) as the static fit has them.
TEST(DynamicFit, OnePeriodHasTheStaticFitsPosterior)
{
    const std::vector<std::vector<std::int64_t>> wins = {
        {0, 3, 2, 1}, {1, 0, 4, 0}, {0, 1, 0, 2}, {1, 0, 1, 0}};
    const std::vector<std::vector<std::int64_t>> draws = {
        {0, 1, 0, 1}, {0, 0, 2, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    const auto at = [](const std::vector<std::vector<std::int64_t>>& counts, int i, int j) {
        return counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    };
    for (const bool withDraws : {false, true})
        for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
            DynamicData data;
            data.individuals = 4;
            data.periods = 1;
            data.present.assign(4, 1);
            ContestTable table = testing_support::TableOfWins(wins);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    if (at(wins, i, j) > 0)
                        data.contests.push_back({i, j, 0, at(wins, i, j), false});
                    if (withDraws && at(draws, i, j) > 0)
                        data.contests.push_back({i, j, 0, at(draws, i, j), true});
                }
            if (withDraws)
                testing_support::AddDraws(table, draws);
            DynamicSettings dynamicSettings;
            dynamicSettings.link = link;
            dynamicSettings.threads = 1;
            FitSettings staticSettings;
            staticSettings.link = link;
            staticSettings.threads = 1;
            const DynamicResult dynamicFit = RunDynamicFit(data, dynamicSettings);
            const FitResult staticFit = RunFit(table, staticSettings);
            ASSERT_EQ(dynamicFit.StrengthColumns(), 4);
            ASSERT_EQ(dynamicFit.drawTerm, staticFit.drawTerm);
            // The strengths, then the draw term when there is one.
            std::vector<std::pair<int, int>> columns = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
            if (withDraws)
                columns.emplace_back(dynamicFit.DrawTermColumn(), staticFit.DrawTermColumn());
            for (const auto& [dynamicColumn, staticColumn] : columns) {
                // The mean and the mean square, each within 4.5 Monte Carlo
                // standard errors of the two fits together.
                for (const int power : {1, 2}) {
                    std::vector<std::vector<double>> dynamicDraws(4), staticDraws(4);
                    for (int c = 0; c < 4; ++c)
                        for (int s = 0; s < dynamicFit.samples; ++s) {
                            dynamicDraws[static_cast<std::size_t>(c)].push_back(
                                std::pow(dynamicFit.Draw(c, dynamicColumn, s), power));
                            staticDraws[static_cast<std::size_t>(c)].push_back(
                                std::pow(staticFit.Draw(c, staticColumn, s), power));
                        }
                    const auto summary = [](const std::vector<std::vector<double>>& chainDraws) {
                        Chains chains;
                        double sum = 0.0;
                        std::size_t count = 0;
                        for (const auto& chain : chainDraws) {
                            chains.emplace_back(chain);
                            for (const double value : chain)
                                sum += value;
                            count += chain.size();
                        }
                        return std::make_pair(sum / static_cast<double>(count), *MeanMcse(chains));
                    };
                    const auto [dynamicMean, dynamicError] = summary(dynamicDraws);
                    const auto [staticMean, staticError] = summary(staticDraws);
                    EXPECT_NEAR(dynamicMean, staticMean,
                                4.5 * std::hypot(dynamicError, staticError))
                        << LinkName(link) << (withDraws ? " with draws" : "") << " column "
                        << dynamicColumn << " power " << power;
                }
            }
        }
}

// --- running ---

DynamicData SmallSequence(bool draws)
{
    RandomStream random(7);
    return SimulateSequence(LinkFunction::Logit, true, draws, random).data;
}

TEST(DynamicFit, ColumnsFollowTheIndividualsAndTheirPresentPeriods)
{
    DynamicSettings settings;
    settings.samples = 20;
    settings.warmup = 10;
    settings.chains = 2;
    const DynamicResult plain = RunDynamicFit(SmallSequence(false), settings);
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {1, 3}, {2, 1},
                                                       {2, 3}, {3, 2}, {3, 3}};
    EXPECT_EQ(plain.strengthOfColumn, expected);
    EXPECT_EQ(plain.drawTerm, DrawTermKind::None);
    EXPECT_EQ(plain.Columns(), 8);
    ASSERT_EQ(plain.chains.size(), 2U);
    EXPECT_EQ(plain.chains[0].draws.size(), 8U * 20U);
    for (int s = 0; s < plain.samples; ++s)
        EXPECT_GT(plain.Draw(1, plain.TauColumn(), s), 0.0);

    const DynamicData withDraws = SmallSequence(true);
    ASSERT_TRUE(withDraws.HasDraws());
    const DynamicResult davidson = RunDynamicFit(withDraws, settings);
    EXPECT_EQ(davidson.drawTerm, DrawTermKind::Nu);
    settings.link = LinkFunction::Probit;
    const DynamicResult threshold = RunDynamicFit(withDraws, settings);
    EXPECT_EQ(threshold.drawTerm, DrawTermKind::Theta);
    for (const DynamicResult* fit : {&davidson, &threshold}) {
        EXPECT_EQ(fit->Columns(), 9);
        for (int s = 0; s < fit->samples; ++s)
            EXPECT_GT(fit->Draw(0, fit->DrawTermColumn(), s), 0.0);
    }
}

TEST(DynamicFit, TheSameSeedGivesTheSameDrawsOnAnyNumberOfThreads)
{
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
        DynamicSettings settings;
        settings.link = link;
        settings.samples = 50;
        settings.warmup = 60;
        settings.chains = 5;
        settings.seed = 42;
        settings.threads = 1;
        const DynamicResult alone = RunDynamicFit(SmallSequence(true), settings);
        settings.threads = 4;
        const DynamicResult shared = RunDynamicFit(SmallSequence(true), settings);
        for (std::size_t c = 0; c < alone.chains.size(); ++c)
            EXPECT_EQ(alone.chains[c].draws, shared.chains[c].draws) << "chain " << c + 1;
        EXPECT_NE(alone.chains[0].draws, alone.chains[1].draws);
        settings.seed = 43;
        EXPECT_NE(RunDynamicFit(SmallSequence(true), settings).chains[0].draws,
                  alone.chains[0].draws);
    }
}

TEST(DynamicFit, ProgressGoesToTheEndAndCancelStopsTheRun)
{
    DynamicSettings settings;
    settings.samples = 200;
    settings.warmup = 100;
    settings.threads = 2;
    test::ProgressRecorder recorder;
    RunDynamicFit(SmallSequence(false), settings, &recorder);
    const std::vector<double> reports = recorder.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
    EXPECT_GT(reports.size(), 100U); // a report each thousandth of the sweeps

    test::CancelAtFirstReport cancelling;
    EXPECT_THROW(RunDynamicFit(SmallSequence(false), settings, &cancelling), WorkCancelled);
    EXPECT_EQ(cancelling.Reports(), 1);
}

struct Refused {
    const char* name;
    void (*spoil)(DynamicData&, DynamicSettings&);
    bool settingsError; // FitSettingsError rather than a plain Refusal
    const char* message;
};

class DynamicFitRefusals : public testing::TestWithParam<Refused>
{
};

TEST_P(DynamicFitRefusals, NameWhatIsWrong)
{
    DynamicData data = SmallSequence(false);
    DynamicSettings settings;
    GetParam().spoil(data, settings);
    try {
        CheckDynamicFit(data, settings);
        FAIL() << "not refused";
    } catch (const FitSettingsError& error) {
        EXPECT_TRUE(GetParam().settingsError);
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    } catch (const Refusal& refusal) {
        EXPECT_FALSE(GetParam().settingsError);
        EXPECT_NE(std::string(refusal.what()).find(GetParam().message), std::string::npos)
            << refusal.what();
    }
    EXPECT_THROW(RunDynamicFit(data, settings), Refusal);
}

INSTANTIATE_TEST_SUITE_P(
    DynamicFit, DynamicFitRefusals,
    testing::Values(Refused{"PriorSd", [](DynamicData&, DynamicSettings& s) { s.priorSd = 0.0; },
                            true, "--prior-sd must be a positive number"},
                    Refused{"TauSd", [](DynamicData&, DynamicSettings& s) { s.tauSd = INFINITY; },
                            true, "--tau-sd must be a positive number"},
                    Refused{"Chains", [](DynamicData&, DynamicSettings& s) { s.chains = 0; }, true,
                            "--chains must be at least 1"},
                    Refused{"Samples", [](DynamicData&, DynamicSettings& s) { s.samples = 0; },
                            true, "--samples must be at least 1"},
                    Refused{"Warmup", [](DynamicData&, DynamicSettings& s) { s.warmup = -1; }, true,
                            "--warmup must not be negative"},
                    Refused{"Threads", [](DynamicData&, DynamicSettings& s) { s.threads = -2; },
                            true, "thread count must not be negative"},
                    Refused{"TooManySamples",
                            [](DynamicData&, DynamicSettings& s) { s.samples = INT32_MAX / 8 + 1; },
                            true, "--samples must be at most"},
                    Refused{"NoContest",
                            [](DynamicData& d, DynamicSettings&) { d.contests.clear(); }, false,
                            "at least one contest"},
                    Refused{"Absent",
                            [](DynamicData& d, DynamicSettings&) {
                                d.contests.push_back({1, 0, 1, 1, false});
                            },
                            false, "absent in its period 2"},
                    Refused{"OutsideThePeriods",
                            [](DynamicData& d, DynamicSettings&) {
                                d.contests.push_back({1, 0, 3, 1, false});
                            },
                            false, "outside the periods"},
                    Refused{"UnknownIndividual",
                            [](DynamicData& d, DynamicSettings&) {
                                d.contests.push_back({0, 3, 0, 1, false});
                            },
                            false, "not between two of the individuals"},
                    Refused{"Itself",
                            [](DynamicData& d, DynamicSettings&) {
                                d.contests.push_back({0, 0, 0, 1, false});
                            },
                            false, "not between two of the individuals"},
                    Refused{"Count",
                            [](DynamicData& d, DynamicSettings&) {
                                d.contests.push_back({0, 1, 0, 0, false});
                            },
                            false, "count below 1"},
                    Refused{"Presence",
                            [](DynamicData& d, DynamicSettings&) { d.present.pop_back(); }, false,
                            "presence for each individual"}),
    [](const testing::TestParamInfo<Refused>& row) { return row.param.name; });

} // namespace
} // namespace dynamic_fit_tests
} // namespace tallymere
