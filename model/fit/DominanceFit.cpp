#include "fit/DominanceFit.h"

#include "common/Capacity.h"
#include "common/RandomStream.h"
#include "common/Threads.h"
#include "fit/Augmentation.h"
#include "fit/DrawTermUpdates.h"
#include "fit/StrengthRegression.h"
#include "fit/SweepCount.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

namespace tallymere
{
namespace
{

// The contests between two individuals, by the columns they are sampled in
// (-1 for the focal individual, whose d is 0).
struct Pairing {
    int first = -1;
    int second = -1;
    std::int64_t firstWins = 0;
    std::int64_t secondWins = 0;
    std::int64_t draws = 0; // in either order
};

// How far the latents of a pairing's contests can all move together and
// keep their signs: down by less than `down` (the smallest latent of the
// first's wins), up by less than `up` (the smallest |latent| of the
// second's wins). With a threshold theta the decided latents must stay
// beyond it and the draws' within (-theta, theta), so the room is worked
// out from these extremes and theta (DownRoom, UpRoom).
struct LatentRoom {
    double down = std::numeric_limits<double>::infinity();
    double up = std::numeric_limits<double>::infinity();
    double drawLow = std::numeric_limits<double>::infinity();   // the smallest draw latent
    double drawHigh = -std::numeric_limits<double>::infinity(); // the largest
};

// The drawn contests of each unordered pair of a table's individuals:
// draws[i * n + j] for 0-based i < j.
std::vector<std::int64_t> DrawsByPair(const ContestTable& table)
{
    const auto n = static_cast<std::size_t>(table.Individuals());
    std::vector<std::int64_t> draws(n * n, 0);
    for (const SequencedContest& contest : table.sequence)
        if (contest.draw) {
            const auto i = static_cast<std::size_t>(std::min(contest.winner, contest.loser));
            const auto j = static_cast<std::size_t>(std::max(contest.winner, contest.loser));
            draws[i * n + j] += contest.count;
        }
    return draws;
}

// A pairing's gap in strength (first minus second) and Phi of it and of
// minus it: the probabilities of each side's win under the probit model (1
// for a side without wins, whose Phi is not needed).
struct PairChances {
    double gap = 0.0;
    double first = 1.0;
    double second = 1.0;
};

// The state of one chain of the block Gibbs sampler. Each sweep draws the
// augmentation variables given d, then all of d at once from its Gaussian
// full conditional N(Q^-1 b, Q^-1):
// - logit: per pair one omega ~ PG(m, d_i - d_j) (a sum of m PG(1, .) draws
//   for m meetings), adding omega to Q and kappa = w_ij - m/2 to b;
// - probit: per contest one latent z ~ N(d_i - d_j, 1), positive when i won,
//   adding z to b; Q does not depend on z and is factored once. In the
//   plain model the latents are then rescaled with d integrated out
//   (RescaleLatents) before d is drawn, and after it each d_i moves with
//   its contests' latents (ShiftWithLatents).
// Each sweep ends with a random-walk Metropolis update of every individual
// that fought, on the posterior with the augmentation integrated out.
//
// With drawn contests (a draw term, DrawModels.h):
// - logit: the Polya-Gamma variables augment the logistic part of each
//   decided contest, F(gap); what Davidson's model leaves over, its ratio to
//   F(gap) and each draw's probability, is not Gaussian in d. So the
//   Gaussian draw becomes a proposal (with what is left over stood in for by
//   a quadratic in each pair's gap, so that it proposes near the target),
//   and a Metropolis-Hastings step accepts it by the ratio of the left-over
//   factors to their quadratics (CorrectedGaussianUpdate): with the
//   augmentation fixed, an independence
//   proposal; with predictors, sigma's slice step and the Gaussian draw of
//   (d, beta) together, whose ratio is the same since the slice step is
//   reversible for the Gaussian part. The Metropolis steps take the whole
//   likelihood, and log nu moves by a slice step given d.
// - probit: one latent per contest, draws included, cut by the threshold
//   (a win above theta, a draw within (-theta, theta)), so d given the
//   latents stays Gaussian and exact. theta is rescaled with the latents,
//   drawn given them (DrawThresholdGivenLatents), and moved by a slice step
//   given d with the latents integrated out, which crosses the narrow range
//   the latents leave it. The
// augmented draws move an individual that (nearly) always won or lost in
// small steps: with the probit link its conditional spread is fixed at
// 1/sqrt(contests) however wide the posterior is. The Metropolis steps, scaled
// to the posterior during the warm-up and fixed afterwards, cross it, and in
// the plain probit model so do the moves with the latents.
//
// With predictors the prior of d is the regression's: the Gaussian draw
// becomes StrengthRegression's update of sigma and then (d, beta) jointly,
// and each Metropolis step sees d_i's prior mean x_i' beta and variance
// sigma^2 as they are after it. The augmentation only touches d, so Q and
// b are built as for the plain model, without the prior's part.
class ChainSampler
{
public:
    ChainSampler(const ContestTable& table, const FitSettings& settings, std::uint64_t seed)
        : link_(settings.link), priorPrecision_(1.0 / (settings.priorSd * settings.priorSd)),
          random_(seed)
    {
        if (settings.predictors.terms > 0)
            regression_.emplace(settings.predictors, settings.priorSd);
        const int n = table.Individuals();
        const int individuals = regression_ ? regression_->Individuals() : n;
        std::vector<int> columnOf(static_cast<std::size_t>(individuals), -1);
        int columns = 0;
        for (int i = 0; i < individuals; ++i)
            if (settings.focal != i + 1)
                columnOf[static_cast<std::size_t>(i)] = columns++;
        const std::vector<std::int64_t> draws = DrawsByPair(table);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                Pairing pairing{columnOf[static_cast<std::size_t>(i)],
                                columnOf[static_cast<std::size_t>(j)], table.Wins(i, j),
                                table.Wins(j, i), draws[static_cast<std::size_t>(i * n + j)]};
                if (pairing.firstWins + pairing.secondWins + pairing.draws > 0)
                    pairings_.push_back(pairing);
            }
        drawTerm_.kind = DrawTermOf(table, link_);
        room_.resize(pairings_.size());
        pairingsOf_.resize(static_cast<std::size_t>(columns));
        for (std::size_t k = 0; k < pairings_.size(); ++k)
            for (const int column : {pairings_[k].first, pairings_[k].second})
                if (column >= 0)
                    pairingsOf_[static_cast<std::size_t>(column)].push_back(k);
        opponentsOf_.resize(static_cast<std::size_t>(columns));
        winsOf_.assign(static_cast<std::size_t>(columns), 0);
        for (const Pairing& p : pairings_) {
            const std::int64_t meetings = p.firstWins + p.secondWins;
            if (p.first >= 0) {
                opponentsOf_[static_cast<std::size_t>(p.first)].push_back({p.second, meetings});
                winsOf_[static_cast<std::size_t>(p.first)] += p.firstWins;
            }
            if (p.second >= 0) {
                opponentsOf_[static_cast<std::size_t>(p.second)].push_back({p.first, meetings});
                winsOf_[static_cast<std::size_t>(p.second)] += p.secondWins;
            }
        }
        step_.assign(static_cast<std::size_t>(columns), 0.5);
        accepted_.assign(static_cast<std::size_t>(columns), 0);
        precision_ = SquareMatrix(columns);
        shift_.assign(static_cast<std::size_t>(columns), 0.0);
        priorMean_.assign(static_cast<std::size_t>(columns), 0.0);
        if (regression_)
            StartRegressionFromPrior(settings.priorSd);
        else {
            d_.resize(static_cast<std::size_t>(columns));
            for (double& value : d_)
                value = settings.priorSd * random_.Normal();
        }
        if (link_ == LinkFunction::Probit) {
            probitPrecision_ = SquareMatrix(columns);
            ResetToPrior(probitPrecision_);
            for (const Pairing& pairing : pairings_) {
                const std::int64_t contests =
                    pairing.firstWins + pairing.secondWins + pairing.draws;
                latents_ += contests;
                AddToPrecision(probitPrecision_, pairing, static_cast<double>(contests));
            }
            // Positive definite: the prior part alone is. With predictors
            // the prior part depends on sigma, so the regression factors
            // the whole precision at each sigma it tries.
            if (!regression_)
                CholeskyInPlace(probitPrecision_);
        }
        if (HasDrawTerm()) {
            StartDrawTermFromPrior();
            referenceGap_.assign(pairings_.size(), 0.0);
            gapSums_.assign(pairings_.size(), 0.0);
        }
    }

