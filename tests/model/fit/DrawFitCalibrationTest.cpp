// Simulation-based calibration (Talts et al. 2018) of the fit with drawn
// contests: strengths from their prior, nu or theta from theirs, contests
// with draws from the model, a fit, and the rank of each true value among the
// fit's thinned draws, uniform for an exact sampler. Replications whose
// contests hold no draw are drawn again, parameters and all: that conditions
// on the data alone, under which the ranks stay uniform, and leaves only
// tables that the fit takes with its draw term.

#include "SimulatedContests.h"
#include "common/RandomStream.h"
#include "fit/DominanceFit.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

constexpr int kDrawIndividuals = 4;
constexpr int kDrawContests = 15;
constexpr int kDrawReplications = 1000;
constexpr int kDrawThinnedDraws = 19; // ranks 0..19, 20 bins
constexpr int kDrawThin = 5;
constexpr int kDrawBins = kDrawThinnedDraws + 1;
// The 0.999 quantile of chi-square with 19 degrees of freedom; the seeds
// are fixed, so a pass or a fail is the same on every run.
constexpr double kDrawChiSquareLimit = 43.82;

struct DrawCalibration {
    const char* name;
    LinkFunction link;
    Focal focal;
    // The data's log nu (logit) comes from Normal(logShift, 1) and theta
    // (probit) from |Normal(0, 1)| times e^logShift; the fit's priors are
    // those with logShift = 0.
    double logShift = 0.0;
};

struct DrawCalibrationResult {
    double strength = 0.0;  // chi-square of the first sampled strength's ranks
    double drawTerm = 0.0;  // and of nu's or theta's
    double drawShare = 0.0; // of the contests simulated, for the record
};

double ChiSquareOf(const std::array<int, kDrawBins>& histogram)
{
    const double expected = static_cast<double>(kDrawReplications) / kDrawBins;
    double sum = 0.0;
    for (const int count : histogram)
        sum += (count - expected) * (count - expected) / expected;
    return sum;
}

int RankAmongThinned(const FitChain& chain, int samples, int column, double truth)
{
    int rank = 0;
    for (int draw = 1; draw <= kDrawThinnedDraws; ++draw)
        rank +=
            chain.draws[static_cast<std::size_t>(column * samples + draw * kDrawThin - 1)] < truth
                ? 1
                : 0;
    return rank;
}

DrawCalibrationResult CalibrateDraws(const DrawCalibration& c)
{
    constexpr double kPriorSd = 1.5;
    FitSettings settings;
    settings.link = c.link;
    settings.focal = c.focal;
    settings.warmup = 100;
    settings.samples = kDrawThinnedDraws * kDrawThin;
    const int strengths = kDrawIndividuals - (c.focal ? 1 : 0);
    const int firstSampled = c.focal == 1 ? 1 : 0; // its individual, 0-based
    std::array<int, kDrawBins> strengthRanks{};
    std::array<int, kDrawBins> termRanks{};
    std::int64_t draws = 0;
    for (int r = 0; r < kDrawReplications; ++r) {
        RandomStream random(RandomStream::StreamSeed(2031, static_cast<std::uint64_t>(r)));
        std::vector<double> d(kDrawIndividuals);
        double term = 0.0;
        ContestTable table;
        do {
            for (int i = 0; i < kDrawIndividuals; ++i)
                d[static_cast<std::size_t>(i)] =
                    c.focal == i + 1 ? 0.0 : kPriorSd * random.Normal();
            term = c.link == LinkFunction::Logit
                       ? std::exp(c.logShift + random.Normal())
                       : std::exp(c.logShift) * std::fabs(random.Normal());
            table = testing_support::SimulateContestsWithDraws(d, kDrawIndividuals, kDrawContests,
                                                               c.link, term, random);
        } while (table.draws == 0);
        draws += table.draws;
        const FitChain chain = RunChain(
            table, settings, RandomStream::StreamSeed(1970, static_cast<std::uint64_t>(r)));
        ++strengthRanks[static_cast<std::size_t>(RankAmongThinned(
            chain, settings.samples, 0, d[static_cast<std::size_t>(firstSampled)]))];
        ++termRanks[static_cast<std::size_t>(
            RankAmongThinned(chain, settings.samples, strengths, term))];
    }
    return {ChiSquareOf(strengthRanks), ChiSquareOf(termRanks),
            static_cast<double>(draws) / (double{kDrawReplications} * kDrawContests)};
}

class CalibratedDrawFit : public testing::TestWithParam<DrawCalibration>
{
};

TEST_P(CalibratedDrawFit, RanksOfTheTrueStrengthAndDrawTermAreUniform)
{
    const DrawCalibrationResult result = CalibrateDraws(GetParam());
    EXPECT_LT(result.strength, kDrawChiSquareLimit);
    EXPECT_LT(result.drawTerm, kDrawChiSquareLimit);
    RecordProperty("strengthChiSquare", std::to_string(result.strength));
    RecordProperty("drawTermChiSquare", std::to_string(result.drawTerm));
    RecordProperty("drawShare", std::to_string(result.drawShare));
}

INSTANTIATE_TEST_SUITE_P(
    FitCalibrationWithDraws, CalibratedDrawFit,
    testing::Values(DrawCalibration{"Logit", LinkFunction::Logit, std::nullopt},
                    DrawCalibration{"Probit", LinkFunction::Probit, std::nullopt},
                    DrawCalibration{"LogitFocal", LinkFunction::Logit, 1},
                    DrawCalibration{"ProbitFocal", LinkFunction::Probit, 1}),
    [](const testing::TestParamInfo<DrawCalibration>& row) { return row.param.name; });

// The check has power: data whose nu or theta comes from a prior shifted
// up by a factor e^1.5 rank their true values above the fit's draws.
TEST(FitCalibrationWithDraws, DrawTermFromAnotherPriorIsDetected)
{
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
        const double statistic =
            CalibrateDraws(DrawCalibration{"Shifted", link, std::nullopt, 1.5}).drawTerm;
        EXPECT_GT(statistic, kDrawChiSquareLimit) << LinkName(link);
        RecordProperty(std::string(LinkName(link)) + "ChiSquare", std::to_string(statistic));
    }
}

} // namespace
} // namespace tallymere
