#include "HierarchyCommand.h"

#include "CliCommon.h"
#include "TableCommand.h"
#include "ThreadsOption.h"
#include "common/TextFields.h"
#include "common/Threads.h"
#include "fit/DominanceFit.h"
#include "hierarchy/DirectionalConsistency.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/HierarchyMeasures.h"
#include "hierarchy/IsiOrder.h"

#include <CLI/CLI.hpp>
#include <cstdint>

namespace tallymere
{
namespace
{

struct HierarchyArguments {
    std::string table;
    std::int64_t randomizations = 10000;
    std::uint64_t seed = 0;
    std::string format = "text";
    bool scores = false;
    bool isiOrders = false;
    double isiSeconds = 60.0;
    std::size_t isiMaxOrders = 1000;
    unsigned threads = 0; // 0: one per usable CPU
};

void AddOptions(CLI::App& app, HierarchyArguments& a)
{
    app.add_option("TABLE", a.table, "Contest table (CSV): a contest list or a win matrix")
        ->required();
    app.add_option("--randomizations", a.randomizations,
                   "Randomizations of each test (10000); 0 skips the tests")
        ->check(CLI::Range(std::int64_t{0}, kMaxRandomizations));
    app.add_option("--seed", a.seed, "Seed; the same seed gives the same p-values")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--format", a.format, "Output form: text (default), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    app.add_flag("--scores", a.scores,
                 "Print each individual's David's scores (Dij and Pij) instead of the measures");
    app.add_flag("--isi-orders", a.isiOrders,
                 "Print the I&SI orders instead of the measures: every optimal order found, one "
                 "a line, names strongest first separated by blanks");
    app.add_option("--isi-seconds", a.isiSeconds,
                   "How long the exact I&SI search may take (60); past it the best order found "
                   "is reported, not proven optimal")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--isi-max-orders", a.isiMaxOrders,
                   "The most I&SI orders listed (1000); all are counted")
        ->check(CLI::PositiveNumber);
    AddThreadsOption(app, a.threads);
}

// The I&SI search as the options set it; a search that ran out of time says
// so on `err`, with the bound it reached.
IsiOrders IsiOrdersOf(const WinMatrix& matrix, const HierarchyArguments& a, std::ostream& err)
{
    IsiSettings settings;
    settings.seconds = a.isiSeconds;
    settings.maxOrders = a.isiMaxOrders;
    const IsiOrders isi = FindIsiOrders(matrix, settings);
    if (!isi.proven)
        err << "I&SI: not proven optimal "
            << (matrix.individuals > 64
                    ? std::string("(more than 64 individuals: the local search alone)")
                    : "within the search's limits (--isi-seconds " + ShortestText(a.isiSeconds) +
                          ")")
            << ": the best order found has I = " << isi.cost.inconsistencies
            << ", SI = " << isi.cost.strength << "; no order has I below " << isi.inconsistencyBound
            << "\n";
    return isi;
}

std::string ScoresIn(const std::string& format, const ContestTable& table)
{
    const IndividualScores scores = IndividualScoresOf(WinMatrixOf(table));
    return format == "csv"    ? ScoresCsv(scores, table.names)
           : format == "json" ? ScoresJson(scores, table.names)
                              : ScoresText(scores, table.names);
}

std::string MeasuresIn(const std::string& format, const HierarchyMeasures& measures)
{
    return format == "csv"    ? MeasuresCsv(measures)
           : format == "json" ? MeasuresJson(measures)
                              : MeasuresText(measures);
}

} // namespace

int RunHierarchyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Prints the steepness, linearity and triangle transitivity of the hierarchy in "
                 "a contest table, with their randomization tests; the CSV form adds the "
                 "directional consistency and the exact I&SI order's I, SI, count of optimal "
                 "orders and whether it is proven optimal.",
                 "tallymere-cli hierarchy"};
    HierarchyArguments a;
    AddOptions(app, a);
    if (const std::optional<int> ended = ParseTableCommand(app, args, out, err))
        return *ended;
    const ProcessThreadsChoice threads(a.threads);
    const std::optional<ContestTable> table = ReadCommandTable(a.table, err);
    if (!table)
        return kExitFileRejected;
    if (a.scores) {
        out << ScoresIn(a.format, *table);
        return kExitDone;
    }
    const WinMatrix matrix = WinMatrixOf(*table);
    if (a.isiOrders) {
        out << IsiOrderLines(IsiOrdersOf(matrix, a, err), table->names);
        return kExitDone;
    }
    if (app.count("--seed") == 0 && a.randomizations > 0) {
        a.seed = FreshFitSeed();
        err << "Randomizations seeded with " << a.seed << " (--seed " << a.seed
            << " repeats them)\n";
    }
    const RandomizationSettings settings{a.randomizations, a.seed, 0};
    out << MeasuresIn(a.format, MeasureHierarchy(matrix, settings));
    if (a.format == "csv")
        out << ConsistencyCsvRows(DirectionalConsistencyOf(matrix), IsiOrdersOf(matrix, a, err));
    return kExitDone;
}

} // namespace tallymere
