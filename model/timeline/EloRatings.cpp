/*
 * Replays a contest table under Elo's rule and derives daily ratings, ranks and a stability index
 * from it. RunElo drives the work: EloWalk records the ratings set on each day, CarriedRatings
 * fills the days between with the last one, InterpolatedRatings builds a second grid by
 * interpolation, and StabilityOf compares neighbouring days of that second grid. RatingsOn and
 * StabilityOver then read the finished history. Grids are flat vectors, one row of individuals per
 * day, with NaN for not rated or absent. Rounding and the order of individuals follow the R
 * package, so both affect the figures.
 */
#include "timeline/EloRatings.h"

#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "input/TextInput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <set>

namespace tallymere
{
namespace
{

// NaN compares unequal to everything, itself included, so tests for it must use std::isnan, and a
// test such as `== start` passes over the unrated.
constexpr double kUnrated = std::numeric_limits<double>::quiet_NaN();

// A days x individuals grid of ratings.
class RatingGrid
{
public:
    // Both factors are widened before the product, so a large grid does not overflow int.
    RatingGrid(int days, int individuals)
        : individuals_(individuals),
          cells_(static_cast<std::size_t>(days) * static_cast<std::size_t>(individuals), kUnrated)
    {
    }
    double& At(int day, int individual)
    {
        // Row by day, column by individual: with 4 individuals, day 2 and individual 1 give cell 2
        // * 4 + 1 = 9. Cell and CellOf rely on the same layout after Release.
        return cells_[static_cast<std::size_t>(day) * static_cast<std::size_t>(individuals_) +
                      static_cast<std::size_t>(individual)];
    }
    // Callable only on a grid that is being given up, since it moves the cells out.
    std::vector<double> Release() && { return std::move(cells_); }

private:
    int individuals_;
    std::vector<double> cells_;
};

struct NewRatings {
    double winner;
    double loser;
};

// One contest's update, rounded half to even after it as the package's R
// code rounds: the winner gains k (1 - P), or k (1/2 - P) in a draw.
NewRatings UpdatedRatings(double winner, double loser, bool draw, double k, EloCurve curve)
{
    // A winner at 1100 against 1000 on the logistic curve has P = 0.64, so with k = 100 the
    // ratings become 1100 - 64 + 100 = 1136 and 1000 + 64 - 100 = 964. In a draw the score is 50,
    // and the favourite falls to 1086. nearbyint follows the current rounding mode, half to even
    // by default, so 1000.5 becomes 1000, where the std::round in EloLogLikelihood gives 1001.
    const double kp = k * EloWinProbability(winner - loser, curve);
    const double score = draw ? 0.5 * k : k;
    return {std::nearbyint(winner - kp + score), std::nearbyint(loser + kp - score)};
}

// The first day index (in `days` of the presence) each individual is
// present on; `days` when never.
std::vector<int> FirstPresence(const Presence& presence)
{
    // The default, `days`, lies past the last valid index, so someone never present is never taken
    // for an entrant and sorts last.
    std::vector<int> first(static_cast<std::size_t>(presence.individuals), presence.days);
    for (int i = 0; i < presence.individuals; ++i)
        for (int day = 0; day < presence.days; ++day)
            if (presence.At(day, i)) {
                first[static_cast<std::size_t>(i)] = day;
                break;
            }
    return first;
}

// The package's order of individuals: named as winner, then as loser, in
// the order of the rows; sorted (stably) by the day of first contest, then
// by the day of first presence.
std::vector<int> PackageListOrder(const ContestTable& table, const std::vector<int>& firstPresent)
{
    const int n = table.Individuals();
    std::vector<int> order;
    std::vector<char> listed(static_cast<std::size_t>(n), 0);
    // The maximum puts those without a contest behind the rest in the first sort. These are day
    // numbers while firstPresent holds day indices, which does no harm as the two are not compared
    // with each other.
    std::vector<int> firstContest(static_cast<std::size_t>(n), std::numeric_limits<int>::max());
    const auto list = [&](int individual) {
        if (!listed[static_cast<std::size_t>(individual)]) {
            listed[static_cast<std::size_t>(individual)] = 1;
            order.push_back(individual);
        }
    };
    // Contests with a count of 0 are passed over here and below, as they are not played in the
    // walk either.
    for (const SequencedContest& contest : table.sequence)
        if (contest.count > 0) {
            list(contest.winner);
            for (const int i : {contest.winner, contest.loser})
                firstContest[static_cast<std::size_t>(i)] =
                    std::min(firstContest[static_cast<std::size_t>(i)], contest.day);
        }
    // A second pass, so that someone who only ever lost is listed after all the winners, even if
    // the loss came first.
    for (const SequencedContest& contest : table.sequence)
        if (contest.count > 0)
            list(contest.loser);
    // Adds those who took part in no contest, so that the order holds each individual exactly
    // once.
    for (int i = 0; i < n; ++i)
        list(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return firstContest[static_cast<std::size_t>(a)] <
               firstContest[static_cast<std::size_t>(b)];
    });
    // The later sort sets the main key, and stability keeps the earlier order among equals. If A
    // and B are both present from day 0 and first meet others on days 5 and 3, B comes before A.
    // Swapping the two sorts would swap the keys.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return firstPresent[static_cast<std::size_t>(a)] <
               firstPresent[static_cast<std::size_t>(b)];
    });
    return order;
}

