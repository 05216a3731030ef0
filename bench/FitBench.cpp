// tallymere-fit-bench: how fast the program fits the dominance model,
// as the smallest bulk effective sample size over the strengths per second
// of wall time (warm-up, thread start and writing the draws included).
//
//   tallymere-fit-bench [--rounds R] [--threads T] [--tmp-dir DIR]
//       fits the two simulated data sets below with both links and the
//       default settings (4 chains x 5,000 draws after 1,000 warm-up sweeps);
//   tallymere-fit-bench --write-data DIR
//       writes the data sets as contest lists (for the peers, bench/peers.sh);
//   tallymere-fit-bench --ess DIR [DIR...] [--vars PREFIX,...]
//       the smallest bulk-ESS of the d[..] variables (or of those whose
//       names start with one of the prefixes, e.g. beta,sigma) of
//       index-and-chains output in DIR (the chains of several DIRs pooled),
//       e.g. JAGS's.

#include "BenchArguments.h"
#include "Random.h"
#include "fit/DominanceFit.h"
#include "fit/FitOutput.h"
#include "fit/FitSummary.h"
#include "input/ContestTable.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace
{

using namespace tallymere;
namespace fs = std::filesystem;

struct DataSet {
    const char* name;
    int individuals;
    int contests;
    std::uint64_t seed;
};

// Dense: every pair meets about 4.5 times. Sparse: 435 pairs, 250 contests,
// so most pairs never meet.
const DataSet kDataSets[] = {{"contests12", 12, 300, 12300}, {"contests30", 30, 250, 30250}};

// Strengths from the default prior, contests between uniformly drawn pairs
// decided by the logistic model. The bench's mt19937_64 stream keeps the data
// sets what they were when the figures in bench/RESULTS.md were first taken.
ContestTable Simulate(const DataSet& set)
{
    bench::Random random(set.seed);
    std::vector<double> d;
    for (int i = 0; i < set.individuals; ++i)
        d.push_back(1.5 * random.Normal());
    ContestTable table;
    const auto n = static_cast<std::size_t>(set.individuals);
    table.wins.assign(n * n, 0);
    for (int i = 1; i <= set.individuals; ++i)
        table.names.push_back("i" + std::to_string(i));
    table.labels = table.names;
    for (int k = 0; k < set.contests; ++k) {
        const auto i = static_cast<std::size_t>(random.Uniform() * set.individuals);
        auto j = static_cast<std::size_t>(random.Uniform() * (set.individuals - 1));
        if (j >= i)
            ++j;
        const bool iWins = random.Uniform() < 1.0 / (1.0 + std::exp(d[j] - d[i]));
        ++table.wins[iWins ? i * n + j : j * n + i];
    }
    return table;
}

void WriteContestList(const ContestTable& table, const fs::path& path)
{
    std::ofstream file(path);
    file << "winner,loser,count\n";
    for (int i = 0; i < table.Individuals(); ++i)
        for (int j = 0; j < table.Individuals(); ++j)
            if (table.Wins(i, j) > 0)
                file << table.names[static_cast<std::size_t>(i)] << ','
                     << table.names[static_cast<std::size_t>(j)] << ',' << table.Wins(i, j) << '\n';
    if (!file)
        throw std::runtime_error("Cannot write \"" + path.string() + "\".");
}

// CPU time of the whole process, all threads: on a busy machine the steadier
// figure; on an idle one the wall time is about this over the thread count.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double MinimumBulkEss(const FitResult& fit)
{
    double lowest = INFINITY;
    for (int c = 0; c < fit.Columns(); ++c) {
        std::vector<std::vector<double>> chains;
        for (int k = 0; k < static_cast<int>(fit.chains.size()); ++k) {
            chains.emplace_back();
            for (int s = 0; s < fit.samples; ++s)
                chains.back().push_back(fit.Draw(k, c, s));
        }
        const double ess = FitConvergence(chains).bulkEss;
        if (std::getenv("TALLYMERE_BENCH_VERBOSE") != nullptr)
            std::fprintf(stderr, "column %d: %.0f\n", c + 1, ess);
        lowest = std::min(lowest, ess);
    }
    return lowest;
}

bool StartsWithOneOf(const std::string& name, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Reads the index lines "NAME first last" of the variables whose names start
// with one of `prefixes`, and their draws from the chain files beside them.
std::map<std::string, std::vector<std::vector<double>>>
ReadIndexAndChains(const fs::path& dir, const std::vector<std::string>& prefixes)
{
    std::ifstream index(dir / "CODAindex.txt");
    if (!index)
        throw std::runtime_error("Cannot read \"" + (dir / "CODAindex.txt").string() + "\".");
    struct Range {
        std::string name;
        long first, last;
    };
    std::vector<Range> ranges;
    for (Range r; index >> r.name >> r.first >> r.last;)
        if (StartsWithOneOf(r.name, prefixes))
            ranges.push_back(r);
    std::map<std::string, std::vector<std::vector<double>>> variables;
    for (int k = 1;; ++k) {
        std::ifstream chain(dir / ("CODAchain" + std::to_string(k) + ".txt"));
        if (!chain)
            break;
        std::vector<double> values;
        for (double iteration, value; chain >> iteration >> value;)
            values.push_back(value);
        for (const Range& r : ranges)
            variables[r.name].emplace_back(values.begin() + (r.first - 1), values.begin() + r.last);
    }
    return variables;
}

int Ess(const std::vector<std::string>& dirs, const std::vector<std::string>& prefixes)
{
    std::map<std::string, std::vector<std::vector<double>>> pooled;
    for (const std::string& dir : dirs)
        for (auto& [name, chains] : ReadIndexAndChains(dir, prefixes))
            for (auto& chain : chains)
                pooled[name].push_back(std::move(chain));
    double lowest = INFINITY;
    std::string which;
    for (const auto& [name, chains] : pooled) {
        const double ess = FitConvergence(chains).bulkEss;
        if (ess < lowest) {
            lowest = ess;
            which = name;
        }
    }
    std::printf("%.0f %s\n", lowest, which.c_str());
    return 0;
}

int Fits(int rounds, int threads, const fs::path& tmpDir)
{
    std::printf(
        "| data | link | wall time (best of %d) | CPU time | min bulk-ESS | min bulk-ESS/s |\n",
        rounds);
    std::printf("|---|---|---|---|---|---|\n");
    const fs::path out = tmpDir / ("tallymere-fit-bench-" + std::to_string(::getpid()));
    for (const DataSet& set : kDataSets) {
        const ContestTable table = Simulate(set);
        for (const LinkFunction link : {LinkFunction::Logit, LinkFunction::Probit}) {
            FitSettings settings;
            settings.link = link;
            settings.threads = threads;
            double best = INFINITY;
            double bestCpu = INFINITY;
            double ess = 0.0;
            for (int round = 0; round < rounds; ++round) {
                settings.seed = 1000 + static_cast<std::uint64_t>(round);
                const double cpuStart = CpuSeconds();
                const auto start = std::chrono::steady_clock::now();
                const FitResult fit = RunFit(table, settings);
                WriteFitDraws(out, fit, settings.warmup, table.names);
                const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
                best = std::min(best, wall.count());
                bestCpu = std::min(bestCpu, CpuSeconds() - cpuStart);
                ess = round == 0 ? MinimumBulkEss(fit) : std::min(ess, MinimumBulkEss(fit));
            }
            std::printf("| %d individuals, %d contests | %s | %.3f s | %.3f s | %.0f | %.0f |\n",
                        set.individuals, set.contests,
                        link == LinkFunction::Logit ? "logit" : "probit", best, bestCpu, ess,
                        ess / best);
            std::fflush(stdout);
        }
    }
    fs::remove_all(out);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{"Fit speed of the dominance model: minimum bulk-ESS per second"};
    int rounds = 3;
    int threads = 0;
    std::string tmpDir = "/tmp";
    std::string dataDir;
    std::vector<std::string> essDirs;
    std::vector<std::string> essPrefixes = {"d["};
    app.Add("--rounds", rounds, "fits per data set and link; the fastest is shown").Positive();
    app.Add("--threads", threads, "worker threads (0: one per core)");
    app.Add("--tmp-dir", tmpDir, "where the draws are written while timing");
    app.Add("--write-data", dataDir, "write the data sets as contest lists and stop");
    app.Add("--ess", essDirs, "print the smallest bulk-ESS of index-and-chains output");
    app.Add("--vars", essPrefixes, "with --ess: the variables' name prefixes (default d[)")
        .Delimiter(',');
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    try {
        if (!essDirs.empty())
            return Ess(essDirs, essPrefixes);
        if (!dataDir.empty()) {
            fs::create_directories(dataDir);
            for (const DataSet& set : kDataSets)
                WriteContestList(Simulate(set),
                                 fs::path(dataDir) / (std::string(set.name) + ".csv"));
            return 0;
        }
        return Fits(rounds, threads, tmpDir);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
