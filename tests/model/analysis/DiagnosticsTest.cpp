// R-hat and effective sample sizes against the figures R's posterior package
// (1.4.0) gives on the same chains: fixtures/diagnostics/make_reference.R
// made both files, and says how.
#include "analysis/Diagnostics.h"

#include "DiagnosticsFixture.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <random>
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

// The autocovariances as the textbook radix-2 FFT gives them, each twiddle
// factor worked out as its butterfly needs it and the butterflies taken
// twiddle by twiddle: how the program computed them before its transform
// shared the factors and took the butterflies block by block. The faster
// transform must give the same bits, so that every figure stays as it was.
void TextbookFft(std::vector<std::complex<double>>& data, bool inverse)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2 : -2) * std::numbers::pi / static_cast<double>(length);
        for (std::size_t k = 0; k < length / 2; ++k) {
            const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
            for (std::size_t start = 0; start < n; start += length) {
                const std::complex<double> u = data[start + k];
                const std::complex<double> v = data[start + k + length / 2] * w;
                data[start + k] = u + v;
                data[start + k + length / 2] = u - v;
            }
        }
    }
}

std::vector<double> TextbookAutocovariance(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    const double mean = SampleMean(x);
    long double squares = 0;
    for (const double v : x)
        squares += (static_cast<long double>(v) - mean) * (static_cast<long double>(v) - mean);
    const auto variance = static_cast<double>(squares / static_cast<long double>(n - 1));
    std::size_t size = 1;
    while (size < 2 * n)
        size <<= 1;
    std::vector<std::complex<double>> data(size);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = x[i] - mean;
    TextbookFft(data, false);
    for (auto& value : data)
        value = std::norm(value);
    TextbookFft(data, true);
    std::vector<double> acov(n);
    const double scale = variance * static_cast<double>(n - 1) / static_cast<double>(n);
    for (std::size_t lag = 0; lag < n; ++lag)
        acov[lag] = data[lag].real() / data[0].real() * scale;
    return acov;
}

// An AR(1) series (correlation `phi`), as a sampler's chain looks.
std::vector<double> Autoregressive(std::size_t n, double phi, std::mt19937_64& random)
{
    std::normal_distribution<double> noise;
    std::vector<double> series;
    double x = noise(random);
    for (std::size_t i = 0; i < n; ++i) {
        x = phi * x + noise(random);
        series.push_back(x);
    }
    return series;
}

// Lengths on either side of the powers of two the transform pads to, and
// the split chains of a default fit (2,500 draws).
TEST(DiagnosticsTest, AutocovariancesAreBitForBitThoseOfTheTextbookTransform)
{
    std::mt19937_64 random(7);
    for (const std::size_t n : {2U, 3U, 4U, 5U, 63U, 64U, 65U, 1000U, 2500U, 4097U}) {
        SCOPED_TRACE(n);
        const std::vector<double> x = Autoregressive(n, 0.6, random);
        const std::vector<double> fast = Autocovariance(x);
        const std::vector<double> textbook = TextbookAutocovariance(x);
        ASSERT_EQ(fast.size(), textbook.size());
        for (std::size_t lag = 0; lag < n; ++lag)
            ASSERT_EQ(fast[lag], textbook[lag]) << "lag " << lag;
    }
}

// Many variables of many draws, so that the variables are shared among
// threads: each comes out, in order, with exactly the figures of the
// functions for one variable; and a cancel still stops the whole.
TEST(DiagnosticsTest, DiagnosisOnThreadsGivesEachVariableItsOwnFigures)
{
    constexpr std::size_t kVariables = 13;
    constexpr std::size_t kChains = 4;
    std::mt19937_64 random(3);
    // draws[v][c]: variable v's chain c; the first is rounded to tenths, so
    // that most of its ranks are tied, the last mixes poorly and the one
    // before it is constant.
    std::vector<std::vector<std::vector<double>>> draws(kVariables);
    for (std::size_t v = 0; v < kVariables; ++v)
        for (std::size_t c = 0; c < kChains; ++c)
            draws[v].push_back(Autoregressive(1501, v + 1 == kVariables ? 0.995 : 0.3, random));
    for (auto& chain : draws[0])
        for (double& x : chain)
            x = std::round(x * 10) / 10;
    for (auto& chain : draws[kVariables - 2])
        std::fill(chain.begin(), chain.end(), -1.5);
    ChosenDraws chosen;
    for (std::size_t v = 0; v < kVariables; ++v)
        chosen.names.push_back("d[" + std::to_string(v + 1) + "]");
    for (std::size_t c = 0; c < kChains; ++c) {
        chosen.chainNumbers.push_back(static_cast<int>(c) + 1);
        auto& columns = chosen.chains.emplace_back();
        for (std::size_t v = 0; v < kVariables; ++v)
            columns.emplace_back(draws[v][c]);
    }

    const Diagnosis diagnosis = Diagnose(chosen);
    ASSERT_EQ(diagnosis.variables.size(), kVariables);
    for (std::size_t v = 0; v < kVariables; ++v) {
        SCOPED_TRACE(v);
        const Chains chains = test::ChainViews(draws[v]);
        const VariableDiagnostics& figures = diagnosis.variables[v];
        EXPECT_EQ(figures.name, chosen.names[v]);
        EXPECT_EQ(figures.rhat, RankNormalizedRhat(chains));
        EXPECT_EQ(figures.essBulk, BulkEss(chains));
        EXPECT_EQ(figures.essTail, TailEss(chains));
    }
    EXPECT_FALSE(diagnosis.variables[kVariables - 2].rhat);
    EXPECT_GT(*diagnosis.variables.back().rhat, 1.01);

    WorkControl cancelled;
    cancelled.Cancel();
    EXPECT_THROW(Diagnose(chosen, &cancelled), WorkCancelled);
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
