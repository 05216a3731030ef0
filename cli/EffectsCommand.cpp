/*
 * Reads the fit's effects table from the file named and prints it as text, CSV or JSON; a refusal
 * from the reading is not caught here, so it reaches the caller of Run.
 */
#include "EffectsCommand.h"

#include "CliCommon.h"
#include "fit/Effects.h"
#include "fit/EffectsFormats.h"

#include <CLI/CLI.hpp>

namespace tallymere
{
namespace
{

class EffectsCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        command.add_option("FILE", file_, "The fit's CODAindex.txt (or a chain file beside it)")
            ->required();
    }

    int Run(const CommandContext& context) override
    {
        const EffectsTable effects = ReadFitEffects(file_);
        // InFormat calls just the formatter chosen, so the other two forms are not built.
        context.out << InFormat(
            context.options.format, [&] { return EffectsText(effects); },
            [&] { return EffectsCsv(effects); }, [&] { return EffectsJson(effects); });
        return kExitDone;
    }

private:
    std::string file_;
};

} // namespace

std::unique_ptr<CommandUnit> MakeEffectsCommand()
{
    return std::make_unique<EffectsCommand>();
}

} // namespace tallymere
