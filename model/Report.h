#pragma once

#include "Analysis.h"

#include <string>
#include <vector>

namespace tallymere {

// Reorders the list by decreasing count; among equal counts the ordering
// first seen later comes first. O(D log D).
void SortTallies(RankList& list);

// " " followed by each individual's label and a blank, strongest first.
std::string OrderString(const RankList& list, std::size_t record,
                        const std::array<std::string, kTableSize + 1>& labels);

// The report step: sorts the rank list, sets every record's probability and
// returns the lines it appends to the Analysis text: the five header lines,
// up to 31 table lines, " " and the credible-set line. The cumulative column
// uses `decimalSeparator`; the probability column always a period.
std::vector<std::string> ReportStep(AnalysisState& state, const std::string& decimalSeparator);

// The summary lines that close a report.
std::vector<std::string> SummaryLines(int individualCount, bool focalModel, int focalIndividual,
                                      int samplesPerColumn);

// The tally walk and the report step together, as one analysis runs them.
std::vector<std::string> GatherStats(AnalysisState& state, const SampleStore& store,
                                     const std::string& decimalSeparator);

} // namespace tallymere
