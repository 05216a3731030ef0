#include "fit/DynamicFit.h"

#include "common/RandomStream.h"
#include "common/Threads.h"
#include "fit/Augmentation.h"
#include "fit/BandedCholesky.h"
#include "fit/SweepCount.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>

namespace tallymere
{
namespace
{
// The names below stay inside their own namespace: the unity build puts
// this file beside the static fit's, whose helpers have names of their own.
namespace dynamic_sampling
{

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The contests of one pair of individuals in one period, by the unknowns
// (indices into the sampler's strength vector) of the two: `first` is the
// lower-numbered individual.
struct Meeting {
    int first = 0;
    int second = 0;
    std::int64_t firstWins = 0;
    std::int64_t secondWins = 0;
    std::int64_t draws = 0;

    std::int64_t Contests() const { return firstWins + secondWins + draws; }
};

// One step of an individual's walk: from unknown `from` (period k1) to `to`
// (its next present period k2), variance tau^2 (k2 - k1).
struct WalkStep {
    int from = 0;
    int to = 0;
    double periods = 1.0; // k2 - k1
};

// What every chain of a fit shares, worked out once: the unknowns d[i,k]
// numbered period-major (all present individuals of period 1, then of
// period 2, ...), so that the precision given the augmentation is banded
// with about the number of individuals per period as its bandwidth. An
// absence between two present periods k1 < k2 gets unknowns of its own for
// the periods between, walking one period at a time: summed, those steps
// are the model's Normal(0, tau^2 (k2 - k1)) step exactly, and they keep the
// band as narrow as without the gap, where one step from k1 to k2 would
// reach across every unknown of the periods between. They are not written.
struct DynamicLayoutOfUnknowns {
    int unknowns = 0;
    int bandwidth = 0;
    std::vector<int> unknownOf;                        // by i * periods + k, -1 where absent
    std::vector<int> unknownOfColumn;                  // the output's columns (individual-major)
    std::vector<std::pair<int, int>> strengthOfColumn; // 1-based (i, k)
    std::vector<char> entry;       // by unknown: the first present period of its individual
    std::vector<int> previousStep; // by unknown: the walk step into it, or -1
    std::vector<int> nextStep;     // by unknown: the walk step out of it, or -1
    std::vector<WalkStep> steps;
    std::vector<Meeting> meetings;
    std::vector<std::vector<int>> meetingsOf; // by unknown
    std::int64_t contests = 0;

    explicit DynamicLayoutOfUnknowns(const DynamicData& data)
    {
        const auto n = static_cast<std::size_t>(data.individuals);
        const auto k = static_cast<std::size_t>(data.periods);
        unknownOf.assign(n * k, -1);
        std::vector<int> firstPresent(n, data.periods);
        std::vector<int> lastPresent(n, -1);
        for (int i = 0; i < data.individuals; ++i)
            for (int period = 0; period < data.periods; ++period)
                if (data.Present(i, period)) {
                    firstPresent[static_cast<std::size_t>(i)] =
                        std::min(firstPresent[static_cast<std::size_t>(i)], period);
                    lastPresent[static_cast<std::size_t>(i)] = period;
                }
        for (int period = 0; period < data.periods; ++period)
            for (int i = 0; i < data.individuals; ++i)
                if (period >= firstPresent[static_cast<std::size_t>(i)] &&
                    period <= lastPresent[static_cast<std::size_t>(i)])
                    unknownOf[Cell(data, i, period)] = unknowns++;
        entry.assign(static_cast<std::size_t>(unknowns), 0);
        previousStep.assign(static_cast<std::size_t>(unknowns), -1);
        nextStep.assign(static_cast<std::size_t>(unknowns), -1);
        for (int i = 0; i < data.individuals; ++i)
            AddWalk(data, i);
        AddMeetings(data);
        meetingsOf.resize(static_cast<std::size_t>(unknowns));
        for (std::size_t m = 0; m < meetings.size(); ++m) {
            meetingsOf[static_cast<std::size_t>(meetings[m].first)].push_back(static_cast<int>(m));
            meetingsOf[static_cast<std::size_t>(meetings[m].second)].push_back(static_cast<int>(m));
            bandwidth = std::max(bandwidth, std::abs(meetings[m].second - meetings[m].first));
            contests += meetings[m].Contests();
        }
    }

    static std::size_t Cell(const DynamicData& data, int individual, int period)
    {
        return static_cast<std::size_t>(individual) * static_cast<std::size_t>(data.periods) +
               static_cast<std::size_t>(period);
    }

    void AddWalk(const DynamicData& data, int individual)
    {
        int previous = -1;
        int previousPeriod = -1;
        for (int period = 0; period < data.periods; ++period) {
            const int u = unknownOf[Cell(data, individual, period)];
            if (u < 0)
                continue;
            if (data.Present(individual, period)) {
                unknownOfColumn.push_back(u);
                strengthOfColumn.emplace_back(individual + 1, period + 1);
            }
            if (previous < 0)
                entry[static_cast<std::size_t>(u)] = 1;
            else {
                nextStep[static_cast<std::size_t>(previous)] = static_cast<int>(steps.size());
                previousStep[static_cast<std::size_t>(u)] = static_cast<int>(steps.size());
                steps.push_back({previous, u, static_cast<double>(period - previousPeriod)});
                bandwidth = std::max(bandwidth, u - previous);
            }
            previous = u;
            previousPeriod = period;
        }
    }