    void Sweep()
    {
        std::fill(shift_.begin(), shift_.end(), 0.0);
        if (link_ == LinkFunction::Logit) {
            ResetToPrior(precision_);
            for (const Pairing& pairing : pairings_)
                AddPolyaGamma(pairing);
            if (HasDrawTerm())
                CorrectedGaussianUpdate();
            else if (regression_)
                UpdateRegression(precision_);
            else {
                CholeskyInPlace(precision_);
                DrawFromPrecision(precision_, shift_, random_, d_);
            }
            RefreshExpStrengths();
            for (int column = 0; column < static_cast<int>(d_.size()); ++column)
                MetropolisUpdate(column);
            if (HasDrawTerm())
                SliceDrawTermGivenStrengths();
        } else {
            latentSquares_ = 0.0;
            for (std::size_t k = 0; k < pairings_.size(); ++k)
                AddLatents(k);
            if (regression_)
                UpdateRegression(probitPrecision_);
            else {
                RescaleLatents();
                DrawFromPrecision(probitPrecision_, shift_, random_, d_);
                for (int column = 0; column < static_cast<int>(d_.size()); ++column)
                    ShiftWithLatents(column);
            }
            if (HasDrawTerm())
                DrawThresholdGivenTheLatents();
            else
                RefreshPairChances();
            for (int column = 0; column < static_cast<int>(d_.size()); ++column)
                MetropolisUpdate(column);
            if (HasDrawTerm())
                SliceDrawTermGivenStrengths();
        }
    }

    // Moves each Metropolis step size towards an acceptance rate of 0.44,
    // the usual aim for one-dimensional random walks, and sets the slice
    // width for log sigma to a few times its typical move: about the width
    // of its slices, where stepping out and shrinking take the fewest
    // evaluations. Only during warm-up.
    void AdaptSteps(int sweeps)
    {
        for (std::size_t c = 0; c < step_.size(); ++c) {
            const double rate = static_cast<double>(accepted_[c]) / sweeps;
            step_[c] *= std::exp(2.0 * (rate - 0.44));
            accepted_[c] = 0;
        }
        if (regression_) {
            sigmaWidth_ = std::max(2.5 * sigmaMoved_ / sweeps, 1e-3);
            sigmaMoved_ = 0.0;
        }
        if (HasDrawTerm()) {
            drawTermWidth_ = std::max(2.5 * drawTermMoved_ / sweeps, 1e-3);
            drawTermMoved_ = 0.0;
            AdaptReferenceGaps();
        }
    }

