// R-hat and effective sample sizes against the figures R's posterior package
// (1.4.0) gives on the same chains: fixtures/diagnostics/make_reference.R
// made both files, and says how.
#include "analysis/Diagnostics.h"

#include "DiagnosticsFixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::kDiagnosticsFixtures;

std::vector<std::vector<std::string>> HeaderlessRows(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(file, line); // header
    while (std::getline(file, line)) {
        std::vector<std::string>& row = rows.emplace_back();
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ','))
            row.push_back(field);
    }
    return rows;
}

std::optional<double> Figure(const std::string& text)
{
    if (text == "NA")
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

void ExpectFigure(const char* what, std::optional<double> actual, std::optional<double> expected)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value())
        << (actual ? std::to_string(*actual) : "NA");
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-6 * std::abs(*expected));
    }
}

// Cases: well and badly mixed chains, a single chain of odd length, ties,
// heavy tails, an antithetic chain (the capped ESS), an indicator series, too
// few draws for an ESS, and constant draws.
TEST(DiagnosticsTest, MatchesThePosteriorPackage)
{
    const auto cases = test::ReadFixtureChains();
    const auto reference = HeaderlessRows(kDiagnosticsFixtures + "reference.csv");
    ASSERT_EQ(reference.size(), 10u);
    for (const auto& row : reference) {
        SCOPED_TRACE(row.at(0));
        const Chains chains = test::ChainViews(cases.at(row.at(0)));
        ExpectFigure("rhat", RankNormalizedRhat(chains), Figure(row.at(1)));
        ExpectFigure("ess_bulk", BulkEss(chains), Figure(row.at(2)));
        ExpectFigure("ess_tail", TailEss(chains), Figure(row.at(3)));
        ExpectFigure("ess_mean", MeanEss(chains), Figure(row.at(4)));
        ExpectFigure("mcse_mean", MeanMcse(chains), Figure(row.at(5)));
    }
}

// The indicator case's chains pooled one after another.
TEST(DiagnosticsTest, IndicatorErrorOfPooledSamples)
{
    const auto chains = test::ReadFixtureChains().at("indicator");
    std::vector<std::uint8_t> shows;
    std::vector<std::int32_t> lengths;
    for (const auto& chain : chains) {
        for (const double x : chain)
            shows.push_back(static_cast<std::uint8_t>(x));
        lengths.push_back(static_cast<std::int32_t>(chain.size()));
    }
    const IndicatorError error = IndicatorMonteCarloError(shows, lengths);
    ExpectFigure("ess", error.ess, MeanEss(test::ChainViews(chains)));
    ExpectFigure("mcse", error.mcse, MeanMcse(test::ChainViews(chains)));
    ASSERT_TRUE(error.ess.has_value());

    lengths.back() -= 1;
    lengths.front() += 1;
    EXPECT_FALSE(IndicatorMonteCarloError(shows, lengths).ess);
    const std::vector<std::uint8_t> always(shows.size(), 1);
    EXPECT_FALSE(IndicatorMonteCarloError(always, {200, 200, 200, 200}).mcse);
}

TEST(DiagnosticsTest, CsvRowsReadBackAsTheSameFigures)
{
    const double rhat = 1.0 + 1.0 / 3.0;
    const std::string csv = DiagnosticsCsv(
        {{"d[1]", rhat, 812.5, 1e-300}, {"a[1,2]", std::nullopt, 3.0, std::nullopt}});
    EXPECT_EQ(csv, "variable,rhat,ess_bulk,ess_tail\n"
                   "d[1],1.3333333333333333,812.5,1e-300\n"
                   "\"a[1,2]\",NA,3,NA\n");
    EXPECT_EQ(std::strtod("1.3333333333333333", nullptr), rhat);
}

ChosenDraws TwoVariables(std::vector<std::vector<double>>& first,
                         std::vector<std::vector<double>>& second)
{
    ChosenDraws chosen;
    chosen.names = {"d[1]", "d[2]"};
    for (std::size_t c = 0; c < first.size(); ++c) {
        chosen.chains.push_back({first[c], second[c]});
        chosen.chainNumbers.push_back(static_cast<int>(c) + 1);
    }
    return chosen;
}

TEST(DiagnosticsTest, DiagnoseGivesEachVariableInOrder)
{
    const auto cases = test::ReadFixtureChains();
    auto wellMixed = cases.at("well_mixed");
    auto constant = cases.at("well_mixed");
    for (auto& chain : constant)
        std::fill(chain.begin(), chain.end(), 2.0);
    const Diagnosis diagnosis = Diagnose(TwoVariables(wellMixed, constant));
    EXPECT_EQ(diagnosis.note, "");
    const std::vector<VariableDiagnostics>& diagnostics = diagnosis.variables;
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0].name, "d[1]");
    EXPECT_EQ(diagnostics[0].rhat, RankNormalizedRhat(test::ChainViews(wellMixed)));
    EXPECT_EQ(diagnostics[0].essTail, TailEss(test::ChainViews(wellMixed)));
    EXPECT_EQ(diagnostics[1].name, "d[2]");
    EXPECT_FALSE(diagnostics[1].rhat || diagnostics[1].essBulk || diagnostics[1].essTail);
}

TEST(DiagnosticsTest, ChainsOfDifferentLengthsAreRefused)
{
    std::vector<std::vector<double>> first = {{1, 2, 3, 4}, {1, 2, 3}};
    std::vector<std::vector<double>> second = first;
    ChosenDraws chosen = TwoVariables(first, second);
    chosen.chainNumbers = {1, 3};
    const Diagnosis diagnosis = Diagnose(chosen);
    EXPECT_TRUE(diagnosis.variables.empty());
    EXPECT_EQ(diagnosis.note,
              "Chain 3 has 3 draws; chain 1 has 4. The diagnostics need chains of equal "
              "length.");
}

// A cancel stops the diagnostics between variables; an uncancelled control
// changes nothing.
TEST(DiagnosticsTest, ACancelStopsTheDiagnostics)
{
    auto first = test::ReadFixtureChains().at("well_mixed");
    auto second = first;
    const ChosenDraws chosen = TwoVariables(first, second);
    WorkControl cancelled;
    cancelled.Cancel();
    EXPECT_THROW(Diagnose(chosen, &cancelled), WorkCancelled);
    const WorkControl running;
    const Diagnosis followed = Diagnose(chosen, &running);
    const Diagnosis plain = Diagnose(chosen);
    ASSERT_EQ(followed.variables.size(), 2u);
    EXPECT_EQ(followed.variables[1].rhat, plain.variables[1].rhat);
    EXPECT_EQ(followed.variables[1].essTail, plain.variables[1].essTail);
}

} // namespace
} // namespace tallymere
