#include "analysis/RankPlot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tallymere
{
namespace
{

// A strict weak order on doubles with NaN after every number.
bool RanksBelow(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

std::vector<double> PooledDraws(const Chains& chains)
{
    std::vector<double> pooled;
    for (const std::span<const double> chain : chains)
        pooled.insert(pooled.end(), chain.begin(), chain.end());
    return pooled;
}

// Twice the average rank of every draw, so that a tie's half-integer rank
// stays an exact integer: a tie spanning the sorted positions a..b (from 1)
// has average rank (a + b) / 2.
std::vector<std::size_t> TwiceRanks(const std::vector<double>& pooled)
{
    std::vector<std::size_t> order(pooled.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        return RanksBelow(pooled[i], pooled[j]);
    });
    std::vector<std::size_t> twice(pooled.size());
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && !RanksBelow(pooled[order[start]], pooled[order[end]]))
            ++end;
        // Positions start + 1 .. end share the rank (start + 1 + end) / 2.
        for (std::size_t k = start; k < end; ++k)
            twice[order[k]] = start + 1 + end;
        start = end;
    }
    return twice;
}

} // namespace

std::vector<double> PooledRanks(const Chains& chains)
{
    const std::vector<std::size_t> twice = TwiceRanks(PooledDraws(chains));
    std::vector<double> ranks(twice.size());
    std::transform(twice.begin(), twice.end(), ranks.begin(),
                   [](std::size_t t) { return static_cast<double>(t) / 2.0; });
    return ranks;
}

int RankPlotBins(std::size_t shortestChain)
{
    constexpr std::size_t kBins = 20;
    constexpr std::size_t kDrawsPerBin = 5;
    return static_cast<int>(std::clamp(shortestChain / kDrawsPerBin, std::size_t{1}, kBins));
}

RankPlot MakeRankPlot(const Chains& chains, int bins)
{
    RankPlot plot;
    plot.bins = bins;
    const std::vector<std::size_t> twice = TwiceRanks(PooledDraws(chains));
    plot.draws = twice.size();
    const auto binCount = static_cast<std::size_t>(bins);
    std::size_t at = 0;
    for (const std::span<const double> chain : chains) {
        std::vector<std::size_t> counts(binCount, 0);
        for (std::size_t k = 0; k < chain.size(); ++k, ++at) {
            // floor((r - 1) * bins / N) with r = twice / 2, in integers.
            counts[(twice[at] - 2) * binCount / (2 * plot.draws)] += 1;
        }
        plot.counts.push_back(std::move(counts));
        plot.expected.push_back(static_cast<double>(chain.size()) / bins);
    }
    return plot;
}

std::vector<TraceRun> TraceEnvelope(std::span<const double> draws, std::size_t maxPoints)
{
    const std::size_t n = draws.size();
    const std::size_t runs = std::min(n, maxPoints);
    std::vector<TraceRun> envelope;
    envelope.reserve(runs);
    for (std::size_t k = 0; k < runs; ++k) {
        // Run k holds draws [k n / runs, (k + 1) n / runs): as even as can be.
        const std::size_t first = k * n / runs;
        const std::size_t end = (k + 1) * n / runs;
        TraceRun run{first, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::quiet_NaN()};
        for (std::size_t i = first; i < end; ++i) {
            const double value = draws[i];
            if (std::isnan(value))
                continue;
            run.low = std::isnan(run.low) ? value : std::min(run.low, value);
            run.high = std::isnan(run.high) ? value : std::max(run.high, value);
        }
        envelope.push_back(run);
    }
    return envelope;
}

} // namespace tallymere
