#pragma once

#include "RankList.h"
#include "SampleStore.h"
#include "WorkControl.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tallymere
{

// What one analysis is asked to do: the focal choice and the labels, as the
// Settings hold them when the analysis starts.
struct AnalysisSettings {
    bool focalModel = false;
    int focalIndividual = 1; // with the focal model: 1..columns read + 1
    // labels[k - 1] is individual k's label; missing labels print as empty.
    std::vector<std::string> labels;
};

// Which column of the sample store holds each individual.
struct ColumnMapping {
    int individualCount = 0;
    // columnOf[k] for k = 1..individualCount (slot 0 unused): the 1-based
    // column of individual k, 0 for the focal individual (strength 0).
    std::vector<int> columnOf{0};
};

// The outcome of one analysis. Immutable once Analyze returns it; front ends
// hold it by std::shared_ptr<const AnalysisResult>, so that a window or a
// command never outlives what it reads. Tables indexed by individual are
// 1-based (slot 0 unused) and have individualCount + 1 entries.
struct AnalysisResult {
    int individualCount = 0;
    std::vector<int> columnOf{0};        // as ColumnMapping::columnOf
    std::vector<std::string> labels{""}; // labels[k]: individual k's label
    bool focalModel = false;
    // As the settings gave it (the summary prints it); meaningful with the
    // focal model only. The mapping itself clamps it, see SetColumnMapping.
    int focalIndividual = 1;
    // Samples in column 1 of the store the analysis read (the summary's
    // figure; a column may be shorter, see samplesTallied).
    std::int32_t samplesPerColumn = 0;
    // Samples ordered and counted: the shortest mapped column's length, 0
    // when there was nothing to walk. The counts add up to it.
    std::int64_t samplesTallied = 0;
    // The distinct orderings (individualCount bytes each) with their counts,
    // in report order: higher count first; of equal counts, the ordering
    // first seen later.
    RankList orderings;
    // probabilities[r] = counts[r] / samplesTallied in extended precision.
    std::vector<long double> probabilities;
    // Orderings in the 95% credible set (1 with no ordering at all).
    int credibleSetSize = 1;

    std::size_t OrderingCount() const { return orderings.size(); }
};

// Walks of fewer sample values than this (samples x mapped columns) run on
// one thread: starting threads and merging their tables would cost more
// than a second core saves. A file of 20,000 samples x 30 columns is below
// it, one of 1,000,000 x 20 far above.
inline constexpr std::size_t kParallelWalkThreshold = std::size_t{1} << 20;

// How the tally walk (and the rank counts of RankProbabilities.h) divide
// their work. The defaults suit every real file; tests force several threads
// on a few samples so that range edges fall between repeated and new
// orderings.
struct WalkTuning {
    // Threads that walk ranges of samples: 0 takes
    // std::thread::hardware_concurrency(); 1 is the sequential walk.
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

// Runs one analysis on `store`: the column mapping from `settings` and the
// store's ColumnsRead, the tally walk over every sample, the ordering of the
// rank list and its probabilities. The store is only read. Out-of-range
// settings are clamped (focal individual into 1..columns + 1, at most
// kMaxColumns columns). The walk runs as `tuning` says; the result does not
// depend on it. With a `tuning.control`, the walk reports its progress and
// polls for a cancel after every batch of kAnalysisBatch samples (of each
// thread). Throws std::bad_alloc, or WorkCancelled once the control is
// cancelled.
std::shared_ptr<const AnalysisResult>
Analyze(const SampleStore& store, const AnalysisSettings& settings, const WalkTuning& tuning = {});

// --- the steps inside, exposed for their tests ---

// The mapping for `columnsRead` columns (clamped into 0..kMaxColumns). With
// the focal model, `focalIndividual` (clamped into 1..columnsRead + 1) has no
// column and the file's columns belong, in order, to the others.
ColumnMapping SetColumnMapping(int columnsRead, bool focalModel, int focalIndividual);

// Writes the ordering of individuals 1..n, strongest first, into order[0..n).
// strengths is 1-based (strengths[1..n]). Equal strengths are ordered as the
// pairwise exchange pass leaves them: for each position p and each later q, q
// and p are exchanged when q's strength is strictly greater. So (1, 3, 3)
// gives 2, 3, 1 and (3, 1, 3) gives 1, 3, 2. The caller owns both buffers;
// for n outside 0..kTableSize nothing is written.
void FindOrder(int n, const double* strengths, std::uint8_t* order);

// The tally walk: orders the individuals of every sample of the mapped
// columns and counts each distinct ordering, in order of first appearance.
// Stops with the shortest mapped column; an empty mapped column, a column
// that was not read, or no mapped column at all give an empty list (of
// mapping.individualCount entries per ordering). Long walks run on several
// threads (see WalkTuning) with the same result; when no thread can be
// started the walk runs on this one. With a `tuning.control`, polls it as
// Analyze says. Throws std::bad_alloc, or WorkCancelled.
RankList TallyWalk(const SampleStore& store, const ColumnMapping& mapping,
                   const WalkTuning& tuning = {});

// The ranking step: puts `result.orderings` in report order (SortTallies) and
// sets samplesTallied, the probabilities and the credible-set size from the
// counts. Works on any consistent list, the empty one included (then no
// probability and a set size of 1). Throws what SortTallies throws, or
// std::bad_alloc.
void GatherStats(AnalysisResult& result);

// The running sum the report's cumulative column shows: the next
// probability added in extended precision, the sum kept as a double.
double AddToCumulative(double cumulative, long double probability);

} // namespace tallymere
