#pragma once

#include "CommandTable.h"
#include "analysis/Analysis.h"
#include "workspace/Loading.h"
#include "workspace/SettingsState.h"
#include "workspace/Workspace.h"

#include <functional>
#include <memory>

namespace tallymere
{

// What the commands that read sample files (report, ranks, pairs,
// posterior, diagnose, steepness, strengths, export) share: the load of the
// files their options name and the Settings those options give.

struct LoadedSamples {
    WorkspacePtr workspace;
    SettingsState settings;
};

// Loads the files as the desktop's load command does: the chosen family and
// chains pooled, diagnosed only when `load` asks. Throws the load's refusal
// (its messages, as the desktop shows them) on to the command line's
// boundary.
WorkspacePtr LoadSampleFiles(const CommandOptions& options, const LoadOptions& load);

// How the commands that do not show the diagnostics load: without working
// them out, which would cost more than the analysis itself on large draws.
inline constexpr LoadOptions kWithoutDiagnostics{.diagnose = false};

// Loads the files, then the Settings right after that load changed as the
// individuals' options say (SetUpSettings), then gives both to `use` and
// returns what it returns. Options that do not fit the files are printed on
// the context's err and their exit code returned.
int WithLoadedSamples(const CommandContext& context, const LoadOptions& load,
                      const std::function<int(const LoadedSamples&)>& use);

// One analysis of the loaded samples under their Settings.
std::shared_ptr<const AnalysisResult> AnalyzeLoaded(const LoadedSamples& loaded);

} // namespace tallymere
