// The effects table against a slow reference written from its definitions
// (the mean, the n - 1 sd, R's type-7 quantiles and the share above 0 of
// the pooled draws), and its ESS and R-hat against the figures R's
// posterior package gives for the same chains (fixtures/diagnostics, made
// by make_reference.R there).
#include "fit/Effects.h"

#include "DiagnosticsFixture.h"
#include "MiniCsv.h"
#include "MiniJson.h"
#include "TempFolder.h"
#include "fit/EffectsFormats.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::ChainValues;
using test::kDiagnosticsFixtures;

// Both figures are optional because the reference table holds NA where there is none, and a
// missing figure has to be matched by a missing one in the effects table.
struct PackageFigures {
    std::optional<double> rhat;
    std::optional<double> essBulk;
};

// The key is the first column, the same case name that picks the chains from ReadFixtureChains, so
// one name gives both a case's draws and its figures. The other columns are read by position,
// R-hat before ESS.
std::map<std::string, PackageFigures> ReadPackageFigures()
{
    std::map<std::string, PackageFigures> figures;
    const auto figure = [](const std::string& text) {
        return text == "NA" ? std::nullopt : std::optional<double>(std::stod(text));
    };
    const test::CsvRows rows =
        test::ParseCsv(test::ReadAll(kDiagnosticsFixtures + "reference.csv"));
    // Row 0 is passed over as the heading. A row that is too short makes at() throw, so a damaged
    // table stops the test.
    for (std::size_t r = 1; r < rows.size(); ++r)
        figures[rows[r].at(0)] = {figure(rows[r].at(1)), figure(rows[r].at(2))};
    return figures;
}

// The reference row: each figure straight from its definition.
struct ReferenceRow {
    double mean, sd, lower, upper, lower50, upper50, pPositive;
};

// The draws are taken by value, so sorting leaves the caller's order alone. They must not be
// empty, and p lies in 0..1. For draws 1, 2, 3, 4 and p = 0.25, h is 0.75, low is 0 and high is 1,
// which gives 1 + 0.75 * (2 - 1) = 1.75.
double Type7Quantile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    const double h = (static_cast<double>(sorted.size()) - 1.0) * p; // 0-based
    const auto low = static_cast<std::size_t>(std::floor(h));
    // With a single draw, or with p = 1, low is already the last index, and low + 1 would read
    // past the end.
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (h - std::floor(h)) * (sorted[high] - sorted[low]);
}

ReferenceRow Reference(const ChainValues& chains)
{
    std::vector<double> all;
    for (const auto& chain : chains)
        all.insert(all.end(), chain.begin(), chain.end());
    // Where long double is wider than double, summing in it keeps the reference's own rounding
    // well below the 1e-12 that ExpectNear allows.
    long double sum = 0.0L;
    int positive = 0;
    for (const double x : all) {
        sum += x;
        // Strictly above 0, so the zeros of an indicator series do not count: draws 0, 0, 1, 1
        // give a share of 0.5.
        positive += x > 0.0 ? 1 : 0;
    }
    const auto n = static_cast<long double>(all.size());
    const long double mean = sum / n;
    long double squares = 0.0L;
    for (const double x : all)
        squares += (x - mean) * (x - mean);
    // The values fill ReferenceRow by position, so their order must follow its fields: the 95%
    // bounds come before the 50% bounds.
    return {static_cast<double>(mean),
            static_cast<double>(std::sqrt(squares / (n - 1.0L))),
            Type7Quantile(all, 0.025),
            Type7Quantile(all, 0.975),
            Type7Quantile(all, 0.25),
            Type7Quantile(all, 0.75),
            static_cast<double>(positive) / static_cast<double>(all.size())};
}

void ExpectNear(double actual, double expected, const char* what)
{
    // The tolerance is relative above 1 and absolute below it: 2e-11 for an expected 20, but 1e-12
    // for 0.001. A purely relative one would demand exact equality where 0 is expected.
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

void ExpectFigure(std::optional<double> actual, std::optional<double> expected, const char* what)
{
    // This must stop the helper on a mismatch, since *actual is read below. It returns from the
    // helper only, and the calling test goes on with its other figures.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-6 * std::fabs(*expected)) << what;
    }
}

