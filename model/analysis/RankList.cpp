#include "analysis/RankList.h"

#include "common/LargePages.h"
#include "common/Threads.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

namespace tallymere
{

namespace
{

// Record r's place in the report as one number: the count (shifted so that
// unsigned order is signed order) above the record index, so that sorting
// the numbers in decreasing order is sorting by ComesFirst.
std::uint64_t SortKey(const RankList& list, std::size_t record)
{
    const auto count = static_cast<std::uint32_t>(list.counts[record]) ^ 0x80000000U;
    return (static_cast<std::uint64_t>(count) << 32) | static_cast<std::uint64_t>(record);
}

std::size_t RecordOfKey(std::uint64_t key)
{
    return static_cast<std::size_t>(key & 0xffffffffU);
}

std::int32_t CountOfKey(std::uint64_t key)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) ^ 0x80000000U);
}

// Copies one record of `count` items: eight bytes at a time where it can,
// since a call to memmove per record (what std::copy_n of a length known
// only at run time becomes) took as long as the whole rest of the sort.
template <typename T> void CopyRecord(const T* from, std::size_t count, T* to)
{
    if constexpr (sizeof(T) == 1) {
        std::size_t k = 0;
        for (; k + 8 <= count; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, from + k, 8);
            std::memcpy(to + k, &word, 8);
        }
        for (; k < count; ++k)
            to[k] = from[k];
    } else {
        std::copy_n(from, count, to);
    }
}

// Moves record from(r) to place r for every r, following each cycle of the
// permutation once, so that no second copy of the storage is needed.
template <typename T, typename From>
void PermuteInPlace(std::vector<T>& items, std::size_t itemsPerRecord, std::size_t records,
                    From from)
{
    std::vector<bool> placed(records, false);
    std::vector<T> held(itemsPerRecord);
    const auto at = [&](std::size_t record) { return items.data() + record * itemsPerRecord; };
    for (std::size_t start = 0; start < records; ++start) {
        if (placed[start])
            continue;
        CopyRecord(at(start), itemsPerRecord, held.data());
        std::size_t to = start;
        for (std::size_t source = from(to); source != start; source = from(to)) {
            CopyRecord(at(source), itemsPerRecord, at(to));
            placed[to] = true;
            to = source;
        }
        CopyRecord(held.data(), itemsPerRecord, at(to));
        placed[to] = true;
    }
}

} // namespace

bool ComesFirst(const RankList& list, std::size_t a, std::size_t b)
{
    return SortKey(list, a) > SortKey(list, b);
}

namespace
{

// The sort keys of every record in decreasing order, by a counting sort on
// the counts: one pass to count the records of each count, one to place
// each key, walking the records from the last so that within a count the
// later record comes first, as in key order. Counts are small beside the
// number of records in any real tally (a million distinct orderings are
// a million counts of 1 or so); false, with `keys` untouched, when the
// largest count would need a table larger than the keys themselves.
bool SortKeysByCount(const RankList& list, std::vector<std::uint64_t>& keys)
{
    const std::size_t records = list.size();
    std::int32_t largest = 0;
    for (const std::int32_t count : list.counts) {
        if (count < 0)
            return false;
        largest = std::max(largest, count);
    }
    const auto countValues = static_cast<std::size_t>(largest) + 1;
    if (countValues > records + 1024)
        return false;
    // start[c]: place of the first key with count c; larger counts first.
    std::vector<std::size_t> start(countValues + 1, 0);
    for (const std::int32_t count : list.counts)
        ++start[static_cast<std::size_t>(largest - count) + 1];
    for (std::size_t c = 1; c <= countValues; ++c)
        start[c] += start[c - 1];
    keys.resize(records);
    for (std::size_t r = records; r-- > 0;) {
        const auto rank = static_cast<std::size_t>(largest - list.counts[r]);
        keys[start[rank]++] = SortKey(list, r);
    }
    return true;
}

// Orderings at least this long (bytes) are gathered on several threads.
constexpr std::size_t kGatherOnThreads = std::size_t{4} << 20;

// The orders of the records in key order, gathered into fresh storage on
// the threads ThreadCount(0) gives, each copying a range of places; none
// when the list is short, there is a single thread, or the second copy
// cannot be had (the in-place permutation then needs none). On one thread,
// following one cycle after another, the permutation was the longest step
// left after a parallel walk of a million distinct orderings.
std::optional<std::vector<std::uint8_t>> GatherOrders(const RankList& list,
                                                      const std::vector<std::uint64_t>& keys)
{
    const auto length = static_cast<std::size_t>(list.individuals);
    const std::size_t bytes = keys.size() * length;
    const unsigned threads = ThreadCount(0);
    if (bytes < kGatherOnThreads || threads < 2)
        return std::nullopt;
    std::vector<std::uint8_t> gathered;
    try {
        gathered.reserve(bytes);
        PrepareForWritingOnThreads(gathered.data(), bytes);
        gathered.resize(bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const auto copy = [&](unsigned part, unsigned parts) {
        for (std::size_t r = RangeStart(keys.size(), parts, part);
             r < RangeStart(keys.size(), parts, part + 1); ++r)
            CopyRecord(list.orders.data() + RecordOfKey(keys[r]) * length, length,
                       gathered.data() + r * length);
    };
    OnThreadsOrAlone(threads, [&](unsigned count) {
        RunWorkers(count, nullptr, [&](unsigned part, const WorkControl&) { copy(part, count); });
    });
    return gathered;
}

} // namespace

void SortTallies(RankList& list)
{
    const std::size_t records = list.size();
    if (records > std::size_t{0xffffffffU})
        throw std::length_error("SortTallies: more records than a sort key holds");
    std::vector<std::uint64_t> keys;
    keys.reserve(records);
    PrepareForWritingOnThreads(keys.data(), records * sizeof(std::uint64_t));
    if (!SortKeysByCount(list, keys)) {
        for (std::size_t r = 0; r < records; ++r)
            keys.push_back(SortKey(list, r));
        std::sort(keys.begin(), keys.end(), std::greater<>());
    }

    if (std::optional<std::vector<std::uint8_t>> gathered = GatherOrders(list, keys)) {
        list.orders = std::move(*gathered);
    } else {
        const auto from = [&keys](std::size_t r) { return RecordOfKey(keys[r]); };
        PermuteInPlace(list.orders, static_cast<std::size_t>(list.individuals), records, from);
    }
    for (std::size_t r = 0; r < records; ++r)
        list.counts[r] = CountOfKey(keys[r]);
}

} // namespace tallymere
