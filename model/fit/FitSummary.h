#pragma once

#include "fit/DominanceFit.h"

#include <optional>
#include <vector>

namespace tallymere
{

// The summary a fit prints for each column: posterior mean and standard
// deviation over all chains, and the bulk effective sample size and
// rank-normalised split R-hat of Vehtari, Gelman, Simpson, Carpenter and
// Buerkner (2021), as the diagnostics compute them (BulkEss and BulkRhat of
// Diagnostics.h: R-hat here is the bulk one, not the larger of bulk and
// folded).
struct ColumnSummary {
    int individual = 0; // 1-based
    double mean = 0.0;
    double sd = 0.0;
    double bulkEss = 0.0;
    double rhat = 0.0;
};

// One summary per column of `fit`. Needs at least 4 draws per chain; never
// throws but std::bad_alloc.
std::vector<ColumnSummary> SummarizeFit(const FitResult& fit);

// The same summary of the fit's draw term (nu or theta), its individual 0;
// none without one. Needs at least 4 draws per chain.
std::optional<ColumnSummary> SummarizeDrawTerm(const FitResult& fit);

// The same summary of any column of `fit` (0-based), its individual 0.
ColumnSummary SummarizeColumn(const FitResult& fit, int column);

// Bulk ESS and split R-hat as above for one variable's chains, all of the
// same length (at least 4); NaN where the diagnostics give none (constant
// draws).
struct ConvergenceFigures {
    double bulkEss = 0.0;
    double rhat = 0.0;
};
ConvergenceFigures FitConvergence(const std::vector<std::vector<double>>& chains);

} // namespace tallymere
