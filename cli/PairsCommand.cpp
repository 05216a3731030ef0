/*
 * Prints how likely each individual is to rank above each other one, by analyzing the loaded
 * samples once and passing the resulting rank probabilities to the formatter chosen by --format.
 */
#include "PairsCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "analysis/RankProbabilities.h"
#include "analysis/TableFormats.h"

namespace tallymere
{
namespace
{

class PairsCommand final : public CommandUnit
{
public:
    int Run(const CommandContext& context) override
    {
        // The callback runs only when the individuals' options fit the files; otherwise
        // WithLoadedSamples returns its own exit code and nothing is written to out.
        return WithLoadedSamples(context, kWithoutDiagnostics, [&](const LoadedSamples& loaded) {
            const auto result = AnalyzeLoaded(loaded);
            // Beyond the report, individuals go by their full names.
            const auto names = IndividualNames(*result);
            const RankProbabilities ranks = ComputeRankProbabilities(*result);
            context.out << InFormat(
                context.options.format, [&] { return PairsText(ranks, names); },
                [&] { return PairsCsv(ranks, names); }, [&] { return PairsJson(ranks, names); });
            return kExitDone;
        });
    }
};

} // namespace

std::unique_ptr<CommandUnit> MakePairsCommand()
{
    return std::make_unique<PairsCommand>();
}

} // namespace tallymere
