#include "analysis/Diagnostics.h"

#include "common/TextFields.h"
#include "common/Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>

namespace tallymere
{
namespace
{

// Split chains as columns: every column has the same length.
using Columns = std::vector<std::vector<double>>;

// Each chain's first half, then each chain's second half; the middle draw of
// an odd length is left out, and a chain of one draw is not split.
Columns SplitChains(const Chains& chains)
{
    Columns split;
    if (chains.empty())
        return split;
    const std::size_t length = chains.front().size();
    if (length == 1) {
        for (const auto& chain : chains)
            split.emplace_back(chain.begin(), chain.end());
        return split;
    }
    const std::size_t half = length / 2;
    const std::size_t secondStart = half + length % 2;
    for (const auto& chain : chains)
        split.emplace_back(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(half));
    for (const auto& chain : chains)
        split.emplace_back(chain.begin() + static_cast<std::ptrdiff_t>(secondStart), chain.end());
    return split;
}

std::vector<double> AllDraws(const Chains& chains)
{
    std::vector<double> all;
    for (const auto& chain : chains)
        all.insert(all.end(), chain.begin(), chain.end());
    return all;
}

// The package treats draws whose range is below the double epsilon (an
// absolute tolerance) as constant.
bool IsConstant(const Columns& columns)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const auto& column : columns) {
        for (const double x : column) {
            low = std::min(low, x);
            high = std::max(high, x);
        }
    }
    return !(std::abs(high - low) >= std::numeric_limits<double>::epsilon());
}

// Mean as R computes it: an extended-precision sum, then a correction by the
// mean residual.
double Mean(std::span<const double> x)
{
    const auto n = static_cast<long double>(x.size());
    long double sum = 0;
    for (const double v : x)
        sum += v;
    long double mean = sum / n;
    long double residual = 0;
    for (const double v : x)
        residual += v - mean;
    mean += residual / n;
    return static_cast<double>(mean);
}

// Sample variance (divisor n - 1) about `mean`.
double Variance(std::span<const double> x, double mean)
{
    long double sum = 0;
    for (const double v : x) {
        const long double d = static_cast<long double>(v) - mean;
        sum += d * d;
    }
    return static_cast<double>(sum / static_cast<long double>(x.size() - 1));
}

} // namespace

double SampleMean(std::span<const double> x)
{
    return Mean(x);
}

double SampleVariance(std::span<const double> x)
{
    return Variance(x, Mean(x));
}

namespace
{

// The twiddle factors of an in-place radix-2 FFT of `size` points (a power
// of two), stage after stage: for each butterfly length 2, 4, .., size, the
// factors e^(-+2 pi i k / length) for k < length / 2, each computed as
// std::polar of that angle, so that the transform gives the same bits
// whatever order its butterflies run in. `inverse` flips the sign of the
// exponent.
struct FftPlan {
    std::size_t size = 0;
    std::vector<std::complex<double>> forward;
    std::vector<std::complex<double>> inverse;
};

std::vector<std::complex<double>> TwiddleFactors(std::size_t size, bool inverse)
{
    std::vector<std::complex<double>> factors;
    factors.reserve(size);
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const double angle = (inverse ? 2 : -2) * std::numbers::pi / static_cast<double>(length);
        for (std::size_t k = 0; k < length / 2; ++k)
            factors.push_back(std::polar(1.0, angle * static_cast<double>(k)));
    }
    return factors;
}

// The plan of the transforms that give the autocovariances of a series of
// `n` draws: zero-padded to the first power of two of at least 2n. The last
// plan made on a thread is kept for the next series of the same length (the
// split chains of every variable of a load have one length), so that its
// sines and cosines are worked out once.
const FftPlan& PlanForSeries(std::size_t n)
{
    std::size_t size = 1;
    while (size < 2 * n)
        size <<= 1;
    thread_local FftPlan plan;
    if (plan.size != size) {
        // Made whole before it replaces the last, should memory run out.
        FftPlan made{size, TwiddleFactors(size, false), TwiddleFactors(size, true)};
        plan = std::move(made);
    }
    return plan;
}

