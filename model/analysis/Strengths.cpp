#include "analysis/Strengths.h"

#include "common/Quantile.h"
#include "common/Threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace tallymere
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The quantiles' probabilities: 2.5%, 25%, 50%, 75%, 97.5%.
constexpr std::array<double, 5> kProbabilities{0.025, 0.25, 0.5, 0.75, 0.975};

IndividualStrength Missing()
{
    IndividualStrength row;
    row.mean = row.sd = row.q2_5 = row.q25 = row.q50 = row.q75 = row.q97_5 = kNaN;
    return row;
}

// Puts the order statistics at `ranks` (ascending, distinct, all within
// [from, to)) in their sorted places among values[from, to): a selection at
// the middle rank, then the ranks on either side within their own part, so
// that the work is linear for each level of halving rather than a full sort.
void SelectRanks(std::vector<double>& values, std::size_t from, std::size_t to,
                 std::span<const std::size_t> ranks)
{
    if (ranks.empty())
        return;
    const std::size_t middle = ranks.size() / 2;
    const auto begin = values.begin();
    const auto at = begin + static_cast<std::ptrdiff_t>(ranks[middle]);
    if (ranks[middle] == from)
        std::iter_swap(at, std::min_element(at, begin + static_cast<std::ptrdiff_t>(to)));
    else
        std::nth_element(begin + static_cast<std::ptrdiff_t>(from), at,
                         begin + static_cast<std::ptrdiff_t>(to));
    SelectRanks(values, from, ranks[middle], ranks.first(middle));
    SelectRanks(values, ranks[middle] + 1, to, ranks.subspan(middle + 1));
}

// R's mean(): the sum in extended precision divided by n, then corrected by
// the mean of the deviations from it, also summed in extended precision.
long double MeanAsR(std::span<const double> draws)
{
    const auto n = static_cast<long double>(draws.size());
    long double sum = 0;
    for (const double x : draws)
        sum += x;
    long double mean = sum / n;
    if (std::isfinite(static_cast<double>(mean))) {
        long double deviations = 0;
        for (const double x : draws)
            deviations += x - mean;
        mean += deviations / n;
    }
    return mean;
}

// R's sd(): the square root of var(), whose sum of squared deviations from
// the mean (rounded to double) is taken in double for each draw and summed
// in extended precision.
double SdAsR(std::span<const double> draws, double mean)
{
    long double squares = 0;
    for (const double x : draws) {
        const double deviation = x - mean;
        squares += deviation * deviation;
    }
    const auto variance = static_cast<double>(squares / static_cast<long double>(draws.size() - 1));
    return std::sqrt(variance);
}

void SetMoments(std::span<const double> draws, IndividualStrength& row)
{
    row.mean = static_cast<double>(MeanAsR(draws));
    row.sd = draws.size() < 2 ? kNaN : SdAsR(draws, row.mean);
}

void SetQuantiles(std::span<const double> draws, IndividualStrength& row)
{
    const std::size_t n = draws.size();
    std::array<Type7Position, kProbabilities.size()> positions;
    std::vector<std::size_t> ranks;
    for (std::size_t q = 0; q < kProbabilities.size(); ++q) {
        positions[q] = Type7PositionOf(n, kProbabilities[q]);
        ranks.push_back(positions[q].low);
        ranks.push_back(positions[q].high);
    }
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    std::vector<double> selected(draws.begin(), draws.end());
    SelectRanks(selected, 0, n, ranks);
    std::array<double, kProbabilities.size()> figures;
    for (std::size_t q = 0; q < kProbabilities.size(); ++q) {
        const Type7Position& at = positions[q];
        figures[q] = Type7Value(at, selected[at.low], selected[at.high]) + 0.0; // -0 becomes +0
    }
    row.q2_5 = figures[0];
    row.q25 = figures[1];
    row.q50 = figures[2];
    row.q75 = figures[3];
    row.q97_5 = figures[4];
}

IndividualStrength FocalRow(std::int64_t draws)
{
    IndividualStrength row;
    row.focal = true;
    row.draws = draws;
    return row;
}

// The draws of individual k: the first `tallied` values of its column.
std::span<const double> DrawsOf(const SampleStore& store, const AnalysisResult& result, int k)
{
    const std::span<const double> column =
        store.Column(result.mapping.columnOf[static_cast<std::size_t>(k)]);
    const auto tallied = static_cast<std::size_t>(std::max<std::int64_t>(result.samplesTallied, 0));
    return column.first(std::min(column.size(), tallied));
}

// Columns of a million draws take milliseconds each: worth a thread per
// core only when there are many draws.
constexpr std::int64_t kDrawsPerThread = 200000;

} // namespace

IndividualStrength SummarizeDraws(std::span<const double> draws)
{
    IndividualStrength row;
    row.draws = static_cast<std::int64_t>(draws.size());
    if (!draws.empty())
        SetMoments(draws, row);
    // A NaN draw (or none) makes the sum NaN; so do infinities of both
    // signs, which the quantiles can still order.
    if (draws.empty() ||
        (std::isnan(row.mean) &&
         std::any_of(draws.begin(), draws.end(), [](double x) { return std::isnan(x); }))) {
        IndividualStrength missing = Missing();
        missing.draws = row.draws;
        return missing;
    }
    SetQuantiles(draws, row);
    return row;
}

std::vector<IndividualStrength> ComputeStrengths(const SampleStore& store,
                                                 const AnalysisResult& result)
{
    const int count = result.individualCount;
    std::vector<IndividualStrength> rows(static_cast<std::size_t>(std::max(count, 0)));
    const auto summarize = [&](int k) {
        IndividualStrength row = result.mapping.IsFocal(k)
                                     ? FocalRow(std::max<std::int64_t>(result.samplesTallied, 0))
                                     : SummarizeDraws(DrawsOf(store, result, k));
        row.individual = k;
        rows[static_cast<std::size_t>(k - 1)] = row;
    };
    const std::int64_t total = result.samplesTallied * count;
    const unsigned wanted = total >= 2 * kDrawsPerThread ? ThreadCount(0) : 1U;
    OnThreadsOrAlone(std::min<unsigned>(wanted, static_cast<unsigned>(std::max(count, 1))),
                     [&](unsigned threads) {
                         const auto work = [&](unsigned worker, const WorkControl&) {
                             for (int k = 1 + static_cast<int>(worker); k <= count;
                                  k += static_cast<int>(threads))
                                 summarize(k);
                         };
                         if (threads == 1)
                             work(0, WorkControl{});
                         else
                             RunWorkers(threads, nullptr, work);
                     });
    return rows;
}

std::vector<int> StrengthOrder(const std::vector<IndividualStrength>& rows)
{
    std::vector<std::size_t> at(rows.size());
    std::iota(at.begin(), at.end(), std::size_t{0});
    std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
        const IndividualStrength& x = rows[a];
        const IndividualStrength& y = rows[b];
        if (std::isnan(x.mean) != std::isnan(y.mean))
            return std::isnan(y.mean);
        if (!std::isnan(x.mean) && x.mean != y.mean)
            return x.mean > y.mean;
        return x.individual < y.individual;
    });
    std::vector<int> order;
    for (const std::size_t a : at)
        order.push_back(rows[a].individual);
    return order;
}

} // namespace tallymere
