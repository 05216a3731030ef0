// A fit with predictors against long JAGS runs of the same model
// (fixtures/predictor-fit, made by make-reference.sh there): 20 simulated
// individuals with 300 contests and 2 more with traits only; two numeric
// traits and a three-level text trait. Every strength, coefficient and
// sigma must agree in posterior mean and sd within Monte Carlo error.

#include "MiniCsv.h"
#include "ReferenceSummaries.h"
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

// The reference's summary of one column of our fit.
test::ReferenceSummary Summarize(const FitResult& fit, int column)
{
    return test::BatchMeansSummary(static_cast<int>(fit.chains.size()), fit.samples,
                                   [&](int c, int s) { return fit.Draw(c, column, s); });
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
    const std::map<std::string, test::ReferenceSummary> reference =
        test::ReadReferenceSummaries(kPredictorFitFixtures + c.reference);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(fit.ParameterColumns()));
    for (const auto& [variable, expected] : reference) {
        const test::ReferenceSummary ours = Summarize(fit, ColumnOf(fit, variable));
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