// The lowest rating held, rated or not present alike.
double LowestRating(const std::vector<double>& current)
{
    // Stays at infinity when nobody is rated.
    double lowest = std::numeric_limits<double>::infinity();
    for (const double rating : current)
        if (!std::isnan(rating))
            lowest = std::min(lowest, rating);
    return lowest;
}

// The walk through the contests: each day's last ratings of those whose
// rating was set that day (a contest, an entry, a move to the bottom).
class EloWalk
{
public:
    // Keeps references to its arguments, so they must outlive the walk. set_ is filled only by
    // Set, while current_ also holds the start values.
    EloWalk(const ContestTable& table, const Presence& presence, const EloSettings& settings)
        : table_(table), presence_(presence), settings_(settings),
          set_(presence.days, presence.individuals),
          current_(static_cast<std::size_t>(presence.individuals), kUnrated),
          seenPresent_(static_cast<std::size_t>(presence.individuals), 0),
          firstPresent_(FirstPresence(presence))
    {
        // The start value goes into current_ alone. The grid must show only ratings that were set,
        // and CarriedRatings and InterpolatedRatings add the start value themselves.
        for (int i = 0; i < presence.individuals; ++i)
            if (presence.At(0, i))
                current_[static_cast<std::size_t>(i)] = settings.start;
    }

    RatingGrid Run() &&
    {
        bool first = true;
        for (const SequencedContest& contest : table_.sequence) {
            const double k = ContestK(settings_, contest);
            for (std::int64_t repeat = 0; repeat < contest.count; ++repeat) {
                // The flag counts repeats, not rows: a first row with a count of 3 is played once
                // by FirstContest and twice by LaterContest.
                if (first)
                    FirstContest(contest, k);
                else
                    LaterContest(contest, k);
                first = false;
            }
        }
        return std::move(set_);
    }

private:
    // A second rating on the same day overwrites the first, so the grid keeps the day's last one.
    void Set(int day, int individual, double rating)
    {
        current_[static_cast<std::size_t>(individual)] = rating;
        set_.At(day, individual) = rating;
    }

    void Play(const SequencedContest& contest, double k, int day)
    {
        // Both new ratings are computed before either is stored, so the loser's update still sees
        // the winner's old rating.
        const NewRatings rated = UpdatedRatings(current_[static_cast<std::size_t>(contest.winner)],
                                                current_[static_cast<std::size_t>(contest.loser)],
                                                contest.draw, k, settings_.curve);
        Set(day, contest.winner, rated.winner);
        Set(day, contest.loser, rated.loser);
    }

