#pragma once

#include "input/ContestTable.h"
#include "timeline/EloOptimum.h"
#include "timeline/EloRatings.h"
#include "timeline/RandomizedElo.h"

#include <string>

namespace tallymere
{

// The table forms of the Elo results, as tallymere-cli elo prints them
// (the README's "Elo ratings" shows them). Names are the table's. A figure
// that does not exist (an entrant not rated yet) is an empty CSV cell,
// JSON null and "-" in text. Nothing here throws but std::bad_alloc.

// `individual,rating,rank`, highest first.
std::string EloRatingsCsv(const std::vector<RatedIndividual>& rated, const ContestTable& table);
std::string EloRatingsJson(const std::vector<RatedIndividual>& rated, const ContestTable& table,
                           int day);
std::string EloRatingsText(const std::vector<RatedIndividual>& rated, const ContestTable& table,
                           int day);

// `date,individual,rating`: every day, each individual present and rated
// that day, in the table's order of individuals.
std::string EloTrajectoriesCsv(const EloHistory& history, const ContestTable& table);
std::string EloTrajectoriesJson(const EloHistory& history, const ContestTable& table);

// {"best_k": K, "log_likelihood": L, "curve": [[k, L], ...]}; with one k
// per intensity, best_k is {"TYPE": K, ...} and each curve point
// [{"TYPE": K, ...}, L].
std::string KOptimumJson(const KOptimum& optimum, const ContestTable& table, bool byIntensity);

// {"from": "DATE", "to": "DATE", "S": S, "S_unweighted": S}
std::string StabilityJson(const StabilityIndex& index, int fromDay, int toDay);

// Per individual the mean rating over the orders and its 2.5% and 97.5%
// quantiles, in the table's order; the JSON and text add the orders, the
// seed and the repeatability.
std::string RandomizedEloCsv(const RandomizedElo& result, const ContestTable& table);
std::string RandomizedEloJson(const RandomizedElo& result, const ContestTable& table,
                              const RandomOrders& orders);
std::string RandomizedEloText(const RandomizedElo& result, const ContestTable& table,
                              const RandomOrders& orders);

} // namespace tallymere
