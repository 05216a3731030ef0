#include "HierarchyCommand.h"

#include "CliCommon.h"
#include "fit/DominanceFit.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/HierarchyMeasures.h"
#include "input/ContestTable.h"

#include <CLI/CLI.hpp>
#include <cstdint>

namespace tallymere
{
namespace
{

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

class HierarchyCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command.add_option("TABLE", table_, "Contest table (CSV): a contest list or a win matrix")
            ->required();
        command
            .add_option("--randomizations", randomizations_,
                        "Randomizations of each test (10000); 0 skips the tests")
            ->check(CLI::Range(std::int64_t{0}, kMaxRandomizations));
        seed_ =
            command.add_option("--seed", seedValue_, "Seed; the same seed gives the same p-values")
                ->check(CLI::NonNegativeNumber);
        command.add_flag(
            "--scores", scores_,
            "Print each individual's David's scores (Dij and Pij) instead of the measures");
    }

    int Run(const CommandContext& context) override
    {
        const ContestTable table = ReadContestTableFile(table_);
        if (scores_) {
            context.out << ScoresIn(context.options.format, table);
            return kExitDone;
        }
        std::uint64_t seed = seedValue_;
        if (seed_->count() == 0 && randomizations_ > 0) {
            seed = FreshFitSeed();
            context.err << "Randomizations seeded with " << seed << " (--seed " << seed
                        << " repeats them)\n";
        }
        const RandomizationSettings settings{randomizations_, seed, 0};
        context.out << MeasuresIn(context.options.format,
                                  MeasureHierarchy(WinMatrixOf(table), settings));
        return kExitDone;
    }

private:
    std::string table_;
    std::int64_t randomizations_ = 10000;
    std::uint64_t seedValue_ = 0;
    const CLI::Option* seed_ = nullptr;
    bool scores_ = false;
};

} // namespace

std::unique_ptr<CommandUnit> MakeHierarchyCommand()
{
    return std::make_unique<HierarchyCommand>();
}

} // namespace tallymere