    // The first contest is entered on day index 0. Under BottomLow, those still at the start value
    // then drop to the lowest rating: from 1000 each with k = 100 the two end at 1050 and 950, and
    // the others present that day go to 950. The unrated stay unrated, because NaN does not equal
    // the start value.
    void FirstContest(const SequencedContest& contest, double k)
    {
        Play(contest, k, 0);
        if (settings_.entry != EloEntry::BottomLow)
            return;
        const double lowest = LowestRating(current_);
        for (int i = 0; i < presence_.individuals; ++i)
            if (current_[static_cast<std::size_t>(i)] == settings_.start)
                Set(0, i, lowest);
    }

    // Those present on `day` for the first time and not rated yet.
    std::vector<int> Entrants(int day) const
    {
        std::vector<int> entrants;
        // Tests for on or before `day`, not for that day alone, since someone may have appeared on
        // a day without contests and is rated only at the next one.
        for (int i = 0; i < presence_.individuals; ++i)
            if (firstPresent_[static_cast<std::size_t>(i)] <= day &&
                std::isnan(current_[static_cast<std::size_t>(i)]))
                entrants.push_back(i);
        return entrants;
    }

    // The rounded mean rating of the rated individuals seen present on the
    // day of any contest but the first (those who left since included).
    double AverageEntry() const
    {
        long double sum = 0;
        std::size_t count = 0;
        for (int i = 0; i < presence_.individuals; ++i) {
            const double rating = current_[static_cast<std::size_t>(i)];
            // Entrants are already marked as seen at this point but still hold NaN, so they do not
            // count towards their own entry rating. Ratings of 1050, 950 and 1001 give 1000.33,
            // rounded to 1000.
            if (seenPresent_[static_cast<std::size_t>(i)] && !std::isnan(rating)) {
                sum += rating;
                ++count;
            }
        }
        return std::nearbyint(static_cast<double>(sum / static_cast<long double>(count)));
    }

    // The order of steps matters. Presence is marked before AverageEntry reads it, the lowest
    // rating is taken before anyone enters or plays, and entrants are rated before Play because
    // one of them may be in this contest, where a NaN would spread to both ratings.
    void LaterContest(const SequencedContest& contest, double k)
    {
        const int day = contest.day - presence_.firstDay;
        for (int i = 0; i < presence_.individuals; ++i)
            if (presence_.At(day, i))
                seenPresent_[static_cast<std::size_t>(i)] = 1;
        const double lowest = LowestRating(current_);
        const std::vector<int> entrants = Entrants(day);
        if (!entrants.empty()) {
            // Outside the Average rule an entrant starts at the bottom and, if not in this
            // contest, moves with it straight away: someone entering at 950 goes to 900 if the
            // contest takes its loser from 950 to 900.
            const double entry = settings_.entry == EloEntry::Average ? AverageEntry() : lowest;
            for (const int i : entrants)
                Set(day, i, entry);
        }
        Play(contest, k, day);
        if (settings_.entry != EloEntry::Average)
            FollowTheBottom(contest, day, lowest);
    }

    // Who sat at the lowest rating before the contest, and was not in it,
    // goes to the lowest rating after it.
    void FollowTheBottom(const SequencedContest& contest, int day, double lowestBefore)
    {
        // The contest has been played by now, but those collected were not in it, so they still
        // hold their ratings from before. As they sit at lowestBefore, lowestAfter cannot be
        // higher, and they stay or go down. Even an unchanged rating is stored as set on this day,
        // which later gives interpolation a fixed point.
        std::vector<int> atBottom;
        for (int i = 0; i < presence_.individuals; ++i)
            if (current_[static_cast<std::size_t>(i)] == lowestBefore && i != contest.winner &&
                i != contest.loser)
                atBottom.push_back(i);
        const double lowestAfter = LowestRating(current_);
        for (const int i : atBottom)
            Set(day, i, lowestAfter);
    }

