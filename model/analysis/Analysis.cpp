#include "analysis/Analysis.h"

#include "analysis/Tally.h"
#include "common/Capacity.h"
#include "common/LargePages.h"
#include "common/Threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace tallymere
{

ColumnMapping SetColumnMapping(int columnsRead, Focal focal)
{
    const int columns = std::clamp(columnsRead, 0, kMaxColumns);
    ColumnMapping mapping;
    if (!focal) {
        mapping.individualCount = columns;
        for (int k = 1; k <= columns; ++k)
            mapping.columnOf.push_back(k);
        return mapping;
    }
    const int count = columns + 1;
    const int placed = std::clamp(*focal, 1, count);
    mapping.individualCount = count;
    for (int k = 1; k <= count; ++k)
        mapping.columnOf.push_back(k < placed ? k : k == placed ? 0 : k - 1);
    return mapping;
}

namespace
{

// The exchange pass itself; decides every ordering that has equal (or
// unordered) strengths, where the result depends on the pass's history.
void ExchangePass(int n, const double* strengths, std::uint8_t* order)
{
    for (int k = 0; k < n; ++k)
        order[k] = static_cast<std::uint8_t>(k + 1);
    for (int p = 0; p < n; ++p)
        for (int q = p + 1; q < n; ++q)
            if (strengths[order[q]] > strengths[order[p]])
                std::swap(order[p], order[q]);
}

using DoublePair = double __attribute__((vector_size(16)));
using CountPair = long long __attribute__((vector_size(16)));

// Places every individual at its rank: the number of individuals that are
// strictly stronger. When all strengths differ the ranks are 0..n-1, the
// ordering is unique and so it is the one the exchange pass gives. Returns
// false (order then undefined) when two ranks coincide, which equal
// strengths (0.0 and -0.0 among them) and NaN always cause. Counting instead
// of sorting keeps the loop free of unpredictable branches; two comparisons
// run side by side.
bool RankDistinct(int n, const double* strengths, std::uint8_t* order)
{
    alignas(16) double keys[kTableSize + 2];
    const int padded = (n + 1) & ~1;
    for (int i = 0; i < n; ++i)
        keys[i] = strengths[i + 1];
    keys[n] = -std::numeric_limits<double>::infinity(); // stronger than no one
    std::uint64_t ranksSeen[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        const DoublePair own = {keys[i], keys[i]};
        CountPair stronger = {0, 0};
        for (int j = 0; j < padded; j += 2) {
            DoublePair other;
            std::memcpy(&other, keys + j, sizeof other);
            stronger -= (other > own); // a true lane is -1
        }
        const auto rank = static_cast<int>(stronger[0] + stronger[1]);
        order[rank] = static_cast<std::uint8_t>(i + 1);
        ranksSeen[rank >> 6] |= std::uint64_t{1} << (rank & 63);
    }
    return std::popcount(ranksSeen[0]) + std::popcount(ranksSeen[1]) == n;
}

} // namespace

void FindOrder(int n, const double* strengths, std::uint8_t* order)
{
    if (n < 0 || n > kTableSize)
        return;
    if (!RankDistinct(n, strengths, order))
        ExchangePass(n, strengths, order);
}

namespace
{

// Column `column` (1-based) of the store; empty when it was not read.
std::span<const double> StoredColumn(const SampleStore& store, int column)
{
    if (column < 1 || static_cast<std::size_t>(column) > store.columns.size())
        return {};
    return store.columns[static_cast<std::size_t>(column) - 1];
}

unsigned WalkThreads(std::size_t samples, std::size_t mappedColumns, const WalkTuning& tuning)
{
    if (samples * mappedColumns < tuning.parallelThreshold)
        return 1;
    return ThreadCount(tuning.threads);
}

// The walk on the calling thread, in batches between polls of `control`
// when there is one. Batches only split the walk; the counts and their
// order are the same.
RankList WalkOnThisThread(const MappedSamples& mapped, int individuals, const WorkControl* control)
{
    OrderingTally tally(individuals);
    tally.ReserveForSamples(mapped.samples);
    if (control == nullptr) {
        tally.Walk(mapped.columns, 0, mapped.samples);
        return std::move(tally).TakeOrderings();
    }
    for (std::size_t first = 0; first < mapped.samples; first += kAnalysisBatch) {
        if (control->Cancelled())
            throw WorkCancelled();
        const std::size_t last = std::min(mapped.samples, first + kAnalysisBatch);
        tally.Walk(mapped.columns, first, last);
        control->ReportProgress(static_cast<double>(last) / static_cast<double>(mapped.samples));
    }
    return std::move(tally).TakeOrderings();
}

} // namespace

MappedSamples MapColumns(const SampleStore& store, const ColumnMapping& mapping)
{
    const int n = std::clamp(mapping.individualCount, 0, kTableSize);
    MappedSamples mapped;
    mapped.samples = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    for (int i = 1; i <= n && static_cast<std::size_t>(i) < mapping.columnOf.size(); ++i) {
        if (mapping.IsFocal(i))
            continue;
        const std::span<const double> values =
            StoredColumn(store, mapping.columnOf[static_cast<std::size_t>(i)]);
        if (values.empty())
            return {};
        mapped.columns.push_back({i, values.data()});
        mapped.samples = std::min(mapped.samples, values.size());
    }
    if (mapped.columns.empty())
        return {};
    return mapped;
}

RankList TallyWalk(const SampleStore& store, const ColumnMapping& mapping, const WalkTuning& tuning)
{
    const int n = std::clamp(mapping.individualCount, 0, kTableSize);
    const MappedSamples mapped = MapColumns(store, mapping);
    if (mapped.columns.empty())
        return OrderingTally(n).TakeOrderings();
    const unsigned threads = WalkThreads(mapped.samples, mapped.columns.size(), tuning);
    return OnThreadsOrAlone(threads, [&](unsigned count) {
        return count > 1 ? TallyInParallel(mapped.columns, n, mapped.samples, count, tuning.control)
                         : WalkOnThisThread(mapped, n, tuning.control);
    });
}

double AddToCumulative(double cumulative, long double probability)
{
    return static_cast<double>(probability + static_cast<long double>(cumulative));
}

void GatherStats(AnalysisResult& result)
{
    RankList& list = result.orderings;
    SortTallies(list);
    std::int64_t total = 0;
    for (const std::int32_t count : list.counts)
        total += count;
    result.samplesTallied = total;
    result.probabilities.clear();
    result.probabilities.reserve(list.size());
    PrepareForWritingOnThreads(result.probabilities.data(), list.size() * sizeof(long double));
    double cumulative = 0.0;
    int belowCredibleLevel = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const long double probability =
            static_cast<long double>(list.counts[i]) / static_cast<long double>(total);
        result.probabilities.push_back(probability); // one pass over 16 bytes a record
        cumulative = AddToCumulative(cumulative, probability);
        if (0.95L > static_cast<long double>(cumulative))
            ++belowCredibleLevel;
    }
    result.credibleSetSize = belowCredibleLevel + 1;
}

std::shared_ptr<const AnalysisResult>
Analyze(const SampleStore& store, const AnalysisSettings& settings, const WalkTuning& tuning)
{
    auto result = std::make_shared<AnalysisResult>();
    result->mapping = SetColumnMapping(store.ColumnsRead, settings.focal);
    result->individualCount = result->mapping.individualCount;
    result->focal = settings.focal;
    result->labels.assign(static_cast<std::size_t>(result->individualCount) + 1, std::string());
    for (std::size_t k = 1; k < result->labels.size() && k <= settings.labels.size(); ++k)
        result->labels[k] = settings.labels[k - 1];
    result->names = result->labels;
    for (std::size_t k = 1; k < result->names.size() && k <= settings.names.size(); ++k)
        result->names[k] = settings.names[k - 1];
    result->samplesPerColumn = store.SamplesPerColumn;
    result->orderings = TallyWalk(store, result->mapping, tuning);
    GatherStats(*result);
    return result;
}

} // namespace tallymere
