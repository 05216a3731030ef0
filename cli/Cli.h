#pragma once

#include "Analysis.h"
#include "ExplorerState.h"
#include "SampleStore.h"
#include "SettingsState.h"

#include <ostream>
#include <string>
#include <vector>

namespace tallymere
{

// Runs `tallymere-cli` with `args` (the program name first, as in argv).
// Reports go to `out`, messages to `err`. `decimalSeparator` is the one the
// report's cumulative column uses (the user's locale in the real program).
// Returns the exit code: 0 done, 1 the file was rejected, 2 bad arguments.
// Never throws for bad arguments or bad files; each failure is one or more
// lines on `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::string& decimalSeparator);

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC,
// LANG), without changing the process locale; "." when none is set or the
// named locale cannot be loaded.
std::string UserDecimalSeparator();

// One analysis as the desktop's Analyze command runs it on `store` with the
// focal choice and labels of `settings`: column mapping, labels 1..n, the
// tally and report, the explorer loaded from the new rank list, and the
// summary. Returns the lines that analysis appends to a fresh Analysis
// window. `analysis` owns the rank list afterwards and `explorer` refers to
// it, so `analysis` must outlive any later use of `explorer`.
// Precondition: `store` holds a successful load and `settings` was set up
// for its column count (ResetSettings, SetIndividuals(ColumnsRead), edits).
std::vector<std::string> RunAnalysis(const SettingsState& settings, const SampleStore& store,
                                     AnalysisState& analysis, ExplorerState& explorer,
                                     const std::string& decimalSeparator);

// Loads a freshly created explorer with the result of `analysis`, as a new
// explorer window is loaded after an analysis: rank list, rows, labels and
// the starting contents with their posterior. `explorer` refers to the rank
// list owned by `analysis` afterwards.
void LoadExplorer(ExplorerState& explorer, const AnalysisState& analysis);

} // namespace tallymere