    const ContestTable& table_;
    const Presence& presence_;
    const EloSettings& settings_;
    RatingGrid set_;
    // Each individual's latest rating, NaN until rated. It is kept through absence, so those who
    // left still count in LowestRating.
    std::vector<double> current_;
    std::vector<char> seenPresent_;
    std::vector<int> firstPresent_;
};

double Cell(const std::vector<double>& grid, int individuals, int day, int individual)
{
    return grid[static_cast<std::size_t>(day) * static_cast<std::size_t>(individuals) +
                static_cast<std::size_t>(individual)];
}

double& CellOf(std::vector<double>& grid, int individuals, int day, int individual)
{
    return grid[static_cast<std::size_t>(day) * static_cast<std::size_t>(individuals) +
                static_cast<std::size_t>(individual)];
}

// Must run last on a grid: carrying and interpolating pass through days of absence, and clearing
// them earlier would lose or break up the values.
void MaskAbsence(std::vector<double>& grid, const Presence& presence)
{
    for (int day = 0; day < presence.days; ++day)
        for (int i = 0; i < presence.individuals; ++i)
            if (!presence.At(day, i))
                CellOf(grid, presence.individuals, day, i) = kUnrated;
}

// Each day's rating carried from the last one set, from the start value on
// the day before the first for those present on the first day; then
// nothing on days of absence.
std::vector<double> CarriedRatings(const std::vector<double>& set, const Presence& presence,
                                   double start)
{
    const int n = presence.individuals;
    std::vector<double> carried(set.size());
    for (int i = 0; i < n; ++i) {
        // Someone present on day 0 and set to 1050 on day 2 only gets 1000, 1000, 1050, 1050 from
        // a start of 1000. Without presence on day 0 the column stays NaN until the first rating
        // set.
        double last = presence.At(0, i) ? start : kUnrated;
        for (int day = 0; day < presence.days; ++day) {
            const double rating = Cell(set, n, day, i);
            if (!std::isnan(rating))
                last = rating;
            CellOf(carried, n, day, i) = last;
        }
    }
    MaskAbsence(carried, presence);
    return carried;
}

// How many different entries a column holds, "not rated" counting as one.
std::size_t DistinctEntries(const std::vector<double>& grid, int individuals, int days,
                            int individual)
{
    // NaN has no place in the ordering std::set needs, so it is counted by a flag. The entries
    // 1000, NaN, 1000, 1050 count as 3.
    std::set<double> values;
    bool unrated = false;
    for (int day = 0; day < days; ++day) {
        const double rating = Cell(grid, individuals, day, individual);
        if (std::isnan(rating))
            unrated = true;
        else
            values.insert(rating);
    }
    return values.size() + (unrated ? 1 : 0);
}

// Linear interpolation between the rated days of a column, the first and
// last ratings held before and after (as R's approx(rule = 2), in its
// arithmetic), rounded half to even.
void InterpolateColumn(std::vector<double>& grid, int individuals, int days, int individual)
{
    // The rated days are collected before any cell is filled, so filled cells do not serve as
    // anchors for later ones.
    std::vector<int> known;
    for (int day = 0; day < days; ++day)
        if (!std::isnan(Cell(grid, individuals, day, individual)))
            known.push_back(day);
    if (known.size() < 2)
        return;
    std::size_t next = 0;
    for (int day = 0; day < days; ++day) {
        double& cell = CellOf(grid, individuals, day, individual);
        // For a day between the first and last known ones this leaves known[next] < day <=
        // known[next + 1], the pair the interpolation below uses.
        while (next + 1 < known.size() && known[next + 1] < day)
            ++next;
        if (day <= known.front()) {
            cell = Cell(grid, individuals, known.front(), individual);
        } else if (day >= known.back()) {
            cell = Cell(grid, individuals, known.back(), individual);
        } else if (!std::isnan(cell)) {
            continue;
        } else {
            const int a = known[next];
            const int b = known[next + 1];
            const double ya = Cell(grid, individuals, a, individual);
            const double yb = Cell(grid, individuals, b, individual);
            const double x = day + 1.0;
            const double xa = a + 1.0;
            const double xb = b + 1.0;
            // With 1000 on day 2 and 1010 on day 6, day 3 gives 1002.5, rounded to 1002, and day 5
            // gives 1007.5, rounded to 1008.
            cell = std::nearbyint(ya + (yb - ya) * ((x - xa) / (xb - xa)));
        }
    }
}