TEST(Effects, EachFigureKeepsToItsDefinition)
{
    const std::map<std::string, ChainValues> cases = test::ReadFixtureChains();
    const std::map<std::string, PackageFigures> package = ReadPackageFigures();
    // Two fits of two coefficients each, a numeric term and a level: four
    // chains of 250 draws, then four of 200 (one an indicator series, whose
    // draws are 0 or 1). Sigma's chains are the first case's made positive.
    const std::vector<PredictorTerm> terms = {{"mass", "mass", "", 20.0, 4.0},
                                              {"sex=m", "sex", "m", NAN, NAN}};
    for (const auto& [first, second] :
         {std::pair{"well_mixed", "badly_mixed"}, std::pair{"heavy_tails", "indicator"}}) {
        const std::vector<std::string> names = {first, second};
        // Every value becomes at least 0.5, which is why sigma's share above 0 can be expected to
        // be exactly 1.
        ChainValues sigma = cases.at(first);
        for (auto& chain : sigma)
            for (double& x : chain)
                x = std::fabs(x) + 0.5;
        const EffectsTable table = ComputeEffects(
            terms, {test::ChainViews(cases.at(first)), test::ChainViews(cases.at(second))},
            test::ChainViews(sigma));

        // The rows are the terms in their given order, then sigma. The checks below index all
        // three, so a wrong count has to end the test here.
        ASSERT_EQ(table.rows.size(), 3u);
        EXPECT_EQ(table.chains, 4);
        // Draws are counted over all chains: 4 * 250 = 1000 for the first pair and 800 for the
        // second.
        EXPECT_EQ(table.draws, 4 * static_cast<std::int64_t>(sigma[0].size()));
        for (std::size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(names[k]);
            const EffectRow& row = table.rows[k];
            const ReferenceRow expected = Reference(cases.at(names[k]));
            EXPECT_EQ(row.term, terms[k].name);
            ExpectNear(row.mean, expected.mean, "mean");
            ExpectNear(row.sd, expected.sd, "sd");
            ExpectNear(row.lower, expected.lower, "q2.5");
            ExpectNear(row.upper, expected.upper, "q97.5");
            ExpectNear(row.lower50, expected.lower50, "q25");
            ExpectNear(row.upper50, expected.upper50, "q75");
            // Compared exactly, as the reference is one count divided by another, rounded once.
            EXPECT_EQ(row.pPositive, expected.pPositive);
            ExpectFigure(row.essBulk, package.at(names[k]).essBulk, "ess_bulk");
            ExpectFigure(row.rhat, package.at(names[k]).rhat, "rhat");
            // A numeric coefficient is per scaled unit, so the figure per original unit divides by
            // the scale: with mass's scale of 4, a mean of 0.8 becomes 0.2. The centre plays no
            // part. A level has no unit, so its figure must be absent.
            if (terms[k].IsLevel())
                EXPECT_FALSE(row.perUnitMean);
            else
                ExpectNear(row.perUnitMean.value(), expected.mean / terms[k].scale, "per unit");
        }
        // Sigma's ESS and R-hat are not compared, because the package's figures belong to the
        // chains before they were made positive.
        const EffectRow& sigmaRow = table.rows[2];
        EXPECT_EQ(sigmaRow.term, "sigma");
        ExpectNear(sigmaRow.mean, Reference(sigma).mean, "sigma mean");
        ExpectNear(sigmaRow.upper, Reference(sigma).upper, "sigma q97.5");
        EXPECT_EQ(sigmaRow.pPositive, 1.0);
        EXPECT_FALSE(sigmaRow.perUnitMean);
    }
}

TEST(Effects, ChainsOfDifferentLengthsOrTooFewDrawsHaveNoEssOrRhat)
{
    const std::vector<PredictorTerm> terms = {{"mass", "mass", "", 0.0, 1.0}};
    const ChainValues uneven = {{0.1, -0.2, 0.3, 0.4, -0.5, 0.6, 0.7, 0.8},
                                {0.2, 0.1, -0.3, 0.5, 0.6, -0.1, 0.9}};
    EffectsTable table =
        ComputeEffects(terms, {test::ChainViews(uneven)}, test::ChainViews(uneven));
    // Eight draws against seven: only the diagnostics go missing, while all 15 draws are still
    // pooled and counted.
    EXPECT_FALSE(table.rows[0].essBulk);
    EXPECT_FALSE(table.rows[0].rhat);
    EXPECT_EQ(table.draws, 15);
    const ChainValues one = {{0.25}};
    table = ComputeEffects(terms, {test::ChainViews(one)}, test::ChainViews(one));
    EXPECT_EQ(table.rows[0].mean, 0.25);
    // With one draw the n - 1 divisor is 0, so the sd is NaN, which equals nothing and needs
    // isnan. Every quantile is the draw itself.
    EXPECT_TRUE(std::isnan(table.rows[0].sd));
    EXPECT_EQ(table.rows[0].lower, 0.25);
    EXPECT_FALSE(table.rows[0].essBulk);
}

// Draws as a load of a fit's folder gives them: d, then beta and sigma.
Draws RegressionDraws(const ChainValues& beta1, const ChainValues& beta2, const ChainValues& sigma,
                      const std::vector<std::string>& names)
{
    Draws draws;
    // The order of names fixes what each slot below means, so there must be four of them, whatever
    // they are called.
    for (const std::string& name : names)
        draws.AddVariable(name);
    for (std::size_t c = 0; c < sigma.size(); ++c) {
        // A reference, so that the assignments fill the chain held in draws and not a copy.
        auto& values = draws.AddChain();
        values[0] = beta1[c]; // d[1], which the table ignores
        values[1] = beta1[c];
        values[2] = beta2[c];
        values[3] = sigma[c];
    }
    return draws;
}

