// The commands of the "Results" menu and the User Guide: each opens (or
// brings to the front) one window through the child windows' registry,
// which makes, fills, adds and marks it the one way for every kind.

#include "common/Errors.h"
#include "dialogs/UserDialogs.h"
#include "fit/DynamicFitReading.h"
#include "fit/Effects.h"
#include "hierarchy/BayesianSteepness.h"
#include "input/ContestTable.h"
#include "shell/BackgroundTask.h"
#include "shell/ChildWindows.h"
#include "shell/Coda1.h"
#include "shell/Icons.h"
#include "shell/ModelText.h"
#include "timeline/Presence.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "windows/LabelMaker.h"
#include "windows/PredictorsWindow.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/StrengthsWindow.h"
#include "windows/TimelineWindow.h"
#include "windows/UserGuideWindow.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace tallymere
{
namespace
{

const std::string kRankMapsOutOfMemory =
    "There is not enough memory to work out the rank probabilities.";
const std::string kStrengthsOutOfMemory = "There is not enough memory to work out the strengths.";
const std::string kDiagnosticsOutOfMemory = "There is not enough memory to show the diagnostics.";
const std::string kTimelineOutOfMemory = "There is not enough memory to work out the Elo ratings.";
const std::string kDynamicTimelineOutOfMemory =
    "There is not enough memory to work out the strengths over time.";

// The contest table of the dynamic fit in `folder`, for the Elo ratings
// drawn over its strengths: none when fit.json names none that can be read
// as a dated table (the strengths are shown without them).
std::shared_ptr<const ContestTable> DynamicFitContests(const std::filesystem::path& folder)
{
    // Only a Refusal turns into "no table"; other exceptions, such as std::bad_alloc, go on to the
    // caller.
    try {
        const std::optional<std::filesystem::path> file = FittedContestTableOf(folder);
        if (!file)
            return nullptr;
        auto table = std::make_shared<const ContestTable>(ReadContestTableFile(*file));
        if (!table->dated || table->sequence.empty())
            return nullptr;
        return table;
    } catch (const Refusal&) {
        return nullptr;
    }
}
const std::string kPredictorsOutOfMemory =
    "There is not enough memory to show the effects of the predictors.";

QString DiagnosticsWindowTitle(const Workspace& workspace)
{
    const int individuals = workspace.names.empty() ? workspace.samples.ColumnsRead
                                                    : static_cast<int>(workspace.names.size());
    return AnalysisViews::Title(QStringLiteral("Diagnostics"),
                                AnalysisViews::DataTitle(workspace, individuals));
}

QAction* ResultAction(QObject* owner, const QString& caption, const QIcon& icon, const QString& tip)
{
    auto* action = new QAction(icon, caption, owner);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    action->setEnabled(false);
    return action;
}

} // namespace

// Needs CommandsToolBar to exist already. The order of the calls sets the layout: User Guide goes
// on the menu bar just before Results, and the list in the loop gives the order of the commands in
// both the menu and the tool bar.
void TForm1::CreateResultsMenu()
{
    // The menu bar would show an icon in place of the caption: the bar's
    // item has none, its button on the tool bar has the icon.
    UserGuide1 = new QAction(QStringLiteral("User &Guide"), this);
    // Only this action gets the key. Were UserGuideTool1 given the same shortcut, Qt would treat
    // it as ambiguous and F1 would trigger neither.
    UserGuide1->setShortcut(QKeySequence::HelpContents);
    UserGuide1->setToolTip(
        QStringLiteral("User Guide (F1): how to use Tallymere, at the window in front"));
    UserGuide1->setStatusTip(UserGuide1->toolTip());
    UserGuideTool1 = new QAction(DrawnGuideIcon(), QStringLiteral("User Guide"), this);
    UserGuideTool1->setToolTip(UserGuide1->toolTip());
    UserGuideTool1->setStatusTip(UserGuide1->toolTip());
    RankProbabilities1 = ResultAction(
        this, QStringLiteral("&Rank Probabilities"), DrawnHeatMapIcon(),
        QStringLiteral("Rank Probabilities: rank and pairwise probabilities of the latest "
                       "analysis"));
    Strengths1 = ResultAction(
        this, QStringLiteral("&Strengths"), DrawnStrengthsIcon(),
        QStringLiteral("Strengths: each individual's posterior strength with its 50% and 95% "
                       "intervals"));
    Hierarchy1 = ResultAction(
        this, QStringLiteral("&Hierarchy"), DrawnStaircaseIcon(),
        QStringLiteral("Hierarchy: how steep the hierarchy is in the draws, and for a fitted "
                       "contest table its steepness, linearity and transitivity"));
    Diagnostics1 = ResultAction(
        this, QStringLiteral("&Diagnostics"), DrawnDiagnosticsIcon(),
        QStringLiteral("Diagnostics: R-hat and ESS of every variable, with its trace and rank "
                       "plots"));
    Predictors1 =
        ResultAction(this, QStringLiteral("&Predictors"), DrawnPredictorsIcon(),
                     QStringLiteral("Predictors: the effects of the traits of the latest fit with "
                                    "predictors"));

    Timeline1 = ResultAction(
        this, QStringLiteral("&Timeline"), DrawnTimelineIcon(),
        QStringLiteral("Timeline: every individual's Elo rating over time, for a fitted contest "
                       "table with dates"));

    menuBar()->addAction(UserGuide1);
    ResultsMenu = menuBar()->addMenu(QStringLiteral("&Results"));
    for (QAction* action :
         {RankProbabilities1, Strengths1, Hierarchy1, Diagnostics1, Predictors1, Timeline1}) {
        ResultsMenu->addAction(action);
        CommandsToolBar->addAction(action);
    }
    connect(UserGuide1, &QAction::triggered, this, &TForm1::UserGuide1Click);
    connect(UserGuideTool1, &QAction::triggered, this, &TForm1::UserGuide1Click);
    connect(RankProbabilities1, &QAction::triggered, this, &TForm1::RankProbabilities1Click);
    connect(Strengths1, &QAction::triggered, this, &TForm1::Strengths1Click);
    connect(Hierarchy1, &QAction::triggered, this, &TForm1::Hierarchy1Click);
    connect(Diagnostics1, &QAction::triggered, this, &TForm1::Diagnostics1Click);
    connect(Predictors1, &QAction::triggered, this, &TForm1::Predictors1Click);
    connect(Timeline1, &QAction::triggered, this, &TForm1::Timeline1Click);
}

void TForm1::UserGuide1Click()
{
    // Null before the first use and again once the window has been deleted; otherwise the same
    // guide window is used again.
    if (userGuide_.isNull()) {
        userGuide_ = new UserGuideWindow(this);
    }
    // The section of the child in front; the guide's start without one.
    const QMdiSubWindow* front = MdiArea->currentSubWindow();
    userGuide_->ShowSection(GuideSectionOf(front == nullptr ? nullptr : front->widget()));
    userGuide_->show();
    userGuide_->raise();
    userGuide_->activateWindow();
}

UserGuideWindow* TForm1::LatestUserGuide() const
{
    return userGuide_;
}

void TForm1::RankProbabilities1Click()
{
    const std::shared_ptr<const AnalysisResult> result = records_.LatestAnalysis;
    if (result == nullptr) {
        return;
    }
    // The pattern of the result commands: ShowOrRaise takes what the window should be showing now,
    // a maker for a new window, a filler that returns whether it succeeded, and the text for lack
    // of memory. The filler captures locals by reference, so it is only good during this call and
    // must not be kept for later.
    RankProbabilitiesWindow* window = windows_->ShowOrRaise<RankProbabilitiesWindow>(
        windows_->CurrentAnalysis(), [this] { return new RankProbabilitiesWindow(dialogs_); },
        [&](RankProbabilitiesWindow& shown) {
            shown.ShowAnalysis(*result);
            return true;
        },
        kRankMapsOutOfMemory);
    // Without a window there is nothing to add to the analysis views or to mark with the current
    // analysis.
    if (window != nullptr) {
        analysisViews_.Add(window, latestData_);
        windows_->Shows(*window, windows_->CurrentAnalysis());
    }
}

void TForm1::Strengths1Click()
{
    const std::shared_ptr<const AnalysisResult> result = records_.LatestAnalysis;
    if (result == nullptr) {
        return;
    }
    // The window gets a function rather than a workspace: it reads analysedWorkspace_ each time it
    // is called, so it sees the workspace of that moment, not the one at the window's making.
    StrengthsWindow* window = windows_->ShowOrRaise<StrengthsWindow>(
        windows_->CurrentAnalysis(),
        [this] { return new StrengthsWindow(dialogs_, [this] { return analysedWorkspace_; }); },
        [&](StrengthsWindow& shown) {
            shown.ShowAnalysis(*result);
            return true;
        },
        kStrengthsOutOfMemory);
    if (window != nullptr) {
        analysisViews_.Add(window, latestData_);
        windows_->Shows(*window, windows_->CurrentAnalysis());
    }
}

// Refills the Hierarchy window that is already open, without going through ShowOrRaise, and
// returns false if its subject could not be opened. Expects such a window to exist: the pointer is
// used straight away.
bool TForm1::ShowHierarchyOf(const AnalysisSettings& settings)
{
    HierarchyWindow* hierarchy = windows_->Latest<HierarchyWindow>();
    // The outcome's messages are not shown; the caller learns of a failure from the return value
    // alone.
    const Outcome<bool> shown = Attempt(
        [&] { return hierarchy->Open(HierarchySubjectOf(records_.Workspace, settings)); }, "");
    if (!shown.Done() || !*shown.value) {
        return false;
    }
    // Marked with the current load only after success, so a window that kept its old subject keeps
    // its old mark.
    windows_->Shows(*hierarchy, windows_->CurrentLoad());
    return true;
}

void TForm1::Hierarchy1Click()
{
    if (records_.Workspace == nullptr || LongWork->Busy()) {
        return;
    }
    const AnalysisSettings settings = CopyAnalysisSettings(records_.Settings);
    // Its subject is the Settings of now as well as the data: asked again
    // each time.
    windows_->ShowOrRaise<HierarchyWindow>(
        windows_->CurrentLoad(), [this] { return new HierarchyWindow(dialogs_, *LongWork); },
        [&](HierarchyWindow& shown) {
            // Open may refuse the subject, and its answer is passed on to ShowOrRaise; the other
            // fillers here return true.
            return shown.Open(HierarchySubjectOf(records_.Workspace, settings));
        },
        std::string(kSteepnessOutOfMemory), ChildWindows::Refill::Always);
}

// One Predictors window: a later fit with predictors shows its effects in
// the same window, titled with the fit's data as the analysis windows are.
void TForm1::OpenPredictorsWindow(const FitRecord& fit)
{
    // `fit` must have a design and belong to records_.Workspace: its terms are read without a
    // test, and the title combines that workspace's data with the fit's number of names.
    const Workspace& workspace = *records_.Workspace;
    windows_->ShowOrRaise<PredictorsWindow>(
        windows_->CurrentLoad(), [this] { return new PredictorsWindow(dialogs_); },
        [&](PredictorsWindow& shown) {
            shown.SetEffects(EffectsOfFit(fit.result, fit.design->terms));
            const int individuals = static_cast<int>(fit.names.size());
            shown.setWindowTitle(AnalysisViews::Title(
                QStringLiteral("Predictors"), AnalysisViews::DataTitle(workspace, individuals)));
            return true;
        },
        kPredictorsOutOfMemory);
}

void TForm1::Predictors1Click()
{
    const WorkspacePtr workspace = records_.Workspace;
    // Tested in this order because each step relies on the one before: a workspace, then a fit in
    // it, then a design, which a fit need not have.
    if (workspace == nullptr || !workspace->source.IsFit() || !workspace->source.fit->design) {
        return;
    }
    OpenPredictorsWindow(*workspace->source.fit);
}

// True for a fit whose contest table has dates and at least one contest. IsFit() comes first,
// since source.fit is only followed for a fit.
bool HasDatedContests(const WorkspaceSource& source)
{
    return source.IsFit() && source.fit->contests != nullptr && source.fit->contests->dated &&
           !source.fit->contests->sequence.empty();
}

// Finds the folder of a dynamic fit from the first loaded file: "runs/a/x.csv" gives "runs/a". The
// folder counts only if it holds kPeriodsFile; a source that is itself a fit, or one without
// files, gives nothing.
std::optional<std::filesystem::path> DynamicFitFolderOf(const WorkspaceSource& source)
{
    if (source.IsFit() || source.files.empty()) {
        return std::nullopt;
    }
    std::filesystem::path folder = source.files.front().parent_path();
    // A bare file name such as "x.csv" has an empty parent, so the current folder is named
    // outright.
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    // The overload with an error code does not throw for a folder that can't be read; such an
    // error counts as no periods file.
    if (!std::filesystem::exists(folder / kPeriodsFile, error)) {
        return std::nullopt;
    }
    return folder;
}

void TForm1::Timeline1Click()
{
    const WorkspacePtr workspace = records_.Workspace;
    if (workspace == nullptr) {
        return;
    }
    // The two kinds can't both apply: a dynamic fit's folder is given only for a source that is
    // not a fit, and dated contests only for one that is. With neither, the command does nothing.
    if (const std::optional<std::filesystem::path> folder = DynamicFitFolderOf(workspace->source)) {
        ShowDynamicTimeline(*workspace, *folder);
        return;
    }
    if (!HasDatedContests(workspace->source)) {
        return;
    }
    const std::shared_ptr<const ContestTable> contests = workspace->source.fit->contests;
    windows_->ShowOrRaise<TimelineWindow>(
        windows_->CurrentLoad(), [this] { return new TimelineWindow(dialogs_, LongWork); },
        [&](TimelineWindow& shown) {
            shown.SetSequence(contests, EveryonePresent(*contests));
            shown.setWindowTitle(AnalysisViews::Title(
                TimelineWindow::KindName(),
                AnalysisViews::DataTitle(*workspace, contests->Individuals())));
            return true;
        },
        kTimelineOutOfMemory);
}

// The Timeline of a dynamic fit: its folder read again whole (the load took
// only the family analysed) as long work, the Elo ratings of its table
// offered over it.
void TForm1::ShowDynamicTimeline(const Workspace& workspace, const std::filesystem::path& folder)
{
    if (LongWork->Busy()) {
        return;
    }
    std::optional<DynamicFitRead> fit;
    std::shared_ptr<const ContestTable> contests;
    const Outcome<bool> read = Attempt(
        [&] {
            return LongWork->Run([&](WorkControl& control) {
                fit = ReadDynamicFitIn(folder, &control);
                // Read within the same job, after the fit. A table that is refused comes back as
                // null and doesn't spoil the fit's own strengths.
                contests = DynamicFitContests(folder);
            });
        },
        kDynamicTimelineOutOfMemory);
    // Failed and cancelled reads both leave here, before a window is opened or an open one is
    // changed.
    if (!read.Done() || !*read.value || !fit) {
        ReportLoadFailure(read.messages);
        return;
    }
    // Moved, not copied, out of `fit`, whose strengths must not be read after this; the filler
    // below uses the shared object instead.
    auto strengths = std::make_shared<const DynamicStrengths>(std::move(fit->strengths));
    windows_->ShowOrRaise<TimelineWindow>(
        windows_->CurrentLoad(), [this] { return new TimelineWindow(dialogs_, LongWork); },
        [&](TimelineWindow& shown) {
            const int individuals = strengths->Individuals();
            shown.SetDynamicFit(strengths, contests);
            shown.setWindowTitle(AnalysisViews::Title(
                TimelineWindow::KindName(), AnalysisViews::DataTitle(workspace, individuals)));
            return true;
        },
        kDynamicTimelineOutOfMemory);
}

void TForm1::Diagnostics1Click()
{
    const WorkspacePtr workspace = records_.Workspace;
    if (workspace == nullptr) {
        return;
    }
    windows_->ShowOrRaise<DiagnosticsWindow>(
        windows_->CurrentLoad(), [this] { return new DiagnosticsWindow(dialogs_); },
        [&](DiagnosticsWindow& shown) {
            // Compares addresses: a window already on this very workspace isn't loaded again. The
            // names are set either way, because they also depend on the Settings, which may have
            // changed since.
            if (shown.Shown() != workspace.get()) {
                shown.ShowWorkspace(workspace);
            }
            shown.ShowNames(NamesOfColumns(*workspace, records_.Settings));
            shown.setWindowTitle(DiagnosticsWindowTitle(*workspace));
            return true;
        },
        kDiagnosticsOutOfMemory);
}

// Runs after a load, once records_.Workspace is set. With a convergence warning it opens the
// Diagnostics window; without one it only refreshes a window already open.
void TForm1::ShowDiagnosticsOfLoad()
{
    Diagnostics1->setEnabled(true);
    const QString warning = FromModelText(records_.Workspace->convergenceWarning);
    // The status bar appears with the first warning; a label of its own keeps
    // the warning in place when a menu's status tip passes over it.
    if (convergenceStatus_ == nullptr && !warning.isEmpty()) {
        convergenceStatus_ = new QLabel(this);
        statusBar()->addWidget(convergenceStatus_, 1);
    }
    // Runs without a warning too, so that a load that has none wipes the text of an earlier one.
    if (convergenceStatus_ != nullptr) {
        convergenceStatus_->setText(warning);
    }
    DiagnosticsWindow* diagnostics = windows_->Latest<DiagnosticsWindow>();
    if (!warning.isEmpty()) {
        // The pointer is fetched again after this because the click may have made the first
        // Diagnostics window, or failed to make one, hence the null test.
        Diagnostics1Click();
        // Opened over the new Settings window: closing it goes back there,
        // not to whichever window the area would bring forward.
        diagnostics = windows_->Latest<DiagnosticsWindow>();
        TInputForm* settings = windows_->Latest<TInputForm>();
        if (diagnostics != nullptr && settings != nullptr) {
            windows_->ActivateOnClose(*diagnostics, *settings);
        }
        return;
    }
    // An open window follows the new data where it is, behind the Settings;
    // one that cannot stays on its older data, marked.
    if (diagnostics != nullptr) {
        const WorkspacePtr workspace = records_.Workspace;
        // Filled directly rather than through Diagnostics1Click, which would bring the window to
        // the front. Title and mark change only after success, and a failure isn't reported.
        const Outcome<bool> shown = Attempt(
            [&] {
                diagnostics->ShowWorkspace(workspace);
                diagnostics->ShowNames(NamesOfColumns(*workspace, records_.Settings));
                return true;
            },
            "");
        if (shown.Done()) {
            diagnostics->setWindowTitle(DiagnosticsWindowTitle(*workspace));
            windows_->Shows(*diagnostics, windows_->CurrentLoad());
        }
    }
}

QString TForm1::ConvergenceStatusText() const
{
    // Empty both before the first warning, when there is no label, and after a load without one.
    return convergenceStatus_ == nullptr ? QString() : convergenceStatus_->text();
}

} // namespace tallymere
