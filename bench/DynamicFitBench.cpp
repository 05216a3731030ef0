// tallymere-dynamic-fit-bench: how fast the program fits the dynamic
// dominance model, as the bulk effective sample size per second of wall time
// of tau, of nu or theta, and of the worst d[i,k] (warm-up and thread start
// included), on sequences simulated from the model, with the largest
// R-hat over every column.
//
//   tallymere-dynamic-fit-bench [--threads T] [--rounds R] [--only NAME]
//       [--chains C] [--samples S] [--warmup W]
//       fits each data set below with the default settings (4 chains x
//       5,000 draws after 1,000 warm-up sweeps); with several rounds, the
//       fastest time and the smallest ESS of the rounds are shown.

#include "analysis/Diagnostics.h"
#include "common/RandomStream.h"
#include "fit/DrawModels.h"
#include "fit/DynamicFit.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace tallymere;

struct DynamicDataSet {
    const char* name;
    LinkFunction link;
    int individuals;
    int periods;
    int contestsPerPeriod;
    bool gaps;        // late entries, early exits and one-period absences
    double drawTerm;  // nu or theta; 0 for none
    double tau;       // the walk's true scale
    std::uint64_t seed;
};

// Sizes of field studies over a season: about ten individuals, eight
// periods, a few hundred contests; and a larger, longer one.
const DynamicDataSet kDynamicDataSets[] = {
    {"logit10x8", LinkFunction::Logit, 10, 8, 40, false, 0.0, 0.4, 3110},
    {"logit10x8-gaps-draws", LinkFunction::Logit, 10, 8, 40, true, 0.6, 0.4, 3111},
    {"probit10x8-draws", LinkFunction::Probit, 10, 8, 40, false, 0.3, 0.3, 3112},
    {"logit20x30-gaps", LinkFunction::Logit, 20, 30, 30, true, 0.0, 0.25, 3113},
};

// Presence: every individual throughout, or (with gaps) entering in one of
// the first periods, leaving in one of the last, and absent from a
// period in between with probability 0.1 each; at least two present in
// every period.
std::vector<char> SimulatePresence(const DynamicDataSet& set, RandomStream& random)
{
    const auto n = static_cast<std::size_t>(set.individuals);
    const auto k = static_cast<std::size_t>(set.periods);
    std::vector<char> present(n * k, 1);
    if (!set.gaps)
        return present;
    for (std::size_t i = 2; i < n; ++i) { // the first two stay throughout
        const auto entry = static_cast<std::size_t>(random.UniformInteger(k / 3 + 1));
        const auto exit = k - 1 - static_cast<std::size_t>(random.UniformInteger(k / 4 + 1));
        for (std::size_t p = 0; p < k; ++p)
            present[i * k + p] = p >= entry && p <= exit &&
                                 !(p > entry && p < exit && random.Uniform() < 0.1);
    }
    return present;
}

DynamicData SimulateDynamicData(const DynamicDataSet& set)
{
    RandomStream random(set.seed);
    DynamicData data;
    data.individuals = set.individuals;
    data.periods = set.periods;
    data.present = SimulatePresence(set, random);
    std::vector<double> d(data.present.size(), 0.0);
    for (int i = 0; i < set.individuals; ++i) {
        int last = -1;
        for (int k = 0; k < set.periods; ++k) {
            if (!data.Present(i, k))
                continue;
            const auto cell = static_cast<std::size_t>(i * set.periods + k);
            d[cell] = last < 0 ? 1.5 * random.Normal()
                               : d[static_cast<std::size_t>(i * set.periods + last)] +
                                     set.tau * std::sqrt(static_cast<double>(k - last)) *
                                         random.Normal();
            last = k;
        }
    }
    DrawTerm term;
    if (set.drawTerm > 0.0)
        term = {set.link == LinkFunction::Logit ? DrawTermKind::Nu : DrawTermKind::Theta,
                set.drawTerm};
    for (int k = 0; k < set.periods; ++k) {
        std::vector<int> here;
        for (int i = 0; i < set.individuals; ++i)
            if (data.Present(i, k))
                here.push_back(i);
        const auto count = static_cast<std::uint64_t>(here.size());
        for (int c = 0; c < set.contestsPerPeriod; ++c) {
            const std::uint64_t first = random.UniformInteger(count);
            std::uint64_t second = random.UniformInteger(count - 1);
            if (second >= first)
                ++second;
            const int a = here[first];
            const int b = here[second];
            const double gap = d[static_cast<std::size_t>(a * set.periods + k)] -
                               d[static_cast<std::size_t>(b * set.periods + k)];
            const double win = std::exp(LogWinProbability(set.link, term, gap));
            const double loss = std::exp(LogWinProbability(set.link, term, -gap));
            const double u = random.Uniform();
            DynamicContest contest;
            contest.winner = u < win || u >= win + loss ? a : b;
            contest.loser = contest.winner == a ? b : a;
            contest.period = k;
            contest.draw = u >= win + loss;
            data.contests.push_back(contest);
        }
    }
    return data;
}

