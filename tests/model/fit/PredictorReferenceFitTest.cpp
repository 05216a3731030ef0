// A fit with predictors against long JAGS runs of the same model
// (fixtures/predictor-fit, made by make-reference.sh there): 20 simulated
// individuals with 300 contests and 2 more with traits only; two numeric
// traits and a three-level text trait. Every strength, coefficient and
// sigma must agree in posterior mean and sd within Monte Carlo error.

#include "MiniCsv.h"
#include "TempFolder.h"
#include "fit/DominanceFit.h"
#include "fit/PredictorDesign.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

const std::string kPredictorFitFixtures = std::string(TALLYMERE_MODEL_FIXTURES) + "/predictor-fit/";

// The traits file split as the reader splits it (it has no quoted line
// breaks, so record k is on line k + 1).
PredictorCells ReadCells(const std::string& path)
{
    const test::CsvRows rows = test::ParseCsv(test::ReadAll(path));
    PredictorCells cells;
    cells.header = rows.at(0);
    for (std::size_t r = 1; r < rows.size(); ++r)
        cells.records.push_back({static_cast<int>(r) + 1, rows[r]});
    return cells;
}

struct Summary {
    double mean = 0.0;
    double meanError = 0.0;
    double sd = 0.0;
    double sdError = 0.0;
};

std::map<std::string, Summary> ReadReference(const std::string& path)
{
    const test::CsvRows rows = test::ParseCsv(test::ReadAll(path));
    std::map<std::string, Summary> summaries;
    for (std::size_t r = 1; r < rows.size(); ++r)
        summaries[rows[r].at(0)] = {std::stod(rows[r].at(1)), std::stod(rows[r].at(2)),
                                    std::stod(rows[r].at(3)), std::stod(rows[r].at(4))};
    return summaries;
}

double MeanAndError(const std::vector<double>& values, double& error)
{
    const auto k = static_cast<double>(values.size());
    double mean = 0.0;
    for (const double v : values)
        mean += v / k;
    double spread = 0.0;
    for (const double v : values)
        spread += (v - mean) * (v - mean);
    error = std::sqrt(spread / (k - 1) / k);
    return mean;
}

// The reference's summary of one column of our fit: batch means over 50
// batches per chain, the sd's error by the delta method.
Summary Summarize(const FitResult& fit, int column)
{
    constexpr int kBatches = 50;
    const int length = fit.samples / kBatches;
    double overall = 0.0;
    for (int c = 0; c < static_cast<int>(fit.chains.size()); ++c)
        for (int s = 0; s < fit.samples; ++s)
            overall += fit.Draw(c, column, s);
    overall /= static_cast<double>(fit.chains.size()) * fit.samples;
    std::vector<double> means, squares;
    for (int c = 0; c < static_cast<int>(fit.chains.size()); ++c)
        for (int b = 0; b < kBatches; ++b) {
            double sum = 0.0, sumSquares = 0.0;
            for (int s = b * length; s < (b + 1) * length; ++s) {
                const double x = fit.Draw(c, column, s);
                sum += x;
                sumSquares += (x - overall) * (x - overall);
            }
            means.push_back(sum / length);
            squares.push_back(sumSquares / length);
        }
    Summary summary;
    summary.mean = MeanAndError(means, summary.meanError);
    double varianceError = 0.0;
    summary.sd = std::sqrt(MeanAndError(squares, varianceError));
    summary.sdError = varianceError / (2.0 * summary.sd);
    return summary;
}

// Our column of a reference variable: d[k], beta[k] or sigma.
int ColumnOf(const FitResult& fit, const std::string& variable)
{
    if (variable == "sigma")
        return fit.SigmaColumn();
    const int number = std::stoi(variable.substr(variable.find('[') + 1));
    return variable.rfind("beta[", 0) == 0 ? fit.CoefficientColumn(number - 1) : number - 1;
}

struct PredictorReferenceCase {
    const char* name;
    LinkFunction link;
    const char* reference;
};

class PredictorFitAgreesWithReference : public testing::TestWithParam<PredictorReferenceCase>
{
};

TEST_P(PredictorFitAgreesWithReference, MeansAndSdsWithinMonteCarloError)
{
    const PredictorReferenceCase& c = GetParam();
    const ContestTable table = ReadContestTableFile(kPredictorFitFixtures + "contests.csv");
    const PredictorDesign design =
        BuildPredictorDesign(ReadCells(kPredictorFitFixtures + "traits.csv"), table.names);
    ASSERT_EQ(design.WithoutContests(), 2);
    FitSettings settings;
    settings.link = c.link;
    settings.predictors = design.predictors;
    settings.samples = 10000;
    settings.seed = 2021;
    const FitResult fit = RunFit(table, settings);
    const std::map<std::string, Summary> reference =
        ReadReference(kPredictorFitFixtures + c.reference);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(fit.ParameterColumns()));
    for (const auto& [variable, expected] : reference) {
        const Summary ours = Summarize(fit, ColumnOf(fit, variable));
        // 5 combined standard errors
        EXPECT_NEAR(ours.mean, expected.mean, 5.0 * std::hypot(ours.meanError, expected.meanError))
            << variable << " mean";
        EXPECT_NEAR(ours.sd, expected.sd, 5.0 * std::hypot(ours.sdError, expected.sdError))
            << variable << " sd";
    }
}

INSTANTIATE_TEST_SUITE_P(
    PredictorReferenceFit, PredictorFitAgreesWithReference,
    testing::Values(PredictorReferenceCase{"Logit", LinkFunction::Logit, "logit.summary.csv"},
                    PredictorReferenceCase{"Probit", LinkFunction::Probit, "probit.summary.csv"}),
    [](const testing::TestParamInfo<PredictorReferenceCase>& row) { return row.param.name; });

} // namespace
} // namespace tallymere