    // The state after the latest sweep: the strengths, then with predictors
    // beta and sigma, then the draw term if any.
    const std::vector<double>& Parameters()
    {
        if (!regression_ && !HasDrawTerm())
            return d_;
        parameters_ = d_;
        if (regression_) {
            parameters_.insert(parameters_.end(), beta_.begin(), beta_.end());
            parameters_.push_back(std::exp(logSigma_));
        }
        if (HasDrawTerm())
            parameters_.push_back(drawTerm_.value);
        return parameters_;
    }

private:
    // log of the probability of a pair's results at strength gap `gap`
    // (first minus second) under the logistic model; the probit's moves go
    // by ProbitMetropolisUpdate.
    static double PairLogLikelihood(const Pairing& p, double gap)
    {
        const auto firstWins = static_cast<double>(p.firstWins);
        const auto secondWins = static_cast<double>(p.secondWins);
        // log F(-x) = log F(x) - x for the logistic F: one exp and log1p.
        const double logWin =
            gap >= 0.0 ? -std::log1p(std::exp(-gap)) : gap - std::log1p(std::exp(gap));
        return firstWins * logWin + secondWins * (logWin - gap);
    }

    double StrengthOf(int column) const { return StrengthIn(d_, column); }

    static double StrengthIn(const std::vector<double>& d, int column)
    {
        return column < 0 ? 0.0 : d[static_cast<std::size_t>(column)];
    }

    bool HasDrawTerm() const { return drawTerm_.kind != DrawTermKind::None; }

    // nu from its log-normal prior, theta from its half-normal one (kept off
    // 0, where its log would not be finite).
    void StartDrawTermFromPrior()
    {
        const double normal = random_.Normal();
        drawTerm_.value = drawTerm_.kind == DrawTermKind::Nu ? std::exp(normal)
                                                             : std::max(std::fabs(normal), 1e-3);
    }

    PairOutcomes OutcomesAt(const Pairing& pairing, double gap) const
    {
        return {gap, pairing.firstWins, pairing.secondWins, pairing.draws};
    }

    // The log factor of a pairing's contests at `gap` that the Polya-Gamma
    // augmentation leaves out under Davidson's model: per decided contest
    // log of its P(win) over F(gap), per draw log P(draw).
    double LeftOverOfPairing(const Pairing& p, double gap) const
    {
        return PairOutcomesLogLikelihood(link_, drawTerm_, OutcomesAt(p, gap)) -
               PairLogLikelihood(p, gap);
    }

    // A quadratic in the gap that stands in for LeftOverOfPairing in the
    // Gaussian proposal: its slope and curvature (at least 0) at the
    // pairing's reference gap, by central differences.
    struct LeftOverQuadratic {
        double at = 0.0; // the reference gap
        double slope = 0.0;
        double curvature = 0.0; // minus the second derivative
        double Of(double gap) const
        {
            const double offset = gap - at;
            return slope * offset - 0.5 * curvature * offset * offset;
        }
    };

    void FitLeftOverQuadratics()
    {
        constexpr double kStep = 1e-3;
        quadratics_.resize(pairings_.size());
        for (std::size_t k = 0; k < pairings_.size(); ++k) {
            const double at = referenceGap_[k];
            const double low = LeftOverOfPairing(pairings_[k], at - kStep);
            const double middle = LeftOverOfPairing(pairings_[k], at);
            const double high = LeftOverOfPairing(pairings_[k], at + kStep);
            quadratics_[k] = {at, (high - low) / (2.0 * kStep),
                              std::max(0.0, -(high - 2.0 * middle + low) / (kStep * kStep))};
        }
    }

