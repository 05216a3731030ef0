#pragma once

#include "Capacity.h"
#include "RankList.h"
#include "SampleStore.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tallymere
{

// What one analysis works on and produces. Tables indexed by individual are
// 1-based (slot 0 unused).
struct AnalysisState {
    std::int32_t IndividualCount = 0;
    // Column of the sample store that holds individual k; 0 when the
    // individual has no column and its strength is always 0.
    std::array<std::int32_t, kTableSize + 2> ColumnOf{};
    std::array<double, kTableSize + 1> Strengths{};
    std::array<std::string, kTableSize + 1> IndividualLabel{};
    RankList RankListHead; // owned; rebuilt by every tally walk
    bool AnalysisFocalModel = false;
    std::int32_t AnalysisFocalIndividual = 1;

    AnalysisState() { ResetColumnMapping(); }
    // ColumnOf[k] = k for k = 1..101, as after a load.
    void ResetColumnMapping();
};

// Sets IndividualCount, ColumnOf and the focal strength from the number of
// columns read. With the focal model, `focalIndividual` (1..columnsRead + 1)
// has no column and the file's columns belong, in order, to the others.
// Out-of-range input is clamped, so nothing is written beyond the tables:
// columnsRead into 0..kMaxColumns, focalIndividual into 1..columnsRead + 1.
// Entries of ColumnOf beyond IndividualCount keep their values.
void SetColumnMapping(AnalysisState& state, int columnsRead, bool focalModel, int focalIndividual);

// Writes the ordering of individuals 1..n, strongest first, into order[0..n).
// strengths is 1-based (strengths[1..n]). Equal strengths are ordered as the
// pairwise exchange pass leaves them: for each position p and each later q, q
// and p are exchanged when q's strength is strictly greater. So (1, 3, 3)
// gives 2, 3, 1 and (3, 1, 3) gives 1, 3, 2. The caller owns both buffers;
// for n outside 0..kTableSize nothing is written.
void FindOrder(int n, const double* strengths, std::uint8_t* order);

// Counts one ordering in the list: the record holding the same ordering gets
// one more count, or a new record with count 1 is appended at the end, so
// the list keeps the order of first appearance. An empty list with
// individuals = 0 takes order.size() as its length. Throws
// std::invalid_argument when order.size() differs from list.individuals;
// the list is then unchanged.
void Tally(std::span<const std::uint8_t> order, RankList& list);

// The tally walk: releases the current rank list, then orders the individuals
// of every sample of the mapped columns and counts each distinct ordering,
// in order of first appearance. Stops with the shortest mapped column; an
// empty mapped column, a column that was not read, or no mapped column at
// all leaves the list empty. Strengths holds the last sample's values after.
// The list belongs to `state`; the store is only read. IndividualCount above
// kTableSize is taken as kTableSize. Throws only std::bad_alloc (the list
// then holds what was counted so far).
void TallyWalk(AnalysisState& state, const SampleStore& store);

} // namespace tallymere
