#include "EffectsCommand.h"

#include "CliCommon.h"
#include "TableCommand.h"
#include "ThreadsOption.h"
#include "common/Threads.h"
#include "fit/Effects.h"
#include "fit/EffectsFormats.h"
#include "workspace/Loading.h"

#include <CLI/CLI.hpp>

namespace tallymere
{

int RunEffectsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Prints the effect of each predictor of a fit with predictors (the draws of "
                 "beta and sigma, with terms.csv beside them): mean, sd, 95% interval, "
                 "P(beta > 0), bulk ESS, R-hat and the slope per unit of a numeric predictor.",
                 "tallymere-cli effects"};
    std::string file;
    std::string format = "text";
    app.add_option("FILE", file, "The fit's CODAindex.txt (or a chain file beside it)")->required();
    app.add_option("--format", format, "Output form: text (default), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    unsigned threads = 0; // 0: one per usable CPU
    AddThreadsOption(app, threads);
    if (const std::optional<int> ended = ParseTableCommand(app, args, out, err))
        return *ended;
    const ProcessThreadsChoice threadsChoice(threads);
    const Outcome<EffectsTable> effects =
        Attempt([&] { return ReadFitEffects(file); }, kOutOfMemory);
    if (!effects.Done()) {
        for (const std::string& message : effects.messages)
            err << message << '\n';
        return kExitFileRejected;
    }
    out << (format == "csv"    ? EffectsCsv(*effects.value)
            : format == "json" ? EffectsJson(*effects.value)
                               : EffectsText(*effects.value));
    return kExitDone;
}

} // namespace tallymere
