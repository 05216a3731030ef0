// tallymere-bench: how fast the program reads, analyses and explores large
// CODA output files, measured against merely parsing the numbers.
//
// Every figure comes from this one run: the bare fast_float parse of the same
// file is timed first, then the reader and the analysis, so the ratios do not
// depend on the machine. Files the program makes go to --tmp-dir.

#include "BareParse.h"
#include "Cli.h"
#include "CodaWriter.h"
#include "PartialOrder.h"
#include "Random.h"
#include "Report.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_set>

namespace
{

using namespace tallymere;
using namespace tallymere::bench;

struct BenchOptions {
    std::string file; // empty: make one
    std::int64_t samples = 1000000;
    int individuals = 20;
    std::int64_t explorerSamples = 200000;
    int orderings = 1000000;
    int repeats = 5;
    std::uint64_t seed = 20260101;
    std::string tmpDir = "/tmp";
    bool keep = false;
};

double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The lowest of `repeats` timings: the run least disturbed by the machine.
double BestSecondsOf(int repeats, const std::function<void()>& work)
{
    double best = SecondsOf(work);
    for (int r = 1; r < repeats; ++r) {
        best = std::min(best, SecondsOf(work));
    }
    return best;
}

// The peak resident set size of this process so far (VmHWM), in bytes;
// -1 when /proc cannot tell.
std::int64_t PeakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return -1;
}

