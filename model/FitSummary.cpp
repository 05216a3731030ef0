/*
 * Summarises each column of a fit by its mean and spread, and measures how well the chains agree
 * and how many independent draws they are worth. SummarizeFit collects a column's draws by chain
 * and takes mean and deviation from the raw values. FitConvergence then replaces the draws by
 * normal scores of their ranks, cuts each chain in two and compares the variance within and
 * between the halves. The ranking must come before the split, because it pools the full chains. At
 * least one chain is needed, all of equal length and with four or more draws, so that each half
 * has a variance.
 */
#include "FitSummary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tallymere
{
namespace
{

// The standard normal quantile by Acklam's rational approximation (relative
// error below 1.2e-9), ample for ranks.
double NormalQuantile(double p)
{
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    // The central formula does not hold in the tails, so small p uses its own one in the root of
    // the logarithm. p must lie strictly between 0 and 1.
    if (p < low) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    // Uses the symmetry of the normal curve. The mirrored argument is below low, so the recursion
    // goes one level deep.
    if (p > 1.0 - low)
        return -NormalQuantile(1.0 - p);
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

// Replaces the draws by the normal scores of their pooled ranks (ties get
// their average rank).
std::vector<std::vector<double>> RankNormalised(const std::vector<std::vector<double>>& chains)
{
    std::vector<std::pair<double, std::size_t>> pooled;
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (std::size_t s = 0; s < chains[c].size(); ++s)
            pooled.push_back({chains[c][s], c * chains[0].size() + s});
    // Each pair carries its position, chain times length plus index, so the scores can be put back
    // after sorting. This coding works only while the chains have equal length.
    std::sort(pooled.begin(), pooled.end());
    const auto total = static_cast<double>(pooled.size());
    std::vector<std::vector<double>> scores(chains.size(), std::vector<double>(chains[0].size()));
    for (std::size_t first = 0; first < pooled.size();) {
        std::size_t last = first;
        while (last + 1 < pooled.size() && pooled[last + 1].first == pooled[first].first)
            ++last;
        // Positions are 0-based and ranks 1-based. Ties at positions 1 and 2 share the rank 0.5 *
        // 3 + 1 = 2.5.
        const double rank = 0.5 * static_cast<double>(first + last) + 1.0;
        // The offsets keep the argument inside 0 and 1 even for the extreme ranks. With 4 draws,
        // rank 1 gives 0.625 / 4.25, about 0.147, and rank 2.5 gives 0.5 and so a score of 0.
        const double score = NormalQuantile((rank - 0.375) / (total + 0.25));
        for (std::size_t k = first; k <= last; ++k) {
            const std::size_t at = pooled[k].second;
            scores[at / chains[0].size()][at % chains[0].size()] = score;
        }
        first = last + 1;
    }
    return scores;
}

std::vector<std::vector<double>> SplitInHalves(const std::vector<std::vector<double>>& chains)
{
    std::vector<std::vector<double>> halves;
    for (const auto& chain : chains) {
        // An odd length loses its middle draw: of 5 draws the halves take the first two and the
        // last two. Splitting makes a drift inside one chain show up as a difference between
        // halves.
        const std::size_t half = chain.size() / 2;
        halves.emplace_back(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(half));
        halves.emplace_back(chain.end() - static_cast<std::ptrdiff_t>(half), chain.end());
    }
    return halves;
}

} // namespace

ConvergenceFigures FitConvergence(const std::vector<std::vector<double>>& chains)
{
    const auto split = SplitInHalves(RankNormalised(chains));
    const std::size_t m = split.size();
    const std::size_t n = split[0].size();
    std::vector<double> means(m);
    std::vector<double> variances(m);
    for (std::size_t c = 0; c < m; ++c) {
        means[c] = std::accumulate(split[c].begin(), split[c].end(), 0.0) / static_cast<double>(n);
        double sum = 0.0;
        for (const double x : split[c])
            sum += (x - means[c]) * (x - means[c]);
        variances[c] = sum / static_cast<double>(n - 1);
    }
    const double within =
        std::accumulate(variances.begin(), variances.end(), 0.0) / static_cast<double>(m);
    const double grand = std::accumulate(means.begin(), means.end(), 0.0) / static_cast<double>(m);
    double between = 0.0;
    for (const double mean : means)
        between += (mean - grand) * (mean - grand);
    // Halving gives at least two sequences for one chain, so m - 1 is not zero.
    between *= static_cast<double>(n) / static_cast<double>(m - 1);
    const double nd = static_cast<double>(n);
    // Mixes both variances. When the halves sit at different levels, between raises this above
    // within, which raises rhat and lowers the effective sample size.
    const double varPlus = (nd - 1.0) / nd * within + between / nd;

    // rho_t = 1 - (W - mean autocovariance_t) / var+, summed in pairs until a
    // pair sum turns negative, each pair no larger than the one before.
    const auto autocorrelation = [&](std::size_t lag) {
        double mean = 0.0;
        for (std::size_t c = 0; c < m; ++c) {
            double sum = 0.0;
            for (std::size_t s = 0; s + lag < n; ++s)
                sum += (split[c][s] - means[c]) * (split[c][s + lag] - means[c]);
            // Divides by n at every lag, not by the number of products, which damps the noisy
            // estimates at long lags.
            mean += sum / nd;
        }
        mean /= static_cast<double>(m);
        return 1.0 - (within - mean) / varPlus;
    };
    double sum = 0.0;
    double previousPair = INFINITY;
    for (std::size_t t = 0; t + 1 < n; t += 2) {
        double pair = autocorrelation(t) + autocorrelation(t + 1);
        if (pair < 0.0)
            break;
        // Capping keeps a late noisy rise out of the sum: pairs 1.2, 0.3 and 0.4 add up to 1.2 +
        // 0.3 + 0.3 = 1.8.
        pair = std::min(pair, previousPair);
        previousPair = pair;
        sum += pair;
    }
    // Lag 0 should count once and the later lags twice, so one is taken off the doubled sum. The
    // sum 1.8 gives 2.6, meaning about 2.6 draws are worth one independent draw.
    const double tau = -1.0 + 2.0 * sum;
    ConvergenceFigures figures;
    // The lower bound on tau limits the result to N * log10(N) for N draws in total, so 1000 draws
    // count as 3000 at most, even when tau is near zero or negative.
    figures.bulkEss =
        static_cast<double>(m) * nd / std::max(tau, 1.0 / std::log10(static_cast<double>(m) * nd));
    figures.rhat = std::sqrt(varPlus / within);
    return figures;
}

std::vector<ColumnSummary> SummarizeFit(const FitResult& fit)
{
    std::vector<ColumnSummary> summaries;
    for (int c = 0; c < fit.Columns(); ++c) {
        std::vector<std::vector<double>> chains;
        double sum = 0.0;
        double squares = 0.0;
        for (int k = 0; k < static_cast<int>(fit.chains.size()); ++k) {
            chains.emplace_back();
            for (int s = 0; s < fit.samples; ++s) {
                const double x = fit.Draw(k, c, s);
                chains.back().push_back(x);
                sum += x;
                squares += x * x;
            }
        }
        const double count = static_cast<double>(fit.chains.size()) * fit.samples;
        ColumnSummary summary;
        summary.individual = fit.individualOfColumn[static_cast<std::size_t>(c)];
        summary.mean = sum / count;
        // The squared deviations come from running totals: draws 1, 2 and 3 give 14 - 6 * 2 = 2,
        // and 2 / 2 = 1. Rounding can push the difference slightly below zero for nearly constant
        // draws, and the bound at 0 keeps the root defined.
        summary.sd = std::sqrt(std::max(0.0, (squares - sum * summary.mean) / (count - 1.0)));
        const ConvergenceFigures figures = FitConvergence(chains);
        summary.bulkEss = figures.bulkEss;
        summary.rhat = figures.rhat;
        summaries.push_back(summary);
    }
    return summaries;
}

} // namespace tallymere
