/*
 * Predicts the outcomes of listed contests from the draws of an earlier fit. Run reads the fit,
 * then the contest table, matches the contests to the fit, and passes the predictions with their
 * inputs to the formatter as one report. Refusals are thrown past Run and not turned into an exit
 * code here.
 */
#include "PredictCommand.h"

#include "CliCommon.h"
#include "fit/Prediction.h"
#include "fit/PredictionFormats.h"
#include "input/ContestTable.h"

#include <CLI/CLI.hpp>
#include <filesystem>

namespace tallymere
{
namespace
{

// The fit's folder, also when the user names its CODAindex.txt.
std::filesystem::path FolderOfFit(const std::string& given)
{
    const std::filesystem::path path(given);
    std::error_code error;
    // "fits/a/CODAindex.txt" becomes "fits/a", and a bare file name becomes ".". The file's name
    // is not checked, and a path that is no regular file goes on unchanged to ReadPredictiveDraws.
    if (std::filesystem::is_regular_file(path, error))
        return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    return path;
}

class PredictCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command.add_option("FITDIR", fit_, "The folder a fit wrote (or its CODAindex.txt)")
            ->required();
        command
            .add_option("CONTESTS", contests_,
                        "Contest list (CSV) with winner and loser columns, optionally draw and "
                        "count; dated (a date column) for a dynamic fit")
            ->required();
    }

    int Run(const CommandContext& context) override
    {
        const PredictiveDraws fit = ReadPredictiveDraws(FolderOfFit(fit_));
        const ContestTable table = ReadContestTableFile(contests_);
        std::vector<PredictedContest> contests;
        // A refusal from the matching gets the contest file's name put in front. The two reads
        // above stay outside the try, so their messages pass unchanged.
        try {
            contests = ContestsToPredict(fit, table);
        } catch (const Refusal& refusal) {
            throw Refusal(contests_ + ": " + refusal.what());
        }
        const Predictions predictions = Predict(fit, contests, context.options.threads);
        const PredictionReport report{fit, contests, predictions, table.dated};
        context.out << InFormat(
            context.options.format, [&] { return PredictionsText(report); },
            [&] { return PredictionsCsv(report); }, [&] { return PredictionsJson(report); });
        return kExitDone;
    }

private:
    std::string fit_;
    std::string contests_;
};

} // namespace

std::unique_ptr<CommandUnit> MakePredictCommand()
{
    return std::make_unique<PredictCommand>();
}

} // namespace tallymere
