// tallymere-hierarchy-bench: how long the hierarchy measures take with
// their randomization tests, on simulated win matrices of 35 and 99
// individuals, and the Bayesian steepness of simulated draws.
//
//   tallymere-hierarchy-bench [--randomizations R] [--threads T] [--rounds N]
//
// Each matrix: strengths from Normal(0, 1.5^2), then 20 contests per
// individual between uniformly drawn pairs, decided by the logistic model
// (so many pairs of the 99 never meet). Prints the wall time of each test
// and of the whole MeasureHierarchy, the best of the rounds.

#include "BenchArguments.h"
#include "SimulatedWinMatrix.h"
#include "common/Threads.h"
#include "hierarchy/BayesianSteepness.h"
#include "hierarchy/HierarchyMeasures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace
{

using namespace tallymere;

// Best wall time of `rounds` runs of `work`, in seconds.
double BestSeconds(int rounds, const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void BenchMatrix(int individuals, const RandomizationSettings& settings, int rounds)
{
    const WinMatrix matrix = bench::SimulatedWinMatrix(
        individuals, 1.5, 20, 1000 + static_cast<std::uint64_t>(individuals));
    const DyadCounts dyads = CountDyads(matrix);
    std::printf("%d individuals: %d dyads with a relationship, %d tied, %d unknown\n", individuals,
                dyads.dominance, dyads.tied, dyads.unknown);
    const double steepness = BestSeconds(rounds, [&] { TestSteepness(matrix, settings); });
    const double linearity = BestSeconds(rounds, [&] { TestLinearity(matrix, settings); });
    const double transitivity = BestSeconds(rounds, [&] { TestTransitivity(matrix, settings); });
    const double all = BestSeconds(rounds, [&] { MeasureHierarchy(matrix, settings); });
    std::printf("  steepness %.3f s, linearity %.3f s, transitivity %.3f s; all %.3f s\n",
                steepness, linearity, transitivity, all);
}

void BenchBayesian(int individuals, int draws, unsigned threads, int rounds)
{
    bench::Random random(77);
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(individuals));
    for (auto& column : columns)
        for (int s = 0; s < draws; ++s)
            column.push_back(1.5 * random.Normal());
    StrengthDraws view;
    for (const auto& column : columns)
        view.columns.emplace_back(column);
    view.chainLengths.assign(4, draws / 4);
    for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
        const double seconds =
            BestSeconds(rounds, [&] { BayesianSteepnessOf(view, link, threads); });
        std::printf("Bayesian steepness, %d individuals x %d draws, %s: %.3f s\n", individuals,
                    draws, link == LinkFunction::Logit ? "logit" : "probit", seconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{"Times the hierarchy measures and their randomization tests."};
    std::int64_t randomizations = 10000;
    unsigned threads = 0;
    int rounds = 3;
    app.Add("--randomizations", randomizations, "Randomizations per test (10000)");
    app.Add("--threads", threads, "Threads (0: one per core)");
    app.Add("--rounds", rounds, "Runs of each; the best is printed (3)");
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    const RandomizationSettings settings{randomizations, 1, threads};
    std::printf("R = %lld randomizations per test, %u thread(s)\n",
                static_cast<long long>(randomizations), ThreadCount(threads));
    for (const int individuals : {35, 99})
        BenchMatrix(individuals, settings, rounds);
    BenchBayesian(99, 20000, threads, rounds);
    return 0;
}
