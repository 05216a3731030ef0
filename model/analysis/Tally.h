#pragma once

#include "analysis/RankList.h"
#include "common/LargePages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tallymere
{

class WorkControl;

// Writes the ordering of individuals 1..n, strongest first, into order[0..n).
// strengths is 1-based (strengths[1..n]). Equal strengths are ordered as the
// pairwise exchange pass leaves them: for each position p and each later q, q
// and p are exchanged when q's strength is strictly greater. So (1, 3, 3)
// gives 2, 3, 1 and (3, 1, 3) gives 1, 3, 2. The caller owns both buffers;
// for n outside 0..kTableSize nothing is written.
void FindOrder(int n, const double* strengths, std::uint8_t* order);

// Walks of fewer sample values than this (samples x mapped columns) run on
// one thread: starting threads and merging their tables would cost more
// than a second core saves. A file of 20,000 samples x 30 columns is below
// it, one of 1,000,000 x 20 far above.
inline constexpr std::size_t kParallelWalkThreshold = std::size_t{1} << 20;

// How the tally walk (and the rank counts of RankProbabilities.h and the
// Monte Carlo errors of OrderingErrors.h) divide their work. The defaults suit every real file;
// tests force several threads on a few samples so that range edges fall between repeated and new
// orderings.
struct WalkTuning {
    // Threads that walk ranges of samples: 0 takes one per usable CPU
    // (ThreadCount); 1 is the sequential walk.
    unsigned threads = 0;
    // Walks of fewer sample values (samples x mapped columns) run on one
    // thread.
    std::size_t parallelThreshold = kParallelWalkThreshold;
    // With a control, the walk reports the fraction of samples walked and
    // stops with WorkCancelled once it is cancelled (see Analyze); without,
    // it runs to its end. The counts never depend on it.
    const WorkControl* control = nullptr;
};

// Samples a walk orders between two polls of its WorkControl.
inline constexpr std::size_t kAnalysisBatch = std::size_t{1} << 16;

// Allocates with calloc and leaves elements default-initialised, so a large
// table starts on zero pages the system maps in only when they are touched:
// a lookup index sized for every sample costs memory only where it is used.
template <typename T> struct ZeroedPageAllocator {
    using value_type = T;
    ZeroedPageAllocator() = default;
    template <typename U> ZeroedPageAllocator(const ZeroedPageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count)
    {
        if (void* memory = std::calloc(count, sizeof(T))) {
            AdviseLargePages(memory, count * sizeof(T));
            return static_cast<T*>(memory);
        }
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

// The sample values of one individual that has a column: individual number
// (1-based) and the column's first value.
struct MappedColumn {
    int individual;
    const double* values;
};

// Counts orderings into a rank list in order of first appearance. It owns
// the list while counting, together with the hash index that finds an
// ordering's record; the index never leaves this class. Used by the analysis
// only; front ends get the counted list through Analyze.
//
// Errors: Tally throws std::invalid_argument for an ordering of the wrong
// length (the tally is then unchanged); anything may throw std::bad_alloc,
// after which the tally holds what was counted so far.
class OrderingTally
{
public:
    // A tally of orderings of `individuals` entries; with 0, the first
    // ordering counted sets the length.
    explicit OrderingTally(int individuals = 0);

    // A tally holding `list` as it is, its records in its order (report
    // order, say), indexed so that Find and FindRecords give positions in
    // it. The list must hold no ordering twice.
    explicit OrderingTally(RankList list);

    // Counts one ordering: its record gets one more count, or a new record
    // with count 1 is appended at the end.
    void Tally(std::span<const std::uint8_t> order);

    // Orders the individuals of samples [first, last) and counts each
    // ordering, in sample order. Individuals 1..individuals() without a
    // mapped column have strength 0. Every mapped column must hold at least
    // `last` values; individuals outside 1..individuals() are ignored.
    void Walk(std::span<const MappedColumn> mapped, std::size_t first, std::size_t last);

    // Sizes the index and the record storage for `samples` samples at once,
    // so that no record is copied and no index rebuilt while they are
    // counted. Falls back to growing as it goes when the memory is refused.
    void ReserveForSamples(std::size_t samples);

    // Reserves room for `records` records without sizing the index, so that
    // records merged in later from other tallies are appended in place.
    // Falls back to growing as it goes when the memory is refused.
    void ReserveRecords(std::size_t records);

    // The whole reserved room of the record storage (orders and counts) as
    // byte ranges, so that it can be mapped for writing ahead of the
    // appends; valid until the storage grows past what was reserved.
    std::array<std::span<std::byte>, 2> ReservedStorage();

    // The record holding `order` (individuals() entries), or nullopt. Only
    // reads, so several threads may look up one finished tally at once.
    std::optional<std::size_t> Find(const std::uint8_t* order) const;

    // The record of each sample's ordering: records[s - first] for the
    // samples s in [first, last), `mapped` as for Walk. Only reads, as Find.
    // Throws std::invalid_argument when a sample's ordering is not in the
    // tally.
    void FindRecords(std::span<const MappedColumn> mapped, std::size_t first, std::size_t last,
                     std::uint32_t* records) const;

    int individuals() const { return list_.individuals; }
    const RankList& Orderings() const { return list_; }
    // Hands over the counted list (the index is released with the tally).
    RankList TakeOrderings() &&;

private:
    friend class SampleWalker;
    friend class TallyMerger;
    std::size_t FindOrAppend(const std::uint8_t* order, std::uint32_t key);
    // Find, with `key` = OrderKey of the ordering.
    std::optional<std::size_t> Find(const std::uint8_t* order, std::uint32_t key) const;
    void EnsureIndex();
    void PrefetchSlot(std::uint32_t key) const;

    RankList list_;
    TallySlots slots_; // (hash key << 32) | (record + 1); 0 when free
};

// Counts the orderings of samples [0, samples) like one OrderingTally
// walking them in order, on `threads` threads: each walks a contiguous range
// of samples into a tally of its own, and the tables are merged in range
// order, so the list keeps the order of first appearance over all samples
// and the counts are those of the sequential walk. `mapped` as for
// OrderingTally::Walk. With a `control`, each thread polls it after every
// kAnalysisBatch samples and stops once it is cancelled, and the first
// thread reports the fraction of its range walked (the ranges are of equal
// length). Throws std::bad_alloc, WorkCancelled once the control is
// cancelled, or std::system_error when a thread cannot be started (nothing
// is then left running).
RankList TallyInParallel(std::span<const MappedColumn> mapped, int individuals, std::size_t samples,
                         unsigned threads, const WorkControl* control = nullptr);

// 32 well-mixed bits of an ordering of `length` bytes; the tally's hash key.
std::uint32_t OrderKey(const std::uint8_t* bytes, std::size_t length);

} // namespace tallymere
