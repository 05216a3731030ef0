#include "hierarchy/HierarchyShape.h"

#include "common/Errors.h"
#include "common/Quantile.h"
#include "common/Threads.h"

#include <algorithm>
#include <numeric>

namespace tallymere
{
namespace
{

// Draws between two polls of the control.
constexpr std::size_t kShapePollEvery = 256;

// Every individual's d in draw s, the focal one's 0 in its place.
void ShapeStrengthsOf(const StrengthDraws& draws, std::size_t s, std::span<double> strengths)
{
    std::size_t column = 0;
    for (std::size_t k = 0; k < strengths.size(); ++k) {
        const bool focal = draws.focal == static_cast<int>(k) + 1;
        strengths[k] = focal ? 0.0 : draws.columns[column++][s];
    }
}

void CheckShapeDraws(const StrengthDraws& draws)
{
    if (draws.Individuals() < 2)
        throw Refusal("The hierarchy's shape needs at least two individuals.");
    if (draws.Draws() == 0)
        throw Refusal("The hierarchy's shape needs at least one draw.");
}

std::vector<ShapePoint> PointsWithShares(const std::vector<ObservedShare>& shares)
{
    std::vector<ShapePoint> points(shares.size());
    for (std::size_t k = 0; k < shares.size(); ++k) {
        points[k].rankDifference = static_cast<int>(k) + 1;
        points[k].observed = shares[k];
    }
    return points;
}

} // namespace

void ShapeOfDraw(std::span<const double> strengths, std::span<const int> order, LinkFunction link,
                 std::span<double> curve)
{
    const std::size_t n = order.size();
    for (std::size_t k = 1; k < n; ++k) {
        double sum = 0.0;
        for (std::size_t upper = 0; upper + k < n; ++upper)
            sum += WinProbability(link, strengths[static_cast<std::size_t>(order[upper])] -
                                            strengths[static_cast<std::size_t>(order[upper + k])]);
        curve[k - 1] = sum / static_cast<double>(n - k);
    }
}

std::vector<ObservedShare> ObservedShares(const WinMatrix& matrix, std::span<const int> order)
{
    const std::size_t n = order.size();
    std::vector<ObservedShare> shares(n > 0 ? n - 1 : 0);
    for (std::size_t k = 1; k < n; ++k) {
        std::int64_t higherWon = 0;
        for (std::size_t upper = 0; upper + k < n; ++upper) {
            const int high = order[upper];
            const int low = order[upper + k];
            higherWon += matrix.Wins(high, low);
            shares[k - 1].contests += matrix.Contests(high, low);
        }
        if (shares[k - 1].contests > 0)
            shares[k - 1].share =
                static_cast<double>(higherWon) / static_cast<double>(shares[k - 1].contests);
    }
    return shares;
}

std::vector<int> PosteriorMeanOrder(const StrengthDraws& draws)
{
    const auto n = static_cast<std::size_t>(draws.Individuals());
    std::vector<double> mean(n, 0.0);
    std::size_t column = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (draws.focal == static_cast<int>(k) + 1)
            continue;
        const std::span<const double> values = draws.columns[column++];
        mean[k] =
            std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return mean[static_cast<std::size_t>(a)] > mean[static_cast<std::size_t>(b)];
    });
    return order;
}

HierarchyShape PosteriorShapeOf(const StrengthDraws& draws, LinkFunction link,
                                const WinMatrix* contests, unsigned threads,
                                const WorkControl* control)
{
    CheckShapeDraws(draws);
    const auto n = static_cast<std::size_t>(draws.Individuals());
    const std::size_t count = draws.Draws();
    HierarchyShape shape;
    shape.order = PosteriorMeanOrder(draws);
    shape.points = PointsWithShares(contests != nullptr ? ObservedShares(*contests, shape.order)
                                                        : std::vector<ObservedShare>(n - 1));
    // curves[(k - 1) * count + s]: the curve at k in draw s, each k's draws
    // together for its quantiles
    std::vector<double> curves((n - 1) * count);
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(ThreadCount(threads), count));
    RunWorkers(workers, control, [&](unsigned worker, const WorkControl& crew) {
        std::vector<double> strengths(n);
        std::vector<double> curve(n - 1);
        const std::size_t first = RangeStart(count, workers, worker);
        const std::size_t last = RangeStart(count, workers, worker + 1);
        for (std::size_t s = first; s < last; ++s) {
            if ((s - first) % kShapePollEvery == 0 && crew.Cancelled())
                throw WorkCancelled();
            ShapeStrengthsOf(draws, s, strengths);
            ShapeOfDraw(strengths, shape.order, link, curve);
            for (std::size_t k = 0; k + 1 < n; ++k)
                curves[k * count + s] = curve[k];
        }
    });
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const std::span<double> series = std::span<double>(curves).subspan(k * count, count);
        ShapePoint& point = shape.points[k];
        // summed in draw order, so the mean does not depend on the threads
        point.mean =
            std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(count);
        std::sort(series.begin(), series.end());
        point.q025 = QuantileOfSorted(series, 0.025);
        point.q25 = QuantileOfSorted(series, 0.25);
        point.q75 = QuantileOfSorted(series, 0.75);
        point.q975 = QuantileOfSorted(series, 0.975);
    }
    return shape;
}

HierarchyShape ObservedShapeOf(const WinMatrix& matrix, std::vector<int> order)
{
    HierarchyShape shape;
    shape.order = std::move(order);
    shape.points = PointsWithShares(ObservedShares(matrix, shape.order));
    return shape;
}

} // namespace tallymere