    void AddMeetings(const DynamicData& data)
    {
        std::map<std::tuple<int, int, int>, std::size_t> meetingOf; // (period, first, second)
        for (const DynamicContest& contest : data.contests) {
            const int first = std::min(contest.winner, contest.loser);
            const int second = std::max(contest.winner, contest.loser);
            const auto key = std::make_tuple(contest.period, first, second);
            auto found = meetingOf.find(key);
            if (found == meetingOf.end()) {
                found = meetingOf.emplace(key, meetings.size()).first;
                meetings.push_back({unknownOf[Cell(data, first, contest.period)],
                                    unknownOf[Cell(data, second, contest.period)], 0, 0, 0});
            }
            Meeting& meeting = meetings[found->second];
            if (contest.draw)
                meeting.draws += contest.count;
            else if (contest.winner == first)
                meeting.firstWins += contest.count;
            else
                meeting.secondWins += contest.count;
        }
    }
};

// log(2 cosh(g/2) + nu), accurate for any gap: the denominator of
// Davidson's probabilities, divided by e^((a+b)/2).
double LogDavidsonDenominator(double gap, double nu)
{
    const double half = 0.5 * std::fabs(gap);
    if (nu == 0.0) // the plain logistic model's: one exponential fewer
        return half + std::log1p(std::exp(-2.0 * half));
    return half + std::log1p(std::exp(-2.0 * half) + nu * std::exp(-half));
}

// Neal's (2003) slice sampler on one variable: stepping out by `width` at
// most kMaxSteps times, then shrinking. Reversible for any width, so the
// target stays invariant; the width is tuned in the warm-up only.
template <typename LogDensity>
double SliceStep(double current, double logDensityAtCurrent, double width,
                 const LogDensity& logDensity, RandomStream& random)
{
    constexpr int kMaxSteps = 8;
    const double level = logDensityAtCurrent - random.Exponential();
    double left = current - width * random.Uniform();
    double right = left + width;
    auto stepsLeft = static_cast<int>(kMaxSteps * random.Uniform());
    int stepsRight = kMaxSteps - 1 - stepsLeft;
    while (stepsLeft-- > 0 && logDensity(left) > level)
        left -= width;
    while (stepsRight-- > 0 && logDensity(right) > level)
        right += width;
    for (;;) {
        const double proposal = left + (right - left) * random.Uniform();
        if (logDensity(proposal) > level)
            return proposal;
        if (proposal < current)
            left = proposal;
        else
            right = proposal;
        if (!(right - left > 1e-12 * (1.0 + std::fabs(current))))
            return current; // only by rounding: the interval shrank onto the current point
    }
}

// The eigenvalues and eigenvectors of the symmetric n x n matrix `a`
// (row-major, destroyed), by cyclic Jacobi rotations: `vectors` (row-major)
// holds them as columns, `values` in the same order. False when the
// rotations have not made the matrix diagonal to rounding.
bool SymmetricEigenByJacobi(std::vector<double>& a, int n, std::vector<double>& values,
                            std::vector<double>& vectors)
{
    const auto size = static_cast<std::size_t>(n);
    const auto at = [size](std::size_t row, std::size_t column) { return row * size + column; };
    vectors.assign(size * size, 0.0);
    for (std::size_t i = 0; i < size; ++i)
        vectors[at(i, i)] = 1.0;
    double total = 0.0;
    for (const double value : a)
        total += value * value;
    constexpr int kMaxSweeps = 60;
    bool diagonal = false;
    for (int sweep = 0; sweep <= kMaxSweeps; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p < size; ++p)
            for (std::size_t q = p + 1; q < size; ++q)
                off += a[at(p, q)] * a[at(p, q)];
        diagonal = !(off > 1e-24 * total);
        if (diagonal || sweep == kMaxSweeps)
            break;
        for (std::size_t p = 0; p < size; ++p)
            for (std::size_t q = p + 1; q < size; ++q) {
                const double apq = a[at(p, q)];
                if (apq == 0.0)
                    continue;
                // The rotation by the angle whose tangent t is the smaller
                // root of t^2 + 2 theta t - 1 = 0 zeroes a_pq.
                const double theta = (a[at(q, q)] - a[at(p, p)]) / (2.0 * apq);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double sine = t * c;
                for (std::size_t k = 0; k < size; ++k) {
                    const double kp = a[at(k, p)];
                    const double kq = a[at(k, q)];
                    a[at(k, p)] = c * kp - sine * kq;
                    a[at(k, q)] = sine * kp + c * kq;
                }
                for (std::size_t k = 0; k < size; ++k) {
                    const double pk = a[at(p, k)];
                    const double qk = a[at(q, k)];
                    a[at(p, k)] = c * pk - sine * qk;
                    a[at(q, k)] = sine * pk + c * qk;
                }
                a[at(p, q)] = 0.0;
                a[at(q, p)] = 0.0;
                for (std::size_t k = 0; k < size; ++k) {
                    const double kp = vectors[at(k, p)];
                    const double kq = vectors[at(k, q)];
                    vectors[at(k, p)] = c * kp - sine * kq;
                    vectors[at(k, q)] = sine * kp + c * kq;
                }
            }
    }
    values.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        values[i] = a[at(i, i)];
    return diagonal && std::isfinite(total);
}

// The precision of d given tau and the augmentation is
//     Q(tau) = E + A + W / tau^2,
// E the entry precisions 1/s^2, A the augmentation's (sum of omega x x' for
// the logit, of x x' per contest for the probit), W the walk's structure
// (1/(k2 - k1) at both ends of each step, minus it between them). The
// density of u = log tau given the augmentation, with d integrated out, is
//     -tau^2 / (2 t^2) + u (1 - T) - log|Q|/2 + b'Q^-1 b / 2
// up to a constant (T walk steps, b the augmentation's shift): the slice
// sampler's target, one banded factorisation per evaluation.
class CollapsedWalkScale
{
public:
    CollapsedWalkScale(const DynamicLayoutOfUnknowns& layout, double tauSd)
        : steps_(static_cast<double>(layout.steps.size())), tauPrecision_(1.0 / (tauSd * tauSd)),
          walk_(layout.unknowns, layout.bandwidth), current_(layout.unknowns, layout.bandwidth),
          trial_(layout.unknowns, layout.bandwidth)
    {
        for (const WalkStep& step : layout.steps) {
            const double weight = 1.0 / step.periods;
            walk_.At(step.from, step.from) += weight;
            walk_.At(step.to, step.to) += weight;
            walk_.At(step.to, step.from) -= weight;
        }
    }

    // Takes this sweep's E + A and b (kept by reference until the next call).
    void SetAugmentation(const BandedMatrix& fixedPart, const std::vector<double>& shift)
    {
        fixed_ = &fixedPart;
        shift_ = &shift;
        if (eigenForm_)
            ProjectShift();
    }

