/*
 * Prints the shape of a hierarchy as CSV, from one of two sources. A single contest table gives
 * the observed shape under its I&SI order; anything else is loaded as sample files and gives the
 * posterior shape, optionally set beside observed contests. Run picks the path, and both work from
 * the same ShapeArguments, though each reads only its own part of them. Notices and failures go to
 * err.
 */
#include "ShapeCommand.h"

#include "CliCommon.h"
#include "CliSettings.h"
#include "common/Errors.h"
#include "common/Threads.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/HierarchyShape.h"
#include "hierarchy/IsiOrder.h"
#include "input/SampleFiles.h"
#include "workspace/Loading.h"
#include "workspace/WorkspaceLink.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace tallymere
{
namespace
{

// Filled by the parser through the references AddShapeOptions hands out. An empty string means
// that the option was not given.
struct ShapeArguments {
    std::vector<std::string> files;
    std::string vars;
    std::string focal;
    std::string link;
    std::string contests;
    double isiSeconds = 60.0;
};

void AddShapeOptions(CLI::App& app, ShapeArguments& a)
{
    app.add_option("FILE", a.files,
                   "Sample files of the strengths (as report reads them), or one contest table")
        ->required();
    app.add_option("--vars", a.vars,
                   "The family of variables to use (default: d, else the largest)");
    app.add_option("--focal", a.focal,
                   "The individual the model fixes at 0: its number or its name");
    // The check applies only to a link that was given, so `link` is otherwise still empty when it
    // reaches LinkNamed.
    app.add_option("--link", a.link,
                   "The link of draws of unknown origin: logit (default) or probit")
        ->check(CLI::IsMember({"logit", "probit"}));
    app.add_option("--contests", a.contests,
                   "A contest table of the same individuals, for the observed shares");
    app.add_option("--isi-seconds", a.isiSeconds,
                   "How long the I&SI search of a contest table may take (60)")
        ->check(CLI::NonNegativeNumber);
}

// The observed shape of one contest table under its I&SI order.
int PrintObservedShape(const ShapeArguments& a, std::ostream& out, std::ostream& err)
{
    // Run comes here only with exactly one file, so the front is the whole list.
    const ContestTable table = ReadContestTableFile(a.files.front());
    IsiSettings settings;
    settings.seconds = a.isiSeconds;
    // Only the first order is used below, so listing further equally good ones would serve
    // nothing.
    settings.maxOrders = 1;
    const WinMatrix matrix = WinMatrixOf(table);
    const IsiOrders isi = FindIsiOrders(matrix, settings);
    if (!isi.proven)
        err << "I&SI: the order used is the best found, not proven optimal within " << a.isiSeconds
            << " s\n";
    out << ShapeCsv(ObservedShapeOf(matrix, isi.orders.front()));
    return kExitDone;
}

// The wins of `table` rearranged to the draws' individuals when it names
// each of them once (`names`: the draws' names in individual order), else
// none.
std::optional<WinMatrix> MatchedByName(const ContestTable& table,
                                       const std::vector<std::string>& names)
{
    // row[i] is the table's position of the draws' individual i. With the table A, B, C and the
    // draws C, A, B it becomes 2, 0, 1, so cell (0, 1) of the result is filled from Wins(2, 0),
    // the pair C and A.
    std::vector<int> row;
    for (const std::string& name : names) {
        const auto at = std::find(table.names.begin(), table.names.end(), name);
        // The second search starts after the first hit and finds a repeated name, which would
        // leave the row ambiguous; a missing and a repeated name both end the matching.
        if (at == table.names.end() ||
            std::find(at + 1, table.names.end(), name) != table.names.end())
            return std::nullopt;
        row.push_back(static_cast<int>(at - table.names.begin()));
    }
    const WinMatrix wins = WinMatrixOf(table);
    const auto n = static_cast<int>(names.size());
    // One flat block, row after row: for n = 3 the cell (1, 2) is at 1 * 3 + 2 = 5. The diagonal
    // keeps its 0. The cast comes before the product so that it is not worked out in int.
    WinMatrix matched{n, std::vector<std::int64_t>(static_cast<std::size_t>(n) * n, 0)};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                matched.wins[static_cast<std::size_t>(i) * n + j] =
                    wins.Wins(row[static_cast<std::size_t>(i)], row[static_cast<std::size_t>(j)]);
    return matched;
}

// The contest table of --contests for the draws' individuals: matched by
// name when it names every one of them, else by position (then it must
// have as many).
std::optional<WinMatrix> ContestsForDraws(const std::string& path,
                                          const std::vector<std::string>& names, std::ostream& err)
{
    const ContestTable table = ReadContestTableFile(path);
    // MatchedByName checks only that the draws' names are in the table, so without equal counts a
    // larger table could match and silently lose its extra individuals.
    if (table.Individuals() == static_cast<int>(names.size()))
        if (std::optional<WinMatrix> matched = MatchedByName(table, names))
            return matched;
    if (table.Individuals() != static_cast<int>(names.size())) {
        err << path << ": the table has " << table.Individuals() << " individuals, the draws "
            << names.size() << ".\n";
        return std::nullopt;
    }
    // Same count but names that do not match: the table's order is taken to be the draws' order.
    return WinMatrixOf(table);
}

int PrintPosteriorShape(const ShapeArguments& a, std::ostream& out, std::ostream& err)
{
    DrawSelection selection;
    if (!a.vars.empty())
        selection.family = a.vars;
    const WorkspacePtr loaded = ValueOrRefusal(
        LoadWorkspace(std::vector<std::filesystem::path>(a.files.begin(), a.files.end()), selection,
                      LoadOptions{.diagnose = false}));
    // Refers into `loaded`, which therefore has to stay in scope to the end of the function.
    const Workspace& workspace = *loaded;
    SettingsState settings;
    IndividualOptions individuals;
    individuals.focal = a.focal;
    if (const auto failure = SetUpSettings(individuals, workspace, settings)) {
        err << failure->message << '\n';
        return failure->exitCode;
    }
    const StrengthDraws draws =
        StrengthDrawsOf(workspace.samples, CopyAnalysisSettings(settings).focal);
    std::optional<WinMatrix> contests;
    // A fit brings its own contests; a table given with --contests replaces them below. With
    // neither, PosteriorShapeOf gets a null pointer.
    if (workspace.source.IsFit())
        contests = WinMatrixOf(*workspace.source.fit->contests);
    if (!a.contests.empty()) {
        std::vector<std::string> names = CopyAnalysisSettings(settings).names;
        // ContestsForDraws takes the length of this list for the number of individuals, so it is
        // cut or padded with empty names to match the draws exactly.
        names.resize(static_cast<std::size_t>(draws.Individuals()));
        contests = ContestsForDraws(a.contests, names, err);
        // ContestsForDraws has already written the reason to err.
        if (!contests)
            return kExitFileRejected;
    }
    const LinkChoice link = LinkOf(workspace, LinkNamed(a.link));
    out << ShapeCsv(PosteriorShapeOf(draws, link.link, contests ? &*contests : nullptr));
    return kExitDone;
}

class ShapeCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override { AddShapeOptions(command, a_); }

    int Run(const CommandContext& context) override
    {
        // Several files are loaded as samples even if one of them is a contest table. The observed
        // path reads only the file and --isi-seconds; the other options have no effect on it.
        if (a_.files.size() == 1 && IsContestTableFile(a_.files.front()))
            return PrintObservedShape(a_, context.out, context.err);
        return PrintPosteriorShape(a_, context.out, context.err);
    }

private:
    ShapeArguments a_;
};

} // namespace

std::unique_ptr<CommandUnit> MakeShapeCommand()
{
    return std::make_unique<ShapeCommand>();
}

} // namespace tallymere
