#pragma once

#include "hierarchy/DavidsScores.h"
#include "hierarchy/HierarchyMeasures.h"
#include "hierarchy/HierarchyShape.h"
#include "hierarchy/IsiOrder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallymere
{

// The text, CSV and JSON forms of the hierarchy measures and of David's
// scores, as `tallymere-cli hierarchy` prints them. Numbers in CSV and JSON
// are the shortest text that reads back to the same double; a value that
// does not exist is NA in CSV and text and null in JSON. Every line ends
// with a line feed. Nothing here throws but std::bad_alloc.

// "measure,value,expected,p_value", then the rows of MeasureRows.
std::string MeasuresCsv(const HierarchyMeasures& measures);

// The same table with a tab between fields, for pasting into a spreadsheet.
std::string MeasuresTabSeparated(const HierarchyMeasures& measures);

// {"individuals": n, "dyads": {"dominance": .., "tied": .., "unknown": ..},
//  "triangles": {"transitive": .., "cyclic": ..}, "randomizations": R,
//  "seed": "X" (text, as it may not fit a double; null without
//  randomizations), "measures": [{"measure": .., "value": ..,
//  "expected": .., "p_value": ..}, ...]}
std::string MeasuresJson(const HierarchyMeasures& measures);

// The same for reading: the dyads and triangles, then an aligned table of
// the measures rounded to 4 decimals.
std::string MeasuresText(const HierarchyMeasures& measures);

// How the text form names a measure of MeasureRows ("steepness (Dij)",
// "Landau's h", ...).
const char* ReadableMeasureName(const std::string& measure);

// The rows `tallymere-cli hierarchy --format csv` prints after those of
// MeasuresCsv, in its four columns (expected and p_value NA): dci (NA
// without contests), isi_inconsistencies, isi_strength, isi_optimal_orders
// (how many orders attain them, in full) and isi_proven (1 or 0).
std::string ConsistencyCsvRows(std::optional<double> dci, const IsiOrders& isi);

// The I&SI orders listed, one a line, the names strongest first with a
// blank between them; `names[k]` is individual k's.
std::string IsiOrderLines(const IsiOrders& isi, const std::vector<std::string>& names);

// "rank_difference,mean,q2.5,q25,q75,q97.5,observed", one row per rank
// difference; NA where the posterior or the observed share does not exist.
std::string ShapeCsv(const HierarchyShape& shape);

// How the report and the windows show a randomization p-value none of whose
// `randomizations` reached the observed value (a p of exactly 0): as the
// bound it is known to lie under, "< 1/R" in decimals to two significant
// digits ("< 0.0001" for R = 10,000, "< 0.00033" for R = 3,000). nullopt
// for any other p, or without randomizations: those are shown rounded.
std::optional<std::string> ZeroCountPValueText(std::optional<double> pValue,
                                               std::int64_t randomizations);

// David's scores of every individual under both dyadic indices.
struct IndividualScores {
    DavidsScores dij;
    DavidsScores pij;
};
IndividualScores IndividualScoresOf(const WinMatrix& matrix);

// "individual,name,ds_dij,norm_ds_dij,ds_pij,norm_ds_pij", one row per
// individual in number order (1-based); `names[k]` is individual k + 1's.
std::string ScoresCsv(const IndividualScores& scores, const std::vector<std::string>& names);

// {"individuals": [{"individual": 1, "name": .., "ds_dij": .., "norm_ds_dij": ..,
//  "ds_pij": .., "norm_ds_pij": ..}, ...]}
std::string ScoresJson(const IndividualScores& scores, const std::vector<std::string>& names);

// An aligned table rounded to 4 decimals, the name last.
std::string ScoresText(const IndividualScores& scores, const std::vector<std::string>& names);

} // namespace tallymere