    // For a fit whose E + A is the same in every sweep (the probit's: the
    // latents enter b only), works out once R = E + A + W = Q(1) = C C' and
    // C^-1 W C^-T = V diag(lambda) V' (0 <= lambda_j <= 1, as E + A is
    // semi-definite), so that with G = C^-T V and
    // S(tau) = I + (1 / tau^2 - 1) diag(lambda)
    //     Q(tau) = C V S(tau) V' C',
    //     log|Q(tau)| = log|R| + sum log S_jj,
    //     Q(tau)^-1 = G S(tau)^-1 G':
    // each evaluation of the density of log tau is then a sum over the
    // unknowns instead of a factorisation, and each draw of d a product with
    // G. E + A alone is singular (the contests do not see a shift of every
    // strength of a period), hence Q(1). False (and nothing changed) where R
    // cannot be factored.
    bool UseFixedPrecision(const BandedMatrix& fixedPart)
    {
        const int n = fixedPart.Dimension();
        const auto size = static_cast<std::size_t>(n);
        BandedMatrix factor = fixedPart;
        for (std::size_t j = 0; j < factor.Values().size(); ++j)
            factor.Values()[j] += walk_.Values()[j];
        if (!FactorBanded(factor))
            return false;
        // M = C^-1 W C^-T, column by column: X = C^-1 W, then M = C^-1 X'.
        std::vector<double> halfway(size * size); // X, row-major
        std::vector<double> column(size);
        for (int j = 0; j < n; ++j) {
            std::fill(column.begin(), column.end(), 0.0);
            const int last = std::min(n - 1, j + walk_.Bandwidth());
            for (int i = std::max(0, j - walk_.Bandwidth()); i <= last; ++i)
                column[static_cast<std::size_t>(i)] = i >= j ? walk_.At(i, j) : walk_.At(j, i);
            SolveBandedLower(factor, column);
            for (std::size_t i = 0; i < size; ++i)
                halfway[i * size + static_cast<std::size_t>(j)] = column[i];
        }
        std::vector<double> m(size * size);
        for (std::size_t i = 0; i < size; ++i) {
            std::copy(halfway.begin() + static_cast<std::ptrdiff_t>(i * size),
                      halfway.begin() + static_cast<std::ptrdiff_t>((i + 1) * size),
                      column.begin());
            SolveBandedLower(factor, column); // row i of X is column i of X'
            for (std::size_t r = 0; r < size; ++r)
                m[r * size + i] = column[r];
        }
        for (std::size_t i = 0; i < size; ++i) // symmetric but for rounding
            for (std::size_t j = i + 1; j < size; ++j)
                m[i * size + j] = m[j * size + i] = 0.5 * (m[i * size + j] + m[j * size + i]);
        std::vector<double> vectors;
        if (!SymmetricEigenByJacobi(m, n, lambda_, vectors))
            return false;
        for (double& value : lambda_) // outside [0, 1] only by rounding
            value = std::clamp(value, 0.0, 1.0);
        // G = C^-T V, column by column.
        g_.assign(size * size, 0.0);
        for (std::size_t j = 0; j < size; ++j) {
            for (std::size_t i = 0; i < size; ++i)
                column[i] = vectors[i * size + j];
            SolveBandedUpper(factor, column);
            for (std::size_t i = 0; i < size; ++i)
                g_[i * size + j] = column[i];
        }
        fixedLogDeterminant_ = BandedLogDeterminant(factor);
        projected_.assign(size, 0.0);
        eigenForm_ = true;
        return true;
    }

    // The density of log tau at u, leaving Q(e^u) factored in the trial
    // slot; -infinity where it cannot be factored.
    double Evaluate(double logTau)
    {
        const double tau = std::exp(logTau);
        const double inverseSquare = 1.0 / (tau * tau);
        if (!std::isfinite(inverseSquare) || !(inverseSquare > 0.0))
            return -kInfinity;
        if (eigenForm_)
            return EvaluateInEigenBasis(logTau, tau, inverseSquare);
        std::vector<double>& q = trial_.Values();
        const std::vector<double>& a = fixed_->Values();
        const std::vector<double>& w = walk_.Values();
        for (std::size_t j = 0; j < q.size(); ++j)
            q[j] = a[j] + w[j] * inverseSquare;
        if (!FactorBanded(trial_))
            return -kInfinity;
        trialSolved_ = *shift_;
        SolveBandedLower(trial_, trialSolved_);
        double explained = 0.0;
        for (const double value : trialSolved_)
            explained += value * value;
        return -0.5 * tau * tau * tauPrecision_ + logTau * (1.0 - steps_) -
               0.5 * BandedLogDeterminant(trial_) + 0.5 * explained;
    }

    // One slice-sampling update of log tau from `logTau`; leaves Q factored
    // at the result for DrawStrengths. Where Q cannot be factored at the
    // start (a tau so far out that 1/tau^2 overflows, which a chain started
    // from the prior never reaches), leaves tau as it is and says so:
    // `factored` is false and d must stay as it is too.
    double Update(double logTau, double width, RandomStream& random, bool& factored)
    {
        const double atCurrent = Evaluate(logTau);
        Keep();
        factored = std::isfinite(atCurrent);
        if (!factored)
            return logTau;
        const double next = SliceStep(
            logTau, atCurrent, width, [&](double u) { return Evaluate(u); }, random);
        // The slice sampler returns right after evaluating the point it
        // accepts, so the trial slot holds it; the current slot still holds
        // the start.
        if (next != logTau)
            Keep();
        return next;
    }

    // b'Q^-1 b at the tau last kept.
    double ExplainedAtKept() const
    {
        double explained = 0.0;
        for (const double value : keptSolved_)
            explained += value * value;
        return explained;
    }

    // Multiplies b by `factor` for the draw at the tau last kept.
    void ScaleShiftAtKept(double factor)
    {
        for (double& value : keptSolved_)
            value *= factor;
    }

    // A draw of d ~ N(Q^-1 b, Q^-1) at the tau last kept.
    void DrawStrengths(RandomStream& random, std::vector<double>& d)
    {
        d = keptSolved_;
        for (double& value : d)
            value += random.Normal();
        if (!eigenForm_) {
            SolveBandedUpper(current_, d);
            return;
        }
        // d = G S^-1/2 (S^-1/2 G'b + z), S = S(tau): mean
        // G S^-1 G'b = Q^-1 b, covariance G S^-1 G' = Q^-1.
        const auto size = d.size();
        for (std::size_t j = 0; j < size; ++j)
            d[j] *= keptRootInverse_[j];
        eigenDraw_.assign(size, 0.0);
        for (std::size_t i = 0; i < size; ++i) {
            const double* row = g_.data() + i * size;
            double sum = 0.0;
            for (std::size_t j = 0; j < size; ++j)
                sum += row[j] * d[j];
            eigenDraw_[i] = sum;
        }
        std::swap(d, eigenDraw_);
    }

private:
    // G'b for this sweep's b.
    void ProjectShift()
    {
        const auto size = projected_.size();
        std::fill(projected_.begin(), projected_.end(), 0.0);
        for (std::size_t i = 0; i < size; ++i) {
            const double b = (*shift_)[i];
            if (b == 0.0)
                continue;
            const double* row = g_.data() + i * size;
            for (std::size_t j = 0; j < size; ++j)
                projected_[j] += row[j] * b;
        }
    }

    // Evaluate in the eigen form: trialSolved_ = S^-1/2 G'b, whose
    // squares sum to b'Q^-1 b as L^-1 b's do.
    double EvaluateInEigenBasis(double logTau, double tau, double inverseSquare)
    {
        const auto size = projected_.size();
        trialSolved_.resize(size);
        trialRootInverse_.resize(size);
        // Each S_jj lies between 1 and 1/tau^2; within 1e+-100 of 1 the
        // logarithm of running products (kept within 1e+-100 of 1 too) is
        // exact to rounding, and one logarithm per entry beyond.
        const bool products = inverseSquare > 1e-100 && inverseSquare < 1e100;
        double explained = 0.0;
        double logDeterminant = fixedLogDeterminant_;
        double product = 1.0;
        for (std::size_t j = 0; j < size; ++j) {
            const double stretch = (1.0 - lambda_[j]) + lambda_[j] * inverseSquare;
            const double rootInverse = 1.0 / std::sqrt(stretch);
            trialRootInverse_[j] = rootInverse;
            trialSolved_[j] = projected_[j] * rootInverse;
            explained += projected_[j] * projected_[j] / stretch;
            if (!products) {
                logDeterminant += std::log(stretch);
                continue;
            }
            product *= stretch;
            if (product > 1e100 || product < 1e-100) {
                logDeterminant += std::log(product);
                product = 1.0;
            }
        }
        logDeterminant += std::log(product);
        if (!std::isfinite(logDeterminant))
            return -kInfinity;
        return -0.5 * tau * tau * tauPrecision_ + logTau * (1.0 - steps_) - 0.5 * logDeterminant +
               0.5 * explained;
    }

