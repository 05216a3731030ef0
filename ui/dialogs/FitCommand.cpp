// The fit of a contest table that "(1) Load Coda File" opened: asks for the
// fit's settings (FitSettingsDialog, through the dialogs) and fits the model
// off the user-interface thread with the fit's own delay notice.

#include "dialogs/UserDialogs.h"
#include "fit/FitOutput.h"
#include "shell/Coda1.h"
#include "shell/RunLoadStep.h"

#include <QFile>

namespace tallymere
{
namespace
{

const QString kFitDelayNotice =
    QStringLiteral("  Fitting the model to the contests.  This may take several minutes ....");

} // namespace

std::optional<WorkspacePtr> TForm1::FitContestTable(const InputFiles& input)
{
    const ContestTable& table = input.Contests();
    FitSettings settings;
    settings.seed = FreshFitSeed();
    QString predictors = predictorsFile_;
    // The dialog checks the table of traits while it is open, so a refused
    // one keeps every setting; the fit then codes the design it checked.
    std::optional<PredictorDesign> design;
    if (!dialogs_.ChooseFitSettings(this, table, settings, predictors, design)) {
        return std::nullopt;
    }
    predictorsFile_ = predictors;
    const FitFiles files{input.paths.front(), QFile::encodeName(predictors).toStdString(),
                         std::move(design)};
    const qint64 sweeps = static_cast<qint64>(settings.chains) *
                          (static_cast<qint64>(settings.warmup) + settings.samples);
    LongWork->CountNextRunIn(sweeps,
                             QStringLiteral("%v of %m draws, warm-up included, over all chains"));
    return RunLoadStep<WorkspacePtr>(
        [&](const WorkControl& control) {
            return FitContests(table, settings, files, {}, &control);
        },
        kFitDelayNotice);
}

} // namespace tallymere
