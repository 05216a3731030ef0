#include "Analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace tallymere
{

void AnalysisState::ResetColumnMapping()
{
    for (int k = 1; k <= kTableSize + 1; ++k)
        ColumnOf[k] = k;
}

void SetColumnMapping(AnalysisState& state, int columnsRead, bool focalModel, int focalIndividual)
{
    const int columns = std::clamp(columnsRead, 0, kMaxColumns);
    if (!focalModel) {
        state.IndividualCount = columns;
        for (int k = 1; k <= columns; ++k)
            state.ColumnOf[k] = k;
        return;
    }
    const int count = columns + 1;
    const int focal = std::clamp(focalIndividual, 1, count);
    state.IndividualCount = count;
    for (int k = 1; k < focal; ++k)
        state.ColumnOf[k] = k;
    state.ColumnOf[focal] = 0;
    for (int k = focal + 1; k <= count; ++k)
        state.ColumnOf[k] = k - 1;
    state.Strengths[focal] = 0.0;
}

void DeallocateRankList(RankList& list)
{
    std::vector<std::uint8_t>().swap(list.orders);
    std::vector<std::int32_t>().swap(list.counts);
    std::vector<long double>().swap(list.probabilities);
    TallySlots().swap(list.tallySlots);
    list.indexedRecords = 0;
    list.individuals = 0;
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

// True when `order` still puts every individual strictly ahead of the next,
// so that it is the ordering of these strengths.
bool StillOrdered(int n, const double* strengths, const std::uint8_t* order)
{
    for (int k = 1; k < n; ++k)
        if (!(strengths[order[k - 1]] > strengths[order[k]]))
            return false;
    return true;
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

// 32 well-mixed bits of the ordering. The lookup index stores them in each
// slot and takes both the slot position and a quick mismatch test from them,
// so growing the index never has to read the orderings again.
std::uint32_t OrderKey(const std::uint8_t* bytes, std::size_t length)
{
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    std::uint64_t h = kMultiplier * (length + 1);
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    if (at < length) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, length - at);
        h = (h ^ word) * kMultiplier;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h >> 32);
}

constexpr std::size_t kFirstSlotCount = 64;

std::uint32_t KeyOfSlot(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot >> 32);
}
std::size_t RecordOfSlot(std::uint64_t slot)
{
    return static_cast<std::size_t>(slot & 0xffffffffULL) - 1;
}
std::uint64_t SlotOf(std::uint32_t key, std::size_t record)
{
    return (static_cast<std::uint64_t>(key) << 32) | static_cast<std::uint64_t>(record + 1);
}

void InsertSlot(TallySlots& slots, std::uint64_t slot)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t at = KeyOfSlot(slot) & mask;
    while (slots[at] != 0)
        at = (at + 1) & mask;
    slots[at] = slot;
}

// Enough slots for `records` records at a load of at most one half, so that
// probes stay short and one more record always finds a free slot.
std::size_t SlotCountFor(std::size_t records)
{
    std::size_t count = kFirstSlotCount;
    while ((records + 1) * 2 > count)
        count *= 2;
    return count;
}

void EnsureIndex(RankList& list, std::size_t length)
{
    const std::size_t records = list.size();
    if (list.indexedRecords == records && (records + 1) * 2 <= list.tallySlots.size())
        return;
    TallySlots fresh(SlotCountFor(records));
    if (list.indexedRecords == records) {
        for (const std::uint64_t slot : list.tallySlots)
            if (slot != 0)
                InsertSlot(fresh, slot);
    } else { // the records changed outside Tally: index them all afresh
        for (std::size_t r = 0; r < records; ++r)
            InsertSlot(fresh, SlotOf(OrderKey(list.orders.data() + r * length, length), r));
        list.indexedRecords = records;
    }
    list.tallySlots.swap(fresh);
}

// Sizes the index and the record storage for a walk of `samples` samples at
// once, so that no record is ever copied and no index rebuilt during the
// walk. Pages that the walk does not reach are never touched, so this costs
// memory only for the orderings actually found.
// When the address space cannot be had, the list grows as it goes instead.
void ReserveForSamples(RankList& list, std::size_t samples)
{
    try {
        TallySlots sized(SlotCountFor(samples));
        list.orders.reserve(samples * static_cast<std::size_t>(list.individuals));
        list.counts.reserve(samples);
        list.tallySlots.swap(sized);
        list.indexedRecords = list.size();
    } catch (const std::bad_alloc&) {
    }
}

// The record that holds `order`, appended with count 0 when there is none.
std::size_t FindOrAppend(RankList& list, const std::uint8_t* order, std::uint32_t key)
{
    const auto length = static_cast<std::size_t>(list.individuals);
    EnsureIndex(list, length);
    const std::size_t mask = list.tallySlots.size() - 1;
    std::size_t at = key & mask;
    for (std::uint64_t slot; (slot = list.tallySlots[at]) != 0; at = (at + 1) & mask) {
        if (KeyOfSlot(slot) != key)
            continue;
        const std::size_t record = RecordOfSlot(slot);
        if (length == 0 || std::memcmp(list.orders.data() + record * length, order, length) == 0)
            return record;
    }
    const std::size_t record = list.size();
    list.orders.insert(list.orders.end(), order, order + length);
    list.counts.push_back(0);
    list.tallySlots[at] = SlotOf(key, record);
    list.indexedRecords = record + 1;
    return record;
}

