#pragma once

#include "common/Errors.h"
#include "common/WorkControl.h"
#include "input/ContestTable.h"
#include "timeline/EloRatings.h"

#include <vector>

namespace tallymere
{

// The k that makes a contest sequence likeliest under Elo's rule, searched
// over a grid as the EloRating package does (optimizek). The package walks
// the plain sequence for this: every individual at the start value from the
// first contest on, whatever the presence and the entry rule, and its C++
// walk rounds halves away from zero. The log-likelihood is the sum of
// log P(winner beats loser) over the decided contests; a draw moves the
// ratings (half a win each) but adds no term, having no probability under
// Elo's model (the package scores it as a win there).

// R's seq(lo, hi, length.out = count): the ends exact, lo + i (hi - lo) /
// (count - 1) between.
std::vector<double> KAxis(double lo, double hi, int count);

// The log-likelihood of the sequence under `settings` (its k or its k per
// intensity; curve and start value; entry rule unused). Refuses as
// ContestK does.
double EloLogLikelihood(const ContestTable& table, const EloSettings& settings);

struct KCurvePoint {
    std::vector<double> k; // one value, or one per intensity
    double logLikelihood = 0;
};

struct KOptimum {
    std::vector<double> best; // the first point of greatest likelihood
    double logLikelihood = 0;
    std::vector<KCurvePoint> curve; // every grid point; with one k per
                                    // intensity the first intensity's k
                                    // changes fastest
};

// Most grid points a search may take.
inline constexpr std::size_t kMaxKGridPoints = 20'000'000;

struct KSearch {
    double lo = 10;
    double hi = 500;
    int resolution = 491;
    bool byIntensity = false; // one k per intensity of the table
    unsigned threads = 0;     // 0: as ThreadCount(0)
};

// A search that cannot be made on this table (a grid too large, one k per
// intensity without intensities): a matter of the options, not the data.
class KSearchRefusal : public Refusal
{
public:
    using Refusal::Refusal;
};

// Walks the sequence at every point of the grid, on worker threads
// (RunWorkers); the result does not depend on the thread count. Refuses
// (KSearchRefusal) a grid of more than kMaxKGridPoints points, and one k per
// intensity on a table without intensities; refuses as ContestK does. Throws WorkCancelled when
// `control` is.
KOptimum OptimizeK(const ContestTable& table, const EloSettings& settings, const KSearch& search,
                   const WorkControl* control = nullptr);

} // namespace tallymere
