#include "StrengthsCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "analysis/Strengths.h"
#include "analysis/TableFormats.h"

namespace tallymere
{
namespace
{

class StrengthsCommand final : public CommandUnit
{
public:
    int Run(const CommandContext& context) override
    {
        return WithLoadedSamples(context, kWithoutDiagnostics, [&](const LoadedSamples& loaded) {
            const auto result = AnalyzeLoaded(loaded);
            const auto names = IndividualNames(*result);
            const std::vector<IndividualStrength> rows =
                ComputeStrengths(loaded.workspace->samples, *result);
            context.out << InFormat(
                context.options.format, [&] { return StrengthsText(rows, names); },
                [&] { return StrengthsCsv(rows, names); },
                [&] { return StrengthsJson(rows, names); });
            return kExitDone;
        });
    }
};

} // namespace

std::unique_ptr<CommandUnit> MakeStrengthsCommand()
{
    return std::make_unique<StrengthsCommand>();
}

} // namespace tallymere
