/*
 * Searches a grid of k values for the one under which a contest sequence is likeliest. KAxis lays
 * out the values of one axis, GridPoint turns a flat index into one k per axis, and
 * EloLogLikelihood replays the whole sequence for that point. OptimizeK shares the flat indices
 * among workers, each filling its own stretch of the curve, and picks the best point only after
 * they have finished.
 */
#include "timeline/EloOptimum.h"

#include "common/Errors.h"
#include "common/Threads.h"

#include <cmath>

namespace tallymere
{
namespace
{

// The per-contest k values of one grid point.
EloSettings SettingsAt(const EloSettings& base, const std::vector<double>& k, bool byIntensity)
{
    EloSettings settings = base;
    if (byIntensity) {
        settings.kByIntensity = k;
    } else {
        // ContestK prefers kByIntensity whenever it is not empty, so values left over from `base`
        // would override the single k.
        settings.kByIntensity.clear();
        settings.k = k.front();
    }
    return settings;
}

// The grid point `index` of axes of `count` values each, the first axis
// changing fastest (R's expand.grid).
std::vector<double> GridPoint(const std::vector<double>& axis, std::size_t axes, std::size_t index)
{
    std::vector<double> point;
    // Reads the index as digits in base axis.size(), lowest first. With the axis 10, 20, 30 and
    // two axes, index 5 gives 5 % 3 = 2, so 30, then 5 / 3 = 1, so 20.
    for (std::size_t a = 0; a < axes; ++a) {
        point.push_back(axis[index % axis.size()]);
        index /= axis.size();
    }
    return point;
}

} // namespace

std::vector<double> KAxis(double lo, double hi, int count)
{
    // A single value has no step, and going on would divide by zero.
    if (count == 1)
        return {lo};
    std::vector<double> axis{lo};
    const int steps = count - 1;
    const double by = (hi - lo) / steps;
    for (int i = 1; i < steps; ++i)
        axis.push_back(lo + i * by);
    // Added as given, because lo + steps * by could miss `hi` by a rounding error.
    axis.push_back(hi);
    return axis;
}

double EloLogLikelihood(const ContestTable& table, const EloSettings& settings)
{
    std::vector<double> ratings(static_cast<std::size_t>(table.Individuals()), settings.start);
    double logLikelihood = 0;
    for (const SequencedContest& contest : table.sequence) {
        const double k = ContestK(settings, contest);
        double& winner = ratings[static_cast<std::size_t>(contest.winner)];
        double& loser = ratings[static_cast<std::size_t>(contest.loser)];
        // Repeats are walked one by one, since each moves the ratings and so the next P. From 1000
        // each and k 100, the first win adds log 0.5 and leaves 1050 and 950.
        for (std::int64_t repeat = 0; repeat < contest.count; ++repeat) {
            const double p = EloWinProbability(winner - loser, settings.curve);
            if (!contest.draw)
                logLikelihood += std::log(p);
            const double kp = k * p;
            const double score = contest.draw ? 0.5 * k : k;
            const double newLoser = std::round(loser + kp - score);
            winner = std::round(winner - kp + score);
            loser = newLoser;
        }
    }
    return logLikelihood;
}

KOptimum OptimizeK(const ContestTable& table, const EloSettings& settings, const KSearch& search,
                   const WorkControl* control)
{
    if (search.byIntensity && table.intensities.empty())
        throw KSearchRefusal("one k per intensity needs an intensity column in the table");
    const std::size_t axes = search.byIntensity ? table.intensities.size() : 1;
    const std::vector<double> axis = KAxis(search.lo, search.hi, search.resolution);
    std::size_t points = 1;
    for (std::size_t a = 0; a < axes; ++a) {
        // Dividing the limit keeps the product from overflowing. With 491 values and three
        // intensities, 491 * 491 = 241081 exceeds 20000000 / 491 = 40733, so the third axis is
        // refused.
        if (points > kMaxKGridPoints / axis.size())
            throw KSearchRefusal("the grid of k has more than " + std::to_string(kMaxKGridPoints) +
                                 " points; lower --resolution");
        points *= axis.size();
    }
    KOptimum optimum;
    // Sized before the workers start, so each can write its own elements without a lock and
    // nothing is reallocated under them.
    optimum.curve.resize(points);
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(ThreadCount(search.threads), points));
    OnThreadsOrAlone(threads, [&](unsigned count) {
        RunWorkers(count, control, [&](unsigned worker, const WorkControl& crew) {
            // Ranges are cut from the `count` passed in, not from `threads`. One worker's end is
            // computed as the next one's start, so they meet without gap or overlap.
            const std::size_t from = RangeStart(points, count, worker);
            const std::size_t to = RangeStart(points, count, worker + 1);
            for (std::size_t p = from; p < to; ++p) {
                Poll(&crew);
                KCurvePoint& point = optimum.curve[p];
                point.k = GridPoint(axis, axes, p);
                point.logLikelihood =
                    EloLogLikelihood(table, SettingsAt(settings, point.k, search.byIntensity));
            }
        });
    });
    std::size_t best = 0;
    // The strict comparison keeps the earliest point on a tie, whichever worker finished first.
    for (std::size_t p = 1; p < points; ++p)
        if (optimum.curve[p].logLikelihood > optimum.curve[best].logLikelihood)
            best = p;
    optimum.best = optimum.curve[best].k;
    optimum.logLikelihood = optimum.curve[best].logLikelihood;
    return optimum;
}

} // namespace tallymere
