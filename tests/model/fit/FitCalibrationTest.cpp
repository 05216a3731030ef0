// Simulation-based calibration (Talts, Betancourt, Simpson, Vehtari and
// Gelman 2018) of the dominance sampler: strengths drawn from the prior,
// contests from the model, a fit, and the rank of each true strength among
// the fit's thinned draws. For an exact sampler each rank is uniform on
// 0..kThinnedDraws, whatever the data.

#include "SimulatedContests.h"
#include "common/RandomStream.h"
#include "fit/DominanceFit.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace tallymere
{
namespace
{

constexpr int kIndividuals = 4;
constexpr int kContestsPerFit = 15; // between uniformly drawn pairs
constexpr int kReplications = 1000;
constexpr int kThinnedDraws = 19; // thinned draws per fit: ranks 0..19, 20 bins
constexpr int kThin = 5;
constexpr int kBins = kThinnedDraws + 1;
// The 0.999 quantile of chi-square with 19 degrees of freedom: a correct
// sampler fails one column's test with probability 0.001, and one of the 11
// columns checked below with probability at most 0.011. The seeds are fixed,
// so a pass or a fail is the same on every run.
constexpr double kChiSquareLimit = 43.82;

struct Calibration {
    const char* name;
    LinkFunction link;
    Focal focal;
    double fitPriorSd; // the data always come from sd 1.5
};

// Histograms, over the replications, of the rank of each checked column's
// true value among a fit's thinned draws.
class RankHistograms
{
public:
    explicit RankHistograms(std::size_t columns) : histograms_(columns) {}

    // `truth[k]` is the true value of the chain's column `columns[k]`.
    void Add(const FitChain& chain, int samples, const std::vector<int>& columns,
             const std::vector<double>& truth)
    {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            int rank = 0;
            for (int draw = 1; draw <= kThinnedDraws; ++draw)
                rank +=
                    chain.draws[static_cast<std::size_t>(columns[k] * samples + draw * kThin - 1)] <
                            truth[k]
                        ? 1
                        : 0;
            ++histograms_[k][static_cast<std::size_t>(rank)];
        }
    }

    // The chi-square statistic of each column's histogram.
    std::vector<double> ChiSquares() const
    {
        std::vector<double> statistics;
        const double expected = static_cast<double>(kReplications) / kBins;
        for (const auto& histogram : histograms_) {
            double chiSquare = 0.0;
            for (const int count : histogram)
                chiSquare += (count - expected) * (count - expected) / expected;
            statistics.push_back(chiSquare);
        }
        return statistics;
    }

private:
    std::vector<std::array<int, kBins>> histograms_;
};

// Chi-square statistic of each column's rank histogram.
std::vector<double> RankChiSquares(const Calibration& c)
{
    constexpr double kPriorSd = 1.5;
    const int columns = kIndividuals - (c.focal ? 1 : 0);
    std::vector<int> checked(static_cast<std::size_t>(columns));
    std::iota(checked.begin(), checked.end(), 0);
    RankHistograms histograms(checked.size());
    FitSettings settings;
    settings.link = c.link;
    settings.focal = c.focal;
    settings.priorSd = c.fitPriorSd;
    settings.warmup = 100;
    settings.samples = kThinnedDraws * kThin;
    for (int r = 0; r < kReplications; ++r) {
        RandomStream random(RandomStream::StreamSeed(2018, static_cast<std::uint64_t>(r)));
        std::vector<double> d(kIndividuals);
        std::vector<double> truth; // the sampled columns' true values
        for (int i = 0; i < kIndividuals; ++i) {
            d[static_cast<std::size_t>(i)] = c.focal == i + 1 ? 0.0 : kPriorSd * random.Normal();
            if (c.focal != i + 1)
                truth.push_back(d[static_cast<std::size_t>(i)]);
        }
        const ContestTable table =
            testing_support::SimulateContests(d, kIndividuals, kContestsPerFit, c.link, random);
        const FitChain chain = RunChain(
            table, settings, RandomStream::StreamSeed(1973, static_cast<std::uint64_t>(r)));
        histograms.Add(chain, settings.samples, checked, truth);
    }
    return histograms.ChiSquares();
}

class CalibratedFit : public testing::TestWithParam<Calibration>
{
};

TEST_P(CalibratedFit, RanksOfTheTrueStrengthsAreUniform)
{
    const std::vector<double> statistics = RankChiSquares(GetParam());
    for (std::size_t col = 0; col < statistics.size(); ++col)
        EXPECT_LT(statistics[col], kChiSquareLimit) << "column " << col + 1;
}

INSTANTIATE_TEST_SUITE_P(
    FitCalibration, CalibratedFit,
    testing::Values(Calibration{"Logit", LinkFunction::Logit, std::nullopt, 1.5},
                    Calibration{"Probit", LinkFunction::Probit, std::nullopt, 1.5},
                    Calibration{"LogitFocal", LinkFunction::Logit, 3, 1.5}),
    [](const testing::TestParamInfo<Calibration>& row) { return row.param.name; });

// The check has power: a fit that assumes a prior three times too narrow
// shrinks every strength towards 0, and the ranks pile up at both ends.
TEST(FitCalibration, WrongPriorIsDetected)
{
    const std::vector<double> statistics =
        RankChiSquares(Calibration{"WrongPrior", LinkFunction::Logit, std::nullopt, 0.5});
    for (std::size_t col = 0; col < statistics.size(); ++col)
        EXPECT_GT(statistics[col], kChiSquareLimit) << "column " << col + 1;
}

// The same with predictors: beta from its prior, sigma from its half-normal
// prior, the strengths from N(X beta, sigma^2), contests among all but the
// last individual, who has predictors only. Checked: beta_1, beta_2, sigma,
// d_1, and the d of the individual without contests.
constexpr int kPredictorIndividuals = 6; // the last without contests
constexpr int kPredictorContests = 20;

// A numeric term (centred and scaled) and a level term.
StrengthPredictors CalibrationDesign()
{
    StrengthPredictors x;
    x.individuals = kPredictorIndividuals;
    x.terms = 2;
    x.values = {-1.2, 0.0, 0.4, 1.0, 1.5, 0.0, -0.3, 1.0, 0.1, 1.0, -0.5, 0.0};
    return x;
}

struct PredictorCalibration {
    const char* name;
    LinkFunction link;
    double fitPriorSd; // of sigma; the data always come from 1.5
};

std::vector<double> PredictorRankChiSquares(const PredictorCalibration& c)
{
    constexpr double kPriorSd = 1.5;
    const StrengthPredictors x = CalibrationDesign();
    FitSettings settings;
    settings.link = c.link;
    settings.priorSd = c.fitPriorSd;
    settings.predictors = x;
    settings.warmup = 100;
    settings.samples = kThinnedDraws * kThin;
    const int betaColumn = kPredictorIndividuals;
    const std::vector<int> checked = {betaColumn, betaColumn + 1, betaColumn + 2, 0,
                                      kPredictorIndividuals - 1};
    RankHistograms histograms(checked.size());
    for (int r = 0; r < kReplications; ++r) {
        RandomStream random(RandomStream::StreamSeed(2019, static_cast<std::uint64_t>(r)));
        const std::vector<double> beta = {kCoefficientPriorSd * random.Normal(),
                                          kCoefficientPriorSd * random.Normal()};
        const double sigma = kPriorSd * std::fabs(random.Normal());
        std::vector<double> d;
        for (int i = 0; i < kPredictorIndividuals; ++i)
            d.push_back(x.At(i, 0) * beta[0] + x.At(i, 1) * beta[1] + sigma * random.Normal());
        const ContestTable table = testing_support::SimulateContests(
            d, kPredictorIndividuals - 1, kPredictorContests, c.link, random);
        const FitChain chain = RunChain(
            table, settings, RandomStream::StreamSeed(1974, static_cast<std::uint64_t>(r)));
        histograms.Add(chain, settings.samples, checked,
                       {beta[0], beta[1], sigma, d.front(), d.back()});
    }
    return histograms.ChiSquares();
}

class CalibratedPredictorFit : public testing::TestWithParam<PredictorCalibration>
{
};

TEST_P(CalibratedPredictorFit, RanksOfTheTrueCoefficientsSigmaAndStrengthsAreUniform)
{
    const char* const names[] = {"beta 1", "beta 2", "sigma", "d 1", "d without contests"};
    const std::vector<double> statistics = PredictorRankChiSquares(GetParam());
    for (std::size_t k = 0; k < statistics.size(); ++k)
        EXPECT_LT(statistics[k], kChiSquareLimit) << names[k];
}

INSTANTIATE_TEST_SUITE_P(FitCalibration, CalibratedPredictorFit,
                         testing::Values(PredictorCalibration{"Logit", LinkFunction::Logit, 1.5},
                                         PredictorCalibration{"Probit", LinkFunction::Probit, 1.5}),
                         [](const testing::TestParamInfo<PredictorCalibration>& row) {
                             return row.param.name;
                         });

// Power again: a prior for sigma five times too narrow holds sigma down,
// and its true values rank above the draws.
TEST(FitCalibration, WrongSigmaPriorIsDetected)
{
    const std::vector<double> statistics =
        PredictorRankChiSquares(PredictorCalibration{"WrongPrior", LinkFunction::Logit, 0.3});
    EXPECT_GT(statistics[2], kChiSquareLimit);
}

} // namespace
} // namespace tallymere
