#include "fit/DrawTermUpdates.h"

#include "fit/Augmentation.h"

#include <cmath>

namespace tallymere
{
namespace
{

// Beyond this |log value| nu or theta overflows the likelihood's terms; the
// priors put no practical mass there.
constexpr double kDrawTermLogReach = 40.0;

// Within this |gap| Davidson's terms go by DavidsonPairLogLikelihood: e^-g
// and its square stay far from overflow.
constexpr double kDavidsonFastReach = 600.0;

// Davidson's log probabilities of a pair's outcomes from one exponential and
// one logarithm: with A = e^(-g/2) and S = 1 + A^2 + nu A,
//   log P(first wins) = -log S, log P(second wins) = -log S - g,
//   log P(draw) = log nu - log S - g/2.
// They agree with DrawModels.h's to rounding; a sampler evaluates them for
// every pair many times a sweep.
double DavidsonPairLogLikelihood(double nu, const PairOutcomes& pair)
{
    const double a = std::exp(-0.5 * pair.gap);
    const double logS = std::log(1.0 + a * a + nu * a);
    double sum = -static_cast<double>(pair.firstWins + pair.secondWins + pair.draws) * logS -
                 static_cast<double>(pair.secondWins) * pair.gap;
    if (pair.draws > 0)
        sum += static_cast<double>(pair.draws) * (std::log(nu) - 0.5 * pair.gap);
    return sum;
}

} // namespace

double PairOutcomesLogLikelihood(LinkFunction link, DrawTerm term, const PairOutcomes& pair)
{
    if (link == LinkFunction::Logit && term.kind == DrawTermKind::Nu &&
        std::fabs(pair.gap) < kDavidsonFastReach)
        return DavidsonPairLogLikelihood(term.value, pair);
    double sum = 0.0;
    if (pair.firstWins > 0)
        sum += static_cast<double>(pair.firstWins) * LogWinProbability(link, term, pair.gap);
    if (pair.secondWins > 0)
        sum += static_cast<double>(pair.secondWins) * LogWinProbability(link, term, -pair.gap);
    if (pair.draws > 0)
        sum += static_cast<double>(pair.draws) * LogDrawProbability(link, term, pair.gap);
    return sum;
}

double DrawTermLogPriorOfLog(DrawTermKind kind, double u)
{
    switch (kind) {
    case DrawTermKind::Nu:
        return -0.5 * u * u;
    case DrawTermKind::Theta:
        return -0.5 * std::exp(2.0 * u) + u;
    case DrawTermKind::None:
        break;
    }
    return 0.0;
}

double SliceStep(const std::function<double(double)>& logDensity, double x, double width,
                 RandomStream& random)
{
    constexpr int kMaxSteps = 20;
    const double level = logDensity(x) - random.Exponential();
    double left = x - width * random.Uniform();
    double right = left + width;
    int leftSteps = static_cast<int>(kMaxSteps * random.Uniform());
    int rightSteps = kMaxSteps - 1 - leftSteps;
    while (leftSteps-- > 0 && logDensity(left) > level)
        left -= width;
    while (rightSteps-- > 0 && logDensity(right) > level)
        right += width;
    for (;;) {
        const double next = left + (right - left) * random.Uniform();
        if (next == x || logDensity(next) > level)
            return next;
        (next < x ? left : right) = next;
    }
}

DrawTerm SliceDrawTerm(LinkFunction link, DrawTerm term, const std::vector<PairOutcomes>& pairs,
                       double width, RandomStream& random)
{
    if (term.kind == DrawTermKind::None)
        return term;
    const auto logDensity = [&](double u) -> double {
        if (!(std::fabs(u) < kDrawTermLogReach))
            return -INFINITY;
        const DrawTerm at{term.kind, std::exp(u)};
        double sum = DrawTermLogPriorOfLog(term.kind, u);
        for (const PairOutcomes& pair : pairs)
            sum += PairOutcomesLogLikelihood(link, at, pair);
        return sum;
    };
    return {term.kind, std::exp(SliceStep(logDensity, std::log(term.value), width, random))};
}

double DrawThresholdGivenLatents(double theta, double lowest, double highest, RandomStream& random)
{
    if (!(lowest < highest))
        return theta; // only by rounding: the current latents fit theta
    return DrawNormalBetween(lowest, highest, random);
}

} // namespace tallymere
