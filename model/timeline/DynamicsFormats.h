#pragma once

#include "timeline/Dynamics.h"

#include <string>

namespace tallymere
{

// The forms `tallymere-cli dynamics` prints a DynamicsResult in, the
// individuals named as `strengths` names them and the periods by their
// labels. Each throws only std::bad_alloc.

// For reading: the periods compared and the draws, a table of the rank
// changes (P(rank changed), then in each period the mean rank, the 95%
// interval and P(rank 1)), the pairs that swap order with their
// probability, and S of each step with its mean and 95% interval ("not
// defined" where fewer than two individuals are present both times), under
// a line that defines S.
std::string DynamicsText(const DynamicsResult& result, const DynamicStrengths& strengths);

// One table, a row per figure: quantity,individual,other,from,to,p,mean,lower,upper.
// - rank_change: individual, from and to the periods compared, p P(rank changed);
// - rank: individual, from = to the period, p P(rank 1), mean and the 95% interval;
// - reversal: individual above other in `from`, other above individual in
//   `to`, p its probability;
// - stability: from and to the step's periods, mean and 95% interval of S.
// "NA" where a row has no such figure.
std::string DynamicsCsv(const DynamicsResult& result, const DynamicStrengths& strengths);

// {"from": label, "to": label, "draws": N,
//  "individuals": [{"individual", "p_rank_changed", "from": {"mean_rank",
//  "lower", "upper", "p_rank1"}, "to": {...}}],
//  "reversals": [{"above_in_from", "above_in_to", "probability"}],
//  "stability": [{"from", "to", "present", "mean", "lower", "upper"}]}; a
// figure that is not defined is null.
std::string DynamicsJson(const DynamicsResult& result, const DynamicStrengths& strengths);

// The bands over time as CSV, a row per present individual and period:
// period,label,individual,q2.5,q25,q50,q75,q97.5,mean_rank,rank_lower,rank_upper.
std::string StrengthBandsCsv(const StrengthBands& bands, const DynamicStrengths& strengths);
// The same rows tab-separated, for the clipboard.
std::string StrengthBandsTabSeparated(const StrengthBands& bands,
                                      const DynamicStrengths& strengths);

// The definition of S as the text form and the README state it.
std::string StabilityDefinition();

} // namespace tallymere