double MiB(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::int64_t RankListBytes(const RankList& list)
{
    return static_cast<std::int64_t>(list.orders.size() * sizeof(std::uint8_t) +
                                     list.counts.size() * sizeof(std::int32_t) +
                                     list.probabilities.size() * sizeof(long double));
}

std::string MakeFile(const BenchOptions& options, std::int64_t samples, const char* what)
{
    const std::string path = options.tmpDir + "/tallymere-bench-" + std::to_string(samples) + "x" +
                             std::to_string(options.individuals) + ".txt";
    const double seconds =
        SecondsOf([&] { WriteNormalCodaFile(path, samples, options.individuals, options.seed); });
    std::printf("Made %s: %s (%lld x %d normal values, seed %llu) in %.2f s\n", what, path.c_str(),
                static_cast<long long>(samples), options.individuals,
                static_cast<unsigned long long>(options.seed), seconds);
    return path;
}

bool Load(const std::string& path, SampleStore& store)
{
    const LoadResult result = ReadCodaFile(path, store);
    for (const auto& message : result.messages) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    if (!result.succeeded) {
        std::fprintf(stderr, "The reader rejected \"%s\".\n", path.c_str());
    }
    return result.succeeded;
}

void PrepareAnalysis(AnalysisState& analysis, const SampleStore& store)
{
    SetColumnMapping(analysis, store.ColumnsRead, false, 1);
    for (int i = 1; i <= analysis.IndividualCount; ++i) {
        analysis.IndividualLabel[i] = DefaultLabel(i, analysis.IndividualCount + 1);
    }
}

// Load and analysis of one file against the bare parse, and the peak memory.
bool BenchLoadAndAnalysis(const std::string& path)
{
    std::printf("\n## Load and analysis: %s (%.1f MiB)\n\n", path.c_str(),
                MiB(static_cast<std::int64_t>(std::filesystem::file_size(path))));
    BareParseResult bare;
    const double parseSeconds = SecondsOf([&] { bare = BareParse(path); });
    const std::int64_t peakBefore = PeakMemoryBytes();

    auto store = std::make_unique<SampleStore>();
    bool loaded = false;
    const double loadSeconds = SecondsOf([&] { loaded = Load(path, *store); });
    if (!loaded) {
        return false;
    }
    auto analysis = std::make_unique<AnalysisState>();
    PrepareAnalysis(*analysis, *store);
    std::vector<std::string> lines;
    const double analysisSeconds = SecondsOf([&] { lines = GatherStats(*analysis, *store, "."); });
    const std::int64_t peak = PeakMemoryBytes();

    const auto samples = static_cast<std::int64_t>(store->SamplesPerColumn);
    const std::int64_t sampleBytes =
        samples * store->ColumnsRead * static_cast<std::int64_t>(sizeof(double));
    const std::int64_t orderingBytes = RankListBytes(analysis->RankListHead);
    std::printf("%lld lines (sum %.6g), %lld samples x %d columns, %zu distinct orderings\n\n",
                static_cast<long long>(bare.lines), bare.sum, static_cast<long long>(samples),
                store->ColumnsRead, analysis->RankListHead.size());
    std::printf("| step | time | ratio to bare parse | target |\n|---|---|---|---|\n");
    std::printf("| bare parse (fast_float) | %.3f s | 1.00 | |\n", parseSeconds);
    std::printf("| load (ReadCodaFile) | %.3f s | %.2f | |\n", loadSeconds,
                loadSeconds / parseSeconds);
    std::printf("| analysis (GatherStats) | %.3f s | %.2f | |\n", analysisSeconds,
                analysisSeconds / parseSeconds);
    std::printf("| load + analysis | %.3f s | %.2f | <= 2 |\n\n", loadSeconds + analysisSeconds,
                (loadSeconds + analysisSeconds) / parseSeconds);
    std::printf("| memory | MiB |\n|---|---|\n");
    std::printf("| peak before loading (VmHWM) | %.1f |\n", MiB(peakBefore));
    std::printf("| samples as doubles | %.1f |\n", MiB(sampleBytes));
    std::printf("| orderings (rank list: orders, counts, probabilities) | %.1f |\n",
                MiB(orderingBytes));
    std::printf("| peak after load + analysis (VmHWM) | %.1f |\n", MiB(peak));
    std::printf("| ratio peak / (samples + orderings), target <= 1.5 | %.2f |\n",
                static_cast<double>(peak) / static_cast<double>(sampleBytes + orderingBytes));
    return true;
}

// `count` distinct random orderings of `individuals`, each seen once.
RankList DistinctOrderings(int count, int individuals, std::uint64_t seed)
{
    Random random(seed);
    RankList list;
    list.individuals = individuals;
    std::unordered_set<std::string> seen;
    std::string order(static_cast<std::size_t>(individuals), '\0');
    std::iota(order.begin(), order.end(), '\1');
    while (static_cast<int>(list.size()) < count) {
        for (std::size_t k = order.size() - 1; k > 0; --k) {
            std::swap(order[k], order[random.Below(k + 1)]);
        }
        if (seen.insert(order).second) {
            list.orders.insert(list.orders.end(), order.begin(), order.end());
            list.counts.push_back(1);
        }
    }
    list.probabilities.assign(list.size(), 1.0L / count);
    return list;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> numbers(static_cast<std::size_t>(last - first + 1));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

// Partial orders that make UpdatePosterior look at more or less of each
// ordering, from the starting rows to one row holding everyone.
std::vector<std::pair<std::string, PartialOrder>> PosteriorCases(const RankList& list, int n)
{
    PartialOrder starting;
    for (const auto individual : list.Order(0)) {
        starting.groups.push_back({individual});
    }
    PartialOrder everyone{{Range(1, n)}};
    PartialOrder fours;
    for (int first = 1; first <= n; first += 4) {
        fours.groups.push_back(Range(first, std::min(n, first + 3)));
    }
    PartialOrder halfDropped;
    for (int individual = 1; individual <= n / 2; ++individual) {
        halfDropped.groups.push_back({individual});
    }
    return {{"starting rows (most probable ordering, one per row)", starting},
            {"groups of four", fours},
            {"half the individuals dropped", halfDropped},
            {"one row holding everyone (every ordering fits)", everyone}};
}

void BenchPosterior(const BenchOptions& options)
{
    const int n = options.individuals;
    std::printf("\n## UpdatePosterior over %d distinct orderings of %d individuals\n\n",
                options.orderings, n);
    const RankList list = DistinctOrderings(options.orderings, n, options.seed);
    auto explorer = std::make_unique<ExplorerState>();
    CreateExplorer(*explorer);
    SetRankList(*explorer, &list);
    SetRows(*explorer, n + 1);
    for (int i = 1; i <= n; ++i) {
        SetLabel(*explorer, i, DefaultLabel(i, n + 1));
    }
    FillFromRankList(*explorer);
    std::printf("| rows | best of %d | posterior | target |\n|---|---|---|---|\n", options.repeats);
    for (const auto& [name, order] : PosteriorCases(list, n)) {
        LoadPartialOrder(*explorer, order);
        const double seconds = BestSecondsOf(options.repeats, [&] { UpdatePosterior(*explorer); });
        std::printf("| %s | %.1f ms | %s | <= 50 ms |\n", name.c_str(), seconds * 1e3,
                    explorer->PosteriorText.c_str());
    }
}

void PrintOperation(const char* name, double seconds, const ExplorerState& explorer)
{
    std::printf("| %s | %.2f ms | %d | %s |\n", name, seconds * 1e3, explorer.GroupCount,
                explorer.PosteriorText.c_str());
}

// The explorer's operations after an analysis, each timed once as the user
// would trigger it (each ends by recomputing the posterior).
void BenchExplorerOperations(ExplorerState& e)
{
    const int n = e.ExplorerIndividuals;
    std::printf("| operation | time | rows | posterior |\n|---|---|---|---|\n");
    PrintOperation("UpdatePosterior (starting rows)", SecondsOf([&] { UpdatePosterior(e); }), e);
    PrintOperation("Press: select row 2", SecondsOf([&] { Press(e, 0, 2); }), e);
    PrintOperation("Press: mark rows 3 to 5", SecondsOf([&] {
                       for (int row = 3; row <= 5; ++row) {
                           Press(e, 1, row);
                       }
                   }),
                   e);
    PrintOperation("Combine rows 2 to 5", SecondsOf([&] { CombineButtonClick(e); }), e);
    Press(e, 0, 2);
    PrintOperation("Split row 2", SecondsOf([&] { SplitButtonClick(e); }), e);
    Press(e, 0, 3);
    PrintOperation("Drop row 3", SecondsOf([&] { DropButtonClick(e); }), e);
    PrintOperation("MoveGroup last row to row 1", SecondsOf([&] { MoveGroup(e, e.GroupCount, 1); }),
                   e);
    PrintOperation("Press + Release: drag row 5 to row 2", SecondsOf([&] {
                       Press(e, 0, 5);
                       Release(e, 0, 2);
                   }),
                   e);
    PrintOperation("Restore", SecondsOf([&] { RestoreButtonClick(e); }), e);
    Press(e, 0, 1);
    for (int row = 2; row <= n; ++row) {
        Press(e, 1, row);
    }
    PrintOperation("Combine all rows into one (every ordering fits)",
                   SecondsOf([&] { CombineButtonClick(e); }), e);
    PrintOperation("UpdatePosterior (one row)", SecondsOf([&] { UpdatePosterior(e); }), e);
}

bool BenchAnalyzeAndExplorer(const std::string& path)
{
    std::printf("\n## Analyze and the explorer: %s\n\n", path.c_str());
    auto store = std::make_unique<SampleStore>();
    const double loadSeconds = SecondsOf([&] { Load(path, *store); });
    if (!store->DataLoaded) {
        return false;
    }
    SettingsState settings;
    ResetSettings(settings);
    SetIndividuals(settings, store->ColumnsRead);
    auto analysis = std::make_unique<AnalysisState>();
    auto explorer = std::make_unique<ExplorerState>();
    const double analyzeSeconds =
        SecondsOf([&] { RunAnalysis(settings, *store, *analysis, *explorer, "."); });
    std::printf("%d samples x %d columns, %zu distinct orderings\n\n", store->SamplesPerColumn,
                store->ColumnsRead, analysis->RankListHead.size());
    std::printf("| step | time | target |\n|---|---|---|\n");
    std::printf("| load (ReadCodaFile) | %.3f s | |\n", loadSeconds);
    std::printf("| Analyze (mapping, GatherStats, explorer, summary) | %.3f s | <= 1 s |\n\n",
                analyzeSeconds);
    std::printf("Explorer operations (target <= 100 ms each):\n\n");
    BenchExplorerOperations(*explorer);
    return true;
}

void AddOptions(CLI::App& app, BenchOptions& options)
{
    app.add_option("--file", options.file,
                   "CODA file for the load and analysis figures (default: make one)");
    app.add_option("--samples", options.samples, "Samples per column of the file made")
        ->check(CLI::PositiveNumber);
    app.add_option("--individuals", options.individuals, "Individuals (columns)")
        ->check(CLI::Range(2, 99));
    app.add_option("--explorer-samples", options.explorerSamples,
                   "Samples per column of the file for Analyze and the explorer (0: skip)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--orderings", options.orderings,
                   "Distinct orderings for the UpdatePosterior figure (0: skip)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--repeats", options.repeats, "Repetitions of the UpdatePosterior timing")
        ->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "Seed of the files and orderings made");
    app.add_option("--tmp-dir", options.tmpDir, "Where the files made go");
    app.add_flag("--keep", options.keep, "Keep the files made");
}

int Run(const BenchOptions& options)
{
    std::printf("# tallymere-bench\n");
    std::vector<std::string> made;
    std::string path = options.file;
    if (path.empty()) {
        path = MakeFile(options, options.samples, "the load and analysis file");
        made.push_back(path);
    }
    bool ok = BenchLoadAndAnalysis(path);
    if (options.orderings > 0) {
        BenchPosterior(options);
    }
    if (options.explorerSamples > 0) {
        const std::string explorerPath =
            MakeFile(options, options.explorerSamples, "the explorer file");
        made.push_back(explorerPath);
        ok = BenchAnalyzeAndExplorer(explorerPath) && ok;
    }
    if (!options.keep) {
        for (const auto& file : made) {
            std::filesystem::remove(file);
        }
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Times loading, analysing and exploring CODA output files", "tallymere-bench"};
    BenchOptions options;
    AddOptions(app, options);
    CLI11_PARSE(app, argc, argv);
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
