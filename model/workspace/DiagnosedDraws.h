#pragma once

#include "analysis/Diagnostics.h"
#include "workspace/SettingsState.h"
#include "workspace/Workspace.h"

#include <optional>
#include <string>
#include <vector>

namespace tallymere
{

// What the diagnostics window shows of a workspace, row by row: the chosen
// variables in column order, then, after a fit with predictors, beta[1] ..
// beta[p] and sigma. Nothing here throws but std::bad_alloc.

struct DiagnosedVariable {
    std::string variable; // "d[3]", "column[2]", "beta[1]", "sigma"
    // The individual's full name when the workspace knows it, a predictor
    // term's name for beta[k]; empty otherwise.
    std::string name;
    // Its diagnostics; none when the load had none (see diagnosticsNote).
    std::optional<VariableDiagnostics> figures;
    // Whether the figures fail the limits of Convergence.h.
    bool failing = false;
    // Its draws chain by chain, as views into the workspace: valid as long
    // as the workspace lives, never copied.
    Chains chains;
};

std::vector<DiagnosedVariable> DiagnosedVariables(const Workspace& workspace);

// The names of the individuals' rows (the first workspace.variables.size()
// rows of DiagnosedVariables) as `settings` give them now, so that a window
// follows a rename: column k holds individual k, or k + 1 from the focal
// individual on under the focal model. An individual keeps no name (empty)
// while its name is the default label a load gave it and no load or labels
// file named it.
std::vector<std::string> NamesOfColumns(const Workspace& workspace, const SettingsState& settings);

// The one line that sums the diagnostics up where there is no room for the
// table: the convergence warning when any variable fails; why there are
// none (diagnosticsNote) when there are none; otherwise that all pass.
std::string DiagnosticsSummary(const Workspace& workspace);

// Why the window has no figures to show: the workspace's diagnosticsNote,
// or, when every variable's figures are NA, that the chains are too short
// or constant; empty when there are figures.
std::string MissingDiagnosticsNote(const Workspace& workspace);

// What to do about variables that fail the limits, in one plain sentence
// naming how many fail; empty when none does.
std::string DiagnosticsAdvice(const Workspace& workspace);

} // namespace tallymere
