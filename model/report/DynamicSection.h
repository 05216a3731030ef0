#pragma once

#include "analysis/RankProbabilities.h"
#include "workspace/Workspace.h"

#include <string>
#include <vector>

namespace tallymere
{

// What the HTML report adds for a dynamic fit's draws (Workspace::dynamic):
// every individual's strength over the periods with its bands, the rank
// table of the period analysed, and the dynamic model in the methods. Each
// function throws only std::bad_alloc.

// One individual's posterior of d[i,k] in one period: the median, the 50%
// and the 95% intervals (R's type 7 quantiles of the pooled chosen chains).
struct StrengthBand {
    int period = 0; // 0-based, of the layout's periods
    double q2_5 = 0.0;
    double q25 = 0.0;
    double q50 = 0.0;
    double q75 = 0.0;
    double q97_5 = 0.0;
};

// An individual's bands over the periods it is present in, in period order.
struct IndividualBands {
    int individual = 0; // 1-based, of the layout's names
    std::string name;
    std::vector<StrengthBand> bands;
};

// The bands of every individual of `slice`'s draws with any d[i,k], in
// number order, from the chains the slice chose. A variable with a cell
// that is not a number has no band.
std::vector<IndividualBands> StrengthBandsOf(const PeriodSlice& slice);

// The figure: per individual the median's line over the periods with its
// 50% and 95% bands, broken across a period it is absent in; the periods
// along the bottom (the analysed one marked), a legend on the right. Each
// individual's marks carry a <title> with its figures in the period analysed.
std::string StrengthBandsSvg(const std::vector<IndividualBands>& bands, const DynamicLayout& layout,
                             int chosen, const std::string& caption);

// The report's section "Strengths over time" for a dynamic fit's draws:
// the figure, then the rank table of the period analysed (`ranks` of its
// analysis, individual k of the analysis named `names[k - 1]`, the k-th
// column of the slice), with each one's strength in that period. Empty for
// other draws.
std::string DynamicSection(const Workspace& workspace, const std::vector<IndividualBands>& bands,
                           const RankProbabilities& ranks, const std::vector<std::string>& names);

// The methods' paragraph of the dynamic model: its definition with s, t and
// the periods' length of the fit's fit.json where the folder has one, the
// link and the draw term. Empty for other draws.
std::string DynamicModelText(const Workspace& workspace);

// The "Period" line of "What was read": the period analysed, its number of
// all, and its days; empty for other draws.
std::string PeriodFact(const Workspace& workspace);

} // namespace tallymere
