/*
 * Prints the posterior probability of one partial order given on the command line: the samples are
 * loaded and analyzed, the order is parsed against the result's labels, and the draws are then
 * queried with it.
 */
#include "PosteriorCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "explorer/Grouping.h"
#include "explorer/PartialOrder.h"

#include <CLI/CLI.hpp>

namespace tallymere
{
namespace
{

class PosteriorCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command
            .add_option("--order", order_,
                        "Groups strongest first, separated by '>', members of a group by ','; "
                        "individuals are named by their labels, those not named are left out. "
                        "Example: \"b,c > a > d\"")
            ->required();
    }

    int Run(const CommandContext& context) override
    {
        return WithLoadedSamples(context, kWithoutDiagnostics, [&](const LoadedSamples& loaded) {
            const auto result = AnalyzeLoaded(loaded);
            // The order can only be parsed after the analysis, which supplies the labels and the
            // number of individuals, so a mistyped order is reported only once the files are
            // loaded.
            const auto query = ParsePartialOrder(order_, result->labels, result->individualCount);
            // An empty error is the sign of success; Posterior is reached only then.
            if (!query.error.empty()) {
                context.err << "--order: " << query.error << '\n';
                return kExitBadArguments;
            }
            context.out << PosteriorText(Posterior(*result, query.order)) << '\n';
            return kExitDone;
        });
    }

private:
    std::string order_;
};

} // namespace

std::unique_ptr<CommandUnit> MakePosteriorCommand()
{
    return std::make_unique<PosteriorCommand>();
}

} // namespace tallymere
