/*
 * Gives the sample-reading commands one shared path from their options to an analysis: load the
 * files, fit the settings to them, then run the command's own callback.
 */
#include "SampleCommand.h"

#include "CliCommon.h"

#include <filesystem>

namespace tallymere
{

WorkspacePtr LoadSampleFiles(const CommandOptions& options, const LoadOptions& load)
{
    const std::vector<std::filesystem::path> paths(options.files.begin(), options.files.end());
    return ValueOrRefusal(LoadWorkspaceAt(paths, options.selection, options.period, load));
}

int WithLoadedSamples(const CommandContext& context, const LoadOptions& load,
                      const std::function<int(const LoadedSamples&)>& use)
{
    // The files come first because SetUpSettings needs the loaded workspace to apply the
    // individuals' options.
    LoadedSamples loaded{LoadSampleFiles(context.options, load), SettingsState{}};
    if (const auto failure =
            SetUpSettings(context.options.individuals, *loaded.workspace, loaded.settings))
        return PrintFailure(*failure, context.err);
    // `loaded` is a local, so the callback must not keep the reference after it returns.
    return use(loaded);
}

std::shared_ptr<const AnalysisResult> AnalyzeLoaded(const LoadedSamples& loaded)
{
    return Analyze(loaded.workspace->samples, CopyAnalysisSettings(loaded.settings));
}

} // namespace tallymere
