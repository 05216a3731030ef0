/*
 * Compares two periods of a dynamic fit and prints how ranks changed between them. The argument is
 * first resolved to a folder, the fit is read from it, the period names are turned into indices of
 * its layout, and DynamicsBetween computes the result that one of three formatters prints. Input
 * that cannot be used is thrown as a Refusal, which Run lets through to its caller.
 */
#include "DynamicsCommand.h"

#include "CliCommon.h"
#include "common/Errors.h"
#include "fit/DynamicFitReading.h"
#include "input/TextInput.h"
#include "timeline/DynamicsFormats.h"

#include <CLI/CLI.hpp>
#include <filesystem>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;

// FITDIR itself, or the folder of the CODA index (or chain) it names.
fs::path FitFolderOf(const std::string& given)
{
    // The error_code overloads return false instead of throwing, so a path that cannot be examined
    // ends in the same refusal as a missing one.
    std::error_code error;
    const fs::path path(given);
    if (fs::is_directory(path, error))
        return path;
    // A bare file name has an empty parent path, so "CODAindex.txt" gives ".", while
    // "fits/a/CODAindex.txt" gives "fits/a".
    if (fs::exists(path, error))
        return path.parent_path().empty() ? fs::path(".") : path.parent_path();
    throw Refusal("There is no " + Quoted(given) + ".");
}

DynamicFitRead DynamicFitIn(const fs::path& folder)
{
    std::optional<DynamicFitRead> fit = ReadDynamicFitIn(folder);
    if (!fit)
        throw Refusal(Quoted(folder.string()) +
                      " is not the folder of a dynamic fit: it holds no " +
                      std::string(kPeriodsFile) +
                      " (tallymere-cli fit --period writes the folder dynamics reads).");
    return std::move(*fit);
}

// The period `text` names, refused with the option's name first.
int PeriodNamed(const DynamicLayout& layout, const std::string& option, const std::string& text)
{
    // Catching and rethrowing puts the option in front, so that the user can tell which of --from
    // and --to was wrong.
    try {
        return FindLayoutPeriod(layout, text);
    } catch (const Refusal& refusal) {
        throw Refusal(option + ": " + refusal.what());
    }
}

class DynamicsCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command.add_option("FITDIR", folder_, "The folder of a dynamic fit (or its CODAindex.txt)")
            ->required();
        command.add_option("--from", from_,
                           "The earlier period compared: its label or a date within it (default "
                           "the first period)");
        command.add_option("--to", to_,
                           "The later period compared: its label or a date within it (default "
                           "the last period)");
    }

    int Run(const CommandContext& context) override
    {
        const DynamicFitRead fit = DynamicFitIn(FitFolderOf(folder_));
        const DynamicStrengths& strengths = fit.strengths;
        // Period indices count from 0: in a fit of 12 periods the defaults are 0 and 11.
        const int from = from_ ? PeriodNamed(fit.layout, "--from", *from_) : 0;
        const int to = to_ ? PeriodNamed(fit.layout, "--to", *to_) : strengths.Periods() - 1;
        const DynamicsResult result = DynamicsBetween(strengths, from, to, context.options.threads);
        context.out << InFormat(
            context.options.format, [&] { return DynamicsText(result, strengths); },
            [&] { return DynamicsCsv(result, strengths); },
            [&] { return DynamicsJson(result, strengths); });
        return kExitDone;
    }

private:
    std::string folder_;
    std::optional<std::string> from_;
    std::optional<std::string> to_;
};

} // namespace

std::unique_ptr<CommandUnit> MakeDynamicsCommand()
{
    return std::make_unique<DynamicsCommand>();
}

} // namespace tallymere
