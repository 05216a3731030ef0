/*
 * Turns finished Elo results into CSV, JSON and plain text. The CSV and text forms gather rows of
 * strings, header first, and hand them to CsvOfRows or AlignedTable for layout, while the JSON
 * forms join their text piece by piece and end it with a newline. Results refer to individuals by
 * index, so each function needs the table the result was computed from to find the names. Days
 * come in as day numbers and are written through IsoDate.
 */
#include "timeline/EloFormats.h"

#include "common/CalendarDate.h"
#include "common/TextFields.h"

#include <cmath>
#include <cstdio>

namespace tallymere
{
namespace
{

// `individual` must be a valid index, since the lookup has no bounds check. The reference returned
// is good only while the table lives.
const std::string& EloName(const ContestTable& table, int individual)
{
    return table.names[static_cast<std::size_t>(individual)];
}

// JSON has no NaN, so a missing figure must become the bare word null for the output to parse.
std::string JsonNumber(double value)
{
    return ShortestTextOr(value, "null");
}

// Without `byIntensity` only the first value counts, so `k` must not be empty. With it, k[t]
// belongs to table.intensities[t]: intensities A and B with k values 100 and 200 give an object
// with the keys A and B in that order.
std::string KPointJson(const std::vector<double>& k, const ContestTable& table, bool byIntensity)
{
    if (!byIntensity)
        return ShortestText(k.front());
    std::string text = "{";
    for (std::size_t t = 0; t < k.size(); ++t)
        text += (t ? ", " : "") + JsonString(table.intensities[t]) + ": " + ShortestText(k[t]);
    return text + "}";
}

} // namespace

// Rows keep the order of `rated`; highest first holds because RatingsOn returns them sorted that
// way.
std::string EloRatingsCsv(const std::vector<RatedIndividual>& rated, const ContestTable& table)
{
    TextRows rows{{"individual", "rating", "rank"}};
    for (const RatedIndividual& r : rated)
        rows.push_back({EloName(table, r.individual), ShortestTextOr(r.rating, ""),
                        ShortestTextOr(r.rank, "")});
    return CsvOfRows(rows);
}

std::string EloRatingsJson(const std::vector<RatedIndividual>& rated, const ContestTable& table,
                           int day)
{
    std::string text = "{\"date\": \"" + IsoDate(day) + "\", \"ratings\": [";
    // The separator is wrapped in std::string because a string literal follows it, and two
    // character pointers cannot be added.
    for (std::size_t k = 0; k < rated.size(); ++k)
        text += std::string(k ? ", " : "") +
                "{\"individual\": " + JsonString(EloName(table, rated[k].individual)) +
                ", \"rating\": " + JsonNumber(rated[k].rating) +
                ", \"rank\": " + JsonNumber(rated[k].rank) + "}";
    return text + "]}\n";
}

std::string EloRatingsText(const std::vector<RatedIndividual>& rated, const ContestTable& table,
                           int day)
{
    TextRows rows{{"Individual", "Rating", "Rank"}};
    for (const RatedIndividual& r : rated)
        rows.push_back({EloName(table, r.individual), ShortestTextOr(r.rating, "-"),
                        ShortestTextOr(r.rank, "-")});
    return "Elo ratings on " + IsoDate(day) + "\n\n" + AlignedTable(rows, 1);
}

std::string EloTrajectoriesCsv(const EloHistory& history, const ContestTable& table)
{
    TextRows rows{{"date", "individual", "rating"}};
    // Days in the history are indices from 0, so firstDay is added to get the date. A NaN cell,
    // whether absent or not yet rated, yields no row.
    for (int day = 0; day < history.days; ++day)
        for (int i = 0; i < history.individuals; ++i)
            if (!std::isnan(history.Rating(day, i)))
                rows.push_back({IsoDate(history.firstDay + day), EloName(table, i),
                                ShortestText(history.Rating(day, i))});
    return CsvOfRows(rows);
}

std::string EloTrajectoriesJson(const EloHistory& history, const ContestTable& table)
{
    std::string text = "[";
    // A flag, not the loop indices, decides on the comma, because the cells before the first
    // printed one may have been skipped. With nothing rated the result is an empty array.
    bool first = true;
    for (int day = 0; day < history.days; ++day)
        for (int i = 0; i < history.individuals; ++i)
            if (!std::isnan(history.Rating(day, i))) {
                text += std::string(first ? "" : ",\n ") + "{\"date\": \"" +
                        IsoDate(history.firstDay + day) +
                        "\", \"individual\": " + JsonString(EloName(table, i)) +
                        ", \"rating\": " + ShortestText(history.Rating(day, i)) + "}";
                first = false;
            }
    return text + "]\n";
}

// `byIntensity` must be what the search ran with: passing false for a search with one k per
// intensity would print just the first k of each point.
std::string KOptimumJson(const KOptimum& optimum, const ContestTable& table, bool byIntensity)
{
    std::string text = "{\"best_k\": " + KPointJson(optimum.best, table, byIntensity) +
                       ", \"log_likelihood\": " + JsonNumber(optimum.logLikelihood) +
                       ", \"curve\": [";
    for (std::size_t p = 0; p < optimum.curve.size(); ++p)
        text += std::string(p ? ", " : "") + "[" +
                KPointJson(optimum.curve[p].k, table, byIntensity) + ", " +
                JsonNumber(optimum.curve[p].logLikelihood) + "]";
    return text + "]}\n";
}

// Takes day numbers, not the day indices that StabilityOver works with.
std::string StabilityJson(const StabilityIndex& index, int fromDay, int toDay)
{
    return "{\"from\": \"" + IsoDate(fromDay) + "\", \"to\": \"" + IsoDate(toDay) +
           "\", \"S\": " + JsonNumber(index.weighted) +
           ", \"S_unweighted\": " + JsonNumber(index.unweighted) + "}\n";
}

std::string RandomizedEloCsv(const RandomizedElo& result, const ContestTable& table)
{
    TextRows rows{{"individual", "mean", "lower", "upper"}};
    // Position i in the result stands for individual i of the table, so the two must have the same
    // order.
    for (std::size_t i = 0; i < result.individuals.size(); ++i) {
        const RandomizedRating& r = result.individuals[i];
        rows.push_back(
            {table.names[i], ShortestText(r.mean), ShortestText(r.lower), ShortestText(r.upper)});
    }
    return CsvOfRows(rows);
}

std::string RandomizedEloJson(const RandomizedElo& result, const ContestTable& table,
                              const RandomOrders& orders)
{
    std::string text = "{\"orders\": " + std::to_string(orders.orders) +
                       ", \"seed\": " + std::to_string(orders.seed) +
                       ", \"repeatability\": " + JsonNumber(result.repeatability) +
                       ", \"ratings\": [";
    for (std::size_t i = 0; i < result.individuals.size(); ++i) {
        const RandomizedRating& r = result.individuals[i];
        text += std::string(i ? ", " : "") + "{\"individual\": " + JsonString(table.names[i]) +
                ", \"mean\": " + JsonNumber(r.mean) + ", \"lower\": " + JsonNumber(r.lower) +
                ", \"upper\": " + JsonNumber(r.upper) + "}";
    }
    return text + "]}\n";
}

// Used for the repeatability, so 0.98765 reads 0.988. snprintf stops at the buffer's size, so a
// longer figure would be cut, not written past the end.
std::string ThreeDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// A rating to one decimal, for reading.
std::string OneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Ratings are cut to one decimal here, unlike in the CSV and JSON forms. A repeatability that is
// NaN prints as NA, since printf would otherwise spell out the NaN.
std::string RandomizedEloText(const RandomizedElo& result, const ContestTable& table,
                              const RandomOrders& orders)
{
    TextRows rows{{"Individual", "Mean", "2.5%", "97.5%"}};
    for (std::size_t i = 0; i < result.individuals.size(); ++i) {
        const RandomizedRating& r = result.individuals[i];
        rows.push_back(
            {table.names[i], OneDecimal(r.mean), OneDecimal(r.lower), OneDecimal(r.upper)});
    }
    return "Randomised Elo over " + std::to_string(orders.orders) + " orders (seed " +
           std::to_string(orders.seed) + ")\n\n" + AlignedTable(rows, 1) +
           "\nRepeatability across orders: " +
           (std::isnan(result.repeatability) ? std::string("NA")
                                             : ThreeDecimals(result.repeatability)) +
           "\n";
}

} // namespace tallymere