    void Keep()
    {
        if (!eigenForm_)
            std::swap(current_, trial_);
        std::swap(keptSolved_, trialSolved_);
        std::swap(keptRootInverse_, trialRootInverse_);
    }

    double steps_;
    double tauPrecision_;
    BandedMatrix walk_;
    BandedMatrix current_;
    BandedMatrix trial_;
    std::vector<double> keptSolved_;
    std::vector<double> trialSolved_;
    const BandedMatrix* fixed_ = nullptr;
    const std::vector<double>* shift_ = nullptr;
    // The eigen form (UseFixedPrecision).
    bool eigenForm_ = false;
    std::vector<double> lambda_;
    std::vector<double> g_; // G, row-major
    double fixedLogDeterminant_ = 0.0;
    std::vector<double> projected_; // G'b
    std::vector<double> keptRootInverse_;
    std::vector<double> trialRootInverse_;
    std::vector<double> eigenDraw_;
};

// One chain. Each sweep:
// 1. the augmentation given d: per meeting a Polya-Gamma omega ~ PG(m, g)
//    (logit; m contests, g the gap; PG(m, c g) with Davidson's draws, step 3) or per contest a
//    normal latent cut to the side of its result (probit; with draws, theta ~ its conditional given
//    the latents follows);
// 2. tau given the augmentation with d integrated out (CollapsedWalkScale),
//    then every d at once given tau and the augmentation: tau moves as far
//    as the contests allow however strongly d and tau are tied together (the
//    funnel a Gibbs step on tau given d would creep along); with the probit,
//    between the two, the latents (and theta) are rescaled with d integrated
//    out (RescaleLatents);
// 3. with Davidson's draws, step 2 is a proposal: the augmentation treats
//    each meeting by a logistic stand-in in c g, with a factor linear in g,
//    that has the slope and curvature of Davidson's log likelihood at
//    g = 0 (a draw as e^(c g/2) / (1 + e^(c g)), which Polya-Gamma takes
//    with kappa = 0), and the factor left over is what a Metropolis-Hastings
//    test accepts it by: the augmented update is reversible for the
//    stand-in's posterior, so the ratio of the left-over factors at the new
//    and the old d is the whole acceptance ratio;
// 4. a random-walk Metropolis move of each d[i,k] that fought, on the full
//    likelihood given its neighbours in time and tau, then tau with the
//    walk's standardised steps held (UpdateWalkScaleWithStepsHeld);
// 5. nu (logit) or theta (probit) by slice sampling on its log, given d and
//    the full likelihood (the latents integrated out).
// Steps 4 and 5 leave the posterior of (d, tau, nu/theta) invariant, and the
// next sweep's augmentation is drawn afresh from its conditional, so none
// of them needs the latents they leave stale.
class DynamicChain
{
public:
    DynamicChain(const DynamicLayoutOfUnknowns& layout, const DynamicSettings& settings,
                 DrawTermKind drawTerm, std::uint64_t seed)
        : layout_(layout), link_(settings.link), drawTerm_(drawTerm),
          entryPrecision_(1.0 / (settings.priorSd * settings.priorSd)),
          tauPrecision_(1.0 / (settings.tauSd * settings.tauSd)), random_(seed),
          scale_(layout, settings.tauSd), fixed_(layout.unknowns, layout.bandwidth),
          augmentationFixed_(layout.unknowns, layout.bandwidth)
    {
        const auto n = static_cast<std::size_t>(layout.unknowns);
        shift_.assign(n, 0.0);
        step_.assign(n, 0.5);
        accepted_.assign(n, 0);
        for (int u = 0; u < layout.unknowns; ++u)
            if (layout.entry[static_cast<std::size_t>(u)] != 0)
                fixed_.At(u, u) += entryPrecision_;
        if (link_ == LinkFunction::Probit) {
            for (const Meeting& meeting : layout.meetings)
                AddToBand(fixed_, meeting, static_cast<double>(meeting.Contests()));
            augmentationFixed_ = fixed_;
            if (EigenFormPaysOff(layout))
                scale_.UseFixedPrecision(fixed_);
        }
        StartFromPrior(settings);
    }

    // Steps 1-5, then 1-3 once more: the block update is what moves tau
    // most per unit of work (on the benchmark's sequences a second one gains
    // more ESS of tau per second than it costs), and ending on it leaves
    // the latest d drawn jointly with tau.
    void Sweep()
    {
        UpdateBlock();
        PrepareMetropolisUpdates();
        for (int u = 0; u < layout_.unknowns; ++u)
            MetropolisUpdate(u);
        if (!layout_.steps.empty())
            UpdateWalkScaleWithStepsHeld();
        if (drawTerm_ != DrawTermKind::None)
            UpdateDrawTerm();
        UpdateBlock();
    }

    // Moves each Metropolis step towards an acceptance rate of 0.44 and sets
    // each slice width to a few times its variable's typical move. Warm-up
    // only.
    void AdaptSteps(int sweeps)
    {
        for (std::size_t u = 0; u < step_.size(); ++u) {
            const double rate = static_cast<double>(accepted_[u]) / sweeps;
            step_[u] *= std::exp(2.0 * (rate - 0.44));
            accepted_[u] = 0;
        }
        tauWidth_ = std::max(2.5 * tauMoved_ / sweeps, 1e-2);
        heldWidth_ = std::max(2.5 * heldMoved_ / sweeps, 1e-2);
        termWidth_ = std::max(2.5 * termMoved_ / sweeps, 1e-2);
        tauMoved_ = 0.0;
        heldMoved_ = 0.0;
        termMoved_ = 0.0;
    }

    // The state as the output's columns: d (individual-major), tau, then nu
    // or theta.
    void Columns(std::vector<double>& out) const
    {
        out.clear();
        for (const int u : layout_.unknownOfColumn)
            out.push_back(d_[static_cast<std::size_t>(u)]);
        out.push_back(std::exp(logTau_));
        if (drawTerm_ != DrawTermKind::None)
            out.push_back(std::exp(logTerm_));
    }

private:
    double Gap(const Meeting& meeting) const
    {
        return d_[static_cast<std::size_t>(meeting.first)] -
               d_[static_cast<std::size_t>(meeting.second)];
    }

