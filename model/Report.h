#pragma once

#include "Analysis.h"

#include <string>
#include <vector>

namespace tallymere
{

// True when record a (index in first-appearance order) goes before record b
// in the report: the higher count first; of equal counts, the ordering first
// seen later. Both indices must be below list.size() (not checked). Never
// throws.
bool ComesFirst(const RankList& list, std::size_t a, std::size_t b);

// Reorders the list physically (orders, counts and any probabilities) by
// ComesFirst, so that record index is report position. O(D log D); the
// orderings are moved in place. Drops the tally lookup index (Tally rebuilds
// it if the list is tallied again). The list must be consistent (orders
// holds size() * individuals entries); more than 2^32 - 1 records throw
// std::length_error and leave the list unchanged.
void SortTallies(RankList& list);

// " " followed by each individual's label and a blank, strongest first.
// `record` must be below list.size(); an individual number outside the label
// table prints as an empty label.
std::string OrderString(const RankList& list, std::size_t record,
                        const std::array<std::string, kTableSize + 1>& labels);

// The report step: sorts the rank list, sets every record's probability and
// returns the lines it appends to the Analysis text: the five header lines,
// up to 31 table lines, " " and the credible-set line. The cumulative column
// uses `decimalSeparator`; the probability column always a period. Works on
// any consistent list, the empty one included (then headers, " " and a set
// size of 1). The list stays in `state`; the caller owns the returned lines.
// Throws only what SortTallies throws, or std::bad_alloc.
std::vector<std::string> ReportStep(AnalysisState& state, const std::string& decimalSeparator);

// The summary lines that close a report: the individuals line, with the
// focal model the focal individual and estimates lines, then " ", a rule of
// 43 '=' and " ". Numbers are plain decimal text. Throws only std::bad_alloc.
std::vector<std::string> SummaryLines(int individualCount, bool focalModel, int focalIndividual,
                                      int samplesPerColumn);

// The tally walk and the report step together, as one analysis runs them;
// their contracts combined.
std::vector<std::string> GatherStats(AnalysisState& state, const SampleStore& store,
                                     const std::string& decimalSeparator);

} // namespace tallymere