// One butterfly: v = high * w; low, high = low + v, low - v. The product is
// written out as std::complex computes it for finite factors (ac - bd,
// ad + bc), which lets the compiler run several butterflies at once; the
// draws and so every value here are finite.
inline void Butterfly(double* low, double* high, const double* w)
{
    const double vReal = high[0] * w[0] - high[1] * w[1];
    const double vImag = high[0] * w[1] + high[1] * w[0];
    const double uReal = low[0];
    const double uImag = low[1];
    low[0] = uReal + vReal;
    low[1] = uImag + vImag;
    high[0] = uReal - vReal;
    high[1] = uImag - vImag;
}

// In-place radix-2 FFT of `data` (of the size `twiddles` were made for);
// does not scale. Each block of a stage is run through from its start, so
// the memory is read in order.
void Fft(std::vector<std::complex<double>>& data, const std::vector<std::complex<double>>& twiddles)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // std::complex<double> is laid out as two doubles, real then imaginary.
    auto* values = reinterpret_cast<double*>(data.data());
    const auto* stageFactors = reinterpret_cast<const double*>(twiddles.data());
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t halfLength = length / 2;
        for (std::size_t start = 0; start < n; start += length) {
            double* low = values + 2 * start;
            double* high = low + 2 * halfLength;
            for (std::size_t k = 0; k < halfLength; ++k)
                Butterfly(low + 2 * k, high + 2 * k, stageFactors + 2 * k);
        }
        stageFactors += 2 * halfLength;
    }
}

std::vector<double> AutocovarianceByPlan(std::span<const double> x, const FftPlan& plan)
{
    const std::size_t n = x.size();
    const double mean = Mean(x);
    const double variance = Variance(x, mean);
    if (variance == 0)
        return std::vector<double>(n, 0.0);
    std::vector<std::complex<double>> data(plan.size);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = x[i] - mean;
    Fft(data, plan.forward);
    for (auto& value : data)
        value = std::norm(value);
    Fft(data, plan.inverse);
    std::vector<double> acov(n);
    const double scale = variance * static_cast<double>(n - 1) / static_cast<double>(n);
    for (std::size_t lag = 0; lag < n; ++lag)
        acov[lag] = data[lag].real() / data[0].real() * scale;
    return acov;
}

} // namespace

std::vector<double> Autocovariance(std::span<const double> x)
{
    return AutocovarianceByPlan(x, PlanForSeries(x.size()));
}

double GeyerEss(std::size_t length, std::size_t columns, double betweenVariance,
                const std::function<double(std::size_t)>& meanAutocovariance)
{
    const std::size_t n = length;
    const std::size_t m = columns;
    const auto dn = static_cast<double>(n);
    const double meanVar = meanAutocovariance(0) * dn / (dn - 1);
    const double varPlus = meanVar * (dn - 1) / dn + betweenVariance;

    const auto rhoAt = [&](std::size_t lag) {
        return 1 - (meanVar - meanAutocovariance(lag)) / varPlus;
    };
    std::vector<double> rho(n, 0.0);
    std::size_t t = 0;
    double rhoEven = 1;
    double rhoOdd = rhoAt(1);
    rho[0] = rhoEven;
    rho[1] = rhoOdd;
    while (t + 5 < n && !std::isnan(rhoEven + rhoOdd) && rhoEven + rhoOdd > 0) {
        t += 2;
        rhoEven = rhoAt(t);
        rhoOdd = rhoAt(t + 1);
        if (rhoEven + rhoOdd >= 0) {
            rho[t] = rhoEven;
            rho[t + 1] = rhoOdd;
        }
    }
    const std::size_t maxT = t;
    if (rhoEven > 0)
        rho[maxT] = rhoEven;
    for (t = 2; t + 2 <= maxT; t += 2) {
        if (rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]) {
            rho[t] = (rho[t - 2] + rho[t - 1]) / 2;
            rho[t + 1] = rho[t];
        }
    }
    const double draws = static_cast<double>(m) * dn;
    // The sum runs over lags 0..maxT-1; with maxT = 0 the package's R index
    // 1:0 picks lag 0 alone.
    const double sum =
        maxT == 0
            ? rho[0]
            : std::accumulate(rho.begin(), rho.begin() + static_cast<std::ptrdiff_t>(maxT), 0.0);
    const double tau = std::max(-1 + 2 * sum + rho[maxT], 1 / std::log10(draws));
    return draws / tau;
}

