// tallymere-simulate: makes CODA output files to try the program on.
//
//   contests: plays pairwise contests between individuals of known strength,
//             then samples the strengths' posterior under the logistic
//             (Bradley-Terry) dominance model and writes the chains.
//   normal:   writes independent standard normal values, quickly; for the
//             benchmark, where only the size and shape of the file matter.

#include "BenchArguments.h"
#include "CodaWriter.h"
#include "Random.h"
#include "Simulation.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace
{

using namespace tallymere::bench;

struct ContestOptions {
    int individuals = 8;
    int contests = 120;
    double spread = 1.0;
    int focal = 0; // 1-based; 0 for none
    std::uint64_t seed = 1;
    SamplerSettings sampler{3000, 2000, 5, 2.0, std::nullopt};
    std::string out;
};

void WriteChains(const std::vector<std::vector<double>>& chains, const std::string& path)
{
    CodaWriter writer(path);
    for (const auto& chain : chains) {
        for (std::size_t s = 0; s < chain.size(); ++s) {
            writer.WriteLine(static_cast<std::int64_t>(s + 1), chain[s]);
        }
    }
    writer.Close();
}

void PrintContestSummary(const std::vector<double>& strengths, const ContestRecord& record)
{
    std::printf("individual  true strength  wins  losses\n");
    for (int i = 0; i < record.individuals; ++i) {
        int wins = 0;
        int losses = 0;
        for (int j = 0; j < record.individuals; ++j) {
            wins += record.Wins(i, j);
            losses += record.Wins(j, i);
        }
        std::printf("%10d  %13.4f  %4d  %6d\n", i + 1, strengths[static_cast<std::size_t>(i)], wins,
                    losses);
    }
}

int RunContests(ContestOptions options)
{
    Random random(options.seed);
    std::vector<double> strengths(static_cast<std::size_t>(options.individuals));
    for (double& strength : strengths) {
        strength = options.spread * random.Normal();
    }
    if (options.focal > 0) {
        // The model measures every strength against the focal individual's.
        const double focalStrength = strengths[static_cast<std::size_t>(options.focal - 1)];
        for (double& strength : strengths) {
            strength -= focalStrength;
        }
    }
    const ContestRecord record = SimulateContests(strengths, options.contests, random);
    PrintContestSummary(strengths, record);
    if (options.focal > 0) {
        options.sampler.focal = options.focal;
    }
    WriteChains(SampleStrengths(record, options.sampler, random), options.out);
    return 0;
}

void AddContestCommand(tallymere::BenchArguments& app, ContestOptions& options)
{
    tallymere::BenchArguments& command = app.Subcommand(
        "contests", "Simulate contests and sample the strengths' posterior (Metropolis)");
    command.Add("--individuals", options.individuals, "Individuals").Range(2, 100);
    command.Add("--contests", options.contests, "Contests between random pairs").NonNegative();
    command.Add("--spread", options.spread, "Standard deviation of the true strengths");
    command
        .Add("--focal", options.focal,
             "Fix this individual's strength at 0 and leave its column out "
             "(0: no focal individual)")
        .Range(0, 100);
    command.Add("--samples", options.sampler.samples, "Samples written").Positive();
    command.Add("--burn-in", options.sampler.burnIn, "Sweeps discarded first").NonNegative();
    command.Add("--thin", options.sampler.thin, "Sweeps per sample written").Positive();
    command
        .Add("--prior-sd", options.sampler.priorSd,
             "Standard deviation of the normal prior of each strength")
        .Positive();
    command.Add("--seed", options.seed, "Seed of the random numbers");
    command.Add("--out", options.out, "CODA output file to write").Required();
    command.Refuse("--focal", "must not exceed --individuals",
                   [&options] { return options.focal > options.individuals; });
}

struct NormalOptions {
    std::int64_t samples = 1000000;
    int individuals = 20;
    std::uint64_t seed = 1;
    std::string out;
};

void AddNormalCommand(tallymere::BenchArguments& app, NormalOptions& options)
{
    tallymere::BenchArguments& command =
        app.Subcommand("normal", "Write independent standard normal values, for timing");
    command.Add("--samples", options.samples, "Samples per variable").Positive();
    command.Add("--individuals", options.individuals, "Variables").Range(1, 100);
    command.Add("--seed", options.seed, "Seed of the random numbers");
    command.Add("--out", options.out, "CODA output file to write").Required();
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{"Makes CODA output files of simulated strengths",
                                  "tallymere-simulate"};
    app.RequireSubcommand();
    ContestOptions contestOptions;
    NormalOptions normalOptions;
    AddContestCommand(app, contestOptions);
    AddNormalCommand(app, normalOptions);
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    try {
        if (app.Chose("contests")) {
            return RunContests(contestOptions);
        }
        WriteNormalCodaFile(normalOptions.out, normalOptions.samples, normalOptions.individuals,
                            normalOptions.seed);
        return 0;
    } catch (const std::runtime_error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
