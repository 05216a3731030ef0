/*
 * Turns the posterior draws of the strengths d[i,k] into ranks, rank changes, pair reversals,
 * stability of the order and quantile bands. DynamicStrengthsOf comes first: it pools the chains
 * into one column per individual and period, where row s is the same draw in every column that
 * isn't empty, and the later steps compare columns row by row on that basis. RanksInPeriod then
 * gives a flat matrix of draws by individuals, from which DynamicsBetween and BandsOverTime take
 * their rank figures through PosteriorOfPeriodRanks. StabilitySteps works on the strengths
 * themselves and splits the draws among threads. An empty column means absent, so presence is
 * tested before a column is read by draw.
 */
#include "timeline/Dynamics.h"

#include "common/Errors.h"
#include "common/Quantile.h"
#include "common/Threads.h"
#include "common/WorkControl.h"
#include "timeline/EloRatings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace tallymere
{
namespace
{

// The index count matters as well as the family: a "d" with one index has no period, and
// DynamicStrengthsOf skips it rather than refusing it.
bool IsStrengthInPeriod(const DrawVariable& variable)
{
    return variable.family == "d" && variable.index.size() == 2;
}

std::string StrengthOutOfRange(const DrawVariable& variable, std::size_t individuals,
                               std::size_t periods)
{
    return "The draws' " + variable.name + " is outside the fit's " + std::to_string(individuals) +
           " individuals and " + std::to_string(periods) + " periods.";
}

// The draws of one variable, its chains one after another; refuses chains
// of another length than the first variable's.
std::vector<double> PooledStrengthChains(const Draws& draws, std::size_t variable,
                                         std::vector<std::size_t>& chainLengths)
{
    std::vector<double> pooled;
    for (std::size_t c = 0; c < draws.ChainCount(); ++c) {
        const std::vector<double>& chain = draws.values[c][variable];
        // While the first strength is pooled, the list has exactly c entries on reaching chain c,
        // so its lengths are recorded; for later strengths the list is already full and the
        // lengths are compared. Without equal lengths, row s of two columns would come from
        // different draws and ranking within a draw would be meaningless.
        if (chainLengths.size() == c)
            chainLengths.push_back(chain.size());
        else if (chainLengths[c] != chain.size())
            throw Refusal("Chain " + std::to_string(c + 1) + " holds " +
                          std::to_string(chain.size()) + " draws of " +
                          draws.variables[variable].name + " but " +
                          std::to_string(chainLengths[c]) + " of the strengths before it.");
        pooled.insert(pooled.end(), chain.begin(), chain.end());
    }
    return pooled;
}

// The individuals present in `period`, strongest first in draw `draw`;
// equal strengths by individual number.
std::vector<int> StrongestFirstInDraw(const DynamicStrengths& strengths, int period, int draw)
{
    std::vector<int> present;
    for (int i = 0; i < strengths.Individuals(); ++i)
        if (strengths.Present(i, period))
            present.push_back(i);
    // Reads one row across the columns; this is valid only for individuals already found present,
    // since an absent one's column is empty.
    const auto value = [&](int i) {
        return strengths.Column(i, period)[static_cast<std::size_t>(draw)];
    };
    // The list was filled in ascending number order, and the stable sort keeps that order among
    // equal strengths; a plain sort would leave ties unspecified.
    std::stable_sort(present.begin(), present.end(),
                     [&](int a, int b) { return value(a) > value(b); });
    return present;
}

// Counts how many draws put the individual at each rank, then walks the counts upwards for the
// interval. `ranks` is a matrix from RanksInPeriod, and the individual must be present in that
// period: an absent one has rank 0 throughout, which would give a mean of 0 and an interval of 0
// to 0.
RankPosterior PosteriorOfPeriodRanks(const std::vector<int>& ranks, int individual, int individuals,
                                     int draws)
{
    // One slot more than there are individuals, so that ranks index it directly from 1; slot 0
    // would take the rank 0 of the absent.
    std::vector<std::int64_t> atRank(static_cast<std::size_t>(individuals) + 1, 0);
    std::int64_t sum = 0;
    for (int s = 0; s < draws; ++s) {
        const int rank = ranks[static_cast<std::size_t>(s) * static_cast<std::size_t>(individuals) +
                               static_cast<std::size_t>(individual)];
        ++atRank[static_cast<std::size_t>(rank)];
        sum += rank;
    }
    RankPosterior posterior;
    posterior.mean = static_cast<double>(sum) / draws;
    posterior.pFirst = static_cast<double>(atRank[1]) / draws;
    std::int64_t cumulative = 0;
    const std::int64_t n = draws;
    // Whole-number comparisons keep rounding out of the bounds. With 1000 draws, lower is the
    // first rank whose cumulative count reaches 25 and upper the first that reaches 975. Ranks
    // start at 1, so a bound of 0 means not found yet, and the test on it keeps the first rank
    // that qualifies.
    for (int r = 1; r <= individuals; ++r) {
        cumulative += atRank[static_cast<std::size_t>(r)];
        if (posterior.lower == 0 && 40 * cumulative >= n)
            posterior.lower = r;
        if (posterior.upper == 0 && 40 * cumulative >= 39 * n)
            posterior.upper = r;
    }
    return posterior;
}

// Gives the n of the stability index; below 2 the caller leaves the step undefined.
int PresentInBothPeriods(const DynamicStrengths& strengths, int first, int second)
{
    int both = 0;
    for (int i = 0; i < strengths.Individuals(); ++i)
        both += strengths.Present(i, first) && strengths.Present(i, second) ? 1 : 0;
    return both;
}

// The strengths of `period` in draw `draw` (NaN for the absent) into `row`.
void FillStrengthsInDraw(const DynamicStrengths& strengths, int period, int draw,
                         std::vector<double>& row)
{
    // Overwrites the whole row, so that a buffer can serve draw after draw without values left
    // from the previous one. The row must already hold one element per individual.
    for (int i = 0; i < strengths.Individuals(); ++i)
        row[static_cast<std::size_t>(i)] =
            strengths.Present(i, period)
                ? strengths.Column(i, period)[static_cast<std::size_t>(draw)]
                : std::numeric_limits<double>::quiet_NaN();
}

// Works out S for one draw from the strengths either side of the step. `before` and `today` are
// scratch buffers owned by the caller, which saves an allocation per draw. The step must have at
// least two individuals present both times, or the divisor would be 0.
double StabilityOfDraw(const DynamicStrengths& strengths, const StabilityStep& step, int draw,
                       std::vector<double>& before, std::vector<double>& today)
{
    FillStrengthsInDraw(strengths, step.period - 1, draw, before);
    FillStrengthsInDraw(strengths, step.period, draw, today);
    const StabilityDay change = StabilityBetween(before, today);
    // The floor matters for odd n: 5 present give floor(12.5) = 12. With 4 present the divisor is
    // 8, so a summed rank change of 2 at weight 1 gives S = 1 - 2/8 = 0.75.
    const double pairs = std::floor(static_cast<double>(step.present) * step.present / 2.0);
    return 1.0 - change.rankChange * change.weight / pairs;
}

// Must run after perDraw is filled, as it reads the whole vector. An undefined step gets NaN
// rather than 0, since 0 could be taken for a real S.
void SummarizeStability(StabilityStep& step)
{
    if (step.perDraw.empty()) {
        step.mean = step.lower = step.upper = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // Sorts a copy, so that perDraw[s] still belongs to draw s for whoever reads the step later.
    std::vector<double> sorted = step.perDraw;
    std::sort(sorted.begin(), sorted.end());
    step.mean =
        std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    step.lower = QuantileOfSorted(sorted, 0.025);
    step.upper = QuantileOfSorted(sorted, 0.975);
}

// Draws a worker handles between two looks at cancellation: a smaller number reacts sooner but
// polls more often.
constexpr int kStabilityPollEvery = 256;

// Tries ordered pairs, because a above b turning into b above a is another event than the reverse,
// with its own probability. Everyone in `inBoth` must be present in both periods, since the rank 0
// of an absent individual would compare as better than first. The work grows with the square of
// the individuals times the draws.
std::vector<RankReversal> ReversalsBetween(const std::vector<int>& fromRanks,
                                           const std::vector<int>& toRanks,
                                           const std::vector<int>& inBoth, int individuals,
                                           int draws)
{
    std::vector<RankReversal> shown;
    const auto rankOf = [&](const std::vector<int>& ranks, int s, int i) {
        return ranks[static_cast<std::size_t>(s) * static_cast<std::size_t>(individuals) +
                     static_cast<std::size_t>(i)];
    };
    for (const int a : inBoth)
        for (const int b : inBoth) {
            if (a == b)
                continue;
            std::int64_t swapped = 0;
            for (int s = 0; s < draws; ++s)
                swapped += rankOf(fromRanks, s, a) < rankOf(fromRanks, s, b) &&
                                   rankOf(toRanks, s, b) < rankOf(toRanks, s, a)
                               ? 1
                               : 0;
            const double probability = static_cast<double>(swapped) / draws;
            // Strictly greater: with 1000 draws, 50 swaps give exactly the threshold and are left
            // out, while 51 are shown.
            if (probability > kReversalShown)
                shown.push_back({a, b, probability});
        }
    // Pairs were appended by a and then b, and the stable sort keeps that order among equal
    // probabilities.
    std::stable_sort(shown.begin(), shown.end(), [](const RankReversal& x, const RankReversal& y) {
        return x.probability > y.probability;
    });
    return shown;
}

// Takes a 0-based period but names it 1-based in the message, as the draws number theirs.
void CheckComparedPeriod(const DynamicStrengths& strengths, int period)
{
    if (period < 0 || period >= strengths.Periods())
        throw Refusal("Period " + std::to_string(period + 1) + " is not one of the fit's " +
                      std::to_string(strengths.Periods()) + " periods.");
}

} // namespace

DynamicStrengths DynamicStrengthsOf(const Draws& draws, std::vector<std::string> names,
                                    std::vector<Period> periods)
{
    DynamicStrengths strengths;
    strengths.names = std::move(names);
    strengths.periods = std::move(periods);
    // Columns start empty, so a combination without a d[i,k] among the draws stays marked as
    // absent with no further step.
    strengths.columns.resize(strengths.names.size() * strengths.periods.size());
    std::vector<std::size_t> chainLengths;
    bool any = false;
    for (std::size_t v = 0; v < draws.variables.size(); ++v) {
        const DrawVariable& variable = draws.variables[v];
        if (!IsStrengthInPeriod(variable))
            continue;
        const int i = variable.index[0];
        const int k = variable.index[1];
        // The test for values below 1 comes before the casts, which would turn a negative index
        // into a huge unsigned one. It also protects the subtraction of 1 in the column's position
        // below.
        if (i < 1 || k < 1 || static_cast<std::size_t>(i) > strengths.names.size() ||
            static_cast<std::size_t>(k) > strengths.periods.size())
            throw Refusal(
                StrengthOutOfRange(variable, strengths.names.size(), strengths.periods.size()));
        // The fault is looked up only for strengths, so a bad cell in another variable doesn't
        // stop the analysis. The size test allows for a list of faults shorter than the variables.
        if (v < draws.faults.size() && !draws.faults[v].empty())
            throw Refusal(draws.faults[v]);
        // Row-major by individual: with 3 periods, d[2,3] goes to column 1 * 3 + 2 = 5.
        strengths.columns[static_cast<std::size_t>(i - 1) * strengths.periods.size() +
                          static_cast<std::size_t>(k - 1)] =
            PooledStrengthChains(draws, v, chainLengths);
        any = true;
    }
    if (!any)
        throw Refusal("The draws hold no strength d[i,k] of an individual in a period.");
    // The recorded lengths hold for every strength, so their sum is the row count of each column
    // filled: 4 chains of 1000 give 4000.
    strengths.draws =
        static_cast<int>(std::accumulate(chainLengths.begin(), chainLengths.end(), std::size_t{0}));
    // Zero draws must be refused here: the columns would be empty and read as absent, and later
    // divisions by the number of draws would have a zero divisor.
    if (strengths.draws == 0)
        throw Refusal("The draws of the strengths d[i,k] are empty.");
    return strengths;
}

std::vector<int> RanksInPeriod(const DynamicStrengths& strengths, int period)
{
    const auto individuals = static_cast<std::size_t>(strengths.Individuals());
    // Filled with 0 beforehand, and the loop below writes only the places of those present, which
    // is how the absent come to have rank 0.
    std::vector<int> ranks(static_cast<std::size_t>(strengths.draws) * individuals, 0);
    for (int s = 0; s < strengths.draws; ++s) {
        const std::vector<int> order = StrongestFirstInDraw(strengths, period, s);
        for (std::size_t place = 0; place < order.size(); ++place)
            ranks[static_cast<std::size_t>(s) * individuals +
                  static_cast<std::size_t>(order[place])] = static_cast<int>(place) + 1;
    }
    return ranks;
}

DynamicsResult DynamicsBetween(const DynamicStrengths& strengths, int from, int to,
                               unsigned threads, const WorkControl* control)
{
    // Comes before the range checks so that a fit of one period gets the message that explains it,
    // rather than one about a period number. The size of 1 also makes front() valid.
    if (strengths.Periods() == 1)
        throw Refusal("The fit has a single period (" + strengths.periods.front().label +
                      "): there is no change over time to show.");
    CheckComparedPeriod(strengths, from);
    CheckComparedPeriod(strengths, to);
    // Only equality is refused: `from` may be the later period, and the comparison then runs
    // backwards in time.
    if (from == to)
        throw Refusal("The periods compared are the same one (" +
                      strengths.periods[static_cast<std::size_t>(from)].label +
                      "): choose two different periods.");
    std::vector<int> inBoth;
    for (int i = 0; i < strengths.Individuals(); ++i)
        if (strengths.Present(i, from) && strengths.Present(i, to))
            inBoth.push_back(i);
    if (inBoth.empty())
        throw Refusal("No individual is present in both " +
                      strengths.periods[static_cast<std::size_t>(from)].label + " and " +
                      strengths.periods[static_cast<std::size_t>(to)].label + ".");

    DynamicsResult result;
    result.from = from;
    result.to = to;
    result.draws = strengths.draws;
    const int n = strengths.Individuals();
    // Both matrices are built once and shared by the rank changes and the reversals, as each one
    // costs a sort per draw.
    const std::vector<int> fromRanks = RanksInPeriod(strengths, from);
    const std::vector<int> toRanks = RanksInPeriod(strengths, to);
    for (const int i : inBoth) {
        RankChange change;
        change.individual = i;
        std::int64_t changed = 0;
        for (int s = 0; s < strengths.draws; ++s) {
            const std::size_t cell = static_cast<std::size_t>(s) * static_cast<std::size_t>(n) +
                                     static_cast<std::size_t>(i);
            // Ranks count those present in the period, so a rank can change because others came or
            // went, without any change in this individual's order against the rest.
            changed += fromRanks[cell] != toRanks[cell] ? 1 : 0;
        }
        change.pChanged = static_cast<double>(changed) / strengths.draws;
        change.from = PosteriorOfPeriodRanks(fromRanks, i, n, strengths.draws);
        change.to = PosteriorOfPeriodRanks(toRanks, i, n, strengths.draws);
        result.changes.push_back(change);
    }
    result.reversals = ReversalsBetween(fromRanks, toRanks, inBoth, n, strengths.draws);
    // Covers the steps between all consecutive periods, whichever two are being compared.
    result.stability = StabilitySteps(strengths, threads, control);
    return result;
}

std::vector<StabilityStep> StabilitySteps(const DynamicStrengths& strengths, unsigned threads,
                                          const WorkControl* control)
{
    std::vector<StabilityStep> steps;
    for (int k = 1; k < strengths.Periods(); ++k) {
        StabilityStep& step = steps.emplace_back();
        step.period = k;
        step.present = PresentInBothPeriods(strengths, k - 1, k);
        // The vector gets its full size before any worker starts; left empty, it marks the step as
        // undefined for the workers, the summary and the output.
        if (step.present >= 2)
            step.perDraw.resize(static_cast<std::size_t>(strengths.draws));
    }
    const auto count = static_cast<std::size_t>(strengths.draws);
    // No more workers than draws, so that none is left with an empty range, but at least one.
    const unsigned workers = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(ThreadCount(threads), count)));
    RunWorkers(workers, control, [&](unsigned worker, const WorkControl& crew) {
        // These buffers belong to one worker; sharing them would mix the strengths of different
        // draws.
        std::vector<double> before(static_cast<std::size_t>(strengths.Individuals()));
        std::vector<double> today(before.size());
        // A worker's range ends where the next one's starts, so no two workers write the same
        // perDraw[s] and no lock is needed. It is also why the figures don't depend on the number
        // of threads.
        const std::size_t first = RangeStart(count, workers, worker);
        const std::size_t last = RangeStart(count, workers, worker + 1);
        for (std::size_t s = first; s < last; ++s) {
            // True at the worker's first draw as well, so a cancellation made beforehand is
            // noticed before any work is done.
            if ((s - first) % kStabilityPollEvery == 0) {
                if (crew.Cancelled())
                    throw WorkCancelled();
                // One worker reports for the whole crew: its share of its own range stands for the
                // overall progress.
                if (worker == 0)
                    crew.ReportProgress(static_cast<double>(s - first) /
                                        static_cast<double>(last - first));
            }
            for (StabilityStep& step : steps)
                if (!step.perDraw.empty())
                    step.perDraw[s] =
                        StabilityOfDraw(strengths, step, static_cast<int>(s), before, today);
        }
    });
    for (StabilityStep& step : steps)
        SummarizeStability(step);
    return steps;
}

