/*
 * Replays one list of contests in many random orders and sums up the final ratings they lead to.
 * RandomizeElo expands the table once; worker threads then shuffle a fresh copy for each order,
 * walk it from the start value and fill one row of a shared orders x individuals table. After the
 * workers end, its columns give means and quantiles, and the whole table gives the repeatability.
 */
#include "timeline/RandomizedElo.h"

#include "common/Quantile.h"
#include "common/RandomStream.h"
#include "common/Threads.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tallymere
{
namespace
{

struct OneContest {
    int winner;
    int loser;
    bool draw;
    double k;
};

// A row with count 3 gives three equal entries, one with count 0 none. ContestK runs here, before
// a worker starts, so its refusal comes before the walks.
std::vector<OneContest> EachContest(const ContestTable& table, const EloSettings& settings)
{
    std::vector<OneContest> contests;
    for (const SequencedContest& row : table.sequence) {
        const double k = ContestK(settings, row);
        for (std::int64_t repeat = 0; repeat < row.count; ++repeat)
            contests.push_back({row.winner, row.loser, row.draw, k});
    }
    return contests;
}

// Fisher-Yates over the contests by `stream`.
void ShuffleContests(std::vector<OneContest>& contests, RandomStream& stream)
{
    // UniformInteger(i) has to give an index below i: the last of the i contests still open trades
    // places with one of them, perhaps itself.
    for (std::size_t i = contests.size(); i > 1; --i)
        std::swap(contests[i - 1], contests[stream.UniformInteger(i)]);
}

void FinalRatings(const std::vector<OneContest>& contests, const EloSettings& settings,
                  double* ratings, std::size_t individuals)
{
    std::fill(ratings, ratings + individuals, settings.start);
    for (const OneContest& contest : contests) {
        double& winner = ratings[contest.winner];
        double& loser = ratings[contest.loser];
        // Both changes come from the ratings before this contest. With both at 1000, k 100 and a
        // probability of 0.5, kp is 50: a win gives 1050 and 950, a draw leaves 1000 each.
        const double kp = contest.k * EloWinProbability(winner - loser, settings.curve);
        const double score = contest.draw ? 0.5 * contest.k : contest.k;
        const double newLoser = std::nearbyint(loser + kp - score);
        winner = std::nearbyint(winner - kp + score);
        loser = newLoser;
    }
}

} // namespace

double OrdersRepeatability(const std::vector<double>& values, std::size_t orders,
                           std::size_t individuals)
{
    // With one order or one individual, a mean square below would divide by zero.
    if (orders < 2 || individuals < 2)
        return std::nan("");
    std::vector<double> means(individuals, 0.0);
    for (std::size_t r = 0; r < orders; ++r)
        for (std::size_t i = 0; i < individuals; ++i)
            means[i] += values[r * individuals + i];
    for (double& mean : means)
        mean /= static_cast<double>(orders);
    const double grand =
        std::accumulate(means.begin(), means.end(), 0.0) / static_cast<double>(individuals);
    double between = 0;
    for (const double mean : means)
        between += (mean - grand) * (mean - grand);
    double within = 0;
    for (std::size_t r = 0; r < orders; ++r)
        for (std::size_t i = 0; i < individuals; ++i) {
            const double d = values[r * individuals + i] - means[i];
            within += d * d;
        }
    const double n = static_cast<double>(orders);
    // For the orders (1, 3) and (3, 5) the means are 2 and 4, between is 2 and within 4. The mean
    // squares are then 4 and 2, the between variance 1, and the result 1 / (1 + 2).
    const double betweenMeanSquare = n * between / static_cast<double>(individuals - 1);
    const double withinMeanSquare = within / (static_cast<double>(individuals) * (n - 1));
    const double betweenVariance = std::max(0.0, (betweenMeanSquare - withinMeanSquare) / n);
    // Ratings that do not vary at all would give 0 / 0.
    if (betweenVariance + withinMeanSquare == 0)
        return std::nan("");
    return betweenVariance / (betweenVariance + withinMeanSquare);
}

RandomizedElo RandomizeElo(const ContestTable& table, const EloSettings& settings,
                           const RandomOrders& orders, const WorkControl* control)
{
    const std::vector<OneContest> contests = EachContest(table, settings);
    const auto n = static_cast<std::size_t>(table.Individuals());
    const auto count = static_cast<std::size_t>(orders.orders);
    // Row r belongs to order r alone, so the workers write to separate rows and need no lock.
    std::vector<double> finals(count * n);
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(ThreadCount(orders.threads), std::max<std::size_t>(count, 1)));
    OnThreadsOrAlone(threads, [&](unsigned workers) {
        RunWorkers(workers, control, [&](unsigned worker, const WorkControl& crew) {
            std::vector<OneContest> shuffled;
            for (std::size_t r = RangeStart(count, workers, worker);
                 r < RangeStart(count, workers, worker + 1); ++r) {
                Poll(&crew);
                // Starting from the table's order again keeps order r independent of the orders
                // this worker did before, and so of the thread count.
                shuffled = contests;
                RandomStream stream(RandomStream::StreamSeed(orders.seed, r));
                ShuffleContests(shuffled, stream);
                FinalRatings(shuffled, settings, finals.data() + r * n, n);
            }
        });
    });
    RandomizedElo result;
    std::vector<double> column(count);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t r = 0; r < count; ++r)
            column[r] = finals[r * n + i];
        RandomizedRating rating;
        rating.mean =
            std::accumulate(column.begin(), column.end(), 0.0) / static_cast<double>(count);
        // Sorting touches the copied column; `finals` keeps its rows in order for
        // OrdersRepeatability.
        std::sort(column.begin(), column.end());
        rating.lower = QuantileOfSorted(column, 0.025);
        rating.upper = QuantileOfSorted(column, 0.975);
        result.individuals.push_back(rating);
    }
    result.repeatability = OrdersRepeatability(finals, count, n);
    return result;
}

} // namespace tallymere
