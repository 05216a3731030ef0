/*
 * Writes the results of the dynamics analysis as readable text, CSV, tab-separated text and JSON.
 * It calculates no statistics: the public functions look up names and period labels in the
 * DynamicStrengths and pass the figures to small helpers for formatting. The strengths must
 * therefore be the ones the result or bands came from, as individuals and periods are carried as
 * 0-based positions and looked up without a range check. The text rounds its figures, while the
 * CSV and JSON use the shortest-text helpers. An undefined stability reads "not defined" in the
 * text, NA in the CSV and null in the JSON.
 */
#include "timeline/DynamicsFormats.h"

#include "common/TextFields.h"
#include "common/TextForm.h"

#include <cmath>

namespace tallymere
{
namespace
{

// Fills cells that don't apply to a row as well as figures that have no value, so that CSV rows
// keep their full number of columns.
const std::string kDynamicsNa = "NA";

// Returns a reference into the strengths, valid as long as they live; `individual` is 0-based.
const std::string& NameOfIndividual(const DynamicStrengths& strengths, int individual)
{
    return strengths.names[static_cast<std::size_t>(individual)];
}

// `period` is 0-based here, while the numbers printed for readers are one higher.
const std::string& LabelOfPeriod(const DynamicStrengths& strengths, int period)
{
    return strengths.periods[static_cast<std::size_t>(period)].label;
}

// NaN is caught before formatting, so that it shows as NA rather than as whatever the number
// formatter makes of it.
std::string DynamicsFigure(double value, int decimals)
{
    return std::isnan(value) ? kDynamicsNa : FixedText(value, 0, decimals);
}

// Both bounds are whole ranks and both belong to the interval: lower 2 and upper 5 give "2-5".
std::string DynamicsRankInterval(const RankPosterior& rank)
{
    return std::to_string(rank.lower) + "-" + std::to_string(rank.upper);
}

// One row per individual present in both periods, in the order of result.changes. The columns for
// the two periods mirror each other, and the period label appears only in the heading of the mean
// rank, so the interval and P(rank 1) after it belong to the same period.
std::string DynamicsRankChangeTable(const DynamicsResult& result, const DynamicStrengths& strengths)
{
    const std::string& from = LabelOfPeriod(strengths, result.from);
    const std::string& to = LabelOfPeriod(strengths, result.to);
    TextRows rows{{"individual", "P(rank changed)", "mean rank " + from, "95%", "P(rank 1)",
                   "mean rank " + to, "95%", "P(rank 1)"}};
    for (const RankChange& c : result.changes)
        rows.push_back({NameOfIndividual(strengths, c.individual), DynamicsFigure(c.pChanged, 4),
                        DynamicsFigure(c.from.mean, 2), DynamicsRankInterval(c.from),
                        DynamicsFigure(c.from.pFirst, 4), DynamicsFigure(c.to.mean, 2),
                        DynamicsRankInterval(c.to), DynamicsFigure(c.to.pFirst, 4)});
    return AlignedTable(rows, 1);
}

std::string DynamicsReversalLines(const DynamicsResult& result, const DynamicStrengths& strengths)
{
    const std::string& from = LabelOfPeriod(strengths, result.from);
    const std::string& to = LabelOfPeriod(strengths, result.to);
    // The 0.05 is written out here, while the pairs were chosen by kReversalShown; a change to
    // that constant needs this sentence changed too.
    std::string text = "Pairs that swap order (above in " + from + ", below in " + to +
                       "), where the probability exceeds 0.05:\n";
    // Says "none" instead of printing a table with nothing but its header.
    if (result.reversals.empty())
        return text + "  none\n";
    TextRows rows{{"above in " + from, "above in " + to, "probability"}};
    // The individual called `below` goes under "above in" the second period, because a reversal
    // means that the two have changed places by then.
    for (const RankReversal& r : result.reversals)
        rows.push_back({NameOfIndividual(strengths, r.above), NameOfIndividual(strengths, r.below),
                        DynamicsFigure(r.probability, 4)});
    return text + AlignedTable(rows, 2);
}

std::string DynamicsStabilityTable(const DynamicsResult& result, const DynamicStrengths& strengths)
{
    TextRows rows{{"from", "to", "present", "mean S", "2.5%", "97.5%"}};
    for (const StabilityStep& step : result.stability) {
        // A step is stored under the period it leads into, so its start is one period earlier;
        // step.period is at least 1, which keeps that index valid.
        std::vector<std::string> row{LabelOfPeriod(strengths, step.period - 1),
                                     LabelOfPeriod(strengths, step.period),
                                     std::to_string(step.present)};
        // Tests perDraw, the mark of an undefined step, rather than the NaN in the mean. The two
        // blank cells keep the row at the header's six columns.
        if (step.perDraw.empty())
            row.insert(row.end(), {"not defined", "", ""});
        else
            row.insert(row.end(), {DynamicsFigure(step.mean, 4), DynamicsFigure(step.lower, 4),
                                   DynamicsFigure(step.upper, 4)});
        rows.push_back(row);
    }
    return AlignedTable(rows, 2);
}

// JSON has no NaN, so a figure without a value has to be written as null for the document to stay
// parseable.
std::string DynamicsJsonFigure(double value)
{
    return ShortestTextOr(value, "null");
}

// The bounds are integers and go out directly; the mean and the probability pass through the
// helper that can give null.
std::string DynamicsRankJson(const RankPosterior& rank)
{
    return "{\"mean_rank\": " + DynamicsJsonFigure(rank.mean) +
           ", \"lower\": " + std::to_string(rank.lower) +
           ", \"upper\": " + std::to_string(rank.upper) +
           ", \"p_rank1\": " + DynamicsJsonFigure(rank.pFirst) + "}";
}

// Fixes the order of the nine columns for every kind of row, the header included, so they can't
// drift apart. The last three default to NA for quantities that have just a probability. The
// arguments are taken by value and moved, but the braced return still copies them into the vector.
std::vector<std::string> DynamicsCsvRow(std::string quantity, std::string individual,
                                        std::string other, std::string from, std::string to,
                                        std::string p, std::string mean = kDynamicsNa,
                                        std::string lower = kDynamicsNa,
                                        std::string upper = kDynamicsNa)
{
    return {std::move(quantity), std::move(individual), std::move(other),
            std::move(from),     std::move(to),         std::move(p),
            std::move(mean),     std::move(lower),      std::move(upper)};
}

// Builds the rows once for both the CSV and the tab-separated form, so that the two hold the same
// figures. Rows run period by period and by individual within a period, although the bands are
// stored by individual first.
TextRows StrengthBandRows(const StrengthBands& bands, const DynamicStrengths& strengths)
{
    TextRows rows{{"period", "label", "individual", "q2.5", "q25", "q50", "q75", "q97.5",
                   "mean_rank", "rank_lower", "rank_upper"}};
    for (int k = 0; k < bands.periods; ++k)
        for (int i = 0; i < bands.individuals; ++i) {
            const PeriodBand& band = bands.At(i, k);
            // An absent individual gets no row at all: its band holds default zeros, which would
            // read as real strengths.
            if (!band.present)
                continue;
            // Gives the period's number, counted from 1, beside its label, so that rows can be put
            // in time order whatever the labels look like.
            rows.push_back({std::to_string(k + 1), LabelOfPeriod(strengths, k),
                            NameOfIndividual(strengths, i), ShortestText(band.lower95),
                            ShortestText(band.lower50), ShortestText(band.median),
                            ShortestText(band.upper50), ShortestText(band.upper95),
                            ShortestText(band.rank.mean), std::to_string(band.rank.lower),
                            std::to_string(band.rank.upper)});
        }
    return rows;
}

} // namespace

std::string StrengthBandsCsv(const StrengthBands& bands, const DynamicStrengths& strengths)
{
    return CsvOfRows(StrengthBandRows(bands, strengths));
}

std::string StrengthBandsTabSeparated(const StrengthBands& bands, const DynamicStrengths& strengths)
{
    return TabSeparatedOfRows(StrengthBandRows(bands, strengths));
}

// States in words the formula that StabilityOfDraw applies, so the two must change together.
// DynamicsText places it above the stability table.
std::string StabilityDefinition()
{
    return "S = 1 - C w / floor(n^2 / 2), per draw, for the n individuals present in both "
           "periods of a step: C the sum of their rank changes, w the standardized strength "
           "before the step of the highest-ranked one whose rank changed (McDonald and Shizuka "
           "2013; Neumann et al. 2011); 1 when the order holds.";
}

// Joins three sections separated by blank lines: rank changes, reversals, then stability. The last
// covers all consecutive periods and not just the two named in the heading.
std::string DynamicsText(const DynamicsResult& result, const DynamicStrengths& strengths)
{
    const std::string& from = LabelOfPeriod(strengths, result.from);
    const std::string& to = LabelOfPeriod(strengths, result.to);
    return "Change of rank from " + from + " (period " + std::to_string(result.from + 1) + ") to " +
           to + " (period " + std::to_string(result.to + 1) + "), over " +
           std::to_string(result.draws) +
           " draws; ranks among the individuals present in each "
           "period, 1 the strongest.\n\n" +
           DynamicsRankChangeTable(result, strengths) + "\n" +
           DynamicsReversalLines(result, strengths) + "\nStability between consecutive periods. " +
           StabilityDefinition() + "\n\n" + DynamicsStabilityTable(result, strengths);
}

// Puts different quantities into one long table, told apart by the first column. An individual
// present in both periods gives three rows: one "rank_change" with the probability of a change,
// and one "rank" for each period.
std::string DynamicsCsv(const DynamicsResult& result, const DynamicStrengths& strengths)
{
    const std::string& from = LabelOfPeriod(strengths, result.from);
    const std::string& to = LabelOfPeriod(strengths, result.to);
    TextRows rows{DynamicsCsvRow("quantity", "individual", "other", "from", "to", "p", "mean",
                                 "lower", "upper")};
    for (const RankChange& c : result.changes) {
        const std::string& name = NameOfIndividual(strengths, c.individual);
        rows.push_back(
            DynamicsCsvRow("rank_change", name, kDynamicsNa, from, to, ShortestText(c.pChanged)));
        // A "rank" row describes a single period, so its label fills both `from` and `to`. Its p
        // column holds P(rank 1), unlike the rank_change row, where p is the probability of a
        // change.
        for (const auto& [label, rank] : {std::pair{from, c.from}, std::pair{to, c.to}})
            rows.push_back(DynamicsCsvRow("rank", name, kDynamicsNa, label, label,
                                          ShortestText(rank.pFirst), ShortestText(rank.mean),
                                          std::to_string(rank.lower), std::to_string(rank.upper)));
    }
    // The individual column holds the one above in `from`, and the other column the one that
    // passes it in `to`; swapping them would state the opposite reversal.
    for (const RankReversal& r : result.reversals)
        rows.push_back(DynamicsCsvRow("reversal", NameOfIndividual(strengths, r.above),
                                      NameOfIndividual(strengths, r.below), from, to,
                                      ShortestText(r.probability)));
    // Stability belongs to a step and not to an individual, so both name columns are NA, and so is
    // p, as S is an index and not a probability. An undefined step keeps its row, with NA for its
    // figures.
    for (const StabilityStep& step : result.stability)
        rows.push_back(DynamicsCsvRow(
            "stability", kDynamicsNa, kDynamicsNa, LabelOfPeriod(strengths, step.period - 1),
            LabelOfPeriod(strengths, step.period), kDynamicsNa,
            ShortestTextOr(step.mean, kDynamicsNa), ShortestTextOr(step.lower, kDynamicsNa),
            ShortestTextOr(step.upper, kDynamicsNa)));
    return CsvOfRows(rows);
}

// Builds one object by appending text, so the brackets opened in one piece are closed in a later
// one and the order of the pieces matters. Names and labels go through JsonString, while the
// figures are written as bare numbers or null.
std::string DynamicsJson(const DynamicsResult& result, const DynamicStrengths& strengths)
{
    std::string json = "{\"from\": " + JsonString(LabelOfPeriod(strengths, result.from)) +
                       ", \"to\": " + JsonString(LabelOfPeriod(strengths, result.to)) +
                       ", \"draws\": " + std::to_string(result.draws) + ", \"individuals\": [";
    for (std::size_t c = 0; c < result.changes.size(); ++c) {
        const RankChange& change = result.changes[c];
        // The comma goes before each element but the first, which leaves no trailing comma and
        // makes an empty list come out as []. The two lists below work the same way.
        json += std::string(c ? ", " : "") +
                "{\"individual\": " + JsonString(NameOfIndividual(strengths, change.individual)) +
                ", \"p_rank_changed\": " + DynamicsJsonFigure(change.pChanged) +
                ", \"from\": " + DynamicsRankJson(change.from) +
                ", \"to\": " + DynamicsRankJson(change.to) + "}";
    }
    json += "], \"reversals\": [";
    for (std::size_t r = 0; r < result.reversals.size(); ++r) {
        const RankReversal& reversal = result.reversals[r];
        json += std::string(r ? ", " : "") +
                "{\"above_in_from\": " + JsonString(NameOfIndividual(strengths, reversal.above)) +
                ", \"above_in_to\": " + JsonString(NameOfIndividual(strengths, reversal.below)) +
                ", \"probability\": " + DynamicsJsonFigure(reversal.probability) + "}";
    }
    json += "], \"stability\": [";
    for (std::size_t s = 0; s < result.stability.size(); ++s) {
        // The draws of S are left out and just their summary is written; for an undefined step the
        // NaN figures become null, while `present` still tells how many individuals there were.
        const StabilityStep& step = result.stability[s];
        json += std::string(s ? ", " : "") +
                "{\"from\": " + JsonString(LabelOfPeriod(strengths, step.period - 1)) +
                ", \"to\": " + JsonString(LabelOfPeriod(strengths, step.period)) +
                ", \"present\": " + std::to_string(step.present) +
                ", \"mean\": " + DynamicsJsonFigure(step.mean) +
                ", \"lower\": " + DynamicsJsonFigure(step.lower) +
                ", \"upper\": " + DynamicsJsonFigure(step.upper) + "}";
    }
    return json + "]}\n";
}

} // namespace tallymere