StrengthBands BandsOverTime(const DynamicStrengths& strengths)
{
    StrengthBands result;
    result.individuals = strengths.Individuals();
    result.periods = strengths.Periods();
    result.bands.resize(static_cast<std::size_t>(result.individuals) *
                        static_cast<std::size_t>(result.periods));
    for (int k = 0; k < result.periods; ++k) {
        // Ranked once per period, outside the loop over individuals, because the matrix already
        // holds everyone's ranks.
        const std::vector<int> ranks = RanksInPeriod(strengths, k);
        for (int i = 0; i < result.individuals; ++i) {
            if (!strengths.Present(i, k))
                continue;
            PeriodBand& band =
                result
                    .bands[static_cast<std::size_t>(i) * static_cast<std::size_t>(result.periods) +
                           static_cast<std::size_t>(k)];
            // A copy, because sorting the column itself would break the match of its rows with the
            // draws.
            std::vector<double> sorted = strengths.Column(i, k);
            std::sort(sorted.begin(), sorted.end());
            band.present = true;
            band.lower95 = QuantileOfSorted(sorted, 0.025);
            band.lower50 = QuantileOfSorted(sorted, 0.25);
            band.median = QuantileOfSorted(sorted, 0.5);
            band.upper50 = QuantileOfSorted(sorted, 0.75);
            band.upper95 = QuantileOfSorted(sorted, 0.975);
            band.rank = PosteriorOfPeriodRanks(ranks, i, result.individuals, strengths.draws);
        }
    }
    return result;
}

} // namespace tallymere
