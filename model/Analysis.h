#pragma once

#include "Capacity.h"
#include "RankList.h"
#include "SampleStore.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tallymere {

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
void SetColumnMapping(AnalysisState& state, int columnsRead, bool focalModel, int focalIndividual);

// Writes the ordering of individuals 1..n, strongest first, into order[0..n).
// strengths is 1-based (strengths[1..n]). Equal strengths are ordered as the
// pairwise exchange pass leaves them: for each position p and each later q, q
// and p are exchanged when q's strength is strictly greater. So (1, 3, 3)
// gives 2, 3, 1 and (3, 1, 3) gives 1, 3, 2.
void FindOrder(int n, const double* strengths, std::uint8_t* order);

// The tally walk: releases the current rank list, then orders the individuals
// of every sample of the mapped columns and counts each distinct ordering,
// in order of first appearance. Stops with the shortest mapped column; an
// empty mapped column leaves the list empty.
void TallyWalk(AnalysisState& state, const SampleStore& store);

} // namespace tallymere
