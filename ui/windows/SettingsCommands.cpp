// "Load Labels…" of the Settings window: the names of a labels file the
// user picks become the individuals' names and labels; and every window
// that shows names follows a rename.

#include "common/Errors.h"
#include "dialogs/UserDialogs.h"
#include "shell/ChildWindows.h"
#include "shell/Coda1.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "windows/LabelMaker.h"
#include "windows/RankEditor.h"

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
