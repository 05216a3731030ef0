#include "fit/FitSummary.h"

#include "common/RandomStream.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace tallymere
{
namespace
{

// Four chains of an AR(1) series x' = phi x + sqrt(1 - phi^2) e, started in
// its stationary law (mean `shift[k]` for chain k); its ESS per draw is
// (1 - phi) / (1 + phi).
std::vector<std::vector<double>> Autoregressive(double phi, int length,
                                                const std::vector<double>& shift)
{
    RandomStream random(77);
    std::vector<std::vector<double>> chains;
    for (const double mean : shift) {
        double x = random.Normal();
        chains.emplace_back();
        for (int s = 0; s < length; ++s) {
            x = phi * x + std::sqrt(1.0 - phi * phi) * random.Normal();
            chains.back().push_back(mean + x);
        }
    }
    return chains;
}

TEST(FitSummary, EssAndRhatOfSeriesWithKnownAnswers)
{
    const struct {
        const char* name;
        double phi;
        std::vector<double> shift;
        double ess;          // expected, of 4 x 5000 draws
        double essTolerance; // relative
        double rhatBelow, rhatAbove;
    } cases[] = {
        {"independent draws", 0.0, {0, 0, 0, 0}, 20000, 0.1, 1.01, 0.99},
        {"autocorrelated 0.9", 0.9, {0, 0, 0, 0}, 20000 * 0.1 / 1.9, 0.25, 1.02, 0.99},
        {"one chain elsewhere", 0.0, {0, 0, 0, 3}, -1, 0, 10.0, 1.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvergenceFigures figures = FitConvergence(Autoregressive(c.phi, 5000, c.shift));
        if (c.ess > 0) {
            EXPECT_NEAR(figures.bulkEss, c.ess, c.essTolerance * c.ess);
        }
        EXPECT_LT(figures.rhat, c.rhatBelow);
        EXPECT_GT(figures.rhat, c.rhatAbove);
    }
}

TEST(FitSummary, MeanAndSdOverAllChainsPerColumn)
{
    FitResult fit;
    fit.individualOfColumn = {2, 5};
    fit.samples = 4;
    fit.chains = {{{1, 2, 3, 4, 10, 10, 10, 11}}, {{5, 6, 7, 8, 10, 12, 10, 10}}};
    const std::vector<ColumnSummary> summary = SummarizeFit(fit);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0].individual, 2);
    EXPECT_EQ(summary[1].individual, 5);
    EXPECT_DOUBLE_EQ(summary[0].mean, 4.5);
    EXPECT_DOUBLE_EQ(summary[0].sd, std::sqrt(42.0 / 7.0)); // sum of squares about 4.5 is 42
    EXPECT_DOUBLE_EQ(summary[1].mean, 10.375);
    EXPECT_NEAR(summary[1].sd, std::sqrt(3.875 / 7.0), 1e-12);
    EXPECT_FALSE(SummarizeDrawTerm(fit));

    // A draw term's column is summarized apart, after the strengths'.
    fit.individualOfColumn = {2};
    fit.drawTerm = DrawTermKind::Theta;
    EXPECT_EQ(SummarizeFit(fit).size(), 1u);
    const std::optional<ColumnSummary> term = SummarizeDrawTerm(fit);
    ASSERT_TRUE(term);
    EXPECT_EQ(term->individual, 0);
    EXPECT_DOUBLE_EQ(term->mean, 10.375);
    EXPECT_NEAR(term->sd, std::sqrt(3.875 / 7.0), 1e-12);
}

} // namespace
} // namespace tallymere