// The package's interpolated ratings: the set ratings; on the first day the
// start value for those present then; a column set on the first day and
// never to another value holds that value throughout; a column whose carried
// ratings take more than two entries (not rated counting as one) is
// interpolated; nothing on days of absence.
std::vector<double> InterpolatedRatings(const std::vector<double>& set,
                                        const std::vector<double>& carried,
                                        const Presence& presence)
{
    const int n = presence.individuals;
    const int days = presence.days;
    std::vector<double> grid = set;
    for (int i = 0; i < n; ++i)
        if (presence.At(0, i) && std::isnan(Cell(set, n, 0, i)))
            CellOf(grid, n, 0, i) = Cell(carried, n, 0, i);
    for (int i = 0; i < n; ++i) {
        // A column with 1050 on day 0 and nothing after counts two entries, the value and the gap.
        // Copying each day from the one before spreads the 1050 to the end.
        if (DistinctEntries(set, n, days, i) == 2 && !std::isnan(Cell(set, n, 0, i)))
            for (int day = 1; day < days; ++day)
                CellOf(grid, n, day, i) = Cell(grid, n, day - 1, i);
        // The count is made on the carried column, where absence shows as NaN: 1000, 1000, 1050,
        // 1050 has two entries and is left alone, while the same column with a day of absence has
        // three and is interpolated.
        if (DistinctEntries(carried, n, days, i) > 2)
            InterpolateColumn(grid, n, days, i);
    }
    MaskAbsence(grid, presence);
    return grid;
}

// Ranks 1 = highest, ties sharing the mean rank; NaN for the unrated.
std::vector<double> DescendingRanks(const std::vector<double>& ratings)
{
    std::vector<double> ranks(ratings.size(), kUnrated);
    std::vector<std::size_t> rated;
    for (std::size_t i = 0; i < ratings.size(); ++i)
        if (!std::isnan(ratings[i]))
            rated.push_back(i);
    std::stable_sort(rated.begin(), rated.end(),
                     [&](std::size_t a, std::size_t b) { return ratings[a] > ratings[b]; });
    for (std::size_t start = 0; start < rated.size();) {
        std::size_t end = start;
        while (end < rated.size() && ratings[rated[end]] == ratings[rated[start]])
            ++end;
        // Ratings of 1050, 1000, 1000 and 950 rank 1, 2.5, 2.5 and 4: for the tied pair start is 1
        // and end is 3, so the shared rank is (2 + 3) / 2.
        const double shared = (static_cast<double>(start + 1) + static_cast<double>(end)) / 2.0;
        for (std::size_t k = start; k < end; ++k)
            ranks[rated[k]] = shared;
        start = end;
    }
    return ranks;
}

// Position k of the row belongs to order[k], so two rows match place by place only if built with
// the same order.
std::vector<double> RowOf(const std::vector<double>& grid, int individuals, int day,
                          const std::vector<int>& order)
{
    std::vector<double> row;
    for (const int i : order)
        row.push_back(Cell(grid, individuals, day, i));
    return row;
}