    // tau from its prior (kept off 0), then d along each individual's walk.
    void StartFromPrior(const DynamicSettings& settings)
    {
        const double tau =
            std::max(settings.tauSd * std::fabs(random_.Normal()), 1e-3 * settings.tauSd);
        logTau_ = std::log(tau);
        d_.assign(static_cast<std::size_t>(layout_.unknowns), 0.0);
        for (int u = 0; u < layout_.unknowns; ++u) // period-major: a step's start comes first
            if (layout_.entry[static_cast<std::size_t>(u)] != 0)
                d_[static_cast<std::size_t>(u)] = settings.priorSd * random_.Normal();
            else {
                const WalkStep& step = layout_.steps[static_cast<std::size_t>(
                    layout_.previousStep[static_cast<std::size_t>(u)])];
                d_[static_cast<std::size_t>(u)] = d_[static_cast<std::size_t>(step.from)] +
                                                  tau * std::sqrt(step.periods) * random_.Normal();
            }
        if (drawTerm_ == DrawTermKind::Nu)
            logTerm_ = random_.Normal();
        else if (drawTerm_ == DrawTermKind::Theta)
            logTerm_ = std::log(std::max(std::fabs(random_.Normal()), 1e-3));
    }

    // The eigen form costs about 3 n^2 per block update (G'b, G y) and
    // 20 n^3 once; the factorisations it saves about 6 n p^2 (a few
    // evaluations of the density of tau). Above a few hundred unknowns the
    // one-off cost and G's memory (n^2 doubles) outweigh it in any case.
    static bool EigenFormPaysOff(const DynamicLayoutOfUnknowns& layout)
    {
        constexpr int kMostUnknowns = 400;
        const double n = layout.unknowns;
        const double p = layout.bandwidth;
        return layout.unknowns <= kMostUnknowns && 3.0 * n < 6.0 * p * p;
    }

    // Adds weight x x' for x = e_first - e_second.
    static void AddToBand(BandedMatrix& band, const Meeting& meeting, double weight)
    {
        band.At(meeting.first, meeting.first) += weight;
        band.At(meeting.second, meeting.second) += weight;
        band.At(std::max(meeting.first, meeting.second), std::min(meeting.first, meeting.second)) -=
            weight;
    }

    void AddToShift(const Meeting& meeting, double amount)
    {
        shift_[static_cast<std::size_t>(meeting.first)] += amount;
        shift_[static_cast<std::size_t>(meeting.second)] -= amount;
    }

    // omega ~ PG(m, c g) per meeting, c = LogisticStandInScale() (see the
    // class comment): the stand-in's likelihood of a meeting is
    // exp((w1 - w2) g / 2) / (2 cosh(c g / 2))^m, w1 and w2 the wins of the
    // first and the second, which Polya-Gamma turns into the Gaussian
    // exp((w1 - w2) g / 2 - omega c^2 g^2 / 2).
    void AugmentLogit()
    {
        const double scale = LogisticStandInScale();
        augmentationFixed_ = fixed_;
        std::fill(shift_.begin(), shift_.end(), 0.0);
        for (const Meeting& meeting : layout_.meetings) {
            const PolyaGammaDrawer drawer(scale * Gap(meeting));
            double omega = 0.0;
            for (std::int64_t k = 0; k < meeting.Contests(); ++k)
                omega += drawer.Draw(random_);
            AddToBand(augmentationFixed_, meeting, scale * scale * omega);
            AddToShift(meeting, 0.5 * static_cast<double>(meeting.firstWins - meeting.secondWins));
        }
    }

    // The scale c of the gap in the logistic stand-in for Davidson's model:
    // sqrt(2 / (2 + nu)) gives the stand-in the curvature of Davidson's log
    // likelihood at g = 0, -1 / (2 (2 + nu)) per contest, where the plain
    // logistic's (-1/4) would leave a left-over factor that a Metropolis
    // test of all d at once accepts too rarely. 1 without draws, where the
    // stand-in is the model itself.
    double LogisticStandInScale() const
    {
        if (drawTerm_ != DrawTermKind::Nu)
            return 1.0;
        return std::sqrt(2.0 / (2.0 + std::exp(logTerm_)));
    }

    // y ~ N(g, 1) per contest, above theta for a win of the first, below
    // -theta for a win of the second, between them for a draw. With draws
    // theta then follows from its prior cut to the values that keep every
    // latent on its side.
    void AugmentProbit()
    {
        std::fill(shift_.begin(), shift_.end(), 0.0);
        latentSquares_ = 0.0;
        const double theta = drawTerm_ == DrawTermKind::Theta ? std::exp(logTerm_) : 0.0;
        double decisive = kInfinity; // the smallest |y| of a decided contest
        double drawn = 0.0;          // the largest |y| of a draw
        for (const Meeting& meeting : layout_.meetings) {
            const double gap = Gap(meeting);
            double sum = 0.0;
            double squares = 0.0;
            for (std::int64_t k = 0; k < meeting.firstWins; ++k) {
                const double y = gap + DrawNormalBetween(theta - gap, kInfinity, random_);
                sum += y;
                squares += y * y;
                decisive = std::min(decisive, y);
            }
            for (std::int64_t k = 0; k < meeting.secondWins; ++k) {
                const double y = gap + DrawNormalBetween(-kInfinity, -theta - gap, random_);
                sum += y;
                squares += y * y;
                decisive = std::min(decisive, -y);
            }
            for (std::int64_t k = 0; k < meeting.draws; ++k) {
                const double y = gap + DrawNormalBetween(-theta - gap, theta - gap, random_);
                sum += y;
                squares += y * y;
                drawn = std::max(drawn, std::fabs(y));
            }
            AddToShift(meeting, sum);
            latentSquares_ += squares;
        }
        if (drawTerm_ == DrawTermKind::Theta && drawn < decisive) {
            // theta ~ Half-Normal(0, 1) cut to (drawn, decisive).
            const double next = DrawNormalBetween(drawn, decisive, random_);
            logTerm_ = std::log(std::max(next, std::numeric_limits<double>::min()));
        }
    }

    // Steps 1-3: the augmentation, then tau and d given it.
    void UpdateBlock()
    {
        if (link_ == LinkFunction::Logit)
            AugmentLogit();
        else
            AugmentProbit();
        UpdateWalkScaleAndStrengths();
    }

    void UpdateWalkScaleAndStrengths()
    {
        const bool proposal = drawTerm_ == DrawTermKind::Nu;
        const double logTauBefore = logTau_;
        if (proposal)
            before_ = d_;
        scale_.SetAugmentation(augmentationFixed_, shift_);
        bool factored = false;
        logTau_ = scale_.Update(logTau_, tauWidth_, random_, factored);
        if (!factored)
            return;
        if (link_ == LinkFunction::Probit)
            RescaleLatents();
        scale_.DrawStrengths(random_, d_);
        if (proposal) {
            const double logRatio = LeftOverLogFactor(d_) - LeftOverLogFactor(before_);
            if (!(std::log(random_.Uniform()) < logRatio)) {
                std::swap(d_, before_);
                logTau_ = logTauBefore;
            }
        }
        tauMoved_ += std::fabs(logTau_ - logTauBefore);
    }

