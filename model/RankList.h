#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace tallymere
{

// Allocates with calloc and leaves elements default-initialised, so a large
// table starts on zero pages the system maps in only when they are touched:
// a lookup index sized for every sample costs memory only where it is used.
template <typename T> struct ZeroedPageAllocator {
    using value_type = T;
    ZeroedPageAllocator() = default;
    template <typename U> ZeroedPageAllocator(const ZeroedPageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count)
    {
        if (void* memory = std::calloc(count, sizeof(T)))
            return static_cast<T*>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }
    template <typename U> void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U; // no value written: calloc's zero stays untouched
    }
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedPageAllocator&, const ZeroedPageAllocator&) { return true; }
};

using TallySlots = std::vector<std::uint64_t, ZeroedPageAllocator<std::uint64_t>>;

// The distinct orderings of one analysis with their counts. Record r (0-based,
// in list order) has its ordering at orders[r * individuals ...], strongest
// first, one byte per individual number (1..100). Before SortTallies the list
// is in order of first appearance; afterwards it is in report order.
struct RankList {
    int individuals = 0; // entries per ordering
    std::vector<std::uint8_t> orders;
    std::vector<std::int32_t> counts;
    // Count / total, in extended precision; set by the report step.
    std::vector<long double> probabilities;

    // Lookup index that Tally keeps over the records: open addressing, each
    // slot holds (hash key << 32) | (record + 1), 0 when free. It describes
    // the first `indexedRecords` records; Tally rebuilds it whenever that is
    // not the whole list (after SortTallies, or records added by hand).
    TallySlots tallySlots;
    std::size_t indexedRecords = 0;

    std::size_t size() const { return counts.size(); }
    bool empty() const { return counts.empty(); }
    std::span<const std::uint8_t> Order(std::size_t record) const
    {
        return {orders.data() + record * static_cast<std::size_t>(individuals),
                static_cast<std::size_t>(individuals)};
    }
};

// Releases every record of the list, its lookup index and all their memory;
// the list is then empty (individuals = 0). Never fails.
void DeallocateRankList(RankList& list);

} // namespace tallymere
