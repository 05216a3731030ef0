// The dynamic fit against long Stan runs of the same model
// (fixtures/dynamic-reference, made by make-reference.sh there) on three
// simulated dated sequences cut into weeks: logit without draws, logit with
// draws and a presence table with gaps, probit with draws. tau, nu or
// theta, and every d[i,k] must agree in posterior mean and sd within Monte
// Carlo error. The data go through the program's own readers, periods and
// presence, so a wrong period or a strength in the wrong place shows too.

#include "MiniCsv.h"
#include "TempFolder.h"
#include "fit/DynamicFit.h"
#include "input/ContestTable.h"
#include "timeline/Periods.h"
#include "timeline/Presence.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

const std::string kDynamicReferenceFixtures =
    std::string(TALLYMERE_MODEL_FIXTURES) + "/dynamic-reference/";

// The model's data from a dated table: its weeks, presence by week (from
// the presence table when there is one) and each contest in its week.
DynamicData DynamicDataOfWeeks(const ContestTable& table, const Presence* presence)
{
    const PeriodGrid grid = MakePeriods(table, ParsePeriodLength("week"));
    const PeriodPresence byPeriod = PresenceByPeriod(table, grid, presence);
    DynamicData data;
    data.individuals = table.Individuals();
    data.periods = grid.Count();
    data.present = byPeriod.present;
    for (const SequencedContest& row : table.sequence)
        data.contests.push_back(
            {row.winner, row.loser, grid.PeriodOfDay(row.day), row.count, row.draw});
    return data;
}

struct ReferenceSummary {
    double mean = 0.0;
    double meanError = 0.0;
    double sd = 0.0;
    double sdError = 0.0;
};

std::map<std::string, ReferenceSummary> ReadDynamicReference(const std::string& path)
{
    const test::CsvRows rows = test::ParseCsv(test::ReadAll(path));
    std::map<std::string, ReferenceSummary> summaries;
    for (std::size_t r = 1; r < rows.size(); ++r)
        summaries[rows[r].at(0)] = {std::stod(rows[r].at(1)), std::stod(rows[r].at(2)),
                                    std::stod(rows[r].at(3)), std::stod(rows[r].at(4))};
    return summaries;
}

double MeanWithError(const std::vector<double>& values, double& error)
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

// One column of our fit summarised as the reference is: batch means over 50
// batches per chain, the sd's error by the delta method.
ReferenceSummary SummarizeDynamicColumn(const DynamicResult& fit, int column)
{
    constexpr int kBatches = 50;
    const int length = fit.samples / kBatches;
    const auto chains = static_cast<int>(fit.chains.size());
    double overall = 0.0;
    for (int c = 0; c < chains; ++c)
        for (int s = 0; s < fit.samples; ++s)
            overall += fit.Draw(c, column, s);
    overall /= static_cast<double>(chains) * fit.samples;
    std::vector<double> means, squares;
    for (int c = 0; c < chains; ++c)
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
    ReferenceSummary summary;
    summary.mean = MeanWithError(means, summary.meanError);
    double varianceError = 0.0;
    summary.sd = std::sqrt(MeanWithError(squares, varianceError));
    summary.sdError = varianceError / (2.0 * summary.sd);
    return summary;
}

// Our column of a reference variable: d[i,k], tau, nu or theta; none when
// the fit has no such variable (which fails the test).
std::optional<int> DynamicColumnOf(const DynamicResult& fit, const std::string& variable)
{
    if (variable == "tau")
        return fit.TauColumn();
    if (variable == "nu")
        return fit.drawTerm == DrawTermKind::Nu ? std::optional(fit.DrawTermColumn()) : std::nullopt;
    if (variable == "theta")
        return fit.drawTerm == DrawTermKind::Theta ? std::optional(fit.DrawTermColumn())
                                                   : std::nullopt;
    for (int c = 0; c < fit.StrengthColumns(); ++c) {
        const auto [i, k] = fit.strengthOfColumn[static_cast<std::size_t>(c)];
        if (variable == "d[" + std::to_string(i) + "," + std::to_string(k) + "]")
            return c;
    }
    return std::nullopt;
}

struct DynamicReferenceCase {
    const char* name; // the fixture's folder
    LinkFunction link;
    bool withPresence;
};

// The case's folder in the test's name and its failures.
void PrintTo(const DynamicReferenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class DynamicFitAgreesWithStan : public testing::TestWithParam<DynamicReferenceCase>
{
};

TEST_P(DynamicFitAgreesWithStan, MeansAndSdsWithinMonteCarloError)
{
    const DynamicReferenceCase& c = GetParam();
    const std::string folder = kDynamicReferenceFixtures + c.name + "/";
    const ContestTable table = ReadContestTableFile(folder + "contests.csv");
    std::optional<Presence> presence;
    if (c.withPresence)
        presence = ReadPresenceFile(folder + "presence.csv", table);
    const DynamicData data = DynamicDataOfWeeks(table, presence ? &*presence : nullptr);
    DynamicSettings settings;
    settings.link = c.link;
    settings.samples = 10000;
    settings.seed = 3131;
    const DynamicResult fit = RunDynamicFit(data, settings);

    const std::map<std::string, ReferenceSummary> reference =
        ReadDynamicReference(folder + "summary.csv");
    // Every variable of the fit is in the reference, and no other.
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(fit.Columns()));
    for (const auto& [variable, expected] : reference) {
        const std::optional<int> column = DynamicColumnOf(fit, variable);
        ASSERT_TRUE(column) << variable << " is not a variable of the fit";
        const ReferenceSummary ours = SummarizeDynamicColumn(fit, *column);
        // 5 combined standard errors
        EXPECT_NEAR(ours.mean, expected.mean, 5.0 * std::hypot(ours.meanError, expected.meanError))
            << variable << " mean";
        EXPECT_NEAR(ours.sd, expected.sd, 5.0 * std::hypot(ours.sdError, expected.sdError))
            << variable << " sd";
    }
}

INSTANTIATE_TEST_SUITE_P(
    DynamicReferenceFit, DynamicFitAgreesWithStan,
    testing::Values(DynamicReferenceCase{"logit", LinkFunction::Logit, false},
                    DynamicReferenceCase{"logit-draws", LinkFunction::Logit, true},
                    DynamicReferenceCase{"probit-draws", LinkFunction::Probit, false}),
    [](const testing::TestParamInfo<DynamicReferenceCase>& row) {
        std::string name = row.param.name;
        std::erase(name, '-');
        return name;
    });

} // namespace
} // namespace tallymere