// One day's change against the day before, on the interpolated ratings, in
// the package's list order: the ranks of yesterday close up over those who
// left; those who entered are not taken out of today's ranks.
StabilityDay StabilityOf(const std::vector<double>& before, const std::vector<double>& today)
{
    std::vector<double> rankBefore = DescendingRanks(before);
    const std::vector<double> rankToday = DescendingRanks(today);
    // If the holder of rank 2 among four leaves, ranks 3 and 4 become 2 and 3. With several
    // leavers, each one's rank is read after the earlier ones have been closed up. Someone tied
    // with a leaver keeps their rank, as only greater ranks move.
    for (std::size_t leaver = 0; leaver < before.size(); ++leaver) {
        if (std::isnan(rankBefore[leaver]) || !std::isnan(rankToday[leaver]))
            continue;
        const double left = rankBefore[leaver];
        for (double& rank : rankBefore)
            if (!std::isnan(rank) && rank > left)
                rank -= 1;
    }
    StabilityDay day;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    // The range covers only those ranked on both days, and uses yesterday's ratings.
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!std::isnan(rankBefore[i]) && !std::isnan(rankToday[i])) {
            lowest = std::min(lowest, before[i]);
            highest = std::max(highest, before[i]);
        }
    std::optional<std::size_t> topChanger;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (std::isnan(rankBefore[i]) || std::isnan(rankToday[i]))
            continue;
        ++day.present;
        day.rankChange += std::abs(rankToday[i] - rankBefore[i]);
        // Looks for the best placed individual whose rank changed. On equal ranks the first in
        // list order stays, so the order of the rows can affect the weight.
        if (rankToday[i] != rankBefore[i] &&
            (!topChanger || rankBefore[i] < rankBefore[*topChanger]))
            topChanger = i;
    }
    // Places that individual's old rating between the lowest and the highest: 1100 in a range of
    // 1000 to 1200 weighs 0.5, so changes near the top count more.
    if (topChanger)
        day.weight = (before[*topChanger] - lowest) / (highest - lowest);
    return day;
}

} // namespace

// Both vectors must hold the same individuals at the same positions, with NaN for those absent,
// because `today` is indexed by the length of `before`.
StabilityDay StabilityBetween(const std::vector<double>& before, const std::vector<double>& today)
{
    return StabilityOf(before, today);
}