    // Multiplies every latent, and theta, by alpha, drawn given them and tau
    // with d integrated out (Liu and Wu's parameter-expanded data
    // augmentation, by Liu and Sabatti's generalized Gibbs step for the scale
    // group): no latent changes its side of 0 or of +-theta, and with d
    // integrated out the latents are N(0, S), S = I + X P^-1 X' (P the prior
    // precision at tau), so alpha^2 ~ Gamma((m + j) / 2, (y'S^-1 y + j
    // theta^2) / 2) for m latents, j = 1 with theta (whose Half-Normal(0, 1)
    // prior takes part) and 0 without; y'S^-1 y = y'y - b'Q^-1 b. The draw
    // of d that follows then takes the scale the latents imply, which it
    // could only drift to before, and tau with it.
    void RescaleLatents()
    {
        const bool threshold = drawTerm_ == DrawTermKind::Theta;
        const double theta = threshold ? std::exp(logTerm_) : 0.0;
        const double residual = latentSquares_ - scale_.ExplainedAtKept() + theta * theta;
        if (!(residual > 0.0) || !std::isfinite(residual))
            return; // only by rounding
        const double shape = 0.5 * static_cast<double>(layout_.contests + (threshold ? 1 : 0));
        const double alpha = std::sqrt(2.0 * DrawGamma(shape, random_) / residual);
        scale_.ScaleShiftAtKept(alpha);
        if (threshold)
            logTerm_ += std::log(alpha);
    }

    // log of what Davidson's likelihood has beyond the logistic stand-in,
    // up to a constant: the sum over meetings of
    // -m (log(2 cosh(g/2) + nu) - log(2 cosh(c g / 2))).
    double LeftOverLogFactor(const std::vector<double>& d) const
    {
        const double nu = std::exp(logTerm_);
        const double scale = LogisticStandInScale();
        double sum = 0.0;
        for (const Meeting& meeting : layout_.meetings) {
            const double gap = d[static_cast<std::size_t>(meeting.first)] -
                               d[static_cast<std::size_t>(meeting.second)];
            sum -= static_cast<double>(meeting.Contests()) *
                   (LogDavidsonDenominator(gap, nu) - LogDavidsonDenominator(scale * gap, 0.0));
        }
        return sum;
    }

    // log of the probability of a meeting's results at gap g, given the draw
    // term's value (nu or theta; unused without one).
    double MeetingLogLikelihood(const Meeting& meeting, double gap, double term) const
    {
        const auto firstWins = static_cast<double>(meeting.firstWins);
        const auto secondWins = static_cast<double>(meeting.secondWins);
        const auto draws = static_cast<double>(meeting.draws);
        if (link_ == LinkFunction::Logit) {
            // P(first wins) = e^(g/2) / (2 cosh(g/2) + nu), P(draw) = nu / (same).
            const double nu = drawTerm_ == DrawTermKind::Nu ? term : 0.0;
            double sum = 0.5 * gap * (firstWins - secondWins) -
                         static_cast<double>(meeting.Contests()) * LogDavidsonDenominator(gap, nu);
            if (meeting.draws > 0)
                sum += draws * std::log(nu);
            return sum;
        }
        if (meeting.draws > 0 && !(drawTerm_ == DrawTermKind::Theta && term > 0.0))
            return -kInfinity; // a draw where the model has none
        // Phi(g - theta) and Phi(-g - theta) are the two wins' probabilities,
        // and the draw's is the mass between them, which LogPhiBetween
        // takes from the tail that keeps it accurate: the lower one of the
        // first's win below theta, the second's above. Each of the two is
        // evaluated once for all three terms.
        const double theta = drawTerm_ == DrawTermKind::Theta ? term : 0.0;
        const bool drawFromFirst = meeting.draws > 0 && !(gap - theta > 0.0);
        const bool drawFromSecond = meeting.draws > 0 && gap - theta > 0.0;
        const double logFirst = meeting.firstWins > 0 || drawFromFirst ? LogPhi(gap - theta) : 0.0;
        const double logSecond =
            meeting.secondWins > 0 || drawFromSecond ? LogPhi(-gap - theta) : 0.0;
        double sum = 0.0;
        if (meeting.firstWins > 0)
            sum += firstWins * logFirst;
        if (meeting.secondWins > 0)
            sum += secondWins * logSecond;
        if (drawFromFirst) {
            const double logHigh = LogPhi(gap + theta);
            sum += draws * (logHigh + std::log1p(-std::exp(logFirst - logHigh)));
        } else if (drawFromSecond) {
            const double logHigh = LogPhi(-gap + theta);
            sum += draws * (logHigh + std::log1p(-std::exp(logSecond - logHigh)));
        }
        return sum;
    }

    // The walk's terms of the log posterior that hold d of unknown u, at
    // `value`, with tau^2 as PrepareMetropolisUpdates left it.
    double LogWalkTermsOf(int u, double value) const
    {
        const auto index = static_cast<std::size_t>(u);
        double sum = 0.0;
        if (layout_.entry[index] != 0)
            sum -= 0.5 * entryPrecision_ * value * value;
        else {
            const WalkStep& step =
                layout_.steps[static_cast<std::size_t>(layout_.previousStep[index])];
            const double moved = value - d_[static_cast<std::size_t>(step.from)];
            sum -= 0.5 * moved * moved / (tauSquare_ * step.periods);
        }
        if (layout_.nextStep[index] >= 0) {
            const WalkStep& step = layout_.steps[static_cast<std::size_t>(layout_.nextStep[index])];
            const double moved = d_[static_cast<std::size_t>(step.to)] - value;
            sum -= 0.5 * moved * moved / (tauSquare_ * step.periods);
        }
        return sum;
    }

    // Each meeting's log likelihood at the current d, which the single-site
    // moves keep up to date: the conditional at the current value of an
    // unknown is then a sum, and only the proposal's needs the normal
    // distribution (or the exponentials) evaluated.
    void PrepareMetropolisUpdates()
    {
        tauSquare_ = std::exp(2.0 * logTau_);
        drawTermValue_ = std::exp(logTerm_);
        meetingLogLikelihood_.resize(layout_.meetings.size());
        for (std::size_t m = 0; m < layout_.meetings.size(); ++m)
            meetingLogLikelihood_[m] =
                MeetingLogLikelihood(layout_.meetings[m], Gap(layout_.meetings[m]), drawTermValue_);
    }

    // The terms of the log posterior that hold d of unknown u at its current
    // value.
    double LogConditionalAtCurrent(int u) const
    {
        double sum = LogWalkTermsOf(u, d_[static_cast<std::size_t>(u)]);
        for (const int m : layout_.meetingsOf[static_cast<std::size_t>(u)])
            sum += meetingLogLikelihood_[static_cast<std::size_t>(m)];
        return sum;
    }

