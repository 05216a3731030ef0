// tallymere-mcse-bench: how long every ordering's Monte Carlo error takes
// (what report --format csv adds with several chains), beside the analysis
// that tallies the same samples. The chains are made in memory: each
// column drifts as an AR(1) walk whose coefficient sets how well the chains
// mix (0: independent draws).

#include "BenchArguments.h"
#include "Random.h"
#include "analysis/Analysis.h"
#include "analysis/OrderingErrors.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{

using namespace tallymere;

struct Options {
    int chains = 4;
    int chainLength = 1000000;
    int individuals = 10;
    double persistence = 0.0;
    std::uint64_t seed = 20261215;
};

SampleStore MakeChains(const Options& options)
{
    bench::Random random(options.seed);
    SampleStore store;
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(options.individuals));
    const double a = options.persistence;
    const double b = std::sqrt(1 - a * a);
    for (int chain = 0; chain < options.chains; ++chain) {
        for (auto& column : columns) {
            double state = random.Normal();
            for (int draw = 0; draw < options.chainLength; ++draw) {
                state = a * state + b * random.Normal();
                column.push_back(state);
            }
        }
        store.ChainLengths.push_back(options.chainLength);
    }
    store.columns = SampleColumns(columns);
    store.ColumnsRead = options.individuals;
    store.SamplesPerColumn = options.chains * options.chainLength;
    store.DataLoaded = true;
    return store;
}

struct Timing {
    double wall;
    double cpu;
};

template <typename Work> Timing Time(const Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{"Times every ordering's Monte Carlo error against the analysis.",
                                  "tallymere-mcse-bench"};
    Options options;
    app.Add("--chains", options.chains, "Chains (default 4)");
    app.Add("--chain-length", options.chainLength, "Draws per chain (default 1000000)");
    app.Add("--individuals", options.individuals, "Individuals (default 10)");
    app.Add("--persistence", options.persistence,
            "AR(1) coefficient of every column, 0 to below 1 (default 0)");
    app.Add("--seed", options.seed, "Seed of the chains");
    if (const auto exit = app.Parse(argc, argv))
        return *exit;

    const SampleStore store = MakeChains(options);
    std::shared_ptr<const AnalysisResult> result;
    const Timing analysis = Time([&] { result = Analyze(store, {}); });
    OrderingErrors errors;
    const Timing mcse = Time([&] { errors = OrderingMonteCarloErrors(store, *result); });
    std::size_t withFigures = 0;
    for (const IndicatorError& error : errors.errors)
        withFigures += error.ess ? 1 : 0;
    std::printf("%d chains x %d draws, %d individuals, persistence %g: %zu orderings "
                "(%zu with figures)\n",
                options.chains, options.chainLength, options.individuals, options.persistence,
                result->OrderingCount(), withFigures);
    std::printf("| step | CPU s | elapsed s |\n|---|---|---|\n");
    std::printf("| analysis (Analyze) | %.2f | %.2f |\n", analysis.cpu, analysis.wall);
    std::printf("| Monte Carlo errors (OrderingMonteCarloErrors) | %.2f | %.2f |\n", mcse.cpu,
                mcse.wall);
    return 0;
}