double EloWinProbability(double difference, EloCurve curve)
{
    // Even ratings give 0.5, a lead of 100 about 0.64 and a lead of 400 about 0.91.
    if (curve == EloCurve::Logistic)
        return 1.0 - 1.0 / (1.0 + std::pow(10.0, difference / 400.0));
    // The difference of two performances, each with a standard deviation of 200, has one of 200
    // times the root of 2. The erfc form of the normal distribution keeps precision for very
    // unlikely wins. A lead of 200 gives about 0.76.
    const double z = difference / (200.0 * std::sqrt(2.0));
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

double ContestK(const EloSettings& settings, const SequencedContest& contest)
{
    if (settings.kByIntensity.empty())
        return settings.k;
    // The range tests must come first, as they guard the lookup in the last one. A NaN entry
    // counts as an intensity without a k.
    if (contest.intensity < 0 ||
        static_cast<std::size_t>(contest.intensity) >= settings.kByIntensity.size() ||
        std::isnan(settings.kByIntensity[static_cast<std::size_t>(contest.intensity)]))
        throw Refusal("line " + std::to_string(contest.line) +
                      ": no k is given for this contest's intensity");
    return settings.kByIntensity[static_cast<std::size_t>(contest.intensity)];
}

// Table and presence must cover the same individuals, since both are read with the same indices.
EloHistory RunElo(const ContestTable& table, const Presence& presence, const EloSettings& settings)
{
    EloHistory history;
    history.firstDay = presence.firstDay;
    history.days = presence.days;
    history.individuals = presence.individuals;
    history.listOrder = PackageListOrder(table, FirstPresence(presence));
    const std::vector<double> set = EloWalk(table, presence, settings).Run().Release();
    history.ratings = CarriedRatings(set, presence, settings.start);
    history.interpolated = InterpolatedRatings(set, history.ratings, presence);
    // Starts at day 1, so stability[day - 1] holds the change into `day`, and the list is one
    // shorter than the days.
    for (int day = 1; day < history.days; ++day)
        history.stability.push_back(StabilityOf(
            RowOf(history.interpolated, history.individuals, day - 1, history.listOrder),
            RowOf(history.interpolated, history.individuals, day, history.listOrder)));
    return history;
}

std::vector<RatedIndividual> RatingsOn(const EloHistory& history, const Presence& presence,
                                       int dayIndex)
{
    std::vector<int> present;
    // Collecting in list order decides how equal ratings are shown, because the stable sort below
    // keeps it. Ranks are then worked out among those present only.
    for (const int i : history.listOrder)
        if (presence.At(dayIndex, i))
            present.push_back(i);
    std::vector<double> ratings;
    for (const int i : present)
        ratings.push_back(history.Rating(dayIndex, i));
    const std::vector<double> ranks = DescendingRanks(ratings);
    std::vector<RatedIndividual> listed;
    for (std::size_t k = 0; k < present.size(); ++k)
        listed.push_back({present[k], ratings[k], ranks[k]});
    std::stable_sort(listed.begin(), listed.end(),
                     [](const RatedIndividual& a, const RatedIndividual& b) {
                         // NaN needs its own rule: a plain `>` would make it equal to every
                         // rating, which is no valid ordering for the sort. This puts the unrated
                         // last.
                         if (std::isnan(a.rating) || std::isnan(b.rating))
                             return !std::isnan(a.rating) && std::isnan(b.rating);
                         return a.rating > b.rating;
                     });
    return listed;
}

StabilityIndex StabilityOver(const EloHistory& history, int from, int to)
{
    if (history.days < 2)
        throw Refusal("the stability index needs at least two days of contests");
    // Day index 0 is out of range because it has no day before it.
    const auto inRange = [&](int day) { return day >= 1 && day < history.days; };
    if (!inRange(from) || !inRange(to))
        throw Refusal("the stability index covers " + IsoDate(history.firstDay + 1) + " to " +
                      IsoDate(history.firstDay + history.days - 1) +
                      " (each day against the day before)");
    if (to < from)
        throw Refusal("the stability range ends before it starts");
    double weighted = 0;
    double unweighted = 0;
    double pairs = 0;
    for (int day = from; day <= to; ++day) {
        const StabilityDay& change = history.stability[static_cast<std::size_t>(day - 1)];
        weighted += change.rankChange * change.weight;
        unweighted += change.rankChange;
        // Half of n squared, rounded down, is the greatest total rank change n individuals can
        // have among themselves: a full reversal of 5 gives 4 + 2 + 0 + 2 + 4 = 12. One swap of
        // neighbours on such a day totals 2, so the unweighted index is 1 - 0.1667 = 0.8333.
        pairs += std::floor(static_cast<double>(change.present) * change.present / 2.0);
    }
    return {1.0 - RoundLikeR(weighted / pairs, 4), 1.0 - RoundLikeR(unweighted / pairs, 4)};
}

double RoundLikeR(double x, int digits)
{
    if (std::isnan(x) || std::isinf(x) || x == 0.0)
        return x;
    if (digits == 0)
        return std::nearbyint(x);
    // Negative values are mirrored, so the code below deals with positive ones only.
    if (x < 0)
        return -RoundLikeR(-x, digits);
    const double pow10 = std::pow(10.0, digits);
    const double scaled = pow10 * x;
    // The scaled value only supplies the two candidates; the choice rests on their distance from x
    // itself, which keeps the error of the multiplication out of it. For 0.16667 and 4 digits they
    // are 0.1666 and 0.1667, and the upper is nearer. For 0.125 and 2 digits the gaps are equal,
    // and as 12 is even the result is 0.12.
    const double down = std::floor(scaled);
    const double low = down / pow10;
    const double high = std::ceil(scaled) / pow10;
    const double aboveGap = high - x;
    const double belowGap = x - low;
    return (aboveGap < belowGap || (aboveGap == belowGap && std::fmod(down, 2.0) == 1.0)) ? high
                                                                                          : low;
}

} // namespace tallymere