    // The same at `value`, each meeting's term left in proposedLogLikelihood_
    // (in the order of meetingsOf[u]) for KeepProposal.
    double LogConditionalAtProposal(int u, double value)
    {
        double sum = LogWalkTermsOf(u, value);
        proposedLogLikelihood_.clear();
        for (const int m : layout_.meetingsOf[static_cast<std::size_t>(u)]) {
            const Meeting& meeting = layout_.meetings[static_cast<std::size_t>(m)];
            const double gap = meeting.first == u
                                   ? value - d_[static_cast<std::size_t>(meeting.second)]
                                   : d_[static_cast<std::size_t>(meeting.first)] - value;
            const double term = MeetingLogLikelihood(meeting, gap, drawTermValue_);
            proposedLogLikelihood_.push_back(term);
            sum += term;
        }
        return sum;
    }

    void KeepProposal(int u, double value)
    {
        d_[static_cast<std::size_t>(u)] = value;
        const std::vector<int>& meetings = layout_.meetingsOf[static_cast<std::size_t>(u)];
        for (std::size_t j = 0; j < meetings.size(); ++j)
            meetingLogLikelihood_[static_cast<std::size_t>(meetings[j])] =
                proposedLogLikelihood_[j];
    }

    // A Gibbs draw of d of unknown u, which no contest holds, from its
    // neighbours in time: Normal with precision the sum of its walk terms'.
    void DrawWithoutContests(int u)
    {
        const auto index = static_cast<std::size_t>(u);
        const double tauSquare = std::exp(2.0 * logTau_);
        double precision = 0.0;
        double weighted = 0.0;
        if (layout_.entry[index] != 0)
            precision += entryPrecision_;
        else {
            const WalkStep& step =
                layout_.steps[static_cast<std::size_t>(layout_.previousStep[index])];
            const double weight = 1.0 / (tauSquare * step.periods);
            precision += weight;
            weighted += weight * d_[static_cast<std::size_t>(step.from)];
        }
        if (layout_.nextStep[index] >= 0) {
            const WalkStep& step = layout_.steps[static_cast<std::size_t>(layout_.nextStep[index])];
            const double weight = 1.0 / (tauSquare * step.periods);
            precision += weight;
            weighted += weight * d_[static_cast<std::size_t>(step.to)];
        }
        d_[index] = weighted / precision + random_.Normal() / std::sqrt(precision);
    }

    void MetropolisUpdate(int u)
    {
        const auto index = static_cast<std::size_t>(u);
        if (layout_.meetingsOf[index].empty()) {
            // Its conditional is Gaussian, and step 2 drew from it, unless
            // the Metropolis test of step 3 turned it down.
            if (drawTerm_ == DrawTermKind::Nu)
                DrawWithoutContests(u);
            return;
        }
        const double current = d_[index];
        const double proposal = current + step_[index] * random_.Normal();
        const double logUniform = std::log(random_.Uniform());
        const double atProposal = LogConditionalAtProposal(u, proposal);
        if (logUniform < atProposal - LogConditionalAtCurrent(u)) {
            KeepProposal(u, proposal);
            ++accepted_[index];
        }
    }

    // The full log likelihood at strengths `d`.
    double LogLikelihood(const std::vector<double>& d) const
    {
        const double term = std::exp(logTerm_);
        double sum = 0.0;
        for (const Meeting& meeting : layout_.meetings)
            sum += MeetingLogLikelihood(meeting,
                                        d[static_cast<std::size_t>(meeting.first)] -
                                            d[static_cast<std::size_t>(meeting.second)],
                                        term);
        return sum;
    }

    // d with every walk step scaled by `factor` and the entries kept: the
    // strengths at tau * factor with the standardised steps
    // (d[i,k2] - d[i,k1]) / (tau sqrt(k2 - k1)) held.
    void ScaleWalk(double factor, std::vector<double>& out) const
    {
        out = d_;
        for (int u = 0; u < layout_.unknowns; ++u) { // period-major: a step's start comes first
            const int step = layout_.previousStep[static_cast<std::size_t>(u)];
            if (step < 0)
                continue;
            const int from = layout_.steps[static_cast<std::size_t>(step)].from;
            out[static_cast<std::size_t>(u)] =
                out[static_cast<std::size_t>(from)] +
                factor * (d_[static_cast<std::size_t>(u)] - d_[static_cast<std::size_t>(from)]);
        }
    }

    // The non-centred half of the interweaving: log tau by slice sampling
    // with the standardised walk steps held, d moving with it, on the full
    // likelihood. The steps' own density does not depend on tau then, so the
    // target is p(tau) tau L(d(tau)). Where the contests say little about
    // the walk (few contests per period) tau is tied to the steps' size in
    // the centred update and free here; where they say much it is the other
    // way round, and the collapsed update above does the work.
    void UpdateWalkScaleWithStepsHeld()
    {
        const double start = logTau_;
        const auto logDensity = [&](double v) {
            const double tau = std::exp(v);
            if (!(tau > 0.0) || !std::isfinite(tau))
                return -kInfinity;
            ScaleWalk(std::exp(v - start), scaled_);
            const double sum = -0.5 * tau * tau * tauPrecision_ + v + LogLikelihood(scaled_);
            return std::isnan(sum) ? -kInfinity : sum;
        };
        const double next = SliceStep(start, logDensity(start), heldWidth_, logDensity, random_);
        if (next != start) {
            ScaleWalk(std::exp(next - start), scaled_);
            std::swap(d_, scaled_);
            logTau_ = next;
        }
        heldMoved_ += std::fabs(next - start);
    }

    // The log density of v = log nu (log nu ~ N(0, 1)) or of v = log theta
    // (theta ~ Half-Normal(0, 1)) given d, up to a constant.
    double DrawTermLogDensity(double v) const
    {
        const double value = std::exp(v);
        if (!(value > 0.0) || !std::isfinite(value))
            return -kInfinity;
        double sum = drawTerm_ == DrawTermKind::Nu ? -0.5 * v * v : v - 0.5 * value * value;
        for (const Meeting& meeting : layout_.meetings)
            sum += MeetingLogLikelihood(meeting, Gap(meeting), value);
        return std::isnan(sum) ? -kInfinity : sum;
    }

    void UpdateDrawTerm()
    {
        const double before = logTerm_;
        logTerm_ = SliceStep(
            logTerm_, DrawTermLogDensity(logTerm_), termWidth_,
            [&](double v) { return DrawTermLogDensity(v); }, random_);
        termMoved_ += std::fabs(logTerm_ - before);
    }

