/*
 * Reads one contest table and prints either its hierarchy measures, its individual scores or its
 * I&SI orders. Run turns the TABLE argument into a table file through HierarchyTableOf, which may
 * go by way of a fit's fit.json, and then takes one of the three paths. Results go to the
 * context's out; a drawn seed and an unproven I&SI search are reported on its err, which keeps out
 * fit for piping. An argument that leads to no table is thrown as a Refusal past Run. The options
 * land in fields of the command, so AddOptions and the parsing have to come before Run.
 */
#include "HierarchyCommand.h"

#include "CliCommon.h"
#include "common/TextFields.h"
#include "fit/DominanceFit.h"
#include "hierarchy/DirectionalConsistency.h"
#include "fit/FitProvenance.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/HierarchyMeasures.h"
#include "hierarchy/IsiOrder.h"
#include "input/ContestTable.h"
#include "input/SampleFiles.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tallymere
{
namespace
{

// The I&SI search as the options set it; a search that ran out of time says
// so on `err`, with the bound it reached.
IsiOrders IsiOrdersOf(const WinMatrix& matrix, const IsiSettings& settings, std::ostream& err)
{
    const IsiOrders isi = FindIsiOrders(matrix, settings);
    // An unproven search still yields orders to print, so this is a notice and not a failure. The
    // bound tells how far off the result can be: with I = 12 found and a bound of 10, at most 2
    // inconsistencies could still be saved.
    if (!isi.proven)
        err << "I&SI: not proven optimal "
            << (matrix.individuals > 64
                    ? std::string("(more than 64 individuals: the local search alone)")
                    : "within the search's limits (--isi-seconds " + ShortestText(settings.seconds) +
                          ")")
            << ": the best order found has I = " << isi.cost.inconsistencies
            << ", SI = " << isi.cost.strength << "; no order has I below " << isi.inconsistencyBound
            << "\n";
    return isi;
}

namespace fs = std::filesystem;

// Only builds the message; HierarchyTableOf throws it.
std::string NeedsAContestTable(const fs::path& given)
{
    return "\"" + given.string() +
           "\" is not a contest table: hierarchy needs a contest table (a contest list or a win "
           "matrix), or the folder of a fit whose fit.json names one.";
}

bool IsFile(const fs::path& path)
{
    // The overload with an error code answers false for a missing or unreachable path instead of
    // throwing, so candidates can be tried one after another.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// fit.json names the table as the user typed it, from the folder they were
// in; the fit's own folder is tried next, as the table is often kept there.
fs::path ContestTableNamedBy(const FitProvenance& record, const fs::path& fitFolder)
{
    const fs::path named(record.contests);
    // For "data/t.csv" and the folder "out" this tries data/t.csv, out/data/t.csv and out/t.csv,
    // and the first that exists wins. An absolute name stays itself when joined to the folder, so
    // only the third candidate then looks beside the fit.
    for (const fs::path& candidate :
         {named, fitFolder / named, fitFolder / named.filename()}) {
        if (IsFile(candidate))
            return candidate;
    }
    throw Refusal((fitFolder / kFitProvenanceFile).string() + " names the contest table \"" +
                  record.contests +
                  "\", which cannot be found; give hierarchy the contest table itself.");
}

// The contest table to measure: `given` itself when it is one, else the
// table of the fit whose draws or folder `given` is (through its fit.json),
// so that `hierarchy DIR/CODAindex.txt` works on a fit's output as
// `steepness` does.
fs::path HierarchyTableOf(const fs::path& given)
{
    std::error_code error;
    const bool isFolder = fs::is_directory(given, error);
    // Past this point `given` is a folder, or an existing file that is no contest table, such as a
    // fit's draws.
    if (!isFolder && (!IsFile(given) || IsContestTableFile(given)))
        return given; // read as a table, or refused as one (Cannot read ...)
    // "out/CODAindex.txt" gives "out", but a bare "CODAindex.txt" has an empty parent, hence the
    // "." for reading fit.json. ContestTableNamedBy can take the empty path as it is, since
    // joining a name to it leaves the name unchanged.
    const fs::path fitFolder = isFolder ? given : given.parent_path();
    const std::optional<FitProvenance> record =
        ReadFitProvenance(fitFolder.empty() ? fs::path(".") : fitFolder);
    if (!record)
        throw Refusal(NeedsAContestTable(given));
    return ContestTableNamedBy(*record, fitFolder);
}

std::string ScoresIn(OutputFormat format, const ContestTable& table)
{
    const IndividualScores scores = IndividualScoresOf(WinMatrixOf(table));
    return InFormat(
        format, [&] { return ScoresText(scores, table.names); },
        [&] { return ScoresCsv(scores, table.names); },
        [&] { return ScoresJson(scores, table.names); });
}

std::string MeasuresIn(OutputFormat format, const HierarchyMeasures& measures)
{
    return InFormat(
        format, [&] { return MeasuresText(measures); }, [&] { return MeasuresCsv(measures); },
        [&] { return MeasuresJson(measures); });
}

// CLI11 keeps references to the fields given to add_option and writes them while parsing, so the
// command must stay alive and in place from AddOptions until Run.
class HierarchyCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command
            .add_option("TABLE", table_,
                        "Contest table (CSV): a contest list or a win matrix; or a fit's CODA "
                        "index or folder, whose fit.json names its table")
            ->required();
        command
            .add_option("--randomizations", randomizations_,
                        "Randomizations of each test (10000); 0 skips the tests")
            ->check(CLI::Range(std::int64_t{0}, kMaxRandomizations));
        // The option itself is kept because its count tells `--seed 0` from no seed at all;
        // seedValue_ is 0 in both cases.
        seed_ =
            command.add_option("--seed", seedValue_, "Seed; the same seed gives the same p-values")
                ->check(CLI::NonNegativeNumber);
        command.add_flag(
            "--scores", scores_,
            "Print each individual's David's scores (Dij and Pij) instead of the measures");
        command.add_flag("--isi-orders", isiOrders_,
                         "Print the I&SI orders instead of the measures: every optimal order "
                         "found, one a line, names strongest first separated by blanks");
        // Bound straight to isi_, so the defaults are those of IsiSettings and the figures in the
        // help texts have to follow them.
        command
            .add_option("--isi-seconds", isi_.seconds,
                        "How long the exact I&SI search may take (60); past it the best order "
                        "found is reported, not proven optimal")
            ->check(CLI::NonNegativeNumber);
        command
            .add_option("--isi-max-orders", isi_.maxOrders,
                        "The most I&SI orders listed (1000); all are counted")
            ->check(CLI::PositiveNumber);
    }

    int Run(const CommandContext& context) override
    {
        const ContestTable table = ReadContestTableFile(HierarchyTableOf(table_));
        // Tested first, so --scores wins when --isi-orders is given too. Both paths return before
        // a seed is drawn, as neither uses one.
        if (scores_) {
            context.out << ScoresIn(context.options.format, table);
            return kExitDone;
        }
        const WinMatrix matrix = WinMatrixOf(table);
        if (isiOrders_) {
            context.out << IsiOrderLines(IsiOrdersOf(matrix, isi_, context.err), table.names);
            return kExitDone;
        }
        std::uint64_t seed = seedValue_;
        // A seed is drawn only when tests will run and none was given. It is printed because
        // without it the p-values of this run could not be reproduced.
        if (seed_->count() == 0 && randomizations_ > 0) {
            seed = FreshFitSeed();
            context.err << "Randomizations seeded with " << seed << " (--seed " << seed
                        << " repeats them)\n";
        }
        const RandomizationSettings settings{randomizations_, seed, 0};
        context.out << MeasuresIn(context.options.format, MeasureHierarchy(matrix, settings));
        // The I&SI search can take up to its time limit, so it runs only for the CSV form, the one
        // that prints its rows. These rows follow the measures, which are already written by then.
        if (context.options.format == OutputFormat::Csv)
            context.out << ConsistencyCsvRows(DirectionalConsistencyOf(matrix),
                                              IsiOrdersOf(matrix, isi_, context.err));
        return kExitDone;
    }

private:
    std::string table_;
    std::int64_t randomizations_ = 10000;
    std::uint64_t seedValue_ = 0;
    // Owned by the CLI::App and null until AddOptions; Run dereferences it without a check.
    const CLI::Option* seed_ = nullptr;
    bool scores_ = false;
    bool isiOrders_ = false;
    IsiSettings isi_;
};

} // namespace

std::unique_ptr<CommandUnit> MakeHierarchyCommand()
{
    return std::make_unique<HierarchyCommand>();
}

} // namespace tallymere
