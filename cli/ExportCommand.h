#pragma once

#include "analysis/Analysis.h"
#include "workspace/Workspace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace CLI
{
class App;
}

namespace tallymere
{

// `tallymere-cli export FILE... --html OUT.html [--vars --chains --focal
// --labels --labels-file] [--randomizations R] [--seed X]`: writes the
// shareable HTML report (report/HtmlReport.h) of one analysis of the files.
// The files and the choice of draws, focal individual and labels are parsed
// and loaded as every command that reads samples does (Cli.cpp); this unit
// adds the command's own options and writes. Throws only std::bad_alloc.

struct ExportOptions {
    std::string html;
    // The randomization tests of the classic measures, for draws whose
    // contest table is known (a fit's folder whose fit.json names it).
    std::int64_t randomizations = 10000;
    std::uint64_t seed = 0;
    bool seedGiven = false;
};

// The options only `export` takes.
void AddExportOptions(CLI::App& command, ExportOptions& options);

// Writes the report of `result`, an analysis of `workspace`, to
// options.html (whole or not at all). Returns 0 done, with "Wrote PATH" on
// `err`; 1 when the file cannot be written, with the reason on `err`.
int ExportReport(const WorkspacePtr& workspace, const std::shared_ptr<const AnalysisResult>& result,
                 const ExportOptions& options, std::ostream& err);

} // namespace tallymere
