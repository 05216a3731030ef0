// Rank probabilities of fits of two small tables against long JAGS runs of
// the same model (fixtures/reference-fit, made by make-reference.sh there):
// the journal citation table of Stigler (1994, Statistical Science 9:94), as
// Agresti (2002, Categorical Data Analysis, p. 448) gives it, and a small
// made-up table of five individuals with sparse, partly circular contests.
// The citation table holds thousands of contests, so its posterior is narrow
// and a short fit suffices (and each sweep costs one draw per contest).

#include "fit/DominanceFit.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

const std::string kReferenceFitFixtures = std::string(TALLYMERE_MODEL_FIXTURES) + "/reference-fit/";

// probability[i][r]: individual i + 1 at rank r + 1 (rank 1 the strongest).
struct RankTable {
    std::vector<std::vector<double>> probability;
    std::vector<std::vector<double>> error;
};

RankTable ReadReference(const std::string& path, int n)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    RankTable table{
        std::vector(static_cast<std::size_t>(n), std::vector(static_cast<std::size_t>(n), -1.0)),
        std::vector(static_cast<std::size_t>(n), std::vector(static_cast<std::size_t>(n), 0.0))};
    std::string line;
    std::getline(file, line); // header
    while (std::getline(file, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::size_t individual = 0, rank = 0;
        double probability = 0.0, error = 0.0;
        fields >> individual >> rank >> probability >> error;
        table.probability[individual - 1][rank - 1] = probability;
        table.error[individual - 1][rank - 1] = error;
    }
    return table;
}

// The same table from a fit, computed here straight from the draws: in each
// draw the individuals are sorted by strength, largest first. Standard
// errors by batch means (50 batches per chain).
RankTable RanksOfFit(const FitResult& fit)
{
    const auto n = static_cast<std::size_t>(fit.Columns());
    constexpr int kBatches = 50;
    const int size = fit.samples / kBatches;
    std::vector<std::vector<std::vector<double>>> batches;
    for (int c = 0; c < static_cast<int>(fit.chains.size()); ++c)
        for (int b = 0; b < kBatches; ++b) {
            std::vector<std::vector<double>> counts(n, std::vector<double>(n, 0.0));
            for (int s = b * size; s < (b + 1) * size; ++s) {
                std::vector<int> order(n);
                std::iota(order.begin(), order.end(), 0);
                std::sort(order.begin(), order.end(),
                          [&](int x, int y) { return fit.Draw(c, x, s) > fit.Draw(c, y, s); });
                for (std::size_t rank = 0; rank < n; ++rank)
                    counts[static_cast<std::size_t>(order[rank])][rank] += 1.0 / size;
            }
            batches.push_back(counts);
        }
    RankTable table{std::vector(n, std::vector(n, 0.0)), std::vector(n, std::vector(n, 0.0))};
    const auto k = static_cast<double>(batches.size());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t r = 0; r < n; ++r) {
            double mean = 0.0;
            for (const auto& batch : batches)
                mean += batch[i][r] / k;
            double spread = 0.0;
            for (const auto& batch : batches)
                spread += (batch[i][r] - mean) * (batch[i][r] - mean);
            table.probability[i][r] = mean;
            table.error[i][r] = std::sqrt(spread / (k - 1) / k);
        }
    return table;
}

struct ReferenceCase {
    const char* name;
    const char* table;
    LinkFunction link;
    const char* reference;
    int samples; // per chain
    int warmup;
};

class AgreesWithReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(AgreesWithReference, RankProbabilitiesWithinMonteCarloError)
{
    const ReferenceCase& c = GetParam();
    const ContestTable table = ReadContestTableFile(kReferenceFitFixtures + c.table);
    FitSettings settings;
    settings.link = c.link;
    settings.samples = c.samples;
    settings.warmup = c.warmup;
    settings.seed = 1994;
    const RankTable ours = RanksOfFit(RunFit(table, settings));
    const RankTable reference =
        ReadReference(kReferenceFitFixtures + c.reference, table.Individuals());
    for (std::size_t i = 0; i < ours.probability.size(); ++i)
        for (std::size_t r = 0; r < ours.probability.size(); ++r) {
            // 5 combined standard errors, and 0.002 for the error of the
            // error estimates when a probability is nearly 0 or 1.
            const double allowed =
                5.0 * std::hypot(ours.error[i][r], reference.error[i][r]) + 0.002;
            EXPECT_NEAR(ours.probability[i][r], reference.probability[i][r], allowed)
                << "individual " << i + 1 << " at rank " << r + 1;
        }
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceFit, AgreesWithReference,
    testing::Values(ReferenceCase{"CitationsLogit", "citations.csv", LinkFunction::Logit,
                                  "citations-logit.ranks.csv", 500, 200},
                    ReferenceCase{"CitationsProbit", "citations.csv", LinkFunction::Probit,
                                  "citations-probit.ranks.csv", 500, 200},
                    ReferenceCase{"FiveLogit", "five.csv", LinkFunction::Logit,
                                  "five-logit.ranks.csv", 25000, 500},
                    ReferenceCase{"FiveProbit", "five.csv", LinkFunction::Probit,
                                  "five-probit.ranks.csv", 25000, 500}),
    [](const testing::TestParamInfo<ReferenceCase>& row) { return row.param.name; });

} // namespace
} // namespace tallymere
