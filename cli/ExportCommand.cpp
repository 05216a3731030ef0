#include "ExportCommand.h"

#include "CliCommon.h"
#include "common/Errors.h"
#include "hierarchy/Randomization.h"
#include "input/ContestTable.h"
#include "report/HtmlReport.h"
#include "report/ReportFile.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>

namespace tallymere
{
namespace
{

// The contest table a fit's folder was made from, as its fit.json names it:
// the file as named, else one of that name beside the draws. Used only when
// its individuals are the draws' own, so that a table changed since the
// fit is not measured in its place; otherwise none, with a line on `err`.
std::shared_ptr<const ContestTable> FittedTable(const Workspace& workspace, std::ostream& err)
{
    const WorkspaceSource& source = workspace.source;
    if (source.IsFit() || !source.provenance || source.provenance->contests.empty() ||
        source.files.empty())
        return nullptr;
    const std::filesystem::path named = source.provenance->contests;
    const std::filesystem::path beside = source.files.front().parent_path() / named.filename();
    std::error_code error;
    for (const auto& path : {named, beside}) {
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        try {
            auto table = std::make_shared<const ContestTable>(ReadContestTableFile(path));
            const auto& names = workspace.names;
            if (names.size() >= table->names.size() &&
                std::equal(table->names.begin(), table->names.end(), names.begin()))
                return table;
            err << "The classic measures are left out: the individuals of \"" << path.string()
                << "\" are not those of the draws.\n";
            return nullptr;
        } catch (const Refusal&) {
            break;
        }
    }
    err << "The classic measures are left out: the contest table \"" << named.string()
        << "\" named by the fit cannot be read.\n";
    return nullptr;
}

} // namespace

void AddExportOptions(CLI::App& command, ExportOptions& options)
{
    command.add_option("--html", options.html, "The report file to write (HTML)")->required();
    command
        .add_option("--randomizations", options.randomizations,
                    "Randomizations of each test of the classic measures, for a fit whose "
                    "contest table is known (10000); 0 skips the tests")
        ->check(CLI::Range(std::int64_t{0}, kMaxRandomizations));
    command.add_option("--seed", options.seed, "Seed of those tests (default: the fit's own seed)")
        ->check(CLI::NonNegativeNumber);
}

int ExportReport(const WorkspacePtr& workspace, const std::shared_ptr<const AnalysisResult>& result,
                 const ExportOptions& options, std::ostream& err)
{
    ReportOptions reportOptions;
    reportOptions.randomizations = options.randomizations;
    if (options.seedGiven)
        reportOptions.seed = options.seed;
    reportOptions.contests = FittedTable(*workspace, err);
    const std::string html = HtmlReport(GatherReportData(workspace, result, reportOptions));
    try {
        WriteReportFile(options.html, html);
    } catch (const Refusal& refusal) {
        err << refusal.what() << '\n';
        return kExitFileRejected;
    }
    err << "Wrote " << options.html << '\n';
    return kExitDone;
}

} // namespace tallymere
