/*
 * Turns the tallied orderings of an analysis into the text lines of its report. GatherStats runs
 * the tally walk on the state and then ReportStep, which sorts the state's rank list and makes one
 * pass over it to set the probabilities and build the table. The sort packs count and record index
 * into one 64-bit key, orders the keys and moves the stored orderings to match. It also drops the
 * lookup index, whose slots hold record numbers from before the sort.
 */
#include "Report.h"

#include "TextForm.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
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
    // Flipping the top bit maps -1 to 0x7fffffff and 0 to 0x80000000, so a negative count sorts
    // below zero; CountOfKey flips it back.
    const auto count = static_cast<std::uint32_t>(list.counts[record]) ^ 0x80000000U;
    // The index is not masked, so it must fit in 32 bits or it would alter the count above it;
    // SortTallies checks the list size for this.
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

// Moves record from(r) to place r for every r, following each cycle of the
// permutation once, so that no second copy of the storage is needed.
template <typename T, typename From>
void PermuteInPlace(std::vector<T>& items, std::size_t itemsPerRecord, std::size_t records,
                    From from)
{
    std::vector<bool> placed(records, false);
    std::vector<T> held(itemsPerRecord);
    const auto at = [&](std::size_t record) {
        return items.begin() + static_cast<std::ptrdiff_t>(record * itemsPerRecord);
    };
    // If from gives 2, 0, 1 for places 0, 1, 2, record 0 is held, 2 moves to place 0, 1 to place
    // 2, and the held record to place 1. The values must form a permutation, or a cycle might
    // never return to its start.
    for (std::size_t start = 0; start < records; ++start) {
        if (placed[start])
            continue;
        std::copy_n(at(start), itemsPerRecord, held.begin());
        std::size_t to = start;
        for (std::size_t source = from(to); source != start; source = from(to)) {
            std::copy_n(at(source), itemsPerRecord, at(to));
            placed[to] = true;
            to = source;
        }
        std::copy_n(held.begin(), itemsPerRecord, at(to));
        placed[to] = true;
    }
}

} // namespace

bool ComesFirst(const RankList& list, std::size_t a, std::size_t b)
{
    return SortKey(list, a) > SortKey(list, b);
}

void SortTallies(RankList& list)
{
    const std::size_t records = list.size();
    if (records > std::size_t{0xffffffffU})
        throw std::length_error("SortTallies: more records than a sort key holds");
    std::vector<std::uint64_t> keys(records);
    for (std::size_t r = 0; r < records; ++r)
        keys[r] = SortKey(list, r);
    // Each key contains its own record index, so no two are equal and the unstable std::sort still
    // gives one fixed order.
    std::sort(keys.begin(), keys.end(), std::greater<>());

    const auto from = [&keys](std::size_t r) { return RecordOfKey(keys[r]); };
    PermuteInPlace(list.orders, static_cast<std::size_t>(list.individuals), records, from);
    if (list.probabilities.size() == records)
        PermuteInPlace(list.probabilities, 1, records, from);
    // Counts are read back from the keys instead of being permuted, since each key still carries
    // its record's count.
    for (std::size_t r = 0; r < records; ++r)
        list.counts[r] = CountOfKey(keys[r]);
    // Swapping with a temporary releases the memory, which clear() would keep as capacity.
    TallySlots().swap(list.tallySlots);
    list.indexedRecords = 0;
}

std::string OrderString(const RankList& list, std::size_t record,
                        const std::array<std::string, kTableSize + 1>& labels)
{
    // With labels "a" and "b" for individuals 1 and 2, the ordering 2, 1 gives " b a ".
    std::string text = " ";
    for (const std::uint8_t individual : list.Order(record)) {
        if (individual <= kTableSize)
            text += labels[individual];
        text += ' ';
    }
    return text;
}

namespace
{

constexpr int kTableLines = 31;

std::vector<std::string> HeaderLines()
{
    return {"Columns: ", "  1. Order of individuals (strongest to weakest) ",
            "  2. Posterior probability  ", "  3. Cumulative probability ", " "};
}

} // namespace

std::vector<std::string> ReportStep(AnalysisState& state, const std::string& decimalSeparator)
{
    RankList& list = state.RankListHead;
    // The 0LL start value makes the sum 64-bit, so many 32-bit counts can add up without overflow.
    // An empty list gives 0, but then the loop that divides by it does not run.
    const long long total = std::accumulate(list.counts.begin(), list.counts.end(), 0LL);
    SortTallies(list);

    std::vector<std::string> lines = HeaderLines();
    list.probabilities.assign(list.size(), 0.0L);
    double cumulative = 0.0;
    std::int32_t belowCredibleLevel = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const long double probability =
            static_cast<long double>(list.counts[i]) / static_cast<long double>(total);
        list.probabilities[i] = probability;
        // The running sum is rounded to double at each step, and that rounded value is both
        // printed and compared with 0.95L.
        cumulative = static_cast<double>(probability + static_cast<long double>(cumulative));
        if (0.95L > static_cast<long double>(cumulative))
            ++belowCredibleLevel;
        // Only the printing stops after 31 rows; later records still get a probability and count
        // towards the credible set.
        if (i < static_cast<std::size_t>(kTableLines)) {
            // Appended rather than concatenated: GCC 12 warns falsely
            // (-Wrestrict) about "literal" + string at -O3.
            std::string line(" ");
            line.append(OrderString(list, i, state.IndividualLabel))
                .append("  ")
                .append(FixedText(probability, 6, 4))
                .append("   ")
                .append(SignificantFixedText(cumulative, 6, 4, decimalSeparator));
            lines.push_back(std::move(line));
        }
    }
    lines.push_back(" ");
    // The record that brings the sum to the level belongs to the set, hence the + 1: counts 60,
    // 30, 10 give 0.6, 0.9, 1.0, so two are below and the size is 3.
    lines.push_back("# orderings in 95% credibility set = " +
                    std::to_string(belowCredibleLevel + 1));
    return lines;
}

std::vector<std::string> SummaryLines(int individualCount, bool focalModel, int focalIndividual,
                                      int samplesPerColumn)
{
    std::vector<std::string> lines{"There are " + std::to_string(individualCount) +
                                   " individuals."};
    if (focalModel) {
        lines.push_back("The focal individual is # " + std::to_string(focalIndividual));
        lines.push_back(std::to_string(samplesPerColumn) + " estimates for each of " +
                        std::to_string(individualCount - 1) + " other individuals read.");
    }
    lines.push_back(" ");
    lines.push_back(std::string(43, '='));
    lines.push_back(" ");
    return lines;
}

std::vector<std::string> GatherStats(AnalysisState& state, const SampleStore& store,
                                     const std::string& decimalSeparator)
{
    TallyWalk(state, store);
    return ReportStep(state, decimalSeparator);
}

} // namespace tallymere
