#pragma once

#include "common/LinkFunction.h"

#include <cmath>
#include <numbers>

namespace tallymere
{

// The outcome model of one contest between w (listed as the winner, or the
// first of a draw) and l, with strengths a = d_w and b = d_l, when the data
// hold drawn contests:
// - logit link, Davidson's (1970) model with tie parameter nu > 0:
//     P(w beats l) = e^a / (e^a + e^b + nu e^((a+b)/2)),
//     P(draw)      = nu e^((a+b)/2) / (the same sum);
// - probit link, a threshold theta >= 0 on the normal latent a - b + e:
//     P(w beats l) = Phi(a - b - theta),
//     P(draw)      = Phi(a - b + theta) - Phi(a - b - theta).
// Without draws in the data the models are the plain ones (nu = 0,
// theta = 0): P(w beats l) = F(a - b). Every function here works on the
// gap g = a - b alone, since both models depend on nothing else, and
// returns logarithms accurate far into either tail. None throws.

// The draw term of a fit: what `DrawTerm::value` holds.
enum class DrawTermKind { None, Nu, Theta };

struct DrawTerm {
    DrawTermKind kind = DrawTermKind::None;
    double value = 0.0; // nu for Nu, theta for Theta, unused for None
};

// log(e^x + e^y), stable for any finite x and y.
inline double LogAddExp(double x, double y)
{
    const double high = x > y ? x : y;
    const double low = x > y ? y : x;
    return high + std::log1p(std::exp(low - high));
}

// log Phi(x) without underflow far in the lower tail.
inline double LogPhi(double x)
{
    if (x > -30.0)
        return std::log(0.5 * std::erfc(-x / std::numbers::sqrt2));
    // Asymptotic series: Phi(x) ~ phi(x)/|x| (1 - 1/x^2 + 3/x^4 - 15/x^6).
    const double inverseSquare = 1.0 / (x * x);
    const double series =
        1.0 - inverseSquare * (1.0 - inverseSquare * (3.0 - 15.0 * inverseSquare));
    return -0.5 * x * x - std::log(-x) - 0.5 * std::log(2.0 * std::numbers::pi) +
           std::log(series);
}

// log(Phi(high) - Phi(low)) for low < high, accurate in either tail.
inline double LogPhiBetween(double low, double high)
{
    if (low > 0.0) // both in the upper tail: use the symmetric lower one
        return LogPhiBetween(-high, -low);
    const double logHigh = LogPhi(high);
    const double logLow = LogPhi(low);
    return logHigh + std::log1p(-std::exp(logLow - logHigh));
}

// log P(w beats l) for the gap g = d_w - d_l.
inline double LogWinProbability(LinkFunction link, DrawTerm term, double gap)
{
    if (link == LinkFunction::Probit) {
        const double theta = term.kind == DrawTermKind::Theta ? term.value : 0.0;
        return LogPhi(gap - theta);
    }
    // log(e^a / (e^a + e^b + nu e^((a+b)/2))) = -log(1 + e^-g + nu e^(-g/2)).
    const double logLoss = -gap;
    if (term.kind != DrawTermKind::Nu)
        return -LogAddExp(0.0, logLoss);
    const double logTie = std::log(term.value) - 0.5 * gap;
    return -LogAddExp(LogAddExp(0.0, logLoss), logTie);
}

// log P(draw) for the gap g = d_w - d_l; -infinity without a draw term.
inline double LogDrawProbability(LinkFunction link, DrawTerm term, double gap)
{
    if (link == LinkFunction::Probit) {
        if (term.kind != DrawTermKind::Theta || !(term.value > 0.0))
            return -INFINITY;
        return LogPhiBetween(gap - term.value, gap + term.value);
    }
    if (term.kind != DrawTermKind::Nu)
        return -INFINITY;
    // nu e^((a+b)/2) / (e^a + e^b + nu e^((a+b)/2)) = nu / (e^(g/2) + e^(-g/2) + nu).
    const double logNu = std::log(term.value);
    return logNu - LogAddExp(LogAddExp(0.5 * gap, -0.5 * gap), logNu);
}

} // namespace tallymere
