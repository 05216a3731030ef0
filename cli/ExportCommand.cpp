#include "ExportCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "hierarchy/Randomization.h"
#include "input/ContestTable.h"
#include "report/HtmlReport.h"
#include "report/ReportFile.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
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
        // A table that cannot be read only leaves the measures out.
        Outcome<ContestTable> read =
            Attempt([&] { return ReadContestTableFile(path); }, kOutOfMemory);
        if (!read.Done())
            break;
        auto table = std::make_shared<const ContestTable>(std::move(*read.value));
        const auto& names = workspace.names;
        if (names.size() >= table->names.size() &&
            std::equal(table->names.begin(), table->names.end(), names.begin()))
            return table;
        err << "The classic measures are left out: the individuals of \"" << path.string()
            << "\" are not those of the draws.\n";
        return nullptr;
    }
    err << "The classic measures are left out: the contest table \"" << named.string()
        << "\" named by the fit cannot be read.\n";
    return nullptr;
}

class ExportCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command.add_option("--html", html_, "The report file to write (HTML)")->required();
        command
            .add_option("--randomizations", randomizations_,
                        "Randomizations of each test of the classic measures, for a fit whose "
                        "contest table is known (10000); 0 skips the tests")
            ->check(CLI::Range(std::int64_t{0}, kMaxRandomizations));
        seed_ = command
                    .add_option("--seed", seedValue_,
                                "Seed of those tests (default: the fit's own seed)")
                    ->check(CLI::NonNegativeNumber);
    }

    int Run(const CommandContext& context) override
    {
        const LoadOptions load{.diagnose = true}; // the report shows the diagnostics
        return WithLoadedSamples(context, load, [&](const LoadedSamples& loaded) {
            const auto result = AnalyzeLoaded(loaded);
            ReportOptions options;
            options.randomizations = randomizations_;
            if (seed_->count() > 0)
                options.seed = seedValue_;
            options.contests = FittedTable(*loaded.workspace, context.err);
            WriteReportFile(html_, HtmlReport(GatherReportData(loaded.workspace, result, options)));
            context.err << "Wrote " << html_ << '\n';
            return kExitDone;
        });
    }

private:
    std::string html_;
    std::int64_t randomizations_ = 10000;
    std::uint64_t seedValue_ = 0;
    const CLI::Option* seed_ = nullptr;
};

} // namespace

std::unique_ptr<CommandUnit> MakeExportCommand()
{
    return std::make_unique<ExportCommand>();
}

} // namespace tallymere