    // The left-over log factor at `d` less the quadratics that the proposal
    // put in its place: the log of the Metropolis-Hastings ratio's factor.
    double LeftOverLogFactor(const std::vector<double>& d) const
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < pairings_.size(); ++k) {
            const Pairing& p = pairings_[k];
            const double gap = StrengthIn(d, p.first) - StrengthIn(d, p.second);
            sum += LeftOverOfPairing(p, gap) - quadratics_[k].Of(gap);
        }
        return sum;
    }

    // The logit update of d (and with predictors sigma and beta) with draws:
    // the Gaussian draw given the augmentation, with each pairing's
    // quadratic added to its precision and shift, as a proposal accepted by
    // the left-over factor. The quadratics depend on nu and on reference
    // gaps that only the warm-up moves (to the gaps' means), never on the
    // current d: given the augmentation the proposal is an independence
    // one, so the ratio is the left-over factor's alone.
    void CorrectedGaussianUpdate()
    {
        FitLeftOverQuadratics();
        for (std::size_t k = 0; k < pairings_.size(); ++k) {
            const LeftOverQuadratic& q = quadratics_[k];
            AddToPrecision(precision_, pairings_[k], q.curvature);
            AddToShift(pairings_[k], q.slope + q.curvature * q.at);
        }
        const double before = LeftOverLogFactor(d_);
        if (regression_) {
            keptD_ = d_;
            keptBeta_ = beta_;
            const double keptLogSigma = logSigma_;
            UpdateRegression(precision_);
            if (!(std::log(random_.Uniform()) < LeftOverLogFactor(d_) - before)) {
                d_.swap(keptD_);
                beta_.swap(keptBeta_);
                SetRegressionPrior(keptLogSigma);
            }
        } else {
            CholeskyInPlace(precision_);
            DrawFromPrecision(precision_, shift_, random_, proposedD_);
            if (std::log(random_.Uniform()) < LeftOverLogFactor(proposedD_) - before)
                d_.swap(proposedD_);
        }
        for (std::size_t k = 0; k < pairings_.size(); ++k)
            gapSums_[k] += StrengthOf(pairings_[k].first) - StrengthOf(pairings_[k].second);
        ++gapSweeps_;
    }

    // During the warm-up: the reference gaps move to the mean gaps since
    // the last adaptation.
    void AdaptReferenceGaps()
    {
        if (gapSweeps_ == 0)
            return;
        for (std::size_t k = 0; k < pairings_.size(); ++k) {
            referenceGap_[k] = gapSums_[k] / static_cast<double>(gapSweeps_);
            gapSums_[k] = 0.0;
        }
        gapSweeps_ = 0;
    }

    // The terms of the log posterior with draws (augmentation integrated
    // out) that involve the strength of `column`, at `value`.
    double LogPosteriorWithDrawsOf(int column, double value) const
    {
        const auto c = static_cast<std::size_t>(column);
        const double centred = value - priorMean_[c];
        double sum = -0.5 * priorPrecision_ * centred * centred;
        for (const std::size_t k : pairingsOf_[c]) {
            const Pairing& p = pairings_[k];
            const double gap =
                p.first == column ? value - StrengthOf(p.second) : StrengthOf(p.first) - value;
            sum += PairOutcomesLogLikelihood(link_, drawTerm_, OutcomesAt(p, gap));
        }
        return sum;
    }

    // A random-walk Metropolis move of d of `column` on the posterior with
    // draws, either link.
    void DrawMetropolisUpdate(int column)
    {
        const auto c = static_cast<std::size_t>(column);
        const double current = d_[c];
        const double proposal = current + step_[c] * random_.Normal();
        const double uniform = random_.Uniform();
        if (!(std::log(uniform) <
              LogPosteriorWithDrawsOf(column, proposal) - LogPosteriorWithDrawsOf(column, current)))
            return;
        d_[c] = proposal;
        ++accepted_[c];
    }

    // nu or theta by a slice step on its log given d.
    void SliceDrawTermGivenStrengths()
    {
        outcomes_.clear();
        for (const Pairing& p : pairings_)
            outcomes_.push_back(OutcomesAt(p, StrengthOf(p.first) - StrengthOf(p.second)));
        const DrawTerm next = SliceDrawTerm(link_, drawTerm_, outcomes_, drawTermWidth_, random_);
        drawTermMoved_ += std::fabs(std::log(next.value) - std::log(drawTerm_.value));
        drawTerm_ = next;
    }

    // How far every latent of a pairing can move down, and up, together and
    // keep its contest's result.
    double DownRoom(const LatentRoom& room) const
    {
        if (!HasDrawTerm())
            return room.down;
        const double theta = drawTerm_.value;
        return std::min(room.down - theta, room.drawLow + theta);
    }
    double UpRoom(const LatentRoom& room) const
    {
        if (!HasDrawTerm())
            return room.up;
        const double theta = drawTerm_.value;
        return std::min(room.up - theta, theta - room.drawHigh);
    }

    // theta given the latents: cut to above every draw's |latent| and below
    // every decided contest's.
    void DrawThresholdGivenTheLatents()
    {
        double lowest = 0.0;
        double highest = std::numeric_limits<double>::infinity();
        for (const LatentRoom& room : room_) {
            highest = std::min({highest, room.down, room.up});
            lowest = std::max({lowest, -room.drawLow, room.drawHigh});
        }
        drawTerm_.value = DrawThresholdGivenLatents(drawTerm_.value, lowest, highest, random_);
    }

    // AddLatents with the threshold: a first's win's latent above theta, a
    // second's win's below -theta (kept as minus the latent), a draw's
    // within (-theta, theta).
    void AddThresholdLatents(std::size_t index)
    {
        const Pairing& pairing = pairings_[index];
        const double gap = StrengthOf(pairing.first) - StrengthOf(pairing.second);
        const double theta = drawTerm_.value;
        double sum = 0.0;
        double squares = 0.0;
        LatentRoom room;
        for (std::int64_t k = 0; k < pairing.firstWins; ++k) {
            const double z = theta + DrawNormalAboveZero(gap - theta, random_);
            sum += z;
            squares += z * z;
            room.down = std::min(room.down, z);
        }
        for (std::int64_t k = 0; k < pairing.secondWins; ++k) {
            const double z = theta + DrawNormalAboveZero(-gap - theta, random_); // minus the latent
            sum -= z;
            squares += z * z;
            room.up = std::min(room.up, z);
        }
        for (std::int64_t k = 0; k < pairing.draws; ++k) {
            const double z = gap + DrawNormalBetween(-theta - gap, theta - gap, random_);
            sum += z;
            squares += z * z;
            room.drawLow = std::min(room.drawLow, z);
            room.drawHigh = std::max(room.drawHigh, z);
        }
        AddToShift(pairing, sum);
        latentSquares_ += squares;
        room_[index] = room;
    }

    // The precision of d before the augmentation adds to it: the prior's in
    // the plain model; none with predictors, whose prior the regression
    // adds at each sigma.
    void ResetToPrior(SquareMatrix& matrix) const
    {
        std::fill(matrix.values.begin(), matrix.values.end(), 0.0);
        if (regression_)
            return;
        for (int c = 0; c < matrix.n; ++c)
            matrix(c, c) = priorPrecision_;
    }

    // A start drawn from the prior: beta, sigma, then d given them.
    void StartRegressionFromPrior(double sigmaPriorSd)
    {
        beta_.resize(static_cast<std::size_t>(regression_->Terms()));
        for (double& value : beta_)
            value = kCoefficientPriorSd * random_.Normal();
        // Kept off 0, where log sigma would not be finite.
        const double sigma =
            std::max(sigmaPriorSd * std::fabs(random_.Normal()), 1e-3 * sigmaPriorSd);
        SetRegressionPrior(std::log(sigma));
        d_.resize(priorMean_.size());
        for (std::size_t c = 0; c < d_.size(); ++c)
            d_[c] = priorMean_[c] + sigma * random_.Normal();
    }

    // sigma and then (d, beta) given the augmentation (`augmented` the
    // lower triangle of its precision of d, shift_ its shift).
    void UpdateRegression(const SquareMatrix& augmented)
    {
        regression_->SetAugmentation(augmented, shift_);
        const double logSigma = regression_->SliceLogSigma(logSigma_, sigmaWidth_, random_);
        sigmaMoved_ += std::fabs(logSigma - logSigma_);
        regression_->DrawStrengths(random_, d_, beta_);
        SetRegressionPrior(logSigma);
    }

    // The prior of each d_i that the Metropolis moves see.
    void SetRegressionPrior(double logSigma)
    {
        logSigma_ = logSigma;
        priorPrecision_ = std::exp(-2.0 * logSigma);
        regression_->PriorMeans(beta_, priorMean_);
    }

    // Adds weight * x x^T for x = e_first - e_second, lower triangle only.
    static void AddToPrecision(SquareMatrix& matrix, const Pairing& pairing, double weight)
    {
        if (pairing.first >= 0)
            matrix(pairing.first, pairing.first) += weight;
        if (pairing.second >= 0)
            matrix(pairing.second, pairing.second) += weight;
        if (pairing.first >= 0 && pairing.second >= 0)
            matrix(std::max(pairing.first, pairing.second),
                   std::min(pairing.first, pairing.second)) -= weight;
    }

    // Adds amount * x for x = e_first - e_second.
    void AddToShift(const Pairing& pairing, double amount)
    {
        if (pairing.first >= 0)
            shift_[static_cast<std::size_t>(pairing.first)] += amount;
        if (pairing.second >= 0)
            shift_[static_cast<std::size_t>(pairing.second)] -= amount;
    }

    void AddPolyaGamma(const Pairing& pairing)
    {
        const double gap = StrengthOf(pairing.first) - StrengthOf(pairing.second);
        const std::int64_t meetings = pairing.firstWins + pairing.secondWins;
        const PolyaGammaDrawer drawer(gap);
        double omega = 0.0;
        for (std::int64_t k = 0; k < meetings; ++k)
            omega += drawer.Draw(random_);
        AddToPrecision(precision_, pairing, omega);
        AddToShift(pairing,
                   static_cast<double>(pairing.firstWins) - 0.5 * static_cast<double>(meetings));
    }

    // The terms of the logistic model's log posterior (latents integrated
    // out) that involve the strength of `column`, at `value`.
    double LogPosteriorOf(int column, double value) const
    {
        const double centred = value - priorMean_[static_cast<std::size_t>(column)];
        double sum = -0.5 * priorPrecision_ * centred * centred;
        for (const std::size_t k : pairingsOf_[static_cast<std::size_t>(column)]) {
            const Pairing& p = pairings_[k];
            const double gap =
                p.first == column ? value - StrengthOf(p.second) : StrengthOf(p.first) - value;
            sum += PairLogLikelihood(p, gap);
        }
        return sum;
    }

    // Phi of each pairing's gap at the current d (first minus second), and
    // of minus it, where the pairing has such wins: a probit move works out
    // only the proposal's.
    void RefreshPairChances()
    {
        chances_.resize(pairings_.size());
        for (std::size_t k = 0; k < pairings_.size(); ++k)
            chances_[k] = ChancesAt(pairings_[k], StrengthOf(pairings_[k].first) -
                                                      StrengthOf(pairings_[k].second));
    }

    static PairChances ChancesAt(const Pairing& p, double gap)
    {
        return {gap, p.firstWins > 0 ? NormalCdf(gap) : 1.0,
                p.secondWins > 0 ? NormalCdf(-gap) : 1.0};
    }

    // A random-walk Metropolis move of d of `column` under the probit model,
    // the latents integrated out: the posterior ratio is the prior's times
    // (Phi(gap') / Phi(gap))^wins per side of each of its pairings.
    void ProbitMetropolisUpdate(int column)
    {
        const auto c = static_cast<std::size_t>(column);
        const double current = d_[c];
        const double proposal = current + step_[c] * random_.Normal();
        const double uniform = random_.Uniform();
        const double centredCurrent = current - priorMean_[c];
        const double centredProposal = proposal - priorMean_[c];
        const double logPriorRatio =
            -0.5 * priorPrecision_ *
            (centredProposal * centredProposal - centredCurrent * centredCurrent);
        proposedChances_.clear();
        ratios_.clear();
        for (const std::size_t k : pairingsOf_[c]) {
            const Pairing& p = pairings_[k];
            const double gap = p.first == column ? proposal - StrengthOf(p.second)
                                                 : StrengthOf(p.first) - proposal;
            const PairChances& now = chances_[k];
            const PairChances next = ChancesAt(p, gap);
            if (p.firstWins > 0)
                ratios_.push_back({now.gap, next.gap, now.first, next.first, p.firstWins});
            if (p.secondWins > 0)
                ratios_.push_back({-now.gap, -next.gap, now.second, next.second, p.secondWins});
            proposedChances_.push_back(next);
        }
        if (!AcceptProbitMove(logPriorRatio, ratios_, uniform))
            return;
        d_[c] = proposal;
        ++accepted_[c];
        for (std::size_t position = 0; position < proposedChances_.size(); ++position)
            chances_[pairingsOf_[c][position]] = proposedChances_[position];
    }

    // e^d of every column for the logistic moves, and whether all d are
    // small enough for them.
    void RefreshExpStrengths()
    {
        expD_.resize(d_.size());
        expUsable_ = true;
        for (std::size_t c = 0; c < d_.size(); ++c) {
            expD_[c] = std::exp(d_[c]);
            expUsable_ = expUsable_ && std::fabs(d_[c]) <= kLogisticMoveLimit;
        }
    }

    void MetropolisUpdate(int column)
    {
        const auto c = static_cast<std::size_t>(column);
        if (pairingsOf_[c].empty())
            return; // the Gibbs draw is already exact for an individual that never fought
        if (HasDrawTerm()) {
            DrawMetropolisUpdate(column);
            return;
        }
        if (link_ == LinkFunction::Probit) {
            ProbitMetropolisUpdate(column);
            return;
        }
        const double current = d_[c];
        const double proposal = current + step_[c] * random_.Normal();
        const double uniform = random_.Uniform();
        const bool fast =
            link_ == LinkFunction::Logit && expUsable_ && std::fabs(proposal) <= kLogisticMoveLimit;
        const bool accept =
            fast ? AcceptLogisticMove(current, proposal, priorPrecision_, priorMean_[c], winsOf_[c],
                                      opponentsOf_[c], expD_, uniform)
                 : std::log(uniform) <
                       LogPosteriorOf(column, proposal) - LogPosteriorOf(column, current);
        if (!accept)
            return;
        d_[c] = proposal;
        ++accepted_[c];
        if (fast)
            expD_[c] = std::exp(proposal);
        else if (link_ == LinkFunction::Logit)
            RefreshExpStrengths(); // rare: a strength beyond the fast form's reach
    }

    // Draws the latents of a pairing's contests, adds them to the shift and
    // notes how far they could all move together and keep their signs.
    void AddLatents(std::size_t index)
    {
        if (HasDrawTerm()) {
            AddThresholdLatents(index);
            return;
        }
        const Pairing& pairing = pairings_[index];
        const double gap = StrengthOf(pairing.first) - StrengthOf(pairing.second);
        double sum = 0.0;
        double squares = 0.0;
        LatentRoom room;
        for (std::int64_t k = 0; k < pairing.firstWins; ++k) {
            const double z = DrawNormalAboveZero(gap, random_);
            sum += z;
            squares += z * z;
            room.down = std::min(room.down, z);
        }
        for (std::int64_t k = 0; k < pairing.secondWins; ++k) {
            const double z = DrawNormalAboveZero(-gap, random_); // minus the latent
            sum -= z;
            squares += z * z;
            room.up = std::min(room.up, z);
        }
        AddToShift(pairing, sum);
        latentSquares_ += squares;
        room_[index] = room;
    }

    // Multiplies every latent by g, drawn given the latents with d
    // integrated out (Liu and Wu's parameter-expanded data augmentation;
    // Liu and Sabatti's generalized Gibbs step for the scale group): the
    // latents' signs do not depend on g, and with d integrated out they are
    // N(0, S) with S = I + X P^-1 X' (X the contests' design, P the prior
    // precision), so g^2 ~ Gamma(m / 2, z'S^-1 z / 2) for m latents, where
    // z'S^-1 z = z'z - b'Q^-1 b with b = X'z (the shift) and Q = P + X'X
    // (factored once). The Gibbs draw of d given the latents then follows
    // the scale that the latents imply, which it could only drift to before.
    // With a threshold theta scales with them, so that every result stays
    // as it is: its half-normal prior adds theta^2 to the rate and one to
    // the count.
    void RescaleLatents()
    {
        solved_ = shift_;
        SolveLowerInPlace(probitPrecision_, solved_);
        double explained = 0.0;
        for (const double value : solved_)
            explained += value * value;
        const double residual = latentSquares_ - explained;
        if (!(residual > 0.0))
            return; // only by rounding
        if (HasDrawTerm()) {
            RescaleLatentsAndThreshold(residual);
            return;
        }
        const double scale =
            std::sqrt(2.0 * DrawGamma(0.5 * static_cast<double>(latents_), random_) / residual);
        for (double& value : shift_)
            value *= scale;
        for (LatentRoom& room : room_) {
            room.down *= scale;
            room.up *= scale;
        }
    }

    void RescaleLatentsAndThreshold(double residual)
    {
        const double theta = drawTerm_.value;
        const double scale =
            std::sqrt(2.0 * DrawGamma(0.5 * static_cast<double>(latents_ + 1), random_) /
                      (residual + theta * theta));
        for (double& value : shift_)
            value *= scale;
        for (LatentRoom& room : room_) {
            room.down *= scale;
            room.up *= scale;
            room.drawLow *= scale;
            room.drawHigh *= scale;
        }
        drawTerm_.value = theta * scale;
    }

    // Moves d of `column` by t together with the latents of its contests
    // (each by t, or -t where it is the second of the pair), so that every
    // latent minus its strength gap stays as it is: a Gibbs draw along that
    // line (Liu and Sabatti's generalized Gibbs step for translations, the
    // ancillary half of Yu and Meng's interweaving). Only the prior of d and
    // the latents' signs depend on t, so d is drawn from its prior cut to the
    // values that keep every result. An individual that always won is bound
    // on one side only and can move as far as its prior allows, where the
    // Gibbs draw given the latents moves it by about 1/sqrt(contests).
    void ShiftWithLatents(int column)
    {
        const auto c = static_cast<std::size_t>(column);
        if (pairingsOf_[c].empty())
            return; // its Gibbs draw is from the prior already
        double lowest = -std::numeric_limits<double>::infinity();
        double highest = std::numeric_limits<double>::infinity();
        for (const std::size_t k : pairingsOf_[c]) {
            const LatentRoom& room = room_[k];
            const bool first = pairings_[k].first == column;
            const double down = DownRoom(room);
            const double up = UpRoom(room);
            lowest = std::max(lowest, first ? -down : -up);
            highest = std::min(highest, first ? up : down);
        }
        if (!(lowest < highest))
            return; // only by rounding: the current latents keep their signs
        const double sd = 1.0 / std::sqrt(priorPrecision_);
        const double mean = priorMean_[c];
        const double current = d_[c];
        const double next = mean + sd * DrawNormalBetween((current + lowest - mean) / sd,
                                                          (current + highest - mean) / sd, random_);
        const double moved = next - current;
        for (const std::size_t k : pairingsOf_[c]) {
            LatentRoom& room = room_[k];
            const double latentsMoved = pairings_[k].first == column ? moved : -moved;
            room.down += latentsMoved;
            room.up -= latentsMoved;
            room.drawLow += latentsMoved;
            room.drawHigh += latentsMoved;
        }
        d_[c] = next;
    }

    LinkFunction link_;
    double priorPrecision_; // of each d_i; with predictors 1/sigma^2
    RandomStream random_;
    std::optional<StrengthRegression> regression_; // with predictors only
    std::vector<Pairing> pairings_;
    std::vector<LatentRoom> room_;                     // by pairing, probit only
    std::int64_t latents_ = 0;                         // contests, probit only
    double latentSquares_ = 0.0;                       // the sum of the squared latents
    std::vector<double> solved_;                       // L^-1 of the shift
    std::vector<PairChances> chances_;                 // by pairing at the current d, probit only
    std::vector<PairChances> proposedChances_;         // of the latest proposal's pairings
    std::vector<NormalCdfRatio> ratios_;               // of the latest proposal
    std::vector<std::vector<std::size_t>> pairingsOf_; // by column
    std::vector<std::vector<LogisticOpponent>> opponentsOf_; // by column
    std::vector<std::int64_t> winsOf_;                       // by column
    std::vector<double> expD_;                               // e^d, logit only
    bool expUsable_ = false;                                 // every |d| within kLogisticMoveLimit
    std::vector<double> step_;                               // Metropolis step sizes
    std::vector<int> accepted_;                              // since the last adaptation
    SquareMatrix precision_;
    SquareMatrix probitPrecision_; // factored in place in the plain model
    std::vector<double> shift_;
    std::vector<double> d_;
    std::vector<double> priorMean_; // of each d_i: 0, or x_i' beta
    // With predictors:
    std::vector<double> beta_;
    double logSigma_ = 0.0;
    double sigmaWidth_ = 1.0;        // of the slices of log sigma
    double sigmaMoved_ = 0.0;        // how far log sigma moved since the last adaptation
    std::vector<double> parameters_; // (d, beta, sigma, draw term)
    // With draws:
    DrawTerm drawTerm_;
    double drawTermWidth_ = 1.0; // of the slices of its log
    double drawTermMoved_ = 0.0; // how far its log moved since the last adaptation
    std::vector<PairOutcomes> outcomes_;
    std::vector<double> proposedD_;
    std::vector<double> keptD_;
    std::vector<double> keptBeta_;
    std::vector<LeftOverQuadratic> quadratics_; // by pairing, logit only
    std::vector<double> referenceGap_;          // by pairing: where the quadratics are fitted
    std::vector<double> gapSums_;               // by pairing, since the last adaptation
    std::int64_t gapSweeps_ = 0;
};

