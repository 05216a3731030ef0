// tallymere-bench: how fast the program reads, analyses and explores large
// CODA output files, measured against merely parsing the numbers.
//
// Every figure comes from this one run: the bare fast_float parse of the same
// file is timed first, then the reader and the analysis, so the ratios do not
// depend on the machine. Files the program makes go to --tmp-dir.

#include "BareParse.h"
#include "BenchArguments.h"
#include "Cli.h"
#include "CodaWriter.h"
#include "Random.h"
#include "analysis/RankProbabilities.h"
#include "analysis/Report.h"
#include "common/Errors.h"
#include "common/Threads.h"
#include "explorer/ExplorerState.h"
#include "explorer/Grouping.h"
#include "input/CodaReader.h"
#include "input/SampleStore.h"
#include "workspace/SettingsState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

namespace
{

using namespace tallymere;
using namespace tallymere::bench;

// The defaults hold for each option the command line leaves out. The seed serves both the files
// and the random orderings, so equal options give the same input in every run.
struct BenchOptions {
    std::string file; // empty: make one
    std::int64_t samples = 1000000;
    int individuals = 20;
    std::int64_t explorerSamples = 200000;
    int orderings = 1000000;
    int repeats = 5;
    int rounds = 3;
    std::uint64_t seed = 20260101;
    std::string tmpDir = "/tmp";
    bool keep = false;
    // A reused file is on the list of made files like a new one, so it is removed at the end
    // unless keep is set too.
    bool reuse = false;
    std::string bareParse; // only parse this file bare and print its sum
};

// Elapsed time and the CPU time this process used. The machine may be busy
// with other work; CPU time is then the steadier figure, so both are shown.
struct Timing {
    // In seconds. The order of the two fields matters: initialisers such as the one Measure
    // returns fill wall first, then cpu.
    double wall = 0.0;
    double cpu = 0.0;
};

// The clock adds up the time of all threads of this process but not that of child processes. Its
// absolute value means little here; Measure takes the difference of two readings. 2 s and
// 500000000 ns give 2.5.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Four threads busy for one second give a wall time of about 1 and a CPU time of about 4. An
// exception from work passes through and no timing results.
Timing Measure(const std::function<void()>& work)
{
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    // steady_clock never goes back, so a change of the system time during the work cannot distort
    // the difference.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), CpuSeconds() - cpuStart};
}

double SecondsOf(const std::function<void()>& work)
{
    return Measure(work).wall;
}

// The lowest of each: the run least disturbed by the rest of the machine.
Timing Best(const Timing& a, const Timing& b)
{
    // The two minima are independent, so the result may mix runs: {1.0, 3.0} and {1.2, 2.5} give
    // {1.0, 2.5}.
    return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
}

// The first run supplies the starting value, so no artificial maximum is needed and the work runs
// once even if repeats is 0 or 1.
Timing BestOf(int repeats, const std::function<void()>& work)
{
    Timing best = Measure(work);
    for (int r = 1; r < repeats; ++r) {
        best = Best(best, Measure(work));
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
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("VmHWM:", 0) == 0) {
            // The kernel gives the figure in units of 1024 bytes. stoll skips the blanks after the
            // name and stops before the unit: a line with 2048 kB gives 2097152.
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return -1;
}

double MiB(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Counts the elements in use, not the capacity of the vectors. 1000 orderings of 20 individuals
// take 20000 bytes of orders, 4000 of counts and, where a long double has 16 bytes, 16000 of
// probabilities.
std::int64_t OrderingBytes(const AnalysisResult& result)
{
    return static_cast<std::int64_t>(result.orderings.orders.size() * sizeof(std::uint8_t) +
                                     result.orderings.counts.size() * sizeof(std::int32_t) +
                                     result.probabilities.size() * sizeof(long double));
}

// The name holds everything the content depends on here: samples, individuals and seed. With the
// default options the explorer file is tallymere-bench-200000x20-20260101.txt in the chosen
// directory.
std::string MakeFile(const BenchOptions& options, std::int64_t samples, const char* what)
{
    const std::string path = options.tmpDir + "/tallymere-bench-" + std::to_string(samples) + "x" +
                             std::to_string(options.individuals) + "-" +
                             std::to_string(options.seed) + ".txt";
    // Only the existence of the path is checked; that the content fits rests on the name alone.
    if (options.reuse && std::filesystem::exists(path)) {
        std::printf("Took %s made earlier: %s\n", what, path.c_str());
        return path;
    }
    const double seconds =
        SecondsOf([&] { WriteNormalCodaFile(path, samples, options.individuals, options.seed); });
    std::printf("Made %s: %s (%lld x %d normal values, seed %llu) in %.2f s\n", what, path.c_str(),
                static_cast<long long>(samples), options.individuals,
                static_cast<unsigned long long>(options.seed), seconds);
    return path;
}

// Messages go to stderr whether or not the load succeeds. The store is assigned only on success;
// after false it is as the caller passed it.
bool Load(const std::string& path, SampleStore& store, const ReadTuning& tuning = {})
{
    Outcome<SampleStore> outcome =
        Attempt([&] { return ReadCodaFile(path, tuning); }, "There is not enough memory.");
    for (const auto& message : outcome.messages) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    // Two separate conditions: the read can return a store that nevertheless holds no loaded data.
    // Done is tested first because value is dereferenced next.
    if (!outcome.Done() || !outcome.value->DataLoaded) {
        std::fprintf(stderr, "The reader rejected \"%s\".\n", path.c_str());
        return false;
    }
    store = std::move(*outcome.value);
    return true;
}

// One label per column, numbered from 1, as DistinctOrderings does for its made-up individuals.
AnalysisSettings DefaultAnalysisSettings(const SampleStore& store)
{
    AnalysisSettings settings;
    for (int i = 1; i <= store.ColumnsRead; ++i) {
        settings.labels.push_back(DefaultLabel(i, store.ColumnsRead + 1));
    }
    return settings;
}

// What one round measures; plain data, so that a child process can hand it
// to its parent through a pipe.
struct RoundFigures {
    // Stays false when the load fails; BenchLoadAndAnalysis then gives up on the file. New fields
    // must be plain values, since the struct travels as raw bytes: a string or vector would arrive
    // as a pointer into the child's memory.
    bool loaded = false;
    Timing parse;
    Timing limit; // the bare parse on one range of the file per thread
    unsigned limitThreads = 0;
    Timing load;
    // Filled only by a sequential round, whereas load and everything after it come only from the
    // other kind. The two parses are measured in both.
    Timing sequentialLoad;
    Timing analysis;
    Timing ranks; // rank and pairwise probabilities from the analysis's orderings
    Timing firstTouch;
    std::int64_t peakBefore = 0;
    std::int64_t peakAfter = 0;
    std::int64_t sampleBytes = 0;
    std::int64_t orderingBytes = 0;
    std::int64_t lines = 0;
    double sum = 0.0;
    int samples = 0;
    int columns = 0;
    std::size_t orderings = 0;
};

// Writes one byte into every page of `bytes` of fresh memory: what merely
// holding that much costs in page faults, which some virtual machines make
// expensive.
Timing FirstTouch(std::int64_t bytes)
{
    const auto size = static_cast<std::size_t>(bytes);
    const long page = sysconf(_SC_PAGESIZE);
    return Measure([&] {
        // A plain new leaves the bytes uninitialised. make_unique would write zeros to all of them
        // first, and the loop would then no longer be the first to touch the pages.
        std::unique_ptr<char[]> memory(new char[size]);
        // One write per page is enough to make the kernel supply it: 10000 bytes in pages of 4096
        // are written at 0, 4096 and 8192. Freeing the block also falls within the measured time.
        for (std::size_t at = 0; at < size; at += static_cast<std::size_t>(page)) {
            memory[at] = 1;
        }
        // The volatile variable forces a real read of the block, so that the compiler has less
        // licence to drop the allocation and the writes as unused.
        volatile char keep = memory[size / 2];
        static_cast<void>(keep);
    });
}

// The sequential reader on one thread, the reference the parallel read is
// checked against.
const ReadTuning kOneThread{1};

// One round in this process: the bare parse, then a load and an analysis;
// with `sequential`, the load on one thread and nothing after it (a load in
// the same process would reuse the memory it freed).
RoundFigures MeasureRound(const std::string& path, bool sequential)
{
    RoundFigures f;
    BareParseResult bare;
    f.parse = Measure([&] { bare = BareParse(path); });
    // Copied now, because the parse on threads below overwrites bare, and its sum is added in
    // another order.
    f.lines = bare.lines;
    f.sum = bare.sum;
    // Kept with the figures so that the report can name the number of threads that the limit was
    // measured with.
    f.limitThreads = ThreadCount(0);
    f.limit = Measure([&] { bare = BareParseOnThreads(path, f.limitThreads); });
    // A high-water mark, so it already includes the buffers of both bare parses.
    f.peakBefore = PeakMemoryBytes();
    if (sequential) {
        auto store = std::make_unique<SampleStore>();
        f.sequentialLoad = Measure([&] { f.loaded = Load(path, *store, kOneThread); });
        return f;
    }
    auto store = std::make_unique<SampleStore>();
    f.load = Measure([&] { f.loaded = Load(path, *store); });
    if (!f.loaded) {
        return f;
    }
    const AnalysisSettings settings = DefaultAnalysisSettings(*store);
    std::shared_ptr<const AnalysisResult> analysis;
    // Building the report lines counts towards the analysis time; the lines themselves are not
    // used.
    f.analysis = Measure([&] {
        analysis = Analyze(*store, settings);
        const auto lines = ReportLines(*analysis, ".");
    });
    std::int64_t samplesSeen = 0;
    f.ranks = Measure([&] { samplesSeen = ComputeRankProbabilities(*analysis).samples; });
    // A mismatch is reported on stderr but does not fail the round; the figures are still sent.
    if (samplesSeen != analysis->samplesTallied) {
        std::fprintf(stderr, "The rank probabilities counted %lld samples, not %lld.\n",
                     static_cast<long long>(samplesSeen),
                     static_cast<long long>(analysis->samplesTallied));
    }
    // Must be read before FirstTouch. The mark never falls, and the block allocated there would
    // otherwise count as memory of the load and the analysis. The rank probabilities come earlier
    // and are included.
    f.peakAfter = PeakMemoryBytes();
    f.samples = store->SamplesPerColumn;
    f.columns = store->ColumnsRead;
    // Widened before multiplying, so the product is formed in 64 bits. 1000000 samples in 20
    // columns make 160000000 bytes.
    f.sampleBytes = static_cast<std::int64_t>(store->SamplesPerColumn) * store->ColumnsRead *
                    static_cast<std::int64_t>(sizeof(double));
    f.orderingBytes = OrderingBytes(*analysis);
    f.orderings = analysis->OrderingCount();
    // Both are released so that they are not held alongside the block FirstTouch allocates.
    // Everything needed from them has been copied into f by now.
    store.reset();
    analysis.reset();
    f.firstTouch = FirstTouch(f.sampleBytes + f.orderingBytes);
    return f;
}

// Runs a round in a child process, so that every round starts, as a user's
// program does, without memory freed by an earlier load to reuse (reusing
// it skips the page faults and flatters the figures).
std::optional<RoundFigures> MeasureRoundInChild(const std::string& path, bool sequential)
{
    // The child gets a copy of the stdout buffer. Emptying it first leaves no pending text that
    // could be printed a second time.
    std::fflush(stdout);
    int ends[2];
    if (pipe(ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const RoundFigures figures = MeasureRound(path, sequential);
        const bool sent =
            write(ends[1], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        // _exit ends the child here, without flushing inherited stdio buffers or running exit
        // handlers, and keeps it from returning into the parent's loop over the rounds.
        _exit(sent ? 0 : 1);
    }
    // The parent has to close its own write end before reading. As long as it stayed open, read
    // would wait forever for a child that died without sending anything.
    close(ends[1]);
    RoundFigures figures;
    // One read suffices: the struct is far smaller than PIPE_BUF, so the child's single write
    // arrives whole. After a failed fork child is -1, and both the read and the waitpid are
    // skipped.
    const bool received = child > 0 && read(ends[0], &figures, sizeof figures) ==
                                           static_cast<ssize_t>(sizeof figures);
    close(ends[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    // A round counts only if all its bytes arrived and the child exited with 0. After a failed
    // fork status is still 0, so it is received that rejects the round.
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return figures;
}

// CPU time is divided by CPU time and elapsed by elapsed, both against the sequential bare parse.
// A step of 0.6 s against a parse of 0.4 s shows 1.50; the row of the parse itself shows 1.00.
void PrintTimingRow(const char* step, const Timing& t, const Timing& parse, const char* target)
{
    std::printf("| %s | %.3f s | %.2f | %.3f s | %.2f | %s |\n", step, t.cpu, t.cpu / parse.cpu,
                t.wall, t.wall / parse.wall, target);
}

// Load and analysis of one file against the bare parse, and the peak memory.
bool BenchLoadAndAnalysis(const std::string& path, int rounds)
{
    std::printf("\n## Load and analysis: %s (%.1f MiB)\n\n", path.c_str(),
                MiB(static_cast<std::int64_t>(std::filesystem::file_size(path))));
    std::optional<RoundFigures> best;
    std::optional<Timing> sequentialLoad;
    for (int round = 0; round < rounds; ++round) {
        // Two children per round, since a sequential load in the same process would leave freed
        // memory for the parallel one. If either fails, the whole section ends without a table.
        const auto s = MeasureRoundInChild(path, true);
        const auto f = MeasureRoundInChild(path, false);
        if (!s || !s->loaded || !f || !f->loaded) {
            std::fprintf(stderr, "The round could not load \"%s\".\n", path.c_str());
            return false;
        }
        sequentialLoad =
            sequentialLoad ? Best(*sequentialLoad, s->sequentialLoad) : s->sequentialLoad;
        // The first round becomes the starting value, and the sequential child's parse and limit
        // are merged in because that child measured them as well. Fields not merged below, such as
        // lines, sum and peakBefore, keep the values of this round.
        if (!best) {
            best = f;
            best->parse = Best(best->parse, s->parse);
            best->limit = Best(best->limit, s->limit);
            continue;
        }
        best->parse = Best(Best(best->parse, f->parse), s->parse);
        best->limit = Best(Best(best->limit, f->limit), s->limit);
        best->load = Best(best->load, f->load);
        best->analysis = Best(best->analysis, f->analysis);
        best->ranks = Best(best->ranks, f->ranks);
        best->firstTouch = Best(best->firstTouch, f->firstTouch);
        // Times keep the lowest value but memory keeps the highest, so that the target is checked
        // against the worst round.
        best->peakAfter = std::max(best->peakAfter, f->peakAfter);
    }
    const RoundFigures& f = *best;
    std::printf(
        "%lld lines (sum %.6g), %d samples x %d columns, %zu distinct orderings.\n"
        "Each of %d rounds runs in a fresh process; the best time of each step is shown.\n\n",
        static_cast<long long>(f.lines), f.sum, f.samples, f.columns, f.orderings, rounds);
    std::printf(
        "| step | CPU time | ratio | elapsed | ratio | target |\n|---|---|---|---|---|---|\n");
    PrintTimingRow("bare parse (fast_float)", f.parse, f.parse, "");
    PrintTimingRow("load on one thread (ReadCodaFile, sequential reader)", *sequentialLoad, f.parse,
                   "");
    PrintTimingRow("load (ReadCodaFile)", f.load, f.parse, "");
    PrintTimingRow("analysis (GatherStats)", f.analysis, f.parse, "");
    PrintTimingRow("load + analysis", {f.load.wall + f.analysis.wall, f.load.cpu + f.analysis.cpu},
                   f.parse, "ratio <= 2");
    PrintTimingRow("rank and pairwise probabilities (ComputeRankProbabilities)", f.ranks, f.parse,
                   "");
    PrintTimingRow("for comparison: first touch of as much fresh memory as samples + orderings, "
                   "in ordinary pages",
                   f.firstTouch, f.parse, "");
    // Adds the best load to the best analysis, which may come from different rounds. With 0.4 s
    // and 0.3 s against a parse of 0.5 s, the ratio is 1.40.
    const Timing loadAndAnalysis{f.load.wall + f.analysis.wall, f.load.cpu + f.analysis.cpu};
    std::printf("\nThe limit, a bare parse on %u threads (one range of the file each): %.3f s "
                "CPU, %.3f s elapsed. Load + analysis against it: %.2fx CPU, %.2fx elapsed.\n",
                f.limitThreads, f.limit.cpu, f.limit.wall, loadAndAnalysis.cpu / f.limit.cpu,
                loadAndAnalysis.wall / f.limit.wall);
    // The ranks are not part of the load + analysis figure; they are shown as a share on top. 0.05
    // s of ranks beside an analysis of 0.25 s prints 20.0%.
    std::printf("\nRank and pairwise probabilities add %.1f%% (CPU) and %.1f%% (elapsed) to the "
                "analysis time (target <= 25%%).\n",
                100.0 * f.ranks.cpu / f.analysis.cpu, 100.0 * f.ranks.wall / f.analysis.wall);
    std::printf("\n| memory | MiB |\n|---|---|\n");
    std::printf("| peak before loading (VmHWM) | %.1f |\n", MiB(f.peakBefore));
    std::printf("| samples as doubles | %.1f |\n", MiB(f.sampleBytes));
    std::printf("| orderings (rank list: orders, counts, probabilities) | %.1f |\n",
                MiB(f.orderingBytes));
    std::printf("| peak after load + analysis (VmHWM, highest round) | %.1f |\n", MiB(f.peakAfter));
    // The whole peak of the process is divided, without subtracting what was in use before
    // loading. A peak of 240 MiB for 200 MiB of samples and orderings gives 1.20.
    std::printf("| ratio peak / (samples + orderings), target <= 1.5 | %.2f |\n",
                static_cast<double>(f.peakAfter) /
                    static_cast<double>(f.sampleBytes + f.orderingBytes));
    return true;
}

// `count` distinct random orderings of `individuals`, each seen once. With
// `split` > 0 every ordering ranks individuals 1..split (in random order)
// above the others (in random order), so that rows separating the two sets
// fit every ordering and each must be checked to its end.
std::shared_ptr<const AnalysisResult> DistinctOrderings(int count, int individuals, int split,
                                                        std::uint64_t seed)
{
    // Precondition: count must not exceed the number of orderings that can occur, as the loop
    // below runs until it has that many. That number is the factorial of individuals, or with a
    // split the product of the factorials of both parts: 4 individuals split at 2 allow 2 x 2 = 4.
    Random random(seed);
    auto result = std::make_shared<AnalysisResult>();
    result->individualCount = individuals;
    for (int i = 1; i <= individuals; ++i) {
        result->labels.push_back(DefaultLabel(i, individuals + 1));
    }
    RankList& list = result->orderings;
    list.individuals = individuals;
    std::unordered_set<std::string> seen;
    // One ordering, one byte per individual, starting as 1, 2, 3 and so on. A string serves
    // because it can go straight into the hash set.
    std::string order(static_cast<std::size_t>(individuals), '\0');
    std::iota(order.begin(), order.end(), '\1');
    // A Fisher-Yates shuffle of the positions from first up to but not including last. Each k is
    // swapped with a position in first..k, itself included, so nothing leaves its part of the
    // ordering.
    const auto shuffle = [&](std::size_t first, std::size_t last) {
        for (std::size_t k = last - 1; k > first; --k) {
            std::swap(order[k], order[first + random.Below(k - first + 1)]);
        }
    };
    while (static_cast<int>(list.size()) < count) {
        if (split > 0) {
            shuffle(0, static_cast<std::size_t>(split));
            shuffle(static_cast<std::size_t>(split), order.size());
        } else {
            shuffle(0, order.size());
        }
        // insert reports false for an ordering already seen, which is then drawn again instead of
        // being counted twice.
        if (seen.insert(order).second) {
            // The orderings lie one after another in a single array: with 20 individuals, ordering
            // 3 (from 0) takes bytes 60 to 79. The counts get one entry per ordering and must grow
            // in step.
            list.orders.insert(list.orders.end(), order.begin(), order.end());
            list.counts.push_back(1);
        }
    }
    result->samplesTallied = count;
    // Each ordering was seen once, so all are equally probable: 1000000 of them get 0.000001 each,
    // and the sum is 1 up to rounding.
    result->probabilities.assign(list.size(), 1.0L / count);
    return result;
}

// Both ends are included: Range(3, 5) is 3, 4, 5. A last just below first gives an empty vector,
// as for Range(2, 1).
std::vector<int> Range(int first, int last)
{
    std::vector<int> numbers(static_cast<std::size_t>(last - first + 1));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

using PosteriorCase = std::pair<std::string, Grouping>;

// Partial orders over random orderings: most orderings fail early.
std::vector<PosteriorCase> RandomListCases(const RankList& list, int n)
{
    // All orderings here are equally probable, so the first one can stand for the most probable.
    // The list must not be empty.
    Grouping starting;
    for (const auto individual : list.Order(0)) {
        starting.groups.push_back({individual});
    }
    // The last group takes what is left: 10 individuals give 1 to 4, 5 to 8 and 9 to 10.
    Grouping fours;
    for (int first = 1; first <= n; first += 4) {
        fours.groups.push_back(Range(first, std::min(n, first + 3)));
    }
    // Dropped individuals are simply in no group: of 10, only 1 to 5 get a row.
    Grouping halfDropped;
    for (int individual = 1; individual <= n / 2; ++individual) {
        halfDropped.groups.push_back({individual});
    }
    return {{"starting rows (most probable ordering, one per row)", starting},
            {"groups of four", fours},
            {"half the individuals dropped, the rest one per row", halfDropped},
            {"one row holding everyone", Grouping{{Range(1, n)}, {}}}};
}

// Partial orders over orderings that rank 1..half above the rest: every
// ordering fits the first two, and the third fails only in the lower half.
std::vector<PosteriorCase> SplitListCases(int n)
{
    // Must be the same split that BenchPosterior passes to DistinctOrderings, or the first two
    // cases would no longer fit every ordering. For an odd n the lower part is the larger: 5 gives
    // 1 to 2 and 3 to 5.
    const int half = n / 2;
    Grouping lowerApart{{Range(1, half)}, {}};
    for (int individual = half + 1; individual <= n; ++individual) {
        lowerApart.groups.push_back({individual});
    }
    return {{"two rows, top half and bottom half (every ordering fits)",
             Grouping{{Range(1, half), Range(half + 1, n)}, {}}},
            {"two rows, individual 1 dropped (every ordering fits)",
             Grouping{{Range(2, half), Range(half + 1, n)}, {}}},
            {"a row of the top half, then one per row", lowerApart}};
}

void TimePosteriorCases(const BenchOptions& options,
                        const std::shared_ptr<const AnalysisResult>& result,
                        const std::vector<PosteriorCase>& cases)
{
    // The explorer is created and given the result once for all cases; each case then only
    // replaces the grouping.
    auto explorer = std::make_unique<ExplorerState>();
    CreateExplorer(*explorer);
    LoadExplorer(*explorer, result);
    for (const auto& [name, order] : cases) {
        // Outside the measured work, so the time is that of UpdatePosterior alone, repeated on an
        // unchanged grouping.
        LoadGrouping(*explorer, order);
        const Timing t = BestOf(options.repeats, [&] { UpdatePosterior(*explorer); });
        std::printf("| %s | %.1f ms | %.1f ms | %s | <= 50 ms |\n", name.c_str(), t.cpu * 1e3,
                    t.wall * 1e3, explorer->Grid.PosteriorText.c_str());
    }
}

void BenchPosterior(const BenchOptions& options)
{
    const int n = options.individuals;
    std::printf("\n## UpdatePosterior over %d distinct orderings of %d individuals\n\n"
                "Best of %d. Random orderings, then orderings that all rank individuals "
                "1..%d above the others.\n\n",
                options.orderings, n, options.repeats, n / 2);
    std::printf("| rows | CPU time | elapsed | posterior | target |\n|---|---|---|---|---|\n");
    {
        // The inner block frees this list before the next one is made, so that two large sets of
        // orderings are never held at once.
        const auto random = DistinctOrderings(options.orderings, n, 0, options.seed);
        TimePosteriorCases(options, random, RandomListCases(random->orderings, n));
    }
    const auto split = DistinctOrderings(options.orderings, n, n / 2, options.seed);
    TimePosteriorCases(options, split, SplitListCases(n));
}

// The operation runs while the arguments are evaluated, before this body starts. The row count and
// the posterior printed are therefore those after the operation.
void PrintOperation(const char* name, const Timing& t, const ExplorerState& explorer)
{
    std::printf("| %s | %.2f ms | %.2f ms | %d | %s |\n", name, t.cpu * 1e3, t.wall * 1e3,
                GroupCount(explorer), explorer.Grid.PosteriorText.c_str());
}

// The explorer's operations after an analysis, each timed once as the user
// would trigger it (each ends by recomputing the posterior).
void BenchExplorerOperations(ExplorerState& e)
{
    // The operations build on one another: each works on the rows the previous one left, so moving
    // or removing one changes what the later ones measure.
    const int n = e.ExplorerIndividuals;
    std::printf("| operation | CPU time | elapsed | rows | posterior |\n|---|---|---|---|---|\n");
    PrintOperation("UpdatePosterior (starting rows)", Measure([&] { UpdatePosterior(e); }), e);
    PrintOperation("Press: select row 2", Measure([&] { Press(e, 0, 2); }), e);
    PrintOperation("Press: mark rows 3 to 5", Measure([&] {
                       for (int row = 3; row <= 5; ++row) {
                           Press(e, 1, row);
                       }
                   }),
                   e);
    PrintOperation("Combine rows 2 to 5", Measure([&] { CombineButtonClick(e); }), e);
    // This press, like the others outside Measure, only chooses the row for the next operation and
    // is not timed.
    Press(e, 0, 2);
    PrintOperation("Split row 2", Measure([&] { SplitButtonClick(e); }), e);
    Press(e, 0, 3);
    PrintOperation("Drop row 3", Measure([&] { DropButtonClick(e); }), e);
    PrintOperation("MoveGroup last row to row 1", Measure([&] { MoveGroup(e, GroupCount(e), 1); }),
                   e);
    // One drag is a press and a release, so both are timed together as one operation.
    PrintOperation("Press + Release: drag row 5 to row 2", Measure([&] {
                       Press(e, 0, 5);
                       Release(e, 0, 2);
                   }),
                   e);
    PrintOperation("Restore", Measure([&] { RestoreButtonClick(e); }), e);
    // Restore has to come first, because the row numbers below run up to n, the number of
    // individuals. Row 1 is selected and the others are marked, so that the combination takes in
    // every row.
    Press(e, 0, 1);
    for (int row = 2; row <= n; ++row) {
        Press(e, 1, row);
    }
    PrintOperation("Combine all rows into one (every ordering fits)",
                   Measure([&] { CombineButtonClick(e); }), e);
    PrintOperation("UpdatePosterior (one row)", Measure([&] { UpdatePosterior(e); }), e);
}

bool BenchAnalyzeAndExplorer(const std::string& path)
{
    std::printf("\n## Analyze and the explorer: %s\n\n", path.c_str());
    auto store = std::make_unique<SampleStore>();
    // The result of Load is not needed: it fills the store only on success, so DataLoaded tells
    // the same just below.
    const Timing load = Measure([&] { Load(path, *store); });
    if (!store->DataLoaded) {
        return false;
    }
    // Goes through the settings state instead of DefaultAnalysisSettings, so the copying of the
    // settings is part of the time measured below.
    SettingsState settings;
    ResetSettings(settings);
    SetIndividuals(settings, store->ColumnsRead);
    std::shared_ptr<const AnalysisResult> analysis;
    auto explorer = std::make_unique<ExplorerState>();
    // Everything from the settings to a loaded explorer is one measurement, held against one
    // target. Unlike the rounds above, it runs in this process, after whatever the earlier
    // sections did there.
    const Timing analyze = Measure([&] {
        analysis = Analyze(*store, CopyAnalysisSettings(settings));
        const auto lines = ReportLines(*analysis, ".");
        CreateExplorer(*explorer);
        LoadExplorer(*explorer, analysis);
    });
    std::printf("%d samples x %d columns, %zu distinct orderings\n\n", store->SamplesPerColumn,
                store->ColumnsRead, analysis->OrderingCount());
    std::printf("| step | CPU time | elapsed | target |\n|---|---|---|---|\n");
    std::printf("| load (ReadCodaFile) | %.3f s | %.3f s | |\n", load.cpu, load.wall);
    std::printf(
        "| Analyze (mapping, GatherStats, explorer, summary) | %.3f s | %.3f s | <= 1 s |\n\n",
        analyze.cpu, analyze.wall);
    std::printf("Explorer operations (target <= 100 ms each):\n\n");
    // Needs the explorer as LoadExplorer left it, with its starting rows.
    BenchExplorerOperations(*explorer);
    return true;
}

// Parse stores the values in the fields bound here, so options must live until it has run.
void AddOptions(BenchArguments& app, BenchOptions& options)
{
    app.Add("--file", options.file,
            "CODA file for the load and analysis figures (default: make one)");
    app.Add("--samples", options.samples, "Samples per column of the file made").Positive();
    // The lower limit of 2 makes n / 2 at least 1, which the orderings with a split need; numbers
    // up to 99 fit the single byte an individual takes there.
    app.Add("--individuals", options.individuals, "Individuals (columns)").Range(2, 99);
    app.Add("--explorer-samples", options.explorerSamples,
            "Samples per column of the file for Analyze and the explorer (0: skip)")
        .NonNegative();
    app.Add("--orderings", options.orderings,
            "Distinct orderings for the UpdatePosterior figure (0: skip)")
        .NonNegative();
    // At least one round is required, because the report reads the best round after the loop
    // without checking that there is one.
    app.Add("--rounds", options.rounds,
            "Rounds of parse, load and analysis (the best of each is shown)")
        .Positive();
    app.Add("--repeats", options.repeats, "Repetitions of the UpdatePosterior timing").Positive();
    app.Add("--seed", options.seed, "Seed of the files and orderings made");
    app.Add("--tmp-dir", options.tmpDir, "Where the files made go");
    app.Flag("--keep", options.keep, "Keep the files made");
    app.Add("--bare-parse", options.bareParse,
            "Only parse this file bare and print its line count and sum (the yardstick "
            "process of bench/process-pairs.sh)");
    app.Flag("--reuse", options.reuse,
             "Take a file an earlier run made and kept (same sizes and seed) instead of "
             "making it again");
}

int Run(const BenchOptions& options)
{
    // Prints this one line and nothing else, without even the heading. 17 significant digits are
    // enough to reproduce the double exactly.
    if (!options.bareParse.empty()) {
        const BareParseResult bare = BareParse(options.bareParse);
        std::printf("%lld lines, sum %.17g\n", static_cast<long long>(bare.lines), bare.sum);
        return 0;
    }
    std::printf("# tallymere-bench\n");
    std::vector<std::string> made;
    std::string path = options.file;
    if (path.empty()) {
        path = MakeFile(options, options.samples, "the load and analysis file");
        // Only files from MakeFile are listed, so a file the user named with --file is never
        // removed at the end.
        made.push_back(path);
    }
    bool ok = BenchLoadAndAnalysis(path, options.rounds);
    if (options.orderings > 0) {
        BenchPosterior(options);
    }
    if (options.explorerSamples > 0) {
        const std::string explorerPath =
            MakeFile(options, options.explorerSamples, "the explorer file");
        made.push_back(explorerPath);
        // The call stands before && ok so that this section runs even when the first one failed;
        // either failure makes the exit code 1.
        ok = BenchAnalyzeAndExplorer(explorerPath) && ok;
    }
    if (!options.keep) {
        for (const auto& file : made) {
            // With equal sample counts both sections use the same path and it is listed twice. The
            // second remove finds nothing and just returns false.
            std::filesystem::remove(file);
        }
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{"Times loading, analysing and exploring CODA output files",
                                  "tallymere-bench"};
    BenchOptions options;
    AddOptions(app, options);
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    // An exception in a child of MeasureRoundInChild also unwinds to here, in the child's own copy
    // of the stack. It then exits with 1 without having sent figures, which the parent takes as a
    // failed round.
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