void PrefetchSlot(const RankList& list, std::uint32_t key)
{
    if (!list.tallySlots.empty())
        __builtin_prefetch(list.tallySlots.data() + (key & (list.tallySlots.size() - 1)));
}

} // namespace

void Tally(std::span<const std::uint8_t> order, RankList& list)
{
    if (list.empty() && list.individuals == 0)
        list.individuals = static_cast<int>(order.size());
    if (order.size() != static_cast<std::size_t>(list.individuals))
        throw std::invalid_argument("Tally: ordering length differs from the rank list's");
    ++list.counts[FindOrAppend(list, order.data(), OrderKey(order.data(), order.size()))];
}

namespace
{

struct MappedColumn {
    int individual;
    const double* values;
};

const std::vector<double>* StoredColumn(const SampleStore& store, int column)
{
    if (column < 1 || static_cast<std::size_t>(column) > store.columns.size())
        return nullptr;
    return &store.columns[static_cast<std::size_t>(column) - 1];
}

// Samples are ordered a batch at a time and their index slots fetched ahead,
// so that the lookups of a batch do not wait on memory one after another.
// Counting stays in sample order, so first appearance is kept.
constexpr std::size_t kBatch = 16;

struct Batch {
    std::size_t size = 0;
    std::array<std::array<std::uint8_t, kTableSize>, kBatch> orders;
    std::array<std::uint32_t, kBatch> keys;
    std::array<bool, kBatch> repeatsPrevious; // same ordering as the sample before
};

class Walker
{
public:
    Walker(AnalysisState& state, std::vector<MappedColumn> mapped, int n)
        : state_(state), list_(state.RankListHead), mapped_(std::move(mapped)), n_(n),
          length_(static_cast<std::size_t>(n))
    {
    }

    void Walk(std::size_t samples)
    {
        for (std::size_t first = 0; first < samples; first += kBatch) {
            OrderBatch(first, std::min(kBatch, samples - first));
            CountBatch();
        }
    }

private:
    void OrderBatch(std::size_t first, std::size_t size)
    {
        batch_.size = size;
        for (std::size_t b = 0; b < size; ++b) {
            for (const MappedColumn& m : mapped_)
                state_.Strengths[m.individual] = m.values[first + b];
            const double* strengths = state_.Strengths.data();
            // Neighbouring MCMC samples often keep their ordering; checking
            // that costs n - 1 comparisons and skips the lookup as well.
            batch_.repeatsPrevious[b] = havePrevious_ && StillOrdered(n_, strengths, previous_);
            if (batch_.repeatsPrevious[b])
                continue;
            std::uint8_t* order = batch_.orders[b].data();
            FindOrder(n_, strengths, order);
            std::memcpy(previous_, order, length_);
            havePrevious_ = true;
            batch_.keys[b] = OrderKey(order, length_);
            PrefetchSlot(list_, batch_.keys[b]);
        }
    }

    void CountBatch()
    {
        for (std::size_t b = 0; b < batch_.size; ++b) {
            if (!batch_.repeatsPrevious[b])
                lastRecord_ = FindOrAppend(list_, batch_.orders[b].data(), batch_.keys[b]);
            ++list_.counts[lastRecord_];
        }
    }

    AnalysisState& state_;
    RankList& list_;
    std::vector<MappedColumn> mapped_;
    int n_;
    std::size_t length_;
    Batch batch_;
    std::uint8_t previous_[kTableSize] = {};
    bool havePrevious_ = false;
    std::size_t lastRecord_ = 0;
};

} // namespace

void TallyWalk(AnalysisState& state, const SampleStore& store)
{
    RankList& list = state.RankListHead;
    DeallocateRankList(list);
    const int n = std::clamp(state.IndividualCount, 0, kTableSize);
    list.individuals = n;

    std::vector<MappedColumn> mapped;
    // Counts are 32-bit, so no walk is longer than that.
    auto samples = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    for (int i = 1; i <= n; ++i) {
        if (state.ColumnOf[i] == 0) {
            state.Strengths[i] = 0.0;
            continue;
        }
        const std::vector<double>* column = StoredColumn(store, state.ColumnOf[i]);
        if (column == nullptr || column->empty())
            return;
        mapped.push_back({i, column->data()});
        samples = std::min(samples, column->size());
    }
    // Without any column there is no sample to walk.
    if (mapped.empty())
        return;
    ReserveForSamples(list, samples);
    Walker(state, std::move(mapped), n).Walk(samples);
}

} // namespace tallymere