    const DynamicLayoutOfUnknowns& layout_;
    LinkFunction link_;
    DrawTermKind drawTerm_;
    double entryPrecision_;
    double tauPrecision_;
    RandomStream random_;
    CollapsedWalkScale scale_;
    BandedMatrix fixed_;             // E, and for the probit A too
    BandedMatrix augmentationFixed_; // E + A of this sweep
    std::vector<double> shift_;
    std::vector<double> d_; // by unknown
    std::vector<double> before_;
    std::vector<double> scaled_;
    double logTau_ = 0.0;
    double logTerm_ = 0.0;       // log nu or log theta
    double latentSquares_ = 0.0; // of this sweep's latents, probit only
    // What the single-site moves hold fixed (PrepareMetropolisUpdates).
    double tauSquare_ = 1.0;
    double drawTermValue_ = 0.0;
    std::vector<double> meetingLogLikelihood_;  // by meeting, at the current d
    std::vector<double> proposedLogLikelihood_; // of the meetings of one proposal
    std::vector<double> step_;
    std::vector<int> accepted_;
    double tauWidth_ = 1.0;
    double heldWidth_ = 1.0;
    double termWidth_ = 1.0;
    double tauMoved_ = 0.0;
    double heldMoved_ = 0.0;
    double termMoved_ = 0.0;
};

DrawTermKind DrawTermOf(const DynamicData& data, const DynamicSettings& settings)
{
    if (!data.HasDraws())
        return DrawTermKind::None;
    return settings.link == LinkFunction::Logit ? DrawTermKind::Nu : DrawTermKind::Theta;
}

void RunDynamicChainInto(const DynamicLayoutOfUnknowns& layout, const DynamicSettings& settings,
                         DrawTermKind drawTerm, std::uint64_t seed, FitChain& chain,
                         const WorkControl& crew, SweepCount& sweeps, bool reporter)
{
    DynamicChain sampler(layout, settings, drawTerm, seed);
    const std::size_t columns =
        layout.unknownOfColumn.size() + 1 + (drawTerm == DrawTermKind::None ? 0 : 1);
    const auto samples = static_cast<std::size_t>(settings.samples);
    chain.draws.assign(columns * samples, 0.0);
    const std::int64_t total = std::int64_t{settings.warmup} + settings.samples;
    constexpr int kAdaptEvery = 50;
    std::vector<double> state;
    for (std::int64_t sweep = 0; sweep < total; ++sweep) {
        if (crew.Cancelled())
            throw WorkCancelled();
        sampler.Sweep();
        if (sweep < settings.warmup && (sweep + 1) % kAdaptEvery == 0)
            sampler.AdaptSteps(kAdaptEvery);
        if (sweep >= settings.warmup) {
            const auto kept = static_cast<std::size_t>(sweep - settings.warmup);
            sampler.Columns(state);
            for (std::size_t c = 0; c < columns; ++c)
                chain.draws[c * samples + kept] = state[c];
        }
        sweeps.CountOne(crew, reporter);
    }
}

void CheckPositive(double value, const char* option)
{
    if (!(std::isfinite(value) && value > 0.0))
        throw FitSettingsError(std::string(option) + " must be a positive number");
}

std::string Numbered(const char* what, std::size_t index)
{
    return std::string(what) + " " + std::to_string(index + 1);
}

void CheckDynamicData(const DynamicData& data)
{
    if (data.individuals < 1 || data.periods < 1 ||
        data.present.size() !=
            static_cast<std::size_t>(data.individuals) * static_cast<std::size_t>(data.periods))
        throw Refusal("The dynamic fit needs at least one individual and one period, and "
                      "presence for each individual in each period.");
    if (data.contests.empty())
        throw Refusal("The dynamic fit needs at least one contest.");
    for (std::size_t c = 0; c < data.contests.size(); ++c) {
        const DynamicContest& contest = data.contests[c];
        const auto known = [&](int i) { return i >= 0 && i < data.individuals; };
        if (!known(contest.winner) || !known(contest.loser) || contest.winner == contest.loser)
            throw Refusal(Numbered("Contest", c) +
                          " is not between two of the individuals of the fit.");
        if (contest.period < 0 || contest.period >= data.periods)
            throw Refusal(Numbered("Contest", c) + " lies outside the periods of the fit.");
        if (!data.Present(contest.winner, contest.period) ||
            !data.Present(contest.loser, contest.period))
            throw Refusal(Numbered("Contest", c) + " has an individual absent in its period " +
                          std::to_string(contest.period + 1) + ".");
        if (contest.count < 1)
            throw Refusal(Numbered("Contest", c) + " has a count below 1.");
    }
}

} // namespace dynamic_sampling
} // namespace

bool DynamicData::HasDraws() const
{
    return std::any_of(contests.begin(), contests.end(),
                       [](const DynamicContest& contest) { return contest.draw; });
}

void CheckDynamicFit(const DynamicData& data, const DynamicSettings& settings)
{
    dynamic_sampling::CheckPositive(settings.priorSd, "--prior-sd");
    dynamic_sampling::CheckPositive(settings.tauSd, "--tau-sd");
    if (settings.chains < 1)
        throw FitSettingsError("--chains must be at least 1");
    if (settings.samples < 1)
        throw FitSettingsError("--samples must be at least 1");
    if (settings.warmup < 0)
        throw FitSettingsError("--warmup must not be negative");
    if (settings.threads < 0)
        throw FitSettingsError("the thread count must not be negative");
    dynamic_sampling::CheckDynamicData(data);
    // Each chain file numbers its lines with 32-bit integers.
    const std::int64_t strengths = std::count_if(data.present.begin(), data.present.end(),
                                                 [](char present) { return present != 0; });
    const std::int64_t columns = strengths + 1 + (data.HasDraws() ? 1 : 0);
    if (settings.samples > INT32_MAX / columns)
        throw FitSettingsError("--samples must be at most " + std::to_string(INT32_MAX / columns) +
                               " for " + std::to_string(columns) + " columns");
}

DynamicResult RunDynamicFit(const DynamicData& data, const DynamicSettings& settings,
                            const WorkControl* control)
{
    using namespace dynamic_sampling;
    CheckDynamicFit(data, settings);
    const DynamicLayoutOfUnknowns layout(data);
    DynamicResult result;
    result.strengthOfColumn = layout.strengthOfColumn;
    result.drawTerm = DrawTermOf(data, settings);
    result.samples = settings.samples;
    result.chains.resize(static_cast<std::size_t>(settings.chains));
    const WorkControl& whole = ControlOrNone(control);
    const unsigned threads = std::min(ThreadCount(static_cast<unsigned>(settings.threads)),
                                      static_cast<unsigned>(settings.chains));
    OnThreadsOrAlone(threads, [&](unsigned count) {
        SweepCount sweeps(std::int64_t{settings.chains} *
                          (std::int64_t{settings.warmup} + settings.samples));
        RunWorkers(count, &whole, [&](unsigned worker, const WorkControl& crew) {
            for (auto chain = static_cast<std::size_t>(worker); chain < result.chains.size();
                 chain += count)
                RunDynamicChainInto(
                    layout, settings, result.drawTerm,
                    RandomStream::StreamSeed(settings.seed, static_cast<std::uint64_t>(chain)),
                    result.chains[chain], crew, sweeps, worker == 0);
        });
    });
    whole.ReportProgress(1.0);
    return result;
}

} // namespace tallymere
