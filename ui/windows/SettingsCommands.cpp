// "Load Labels…" of the Settings window: the names of a labels file the
// user picks become the individuals' names and labels; and every window
// that shows names follows a rename. The period chooser of a dynamic fit's
// draws: the workspace becomes the chosen period's slice.

#include "common/Errors.h"
#include "dialogs/UserDialogs.h"
#include "shell/ChildWindows.h"
#include "shell/Coda1.h"
#include "shell/ModelText.h"
#include "shell/RunLoadStep.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "windows/LabelMaker.h"
#include "windows/RankEditor.h"
#include "workspace/Loading.h"
#include "workspace/SettingsAfterLoad.h"

#include <QFile>

namespace tallymere
{

void TForm1::LoadLabels1Click()
{
    const QString file = dialogs_.ChooseFileToOpen(this);
    if (file.isEmpty()) {
        return;
    }
    const Outcome<bool> read = Attempt(
        [&] {
            SetNamesFromFile(records_.Settings, QFile::encodeName(file).toStdString());
            return true;
        },
        "There is not enough memory to read the labels.");
    if (!read.Done()) {
        ReportLoadFailure(read.messages);
        return;
    }
    if (TInputForm* settings = windows_->Latest<TInputForm>()) {
        settings->ShowState();
    }
    FollowRenames();
}

void TForm1::ShowWorkspaceIn(TInputForm& settings)
{
    const Workspace& workspace = *records_.Workspace;
    const int columns = workspace.samples.ColumnsRead;
    std::vector<std::string> periods;
    int current = 0;
    if (workspace.dynamic) {
        for (const Period& period : workspace.dynamic->layout.periods)
            periods.push_back(period.label);
        current = workspace.dynamic->period;
        settings.SetTitle(QStringLiteral("Information input on %1 individuals present in %2.")
                              .arg(columns)
                              .arg(FromModelText(workspace.dynamic->Label())));
    } else {
        settings.SetTitle(QStringLiteral("Information input on %1 individuals.").arg(columns));
    }
    settings.SetFocalFixed(FromModelText(FocalFixedReason(workspace)));
    settings.SetDiagnostics(workspace);
    settings.SetPeriods(periods, current);
}

void TForm1::ChoosePeriod(int period)
{
    const WorkspacePtr current = records_.Workspace;
    if (current == nullptr || !current->dynamic || current->dynamic->period == period) {
        return;
    }
    std::optional<WorkspacePtr> sliced =
        LongWork->Busy() ? std::nullopt
                         : RunLoadStep<WorkspacePtr>([&](const WorkControl& control) {
                               return SlicePeriod(*current, period, {}, &control);
                           });
    if (!sliced) {
        // The choosers go back to the period the workspace still holds.
        for (TInputForm* settings : windows_->All<TInputForm>()) {
            ShowWorkspaceIn(*settings);
        }
        return;
    }
    // As after a load: the windows of the other period are older, but the
    // Settings windows, which follow the new individuals where they are.
    records_.Workspace = std::move(*sliced);
    windows_->BeginLoad();
    SetUpSettingsAfterLoad(records_.Settings, *records_.Workspace);
    for (TInputForm* settings : windows_->All<TInputForm>()) {
        windows_->Shows(*settings, windows_->CurrentLoad());
        ShowWorkspaceIn(*settings);
        settings->ShowState();
    }
    ShowDiagnosticsOfLoad();
    windows_->MarkOlderWindows();
}

void TForm1::FollowRenames()
{
    const WorkspacePtr& workspace = records_.Workspace;
    DiagnosticsWindow* diagnostics = windows_->Latest<DiagnosticsWindow>();
    if (diagnostics != nullptr && workspace != nullptr && diagnostics->Shown() == workspace.get()) {
        diagnostics->ShowNames(NamesOfColumns(*workspace, records_.Settings));
    }
    if (HierarchyWindow* hierarchy = windows_->Latest<HierarchyWindow>()) {
        hierarchy->FollowNames(workspace.get(), CopyAnalysisSettings(records_.Settings));
    }
    if (records_.LatestAnalysis == nullptr || analysedWorkspace_ != workspace) {
        return;
    }
    if (const auto now = IndividualsNowOf(*records_.LatestAnalysis, records_.Settings)) {
        analysisViews_.FollowNames(now->names, *windows_);
        if (!latestExplorer_.isNull() && !windows_->IsOlder(*latestExplorer_)) {
            latestExplorer_->ShowLabels(now->labels);
        }
    }
}

} // namespace tallymere