// Every individual: the table's, and with predictors those without contests.
int IndividualsOf(const ContestTable& table, const FitSettings& settings)
{
    return settings.predictors.terms > 0 ? settings.predictors.individuals : table.Individuals();
}

// The columns of a chain: the strengths, then with predictors beta and
// sigma.
int ColumnsOf(const ContestTable& table, const FitSettings& settings)
{
    const int terms = settings.predictors.terms;
    return IndividualsOf(table, settings) - (settings.focal ? 1 : 0) + (terms > 0 ? terms + 1 : 0) +
           (DrawTermOf(table, settings.link) != DrawTermKind::None ? 1 : 0);
}

// Runs one chain into `chain`, counting each sweep in `sweeps` when there is
// one; throws WorkCancelled once `crew` is cancelled.
void RunChainInto(const ContestTable& table, const FitSettings& settings, std::uint64_t seed,
                  FitChain& chain, const WorkControl& crew, SweepCount* sweeps, bool reporter)
{
    ChainSampler sampler(table, settings, seed);
    const auto columns = static_cast<std::size_t>(ColumnsOf(table, settings));
    const auto samples = static_cast<std::size_t>(settings.samples);
    chain.draws.assign(columns * samples, 0.0);
    const std::int64_t total = std::int64_t{settings.warmup} + settings.samples;
    constexpr int kAdaptEvery = 50;
    for (std::int64_t sweep = 0; sweep < total; ++sweep) {
        if (crew.Cancelled())
            throw WorkCancelled();
        sampler.Sweep();
        if (sweep < settings.warmup && (sweep + 1) % kAdaptEvery == 0)
            sampler.AdaptSteps(kAdaptEvery);
        if (sweep >= settings.warmup) {
            const auto kept = static_cast<std::size_t>(sweep - settings.warmup);
            const std::vector<double>& d = sampler.Parameters();
            for (std::size_t c = 0; c < columns; ++c)
                chain.draws[c * samples + kept] = d[c];
        }
        if (sweeps != nullptr)
            sweeps->CountOne(crew, reporter);
    }
}

