#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tallymere
{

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
    // slot holds (hash tag << 32) | (record + 1), 0 when free. It describes
    // the first `indexedRecords` records; Tally rebuilds it whenever that is
    // not the whole list (after SortTallies, or records added by hand).
    std::vector<std::uint64_t> tallySlots;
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