namespace
{

// Effective sample size of split chains: their autocovariances, then
// GeyerEss.
std::optional<double> Ess(const Columns& columns)
{
    if (columns.empty() || columns.front().size() < 3 || IsConstant(columns))
        return std::nullopt;
    const std::size_t n = columns.front().size();
    const std::size_t m = columns.size();
    std::vector<double> acovMeans(n, 0.0);
    std::vector<double> columnMeans;
    const FftPlan& plan = PlanForSeries(n);
    for (const auto& column : columns) {
        const std::vector<double> acov = AutocovarianceByPlan(column, plan);
        for (std::size_t lag = 0; lag < n; ++lag)
            acovMeans[lag] += acov[lag];
        columnMeans.push_back(Mean(column));
    }
    for (double& value : acovMeans)
        value /= static_cast<double>(m);
    const double between = m > 1 ? SampleVariance(columnMeans) : 0.0;
    return GeyerEss(n, m, between, [&](std::size_t lag) { return acovMeans[lag]; });
}

std::optional<double> Rhat(const Columns& columns)
{
    if (columns.size() < 2 || columns.front().size() < 2 || IsConstant(columns))
        return std::nullopt;
    const auto n = static_cast<double>(columns.front().size());
    std::vector<double> means;
    double withinSum = 0;
    for (const auto& column : columns) {
        means.push_back(Mean(column));
        withinSum += Variance(column, means.back());
    }
    const double between = n * SampleVariance(means);
    const double within = withinSum / static_cast<double>(columns.size());
    return std::sqrt((between / within + n - 1) / n);
}

// Inverse of the standard normal distribution function: Acklam's rational
// approximation, polished by Halley steps to full double precision.
double NormalQuantile(double p)
{
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    if (p > 0.5)
        return -NormalQuantile(1 - p);
    double x = 0;
    if (p < 0.02425) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    for (int step = 0; step < 3; ++step) {
        const double error = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
        const double u = error * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
        x -= u / (1 + x * u / 2);
    }
    return x;
}

// The normal score of `rank` among `count` draws, by the fractional offset
// 3/8 (Blom).
double NormalScore(double rank, std::size_t count)
{
    constexpr double kOffset = 3.0 / 8.0;
    const double denominator = static_cast<double>(count) - 2 * kOffset + 1;
    return NormalQuantile((rank - kOffset) / denominator);
}

// The normal scores of the whole ranks 1..count (ofRank[r - 1]), which are
// all ZScale needs for draws without ties. Every variable of a diagnosis
// has as many draws, so one table made beforehand spares each variable
// the quantile function, which costs more than its sort.
struct WholeRankScores {
    std::size_t count = 0;
    std::vector<double> ofRank;
};

WholeRankScores ScoresOfWholeRanks(std::size_t count)
{
    WholeRankScores scores{count, std::vector<double>(count)};
    for (std::size_t r = 1; r <= count; ++r)
        scores.ofRank[r - 1] = NormalScore(static_cast<double>(r), count);
    return scores;
}

// Ranks over all draws (ties take their average rank), mapped to normal
// scores (NormalScore): a whole rank is looked up in `scores` when they are
// of as many draws, which gives the same bits.
Columns ZScale(const Columns& columns, const WholeRankScores* scores = nullptr)
{
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (std::size_t i = 0; i < columns[c].size(); ++i)
            order.emplace_back(columns[c][i], order.size());
    }
    std::sort(order.begin(), order.end());
    const std::size_t count = order.size();
    const bool lookUp = scores != nullptr && scores->count == count;
    std::vector<double> score(count);
    for (std::size_t first = 0; first < count;) {
        std::size_t last = first;
        while (last + 1 < count && order[last + 1].first == order[first].first)
            ++last;
        const double average = (static_cast<double>(first + 1) + static_cast<double>(last + 1)) / 2;
        const double z = lookUp && (first + last) % 2 == 0 ? scores->ofRank[(first + last) / 2]
                                                           : NormalScore(average, count);
        for (std::size_t k = first; k <= last; ++k)
            score[order[k].second] = z;
        first = last + 1;
    }
    Columns z = columns;
    std::size_t at = 0;
    for (auto& column : z) {
        for (double& value : column)
            value = score[at++];
    }
    return z;
}

double Median(std::vector<double> all)
{
    const std::size_t half = all.size() / 2;
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(half), all.end());
    if (all.size() % 2 == 1)
        return all[half];
    const double upper = all[half];
    const double lower =
        *std::max_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(half));
    return static_cast<double>((static_cast<long double>(lower) + upper) / 2);
}

