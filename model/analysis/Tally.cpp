#include "analysis/Tally.h"

#include "common/Capacity.h"
#include "common/LargePages.h"
#include "common/Threads.h"
#include "common/WorkControl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

namespace tallymere
{

std::uint32_t OrderKey(const std::uint8_t* bytes, std::size_t length)
{
    // The index stores these bits in each slot and takes both the slot
    // position and a quick mismatch test from them, so growing the index
    // never has to read the orderings again.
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

namespace
{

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

OrderingTally::OrderingTally(int individuals)
{
    list_.individuals = std::clamp(individuals, 0, kTableSize);
}

OrderingTally::OrderingTally(RankList list) : list_(std::move(list))
{
    slots_ = TallySlots(SlotCountFor(list_.size()));
    const auto length = static_cast<std::size_t>(list_.individuals);
    for (std::size_t record = 0; record < list_.size(); ++record)
        InsertSlot(slots_, SlotOf(OrderKey(list_.Order(record).data(), length), record));
}

void OrderingTally::EnsureIndex()
{
    const std::size_t records = list_.size();
    if ((records + 1) * 2 <= slots_.size())
        return;
    TallySlots fresh(SlotCountFor(records));
    for (const std::uint64_t slot : slots_)
        if (slot != 0)
            InsertSlot(fresh, slot);
    slots_.swap(fresh);
}

void OrderingTally::ReserveForSamples(std::size_t samples)
{
    try {
        TallySlots sized(SlotCountFor(samples));
        // Every slot is read before it is written (a lookup, then the
        // insert). A page first read maps the shared zero page, and the
        // write that follows must replace that mapping and flush it from
        // every CPU the process runs on, an interrupt to each: with several
        // threads walking, those flushes took a quarter of the walk. Mapped
        // for writing at once, the index costs one zeroing, which a walk
        // of mostly new orderings pays anyway.
        PrepareForWriting(sized.data(), sized.size() * sizeof(std::uint64_t));
        for (const std::uint64_t slot : slots_)
            if (slot != 0)
                InsertSlot(sized, slot);
        ReserveRecords(samples);
        slots_.swap(sized);
    } catch (const std::bad_alloc&) {
    }
}

void OrderingTally::ReserveRecords(std::size_t records)
{
    try {
        list_.orders.reserve(records * static_cast<std::size_t>(list_.individuals));
        list_.counts.reserve(records);
        AdviseLargePages(list_.orders.data(), list_.orders.capacity());
        AdviseLargePages(list_.counts.data(), list_.counts.capacity() * sizeof(std::int32_t));
    } catch (const std::bad_alloc&) {
    }
}

std::array<std::span<std::byte>, 2> OrderingTally::ReservedStorage()
{
    return {std::as_writable_bytes(std::span(list_.orders.data(), list_.orders.capacity())),
            std::as_writable_bytes(std::span(list_.counts.data(), list_.counts.capacity()))};
}

std::optional<std::size_t> OrderingTally::Find(const std::uint8_t* order) const
{
    return Find(order, OrderKey(order, static_cast<std::size_t>(list_.individuals)));
}

std::optional<std::size_t> OrderingTally::Find(const std::uint8_t* order, std::uint32_t key) const
{
    if (slots_.empty())
        return std::nullopt;
    const auto length = static_cast<std::size_t>(list_.individuals);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (KeyOfSlot(slot) != key)
            continue;
        const std::size_t record = RecordOfSlot(slot);
        if (length == 0 || std::memcmp(list_.orders.data() + record * length, order, length) == 0)
            return record;
    }
    return std::nullopt;
}

std::size_t OrderingTally::FindOrAppend(const std::uint8_t* order, std::uint32_t key)
{
    const auto length = static_cast<std::size_t>(list_.individuals);
    EnsureIndex();
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = key & mask;
    for (std::uint64_t slot; (slot = slots_[at]) != 0; at = (at + 1) & mask) {
        if (KeyOfSlot(slot) != key)
            continue;
        const std::size_t record = RecordOfSlot(slot);
        if (length == 0 || std::memcmp(list_.orders.data() + record * length, order, length) == 0)
            return record;
    }
    const std::size_t record = list_.size();
    list_.orders.insert(list_.orders.end(), order, order + length);
    list_.counts.push_back(0);
    slots_[at] = SlotOf(key, record);
    return record;
}

void OrderingTally::PrefetchSlot(std::uint32_t key) const
{
    if (!slots_.empty())
        __builtin_prefetch(slots_.data() + (key & (slots_.size() - 1)));
}

void OrderingTally::Tally(std::span<const std::uint8_t> order)
{
    if (list_.empty() && list_.individuals == 0 && order.size() <= kTableSize)
        list_.individuals = static_cast<int>(order.size());
    if (order.size() != static_cast<std::size_t>(list_.individuals))
        throw std::invalid_argument("Tally: ordering length differs from the rank list's");
    ++list_.counts[FindOrAppend(order.data(), OrderKey(order.data(), order.size()))];
}

RankList OrderingTally::TakeOrderings() &&
{
    TallySlots().swap(slots_);
    return std::move(list_);
}

// Samples are ordered a batch at a time and their index slots fetched ahead,
// so that the lookups of a batch do not wait on memory one after another.
// Each sample's record is taken in sample order, so first appearance is
// kept.
class SampleWalker
{
public:
    SampleWalker(const OrderingTally& tally, std::span<const MappedColumn> mapped)
        : tally_(tally), n_(tally.individuals()), length_(static_cast<std::size_t>(n_))
    {
        for (const MappedColumn& m : mapped)
            if (m.individual >= 1 && m.individual <= n_)
                mapped_.push_back(m);
    }

    // Calls take(record) for each sample of [first, last) in order, with
    // record = place(order, key) of the sample's ordering and its OrderKey
    // (asked only when the ordering differs from the sample's before).
    template <typename Place, typename Take>
    void Walk(std::size_t first, std::size_t last, const Place& place, const Take& take)
    {
        for (std::size_t start = first; start < last; start += kBatch) {
            OrderBatch(start, std::min(kBatch, last - start));
            for (std::size_t b = 0; b < batchSize_; ++b) {
                if (!repeatsPrevious_[b])
                    lastRecord_ = place(orders_[b].data(), keys_[b]);
                take(lastRecord_);
            }
        }
    }

private:
    static constexpr std::size_t kBatch = 16;

    void OrderBatch(std::size_t first, std::size_t size)
    {
        batchSize_ = size;
        for (std::size_t b = 0; b < size; ++b) {
            for (const MappedColumn& m : mapped_)
                strengths_[static_cast<std::size_t>(m.individual)] = m.values[first + b];
            // Neighbouring MCMC samples often keep their ordering; checking
            // that costs n - 1 comparisons and skips the lookup as well.
            repeatsPrevious_[b] = havePrevious_ && StillOrdered(n_, strengths_.data(), previous_);
            if (repeatsPrevious_[b])
                continue;
            std::uint8_t* order = orders_[b].data();
            FindOrder(n_, strengths_.data(), order);
            std::memcpy(previous_, order, length_);
            havePrevious_ = true;
            keys_[b] = OrderKey(order, length_);
            tally_.PrefetchSlot(keys_[b]);
        }
    }

    const OrderingTally& tally_;
    int n_;
    std::size_t length_;
    std::vector<MappedColumn> mapped_;
    std::array<double, kTableSize + 1> strengths_{}; // 1-based; unmapped stay 0
    std::size_t batchSize_ = 0;
    std::array<std::array<std::uint8_t, kTableSize>, kBatch> orders_{};
    std::array<std::uint32_t, kBatch> keys_{};
    std::array<bool, kBatch> repeatsPrevious_{}; // same ordering as the sample before
    std::uint8_t previous_[kTableSize] = {};
    bool havePrevious_ = false;
    std::size_t lastRecord_ = 0;
};

namespace
{

template <typename Place, typename Take>
void WalkSamples(const OrderingTally& tally, std::span<const MappedColumn> mapped,
                 std::size_t first, std::size_t last, const Place& place, const Take& take)
{
    if (first < last)
        SampleWalker(tally, mapped).Walk(first, last, place, take);
}

} // namespace

void OrderingTally::Walk(std::span<const MappedColumn> mapped, std::size_t first, std::size_t last)
{
    const auto findOrAppend = [this](const std::uint8_t* order, std::uint32_t key) {
        return FindOrAppend(order, key);
    };
    const auto count = [this](std::size_t record) { ++list_.counts[record]; };
    WalkSamples(*this, mapped, first, last, findOrAppend, count);
}

void OrderingTally::FindRecords(std::span<const MappedColumn> mapped, std::size_t first,
                                std::size_t last, std::uint32_t* records) const
{
    const auto find = [this](const std::uint8_t* order, std::uint32_t key) {
        if (const std::optional<std::size_t> record = Find(order, key))
            return *record;
        throw std::invalid_argument("FindRecords: a sample's ordering is not in the tally");
    };
    const auto note = [&records](std::size_t record) {
        *records++ = static_cast<std::uint32_t>(record);
    };
    WalkSamples(*this, mapped, first, last, find, note);
}

// Merges per-range tallies into the first one. A record of range t is either
// already in an earlier range's table, and then only its count is added, or
// new, and then appended after everything earlier; records of a range are
// taken in their own order, which is first-appearance order within it.
class TallyMerger
{
public:
    explicit TallyMerger(std::vector<OrderingTally>& tallies) : tallies_(tallies) {}

    RankList Merge(unsigned threads)
    {
        FindEarlierRecords(threads);
        for (OrderingTally& tally : tallies_)
            TallySlots().swap(tally.slots_); // the indexes are no longer needed
        RankList merged = std::move(tallies_.front().list_);
        for (std::size_t t = 1; t < tallies_.size(); ++t) {
            AppendRange(merged, t);
            tallies_[t].list_ = RankList(); // its memory is not needed any more
        }
        return merged;
    }

private:
    static constexpr std::uint64_t kNew = ~std::uint64_t{0};
    static constexpr int kRecordBits = 40;
    static constexpr std::size_t kBatch = 16;

    // For every record of ranges 1.. the earliest range that holds the same
    // ordering and its record there (kNew when none). The tables are only
    // read, so the records are shared out evenly among the threads.
    void FindEarlierRecords(unsigned threads)
    {
        seenIn_.resize(tallies_.size());
        std::vector<std::size_t> firstItem{0}; // of range t, over ranges 1..
        for (std::size_t t = 1; t < tallies_.size(); ++t) {
            seenIn_[t].resize(tallies_[t].list_.size());
            firstItem.push_back(firstItem.back() + tallies_[t].list_.size());
        }
        const std::size_t items = firstItem.back();
        RunWorkers(threads, nullptr, [&](unsigned worker, const WorkControl&) {
            const std::size_t first = RangeStart(items, threads, worker);
            const std::size_t last = RangeStart(items, threads, worker + 1);
            std::size_t t = 1;
            for (std::size_t item = first; item < last;) {
                while (item >= firstItem[t])
                    ++t;
                const std::size_t record = item - firstItem[t - 1];
                const std::size_t batch = std::min({kBatch, last - item, firstItem[t] - item});
                FindBatch(t, record, batch);
                item += batch;
            }
        });
    }

    // seenIn_ of records [first, first + count) of range t. The index slots
    // of a batch are fetched ahead, so that its lookups, which miss the
    // cache nearly every time, wait on memory together.
    void FindBatch(std::size_t t, std::size_t first, std::size_t count)
    {
        const RankList& list = tallies_[t].list_;
        const auto length = static_cast<std::size_t>(list.individuals);
        std::array<std::uint32_t, kBatch> keys{};
        for (std::size_t b = 0; b < count; ++b) {
            keys[b] = OrderKey(list.Order(first + b).data(), length);
            for (std::size_t earlier = 0; earlier < t; ++earlier)
                tallies_[earlier].PrefetchSlot(keys[b]);
        }
        for (std::size_t b = 0; b < count; ++b)
            seenIn_[t][first + b] = EarliestHolder(t, list.Order(first + b).data(), keys[b]);
    }

    std::uint64_t EarliestHolder(std::size_t range, const std::uint8_t* order,
                                 std::uint32_t key) const
    {
        for (std::size_t earlier = 0; earlier < range; ++earlier)
            if (const std::optional<std::size_t> record = tallies_[earlier].Find(order, key))
                return (static_cast<std::uint64_t>(earlier) << kRecordBits) | *record;
        return kNew;
    }

    // Adds range t's records to `merged` and turns seenIn_[t] into each
    // record's index in `merged`, which later ranges look up. Runs of new
    // records are appended in one piece each.
    void AppendRange(RankList& merged, std::size_t t)
    {
        const RankList& list = tallies_[t].list_;
        const auto length = static_cast<std::ptrdiff_t>(list.individuals);
        std::vector<std::uint64_t>& place = seenIn_[t];
        for (std::size_t r = 0; r < list.size(); ++r) {
            if (place[r] == kNew) {
                std::size_t end = r;
                for (; end < list.size() && place[end] == kNew; ++end)
                    place[end] = merged.size() + (end - r);
                const auto first = static_cast<std::ptrdiff_t>(r);
                const auto last = static_cast<std::ptrdiff_t>(end);
                merged.orders.insert(merged.orders.end(), list.orders.begin() + first * length,
                                     list.orders.begin() + last * length);
                merged.counts.insert(merged.counts.end(), list.counts.begin() + first,
                                     list.counts.begin() + last);
                r = end - 1;
                continue;
            }
            const std::size_t holder = static_cast<std::size_t>(place[r] >> kRecordBits);
            const std::uint64_t record = place[r] & ((std::uint64_t{1} << kRecordBits) - 1);
            place[r] = holder == 0 ? record : seenIn_[holder][record];
            merged.counts[place[r]] += list.counts[r];
        }
    }

    std::vector<OrderingTally>& tallies_;
    std::vector<std::vector<std::uint64_t>> seenIn_; // slot 0 unused
};

namespace
{

// Walks samples [first, last) into `tally`, in batches between polls of
// `control` when there is one; stops early once it is cancelled.
void WalkRange(OrderingTally& tally, std::span<const MappedColumn> mapped, std::size_t first,
               std::size_t last, const WorkControl& control, bool reports)
{
    for (std::size_t from = first; from < last; from += kAnalysisBatch) {
        if (control.Cancelled())
            return;
        const std::size_t to = std::min(last, from + kAnalysisBatch);
        tally.Walk(mapped, from, to);
        if (reports)
            control.ReportProgress(static_cast<double>(to - first) /
                                   static_cast<double>(last - first));
    }
}

} // namespace

RankList TallyInParallel(std::span<const MappedColumn> mapped, int individuals, std::size_t samples,
                         unsigned threads, const WorkControl* control)
{
    threads = static_cast<unsigned>(
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(samples, 1)));
    std::vector<OrderingTally> tallies;
    tallies.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        tallies.emplace_back(individuals);
    // The merge appends to the first range's records: room for all of them
    // now costs address space only, and spares copying them later.
    tallies.front().ReserveRecords(samples);
    const std::array<std::span<std::byte>, 2> mergeRoom = tallies.front().ReservedStorage();
    RunWorkers(threads, control, [&](unsigned t, const WorkControl& crew) {
        const std::size_t first = RangeStart(samples, threads, t);
        const std::size_t last = RangeStart(samples, threads, t + 1);
        tallies[t].ReserveForSamples(last - first); // each thread maps its own index
        // The merge fills that room on one thread at the end; its first
        // touch of every page would then be serial too.
        for (const std::span<std::byte> room : mergeRoom) {
            const std::size_t from = RangeStart(room.size(), threads, t);
            PrepareForWriting(room.data() + from, RangeStart(room.size(), threads, t + 1) - from);
        }
        WalkRange(tallies[t], mapped, first, last, crew, t == 0);
    });
    Poll(control);
    return TallyMerger(tallies).Merge(threads);
}

} // namespace tallymere
