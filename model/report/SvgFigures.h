#pragma once

#include "analysis/RankProbabilities.h"
#include "hierarchy/HierarchyShape.h"
#include "report/HeatScale.h"
#include "timeline/EloRatings.h"

#include <string>
#include <utility>
#include <vector>

namespace tallymere
{

// The report's figures as inline SVG (no external reference, no script):
// what the Rank Probabilities and Strengths windows draw, in the same
// colours and order. Every mark carries a <title> with its exact figure, so
// that a browser shows it on hovering. Labels are escaped. Each function
// returns one <svg> element and throws only std::bad_alloc.

// The individuals in the order the rank maps show them: by mean rank,
// smallest first (the integer rank sums order exactly as the means do),
// ties in number order.
std::vector<int> MeanRankOrder(const RankProbabilities& ranks);

// P(individual at rank): a row per individual in MeanRankOrder, a column
// per rank, the mean rank and the 95% interval beside each row, and the
// colour scale. `labels[k - 1]` is individual k's (an empty one shows #k).
std::string RankHeatMapSvg(const RankProbabilities& ranks, const std::vector<std::string>& labels);

// P(row above column), rows and columns in MeanRankOrder; the diagonal grey.
std::string PairMapSvg(const RankProbabilities& ranks, const std::vector<std::string>& labels);

// One row of the strengths figure: an individual's posterior median, 50%
// and 95% intervals.
struct IntervalRow {
    std::string label;
    bool focal = false;
    double q2_5 = 0.0;
    double q25 = 0.0;
    double q50 = 0.0;
    double q75 = 0.0;
    double q97_5 = 0.0;
};

// The rows top to bottom as given (the caller sorts them): a thin bar for
// the 95% interval, a thick one for the 50% interval, a dot at the median;
// the focal individual drawn as a hollow diamond and named so. A scale of
// strength with a line at 0 runs below.
std::string IntervalFigureSvg(const std::vector<IntervalRow>& rows, const std::string& caption);

// The same figure narrower and squeezed into about `rowsHeight` pixels of
// rows, for the report's first screen: rows down to 3 pixels, and when they
// are thinner than a label, a label on every few rows only (the first, the
// strongest, always), each mark still titled with its figures.
std::string CompactIntervalFigureSvg(const std::vector<IntervalRow>& rows,
                                     const std::string& caption, double rowsHeight);

// The colour of the `index`-th of `count` trajectories: hues spread round
// the circle in steps that keep neighbours in the list apart, in three
// shades, so that some forty lines stay told apart. The Timeline window
// draws with the same colours.
Rgb TrajectoryColour(int index, int count);

// The span of an axis of Elo ratings drawn from `low` to `high` (the lowest
// and the highest rating shown): 4% more at each end, so that no line runs
// along an edge; 100 around a lone rating, and 950 to 1050 (with the room)
// when there is none. The Timeline window's axis spans the same.
std::pair<double, double> RatingAxisRange(double low, double high);

// Every individual's Elo rating over the days of `history`: a line per
// individual (names[i] for individual i), broken where it has no rating
// (absent, or not rated yet), dates along the bottom, a legend in columns
// on the right. Each line's <title> names the individual and its last
// rating.
std::string EloTrajectoriesSvg(const EloHistory& history, const std::vector<std::string>& names,
                               const std::string& caption);

// The hierarchy's shape: P(higher-ranked wins) against the rank difference,
// the posterior mean as a line inside its 50% and 95% bands (where the
// shape has a posterior) and the observed shares as points; each rank
// difference's marks carry its figures as ShapeCsv writes them.
std::string ShapeFigureSvg(const HierarchyShape& shape, const std::string& caption);

// Tick positions for an axis from `low` to `high`: round numbers (1, 2 or 5
// times a power of ten) covering the range, about `count` of them.
std::vector<double> RoundTicks(double low, double high, int count);

} // namespace tallymere