TEST(Effects, FromLoadedDrawsAsFromTheChains)
{
    const std::map<std::string, ChainValues> cases = test::ReadFixtureChains();
    const ChainValues& beta1 = cases.at("well_mixed");
    const ChainValues& beta2 = cases.at("badly_mixed");
    const ChainValues& sigma = cases.at("badly_mixed");
    const std::vector<PredictorTerm> terms = {{"a", "a", "", 0.0, 1.0},
                                              {"b=x", "b", "x", NAN, NAN}};
    const EffectsTable direct = ComputeEffects(
        terms, {test::ChainViews(beta1), test::ChainViews(beta2)}, test::ChainViews(sigma));
    const EffectsTable loaded = EffectsOfDraws(
        RegressionDraws(beta1, beta2, sigma, {"d[1]", "beta[1]", "beta[2]", "sigma"}), terms);
    // Comparing the CSV text covers its figures at full precision in one step, with missing ones
    // as NA. The 50% bounds are not among its columns.
    EXPECT_EQ(EffectsCsv(loaded), EffectsCsv(direct));

    // The draws stay the same and only names and term count vary: no coefficients, coefficients
    // without sigma, two coefficients for one term, and the right count with a gap in the
    // numbering.
    const struct {
        std::vector<std::string> names;
        std::size_t terms;
        std::string message;
    } refused[] = {
        {{"d[1]", "d[2]", "d[3]", "deviance"},
         2,
         "The draws hold no beta[k] and sigma of a fit with predictors."},
        {{"d[1]", "beta[1]", "beta[2]", "tau"},
         2,
         "The draws hold no beta[k] and sigma of a fit with predictors."},
        {{"d[1]", "beta[1]", "beta[2]", "sigma"},
         1,
         "The draws hold 2 coefficients beta[k], but there are 1 terms."},
        {{"d[1]", "beta[1]", "beta[3]", "sigma"},
         2,
         "The draws' coefficients are not beta[1] .. beta[2]: \"beta[3]\" is not beta[2]."},
    };
    for (const auto& c : refused) {
        try {
            EffectsOfDraws(RegressionDraws(beta1, beta2, sigma, c.names),
                           std::vector<PredictorTerm>(c.terms, terms[0]));
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), c.message);
        }
    }
}

TEST(Effects, FormsGiveTheSameFigures)
{
    EffectsTable table;
    table.draws = 8000;
    table.chains = 4;
    // The values are chosen for the formats: a comma in a name needs quotes in CSV but not between
    // tabs, 0.1 + 0.2 shows whether all digits are kept, and sigma's row has three missing
    // figures.
    table.rows = {
        {"mass, g", 0.1 + 0.2, 0.5, -0.25, 1.0 / 3.0, 0.0, 0.5, 0.75, 812.5, 1.0123, 0.075},
        {"sigma", 1.5, 0.25, 1.0, 2.0, 1.25, 1.75, 1.0, std::nullopt, std::nullopt, std::nullopt}};
    EXPECT_EQ(EffectsCsv(table),
              "term,mean,sd,q2.5,q97.5,p_positive,ess_bulk,rhat,per_unit_mean\n"
              "\"mass, g\",0.30000000000000004,0.5,-0.25,0.3333333333333333,0.75,812.5,1.0123,"
              "0.075\n"
              "sigma,1.5,0.25,1,2,1,NA,NA,NA\n");
    EXPECT_EQ(EffectsTabSeparated(table),
              "term\tmean\tsd\tq2.5\tq97.5\tp_positive\tess_bulk\trhat\tper_unit_mean\n"
              "mass, g\t0.30000000000000004\t0.5\t-0.25\t0.3333333333333333\t0.75\t812.5\t1.0123\t"
              "0.075\n"
              "sigma\t1.5\t0.25\t1\t2\t1\tNA\tNA\tNA\n");
    // Parsed, not compared as text, so the layout is free while the numbers must read back as the
    // very same doubles.
    const test::Json json = test::JsonReader::Parse(EffectsJson(table));
    EXPECT_EQ(json["draws"].number, 8000.0);
    EXPECT_EQ(json["effects"][0]["term"].text, "mass, g");
    EXPECT_EQ(json["effects"][0]["mean"].number, 0.1 + 0.2);
    EXPECT_EQ(json["effects"][0]["q97.5"].number, 1.0 / 3.0);
    EXPECT_TRUE(json["effects"][1]["ess_bulk"].IsNull());
    // The text form rounds for reading: 812.5 shows as 813, where rounding halves to even would
    // give 812, and a missing figure is a dash.
    EXPECT_EQ(EffectsText(table),
              "Effects on strength, per standard deviation of each numeric predictor (8000 draws "
              "of 4 chains):\n"
              "term      mean     sd    2.5%  97.5%  P(>0)  bulk-ESS  R-hat  per unit\n"
              "mass, g  0.300  0.500  -0.250  0.333  0.750       813  1.012     0.075\n"
              "sigma    1.500  0.250   1.000  2.000  1.000         -      -         -\n");
}

} // namespace
} // namespace tallymere
