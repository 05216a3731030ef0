// The dynamic fit against long Stan runs of the same model
// (fixtures/dynamic-reference, made by make-reference.sh there) on three
// simulated dated sequences cut into weeks: logit without draws, logit with
// draws and a presence table with gaps, probit with draws. tau, nu or
// theta, and every d[i,k] must agree in posterior mean and sd within Monte
// Carlo error. The data go through the program's own readers, periods and
// presence, so a wrong period or a strength in the wrong place shows too.

#include "ReferenceSummaries.h"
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

// One column of our fit summarised as the reference is.
test::ReferenceSummary SummarizeDynamicColumn(const DynamicResult& fit, int column)
{
    return test::BatchMeansSummary(static_cast<int>(fit.chains.size()), fit.samples,
                                   [&](int c, int s) { return fit.Draw(c, column, s); });
}

// Our column of a reference variable: d[i,k], tau, nu or theta; none when
// the fit has no such variable (which fails the test).
std::optional<int> DynamicColumnOf(const DynamicResult& fit, const std::string& variable)
{
    if (variable == "tau")
        return fit.TauColumn();
    if (variable == "nu")
        return fit.drawTerm == DrawTermKind::Nu ? std::optional(fit.DrawTermColumn())
                                                : std::nullopt;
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

    const std::map<std::string, test::ReferenceSummary> reference =
        test::ReadReferenceSummaries(folder + "summary.csv");
    // Every variable of the fit is in the reference, and no other.
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(fit.Columns()));
    for (const auto& [variable, expected] : reference) {
        const std::optional<int> column = DynamicColumnOf(fit, variable);
        ASSERT_TRUE(column) << variable << " is not a variable of the fit";
        const test::ReferenceSummary ours = SummarizeDynamicColumn(fit, *column);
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
