/*
 * Condenses the draws of a fit's columns into a mean, a standard deviation and two convergence
 * figures. SummarizeFit and SummarizeDrawTerm both rely on SummarizeColumn, which pools all chains
 * for the moments but hands them separately to FitConvergence.
 */
#include "fit/FitSummary.h"

#include "analysis/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallymere
{

ConvergenceFigures FitConvergence(const std::vector<std::vector<double>>& chains)
{
    const Chains views(chains.begin(), chains.end());
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    return {BulkEss(views).value_or(kNone), BulkRhat(views).value_or(kNone)};
}

// The summary of column `column` of `fit`, its individual left 0.
ColumnSummary SummarizeColumn(const FitResult& fit, int column)
{
    std::vector<std::vector<double>> chains;
    double sum = 0.0;
    double squares = 0.0;
    for (int k = 0; k < static_cast<int>(fit.chains.size()); ++k) {
        chains.emplace_back();
        for (int s = 0; s < fit.samples; ++s) {
            const double x = fit.Draw(k, column, s);
            chains.back().push_back(x);
            sum += x;
            squares += x * x;
        }
    }
    // Multiplied as doubles, so many chains of many samples cannot overflow int.
    const double count = static_cast<double>(fit.chains.size()) * fit.samples;
    ColumnSummary summary;
    summary.mean = sum / count;
    // sum * mean equals n * mean^2, so this is the sample variance with divisor n - 1. Draws 1, 2,
    // 3, 4 give (30 - 10 * 2.5) / 3 = 1.67. Rounding can leave nearly constant draws slightly
    // below 0, which max keeps from becoming a NaN root.
    summary.sd = std::sqrt(std::max(0.0, (squares - sum * summary.mean) / (count - 1.0)));
    const ConvergenceFigures figures = FitConvergence(chains);
    summary.bulkEss = figures.bulkEss;
    summary.rhat = figures.rhat;
    return summary;
}

std::vector<ColumnSummary> SummarizeFit(const FitResult& fit)
{
    std::vector<ColumnSummary> summaries;
    for (int c = 0; c < fit.Columns(); ++c) {
        ColumnSummary summary = SummarizeColumn(fit, c);
        summary.individual = fit.individualOfColumn[static_cast<std::size_t>(c)];
        summaries.push_back(summary);
    }
    return summaries;
}

std::optional<ColumnSummary> SummarizeDrawTerm(const FitResult& fit)
{
    // The column is asked for only once a draw term is known to exist.
    if (fit.drawTerm == DrawTermKind::None)
        return std::nullopt;
    return SummarizeColumn(fit, fit.DrawTermColumn());
}

} // namespace tallymere
