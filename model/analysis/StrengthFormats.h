#pragma once

#include <string>
#include <vector>

namespace tallymere
{

struct IndividualStrength; // Strengths.h

// Machine-readable and plain-text forms of the posterior strengths, as
// `tallymere-cli strengths` prints them and the Strengths window copies and
// saves them. They follow the rank tables' conventions (TableFormats.h):
// every function returns the whole text, each line ended by "\n", and
// throws only std::bad_alloc. `labels[i - 1]` is the label of individual i;
// an individual without an entry gets an empty label. Rows are written in
// the order given (ComputeStrengths gives number order).
//
// Numbers: in CSV, TSV and JSON the shortest text that reads back to the
// same double (std::to_chars). A figure that does not exist (NaN: no draw,
// or one draw's sd) is an empty CSV cell, a JSON null and "-" in the text.

// Header individual,label,mean,sd,q2.5,q25,q50,q75,q97.5, then one row per
// individual.
std::string StrengthsCsv(const std::vector<IndividualStrength>& rows,
                         const std::vector<std::string>& labels);

// The same table with a tab between fields and nothing quoted, for pasting
// into a spreadsheet; a tab, carriage return or line feed inside a label
// becomes a blank.
std::string StrengthsTabSeparated(const std::vector<IndividualStrength>& rows,
                                  const std::vector<std::string>& labels);

// {"samples": N, "individuals": [{"individual": 1, "label": "a", "focal":
//   false, "mean": ..., "sd": ..., "q2.5": ..., "q25": ..., "q50": ...,
//   "q75": ..., "q97.5": ...}, ...]}; N is the draws of the first row (every
// row of one analysis has the same), 0 with no row.
std::string StrengthsJson(const std::vector<IndividualStrength>& rows,
                          const std::vector<std::string>& labels);

// An aligned table for reading, figures rounded to four decimals, with a
// line naming the draws above it and, with the focal model, a line below
// saying which individual is fixed at 0.
std::string StrengthsText(const std::vector<IndividualStrength>& rows,
                          const std::vector<std::string>& labels);

} // namespace tallymere