// The ESS of the indicator of lying at or below `threshold`.
std::optional<double> ThresholdEss(const Chains& chains, double threshold)
{
    std::vector<std::vector<double>> indicators;
    for (const auto& chain : chains) {
        auto& indicator = indicators.emplace_back();
        for (const double x : chain)
            indicator.push_back(x <= threshold ? 1.0 : 0.0);
    }
    Chains views(indicators.begin(), indicators.end());
    return Ess(SplitChains(views));
}

bool HasDraws(const Chains& chains)
{
    return !chains.empty() && !chains.front().empty();
}

std::optional<double> Larger(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return std::nullopt;
    return std::max(*a, *b);
}

std::optional<double> Smaller(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return std::nullopt;
    return std::min(*a, *b);
}

// The distances of the draws from the median of all of them, chain by chain:
// what the second R-hat of RankNormalizedRhat is the bulk R-hat of.
std::vector<std::vector<double>> FoldedChains(const Chains& chains)
{
    const double median = Median(AllDraws(chains));
    std::vector<std::vector<double>> folded;
    for (const auto& chain : chains) {
        auto& distances = folded.emplace_back();
        for (const double x : chain)
            distances.push_back(std::abs(x - median));
    }
    return folded;
}

} // namespace

std::optional<double> RankNormalizedRhat(const Chains& chains)
{
    if (!HasDraws(chains))
        return std::nullopt;
    const std::vector<std::vector<double>> folded = FoldedChains(chains);
    return Larger(BulkRhat(chains), BulkRhat(Chains(folded.begin(), folded.end())));
}

std::optional<double> BulkRhat(const Chains& chains)
{
    if (!HasDraws(chains))
        return std::nullopt;
    return Rhat(ZScale(SplitChains(chains)));
}

std::optional<double> BulkEss(const Chains& chains)
{
    if (!HasDraws(chains))
        return std::nullopt;
    return Ess(ZScale(SplitChains(chains)));
}

std::optional<double> TailEss(const Chains& chains)
{
    if (!HasDraws(chains))
        return std::nullopt;
    // Both quantiles from one sort of the draws.
    std::vector<double> all = AllDraws(chains);
    if (IsConstant(Columns{all}))
        return std::nullopt;
    std::sort(all.begin(), all.end());
    return Smaller(ThresholdEss(chains, QuantileOfSorted(all, 0.05)),
                   ThresholdEss(chains, QuantileOfSorted(all, 0.95)));
}

std::optional<double> MeanEss(const Chains& chains)
{
    if (!HasDraws(chains))
        return std::nullopt;
    return Ess(SplitChains(chains));
}

std::optional<double> MeanMcse(const Chains& chains)
{
    const std::optional<double> ess = MeanEss(chains);
    if (!ess)
        return std::nullopt;
    return std::sqrt(SampleVariance(AllDraws(chains))) / std::sqrt(*ess);
}

IndicatorError IndicatorMonteCarloError(std::span<const std::uint8_t> shows,
                                        const std::vector<std::int32_t>& chainLengths)
{
    IndicatorError error;
    std::size_t total = 0;
    for (const std::int32_t length : chainLengths) {
        if (length != chainLengths.front())
            return error;
        total += static_cast<std::size_t>(length);
    }
    if (chainLengths.empty() || total != shows.size())
        return error;
    const std::vector<double> series(shows.begin(), shows.end());
    Chains chains;
    for (std::size_t start = 0; start < total;
         start += static_cast<std::size_t>(chainLengths.front()))
        chains.emplace_back(series.data() + start, static_cast<std::size_t>(chainLengths.front()));
    error.ess = MeanEss(chains);
    error.mcse = MeanMcse(chains);
    return error;
}

namespace
{

std::string FigureText(std::optional<double> figure)
{
    return figure ? ShortestText(*figure) : std::string("NA");
}

} // namespace

std::string DiagnosticsCsv(const std::vector<VariableDiagnostics>& diagnostics)
{
    std::string csv = "variable,rhat,ess_bulk,ess_tail\n";
    for (const VariableDiagnostics& row : diagnostics)
        csv += CsvField(row.name) + "," + FigureText(row.rhat) + "," + FigureText(row.essBulk) +
               "," + FigureText(row.essTail) + "\n";
    return csv;
}

Chains ChainsOf(const ChosenDraws& chosen, std::size_t variable)
{
    Chains chains;
    for (const auto& chain : chosen.chains)
        chains.push_back(chain[variable]);
    return chains;
}