// Runs every chain into `chains` on `threads` threads, chain c on thread
// c mod threads: the first thread has the most chains, so its reports of
// the count over all chains go on to the end.
void RunChains(const ContestTable& table, const FitSettings& settings, unsigned threads,
               const WorkControl& control, std::vector<FitChain>& chains)
{
    SweepCount sweeps(std::int64_t{settings.chains} *
                      (std::int64_t{settings.warmup} + settings.samples));
    RunWorkers(threads, &control, [&](unsigned worker, const WorkControl& crew) {
        for (auto chain = static_cast<std::size_t>(worker); chain < chains.size(); chain += threads)
            RunChainInto(table, settings,
                         RandomStream::StreamSeed(settings.seed, static_cast<std::uint64_t>(chain)),
                         chains[chain], crew, &sweeps, worker == 0);
    });
}

} // namespace

std::uint64_t FreshFitSeed()
{
    std::random_device entropy;
    return (std::uint64_t{entropy()} << 32) | std::uint64_t{entropy()};
}

void CheckFitSettings(const FitSettings& settings, int individuals, bool withDrawTerm)
{
    if (!(std::isfinite(settings.priorSd) && settings.priorSd > 0.0))
        throw FitSettingsError("--prior-sd must be a positive number");
    if (settings.chains < 1)
        throw FitSettingsError("--chains must be at least 1");
    if (settings.samples < 1)
        throw FitSettingsError("--samples must be at least 1");
    if (settings.warmup < 0)
        throw FitSettingsError("--warmup must not be negative");
    if (settings.threads < 0)
        throw FitSettingsError("the thread count must not be negative");
    const StrengthPredictors& predictors = settings.predictors;
    if (predictors.terms > 0) {
        if (settings.focal)
            throw FitSettingsError("--focal cannot be combined with predictors: with them no "
                                   "individual's strength is fixed at 0");
        if (predictors.individuals < individuals ||
            predictors.values.size() != static_cast<std::size_t>(predictors.individuals) *
                                            static_cast<std::size_t>(predictors.terms))
            throw FitSettingsError("the predictors need a row for each of the " +
                                   std::to_string(individuals) + " individuals");
        individuals = predictors.individuals;
    }
    if (settings.focal && (*settings.focal < 1 || *settings.focal > individuals))
        throw FitSettingsError("--focal must name one of the " + std::to_string(individuals) +
                               " individuals");
    const int strengths = individuals - (settings.focal ? 1 : 0);
    if (strengths > kMaxColumns)
        throw FitSettingsError(std::to_string(individuals) + " individuals give " +
                               std::to_string(strengths) + " columns; at most " +
                               std::to_string(kMaxColumns) + " can be analysed" +
                               (predictors.terms > 0 ? "" : " (--focal saves one)"));
    // Each chain file numbers its lines with 32-bit integers.
    const int columns =
        strengths + (predictors.terms > 0 ? predictors.terms + 1 : 0) + (withDrawTerm ? 1 : 0);
    if (columns > 0 && settings.samples > INT32_MAX / columns)
        throw FitSettingsError("--samples must be at most " + std::to_string(INT32_MAX / columns) +
                               " for " + std::to_string(columns) + " columns");
}

