#include "SteepnessCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "hierarchy/BayesianSteepness.h"
#include "hierarchy/SteepnessFormats.h"
#include "workspace/WorkspaceLink.h"

#include <CLI/CLI.hpp>

namespace tallymere
{
namespace
{

class SteepnessCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command
            .add_option("--link", link_,
                        "The link the draws were fitted under: logit (Bradley-Terry, the "
                        "default) or probit (Thurstone)")
            ->check(CLI::IsMember({"logit", "probit"}));
        command
            .add_flag("--draws", draws_,
                      "Print instead the steepness of every draw as CSV: chain,draw,steepness")
            ->excludes("--format");
    }

    int Run(const CommandContext& context) override
    {
        return WithLoadedSamples(context, kWithoutDiagnostics, [&](const LoadedSamples& loaded) {
            const Workspace& workspace = *loaded.workspace;
            const AnalysisSettings settings = CopyAnalysisSettings(loaded.settings);
            const LinkChoice link = LinkOf(workspace, LinkNamed(link_));
            const BayesianSteepness steepness = ValueOrRefusal(Attempt(
                [&] {
                    return BayesianSteepnessOf(StrengthDrawsOf(workspace.samples, settings.focal),
                                               link.link);
                },
                kSteepnessOutOfMemory));
            context.out << (draws_ ? SteepnessDrawsCsv(steepness, context.options.selection.chains)
                                   : Summary(context.options.format, steepness, link.source,
                                             settings.names));
            return kExitDone;
        });
    }

private:
    static std::string Summary(OutputFormat format, const BayesianSteepness& steepness,
                               LinkSource source, const std::vector<std::string>& labels)
    {
        return InFormat(
            format, [&] { return SteepnessText(steepness, source, labels); },
            [&] { return SteepnessCsv(steepness, source, labels); },
            [&] { return SteepnessJson(steepness, source, labels); });
    }

    std::string link_; // "logit", "probit", or empty when not given
    bool draws_ = false;
};

} // namespace

std::unique_ptr<CommandUnit> MakeSteepnessCommand()
{
    return std::make_unique<SteepnessCommand>();
}

} // namespace tallymere
