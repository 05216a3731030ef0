#pragma once

#include "input/ContestTable.h"
#include "timeline/Presence.h"

#include <vector>

namespace tallymere
{

// Elo ratings over a dated contest sequence by the rules of Elo (1978),
// Albers and de Vries (2001) and Neumann et al. (2011), figure for figure as
// the EloRating package for R computes them (the README's "Elo ratings"
// says each rule). Nothing here throws but Refusal where said and
// std::bad_alloc.

// Where an individual that enters after the start comes in.
enum class EloEntry {
    Average,   // at the mean rating of those seen present so far, rounded
    Bottom,    // at the lowest rating; who sits at the lowest follows it down
    BottomLow, // as Bottom, and after the first contest everyone still at
               // the start value drops to the lowest rating
};

// The curve that turns a difference of ratings into a win probability.
enum class EloCurve {
    Normal,   // P = Phi(D / (200 sqrt 2))
    Logistic, // P = 1 - 1 / (1 + 10^(D / 400))
};

struct EloSettings {
    double start = 1000.0;
    double k = 100.0;
    // One k per kind of contest (index as ContestTable::intensities); when
    // empty, `k` for every contest.
    std::vector<double> kByIntensity;
    EloCurve curve = EloCurve::Normal;
    EloEntry entry = EloEntry::Average;
};

// The probability that a rating `difference` above the opponent wins.
double EloWinProbability(double difference, EloCurve curve);

// The k of one contest; refuses (Refusal "line L: reason") a contest whose
// kind has no k when `settings` give one k per kind.
double ContestK(const EloSettings& settings, const SequencedContest& contest);

// One day's change of order, which the stability index sums.
struct StabilityDay {
    int present = 0;       // individuals rated on this day and the day before
    double rankChange = 0; // sum of |rank today - rank yesterday| over them
    double weight = 0;     // standardized rating, the day before, of the
                           // highest-ranked individual whose rank changed
};

// One step's change of order from `before` to `today` (the same
// individuals in the same order, NaN for one absent then): the ranks of
// `before` close up over those who left, those who entered stay in
// today's ranks, equal values share their mean rank; the weight is the
// standardized value in `before` (0 the lowest, 1 the highest of those
// present both times) of the highest-ranked individual whose rank changed,
// 0 when none did. The Elo history's stability days are this on its
// interpolated ratings; a dynamic fit's steps are this on each draw's
// strengths.
StabilityDay StabilityBetween(const std::vector<double>& before, const std::vector<double>& today);

struct EloHistory {
    int firstDay = 0; // CalendarDate's day number of the first contest's day
    int days = 0;
    int individuals = 0;
    // days x individuals: the rating on each day, carried from the last
    // contest; NaN on a day of absence or before an entrant's first rating.
    std::vector<double> ratings;
    // The same with ratings interpolated between contests, on which the
    // stability index is worked out.
    std::vector<double> interpolated;
    // Days 1 .. days - 1 (index 0 is the second day).
    std::vector<StabilityDay> stability;
    // The order in which the package lists individuals: by first presence,
    // then first contest, then order of first being named as winner (or,
    // never winning, as loser). Equal ratings are listed in this order.
    std::vector<int> listOrder;

    double Rating(int dayIndex, int individual) const
    {
        return ratings[static_cast<std::size_t>(dayIndex) * static_cast<std::size_t>(individuals) +
                       static_cast<std::size_t>(individual)];
    }
};

// Walks the sequence of `table` (dated, every contest's individuals present
// by `presence`). Refuses as ContestK does.
EloHistory RunElo(const ContestTable& table, const Presence& presence, const EloSettings& settings);

struct RatedIndividual {
    int individual = 0;
    double rating = 0; // NaN: present but not rated yet
    double rank = 0;   // 1 the highest, equal ratings sharing the mean rank; NaN unrated
};

// The individuals present on day `dayIndex`, highest rating first (equal
// ratings in list order, the unrated last).
std::vector<RatedIndividual> RatingsOn(const EloHistory& history, const Presence& presence,
                                       int dayIndex);

struct StabilityIndex {
    double weighted = 0;
    double unweighted = 0;
};

// The stability index S (McDonald and Shizuka 2013, weighted as Neumann
// et al. 2011) over the days `from` .. `to` (indices; the first day has no
// day before it and cannot be included). Refuses days out of that range or
// in the wrong order.
StabilityIndex StabilityOver(const EloHistory& history, int from, int to);

// R's round(x, digits) (R 4): the nearer of the two neighbours at that many
// decimals, an exact tie going to the even one.
double RoundLikeR(double x, int digits);

} // namespace tallymere
