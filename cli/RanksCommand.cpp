/*
 * Prints each individual's distribution over the ranks, by analyzing the loaded samples once and
 * passing the resulting rank probabilities to the formatter chosen by --format.
 */
#include "RanksCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "analysis/RankProbabilities.h"
#include "analysis/TableFormats.h"

namespace tallymere
{
namespace
{

class RanksCommand final : public CommandUnit
{
public:
    int Run(const CommandContext& context) override
    {
        return WithLoadedSamples(context, kWithoutDiagnostics, [&](const LoadedSamples& loaded) {
            const auto result = AnalyzeLoaded(loaded);
            // Beyond the report, individuals go by their full names.
            const auto names = IndividualNames(*result);
            // The pairs command formats the result of this same function, so a change to it shows
            // in both outputs.
            const RankProbabilities ranks = ComputeRankProbabilities(*result);
            context.out << InFormat(
                context.options.format, [&] { return RanksText(ranks, names); },
                [&] { return RanksCsv(ranks, names); }, [&] { return RanksJson(ranks, names); });
            return kExitDone;
        });
    }
};

} // namespace

std::unique_ptr<CommandUnit> MakeRanksCommand()
{
    return std::make_unique<RanksCommand>();
}

} // namespace tallymere