DrawTermKind DrawTermOf(const ContestTable& table, LinkFunction link)
{
    if (table.draws == 0)
        return DrawTermKind::None;
    return link == LinkFunction::Logit ? DrawTermKind::Nu : DrawTermKind::Theta;
}

FitChain RunChain(const ContestTable& table, const FitSettings& settings, std::uint64_t streamSeed)
{
    CheckFitSettings(settings, table.Individuals(), table.draws > 0);
    FitChain chain;
    RunChainInto(table, settings, streamSeed, chain, ControlOrNone(nullptr), nullptr, false);
    return chain;
}

FitResult RunFit(const ContestTable& table, const FitSettings& settings, const WorkControl* control)
{
    CheckFitSettings(settings, table.Individuals(), table.draws > 0);
    FitResult result;
    for (int i = 1; i <= IndividualsOf(table, settings); ++i)
        if (settings.focal != i)
            result.individualOfColumn.push_back(i);
    result.terms = settings.predictors.terms;
    result.drawTerm = DrawTermOf(table, settings.link);
    result.samples = settings.samples;
    result.chains.resize(static_cast<std::size_t>(settings.chains));
    const WorkControl& whole = ControlOrNone(control);
    const unsigned threads = std::min(ThreadCount(static_cast<unsigned>(settings.threads)),
                                      static_cast<unsigned>(settings.chains));
    OnThreadsOrAlone(
        threads, [&](unsigned count) { RunChains(table, settings, count, whole, result.chains); });
    whole.ReportProgress(1.0);
    return result;
}

} // namespace tallymere