Chains ColumnChains(const DynamicResult& fit, int column)
{
    Chains chains;
    for (const FitChain& chain : fit.chains)
        chains.emplace_back(chain.draws.data() + static_cast<std::size_t>(column) *
                                                     static_cast<std::size_t>(fit.samples),
                            static_cast<std::size_t>(fit.samples));
    return chains;
}

double ColumnBulkEss(const DynamicResult& fit, int column)
{
    return BulkEss(ColumnChains(fit, column)).value_or(0.0);
}

struct Measured {
    double seconds = std::numeric_limits<double>::infinity();
    double tauEss = std::numeric_limits<double>::infinity();
    double termEss = std::numeric_limits<double>::infinity();
    double worstStrengthEss = std::numeric_limits<double>::infinity();
    double worstRhat = 0.0; // over every column
};

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Bulk ESS per second of the dynamic dominance fit"};
    DynamicSettings settings;
    int rounds = 1;
    std::string only;
    settings.threads = 4;
    app.add_option("--threads", settings.threads, "worker threads (0: one per CPU)");
    app.add_option("--rounds", rounds, "fits per data set");
    app.add_option("--only", only, "the one data set to fit");
    app.add_option("--chains", settings.chains);
    app.add_option("--samples", settings.samples);
    app.add_option("--warmup", settings.warmup);
    CLI11_PARSE(app, argc, argv);

    std::printf("%-22s %6s %5s %9s %8s %10s %8s %9s %8s %9s %6s\n", "data", "link", "K", "contests",
                "seconds", "ESS(tau)", "per s", "ESS(term)", "per s", "worst d/s", "R-hat");
    for (const DynamicDataSet& set : kDynamicDataSets) {
        if (!only.empty() && only != set.name)
            continue;
        const DynamicData data = SimulateDynamicData(set);
        settings.link = set.link;
        Measured measured;
        for (int round = 0; round < rounds; ++round) {
            settings.seed = 1 + static_cast<std::uint64_t>(round);
            const auto start = std::chrono::steady_clock::now();
            const DynamicResult fit = RunDynamicFit(data, settings);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            measured.seconds = std::min(measured.seconds, elapsed.count());
            measured.tauEss = std::min(measured.tauEss, ColumnBulkEss(fit, fit.TauColumn()));
            if (fit.drawTerm != DrawTermKind::None)
                measured.termEss =
                    std::min(measured.termEss, ColumnBulkEss(fit, fit.DrawTermColumn()));
            for (int c = 0; c < fit.StrengthColumns(); ++c)
                measured.worstStrengthEss =
                    std::min(measured.worstStrengthEss, ColumnBulkEss(fit, c));
            for (int c = 0; c < fit.Columns(); ++c)
                measured.worstRhat = std::max(
                    measured.worstRhat, RankNormalizedRhat(ColumnChains(fit, c)).value_or(0.0));
        }
        const bool term = set.drawTerm > 0.0;
        std::printf("%-22s %6s %5d %9zu %8.2f %10.0f %8.0f %9s %8s %9.0f %6.3f\n", set.name,
                    std::string(LinkName(set.link)).c_str(), set.periods, data.contests.size(),
                    measured.seconds, measured.tauEss, measured.tauEss / measured.seconds,
                    term ? std::to_string(static_cast<long>(measured.termEss)).c_str() : "-",
                    term ? std::to_string(static_cast<long>(measured.termEss / measured.seconds))
                               .c_str()
                         : "-",
                    measured.worstStrengthEss / measured.seconds, measured.worstRhat);
    }
    return 0;
}