namespace
{

// The figures of one variable named `name` (see Diagnose), the normal scores
// of the whole ranks taken from `scores` when they are of as many draws as
// the variable's split chains hold.
VariableDiagnostics DiagnoseVariable(std::string name, const Chains& chains,
                                     const WholeRankScores& scores)
{
    VariableDiagnostics variable{std::move(name), std::nullopt, std::nullopt, std::nullopt};
    if (!HasDraws(chains))
        return variable;
    // The bulk R-hat and the bulk ESS share one rank normalisation.
    const Columns zScaled = ZScale(SplitChains(chains), &scores);
    const std::vector<std::vector<double>> folded = FoldedChains(chains);
    const std::optional<double> foldedRhat =
        Rhat(ZScale(SplitChains(Chains(folded.begin(), folded.end())), &scores));
    variable.rhat = Larger(Rhat(zScaled), foldedRhat);
    variable.essBulk = Ess(zScaled);
    variable.essTail = TailEss(chains);
    return variable;
}

// How many draws chains of `length` leave once split (SplitChains).
std::size_t SplitDraws(std::size_t chains, std::size_t length)
{
    return length == 1 ? chains : chains * 2 * (length / 2);
}

// Below this many draws over all variables, threads would cost more than
// they save.
constexpr std::size_t kDrawsForThreads = 50'000;
// Each worker holds several copies of its variable's draws at once (split,
// ranked, folded, transformed: some 80 bytes a draw); the workers together
// hold at most about this many draws, so that a diagnosis of long chains
// stays within a few hundred megabytes (1,000,000 draws x 20 variables: 4
// workers, 600 MB at the peak against 210 MB on one thread).
constexpr std::size_t kDrawsInFlight = 4'000'000;

// The note of chains of unequal length, or none when all have the length
// of the first.
std::string UnequalChainsNote(const ChosenDraws& chosen)
{
    const std::size_t firstLength = chosen.chains[0].empty() ? 0 : chosen.chains[0][0].size();
    for (std::size_t c = 1; c < chosen.chains.size(); ++c) {
        const std::size_t length = chosen.chains[c].empty() ? 0 : chosen.chains[c][0].size();
        if (length != firstLength)
            return "Chain " + std::to_string(chosen.chainNumbers[c]) + " has " +
                   std::to_string(length) + " draws; chain " +
                   std::to_string(chosen.chainNumbers[0]) + " has " + std::to_string(firstLength) +
                   ". The diagnostics need chains of equal length.";
    }
    return {};
}

unsigned DiagnosisThreads(const ChosenDraws& chosen)
{
    const std::size_t variables = chosen.names.size();
    std::size_t perVariable = 0;
    for (const auto& chain : chosen.chains)
        perVariable += chain.empty() ? 0 : chain[0].size();
    if (variables < 2 || perVariable * variables < kDrawsForThreads)
        return 1;
    const std::size_t byMemory = std::max<std::size_t>(1, kDrawsInFlight / perVariable);
    return static_cast<unsigned>(std::min({std::size_t{ThreadCount(0)}, variables, byMemory}));
}

} // namespace

Diagnosis Diagnose(const ChosenDraws& chosen, const WorkControl* control)
{
    Diagnosis diagnosis;
    diagnosis.note = UnequalChainsNote(chosen);
    if (!diagnosis.note.empty())
        return diagnosis;
    const std::size_t count = chosen.names.size();
    const std::size_t length = chosen.chains[0].empty() ? 0 : chosen.chains[0][0].size();
    const WholeRankScores scores =
        ScoresOfWholeRanks(count > 0 ? SplitDraws(chosen.chains.size(), length) : 0);
    diagnosis.variables.resize(count);
    // Each variable's figures depend on its draws alone, so the workers
    // take the next variable not yet taken and write its own slot: the
    // result is the same on any number of threads.
    std::atomic<std::size_t> next{0};
    const auto work = [&](unsigned /*worker*/, const WorkControl& crew) {
        for (std::size_t v = next++; v < count; v = next++) {
            Poll(&crew);
            diagnosis.variables[v] = DiagnoseVariable(chosen.names[v], ChainsOf(chosen, v), scores);
        }
    };
    OnThreadsOrAlone(DiagnosisThreads(chosen), [&](unsigned threads) {
        next = 0;
        RunWorkers(threads, control, work);
    });
    return diagnosis;
}

} // namespace tallymere
