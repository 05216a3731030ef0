#include "Analysis.h"

#include <algorithm>
#include <cstring>
#include <limits>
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
    std::vector<std::uint64_t>().swap(list.tallySlots);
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

// Sorts by decreasing strength. When every strength is strictly greater than
// the next one the ordering is unique, so it is the one the exchange pass
// gives; returns false (order then undefined) when that does not hold.
bool SortDistinct(int n, const double* strengths, std::uint8_t* order)
{
    double keys[kTableSize];
    for (int i = 0; i < n; ++i) {
        const double value = strengths[i + 1];
        int j = i;
        while (j > 0 && keys[j - 1] < value) {
            keys[j] = keys[j - 1];
            order[j] = order[j - 1];
            --j;
        }
        keys[j] = value;
        order[j] = static_cast<std::uint8_t>(i + 1);
    }
    for (int k = 1; k < n; ++k)
        if (!(keys[k - 1] > keys[k]))
            return false;
    return true;
}

} // namespace

void FindOrder(int n, const double* strengths, std::uint8_t* order)
{
    if (n < 0 || n > kTableSize)
        return;
    if (!SortDistinct(n, strengths, order))
        ExchangePass(n, strengths, order);
}

namespace
{

std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t HashOrder(const std::uint8_t* bytes, std::size_t length)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL * (length + 1);
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        h = (h ^ word) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    }
    if (at < length) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, length - at);
        h = (h ^ word) * 0x9e3779b97f4a7c15ULL;
    }
    return Mix(h);
}

constexpr std::size_t kFirstSlotCount = 64;

std::uint64_t SlotValue(std::uint64_t hash, std::size_t record)
{
    return (hash & 0xffffffff00000000ULL) | static_cast<std::uint64_t>(record + 1);
}

void InsertSlot(std::vector<std::uint64_t>& slots, std::uint64_t hash, std::size_t record)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots[at] != 0)
        at = (at + 1) & mask;
    slots[at] = SlotValue(hash, record);
}

// Keeps the index covering every record at a load of at most one half, so
// probes stay short; rebuilt from the orderings themselves.
void EnsureIndex(RankList& list, std::size_t length)
{
    const std::size_t records = list.size();
    if (list.indexedRecords == records && (records + 1) * 2 <= list.tallySlots.size())
        return;
    std::size_t slotCount = std::max(kFirstSlotCount, list.tallySlots.size());
    while ((records + 1) * 2 > slotCount)
        slotCount *= 2;
    list.tallySlots.assign(slotCount, 0);
    for (std::size_t r = 0; r < records; ++r)
        InsertSlot(list.tallySlots, HashOrder(list.orders.data() + r * length, length), r);
    list.indexedRecords = records;
}

} // namespace

void Tally(std::span<const std::uint8_t> order, RankList& list)
{
    if (list.empty() && list.individuals == 0)
        list.individuals = static_cast<int>(order.size());
    const auto length = static_cast<std::size_t>(list.individuals);
    if (order.size() != length)
        throw std::invalid_argument("Tally: ordering length differs from the rank list's");
    EnsureIndex(list, length);

    const std::uint64_t hash = HashOrder(order.data(), length);
    const std::uint64_t tag = hash & 0xffffffff00000000ULL;
    const std::size_t mask = list.tallySlots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    for (std::uint64_t slot; (slot = list.tallySlots[at]) != 0; at = (at + 1) & mask) {
        if ((slot & 0xffffffff00000000ULL) != tag)
            continue;
        const std::size_t record = static_cast<std::size_t>(slot & 0xffffffffULL) - 1;
        if (length == 0 ||
            std::memcmp(list.orders.data() + record * length, order.data(), length) == 0) {
            ++list.counts[record];
            return;
        }
    }
    const std::size_t record = list.size();
    list.orders.insert(list.orders.end(), order.begin(), order.end());
    list.counts.push_back(1);
    list.tallySlots[at] = SlotValue(hash, record);
    list.indexedRecords = record + 1;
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

} // namespace

void TallyWalk(AnalysisState& state, const SampleStore& store)
{
    RankList& list = state.RankListHead;
    DeallocateRankList(list);
    const int n = std::clamp(state.IndividualCount, 0, kTableSize);
    list.individuals = n;

    std::vector<MappedColumn> mapped;
    // Counts are 32-bit, so no walk is longer than that.
    std::size_t samples = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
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

    std::uint8_t order[kTableSize];
    const std::span<const std::uint8_t> ordering(order, static_cast<std::size_t>(n));
    for (std::size_t s = 0; s < samples; ++s) {
        for (const MappedColumn& m : mapped)
            state.Strengths[m.individual] = m.values[s];
        FindOrder(n, state.Strengths.data(), order);
        Tally(ordering, list);
    }
}

} // namespace tallymere
