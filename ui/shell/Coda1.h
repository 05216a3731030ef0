#pragma once

#include "shell/AnalysisViews.h"
#include "shell/ChildWindows.h"
#include "analysis/Analysis.h"
#include "workspace/Loading.h"
#include "workspace/ProgramRecords.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QShowEvent;
class QToolBar;

namespace tallymere
{

class BackgroundTask;
class CopyTracker;
class TAbout;
class DiagnosticsWindow;
class TInputForm;
class HierarchyWindow;
class RankProbabilitiesWindow;
class StrengthsWindow;
class PredictorsWindow;
class TRankForm;
class StartPanel;
class TTextChild;
class UserGuideWindow;
class UserDialogs;

// The main window: the frame of the child windows, the numbered menu that
// leads the user through the work, the tool bar with the delay notice, and
// the five commands of that menu (Coda1.cpp). The other commands live
// beside what they open: the result windows' in shell/ResultCommands.cpp,
// Save Draws and Export Report in shell/ExportCommands.cpp, Load Labels in
// windows/SettingsCommands.cpp, the fit of a contest table in
// dialogs/FitCommand.cpp.
// Whether `source` is a fit of a contest table with dates, which the
// Timeline window shows.
bool HasDatedContests(const WorkspaceSource& source);
// The folder of the dynamic fit whose draws `source` loaded (its folder
// holds periods.csv), which the Timeline window shows; none otherwise.
std::optional<std::filesystem::path> DynamicFitFolderOf(const WorkspaceSource& source);

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // `records` and `dialogs` must outlive the window.
    TForm1(ProgramRecords& records, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Menu commands. Each runs to its end; failures are shown to the user
    // through the dialogs and end the command.
    void File1Click();
    void Open1Click();
    // The load of "(1) Load Coda File" once `fileNames` have been chosen;
    // also what dropped files and files named on the command line do.
    // Does nothing while long work runs.
    void LoadFiles(const QStringList& fileNames);
    // Loads `fileNames` as soon as the user has accepted the disclaimer.
    void SetFilesToLoadAtStart(const QStringList& fileNames);
    void Analyze1Click();
    void N4Print1Click();
    void N5Help1Click();

    // The other commands, defined beside what they open (see above).
    // "User Guide" (F1): shows the guide window (made on first use) in
    // front, at the section of the child window in front (GuideSectionOf),
    // or at its start when no child is.
    void UserGuide1Click();
    // The guide window, once "User Guide" has made it (a window of its own,
    // not a child).
    UserGuideWindow* LatestUserGuide() const;
    // Brings up the "Rank Probabilities" window on the latest analysis: the
    // one open, or a new one (one per kind, see AnalysisViews). Does nothing
    // before the first analysis.
    void RankProbabilities1Click();
    // Brings up the "Strengths" window on the latest analysis, as
    // RankProbabilities1Click does the Rank Probabilities window.
    void Strengths1Click();
    // Shows the "Hierarchy" window on the draws of the current workspace
    // under the current focal choice and labels: the one Hierarchy window,
    // opened anew or brought to the front. Does nothing before the first
    // load, while long work runs, or when its work was cancelled or refused
    // (the window then shows what it showed before).
    void Hierarchy1Click();
    // "Save Draws…": writes the fit's draws (FitOutput's index, chain and
    // individuals files) into a folder the user chooses. Does nothing unless
    // the samples came from a fit; a failure is shown to the user.
    void SaveDraws1Click();
    // "Export Report…": writes the shareable HTML report (report/HtmlReport.h)
    // of the latest analysis and the workspace it analysed to a file the
    // user chooses. Its figures are worked out through LongWork (a cancel
    // writes nothing); a file that cannot be written is shown to the user.
    // Does nothing before the first analysis or while long work runs.
    void ExportReport1Click();
    // "Predictors": brings up the Predictors window of the current
    // workspace's fit with predictors. Does nothing for other data.
    void Predictors1Click();
    // "Timeline": brings up the Timeline window of the current workspace's
    // dated contest table, or of the dynamic fit whose draws were loaded.
    // Does nothing for other data.
    void Timeline1Click();
    // "Load Labels…" of the Settings window: the names of a labels file the
    // user picks become the individuals' names and labels; a refused file
    // is shown to the user and changes nothing.
    void LoadLabels1Click();
    // The period chooser of the Settings window, for a dynamic fit's draws:
    // the workspace becomes that period's slice (SlicePeriod), as a load
    // would replace it, and the Settings hold its individuals; "(2) Analyze"
    // then analyses it. A refused slice is shown and changes nothing.
    void ChoosePeriod(int period);

    // The analysis step of "(2) Analyze": analyses the samples of the
    // current workspace (there must be one) with the current Settings, appends the ranking (without
    // the summary) to `report`, then loads the Posterior Explorer with the new result. The latest
    // explorer is reused (and reloaded) only while it is the active child window; otherwise a new
    // one opens. Throws std::bad_alloc when memory runs out (the report and the explorer are then
    // unchanged).
    void AnalyzeInto(TTextChild& report);
    // The rest of AnalyzeInto once `result` is in: makes it the latest
    // analysis, appends its ranking to `report` and loads the explorer.
    void ShowAnalysisIn(TTextChild& report, std::shared_ptr<const AnalysisResult> result);
    // Opens a new Posterior Explorer inside the frame on the shared explorer
    // state (which it resets) and makes it the latest one. The frame owns it.
    TRankForm* CreateRankChild();
    // Loads the latest explorer, if it is still open, with the result of the
    // latest analysis. Never fails.
    void DisplayRankEditor();

    // Opens a new, empty-but-for-its-placeholder Analysis window inside the
    // frame and makes it the latest one. The frame owns it.
    TTextChild* CreateAnalysisWindow();
    // "Diagnostics": brings up the Diagnostics window on the current
    // workspace, the one open or a new one. Does nothing before the first
    // load. After a load or fit whose checks fail it opens by itself.
    void Diagnostics1Click();
    // What the status bar says of the current workspace's convergence: its
    // warning, kept until the next load; empty when there is none.
    QString ConvergenceStatusText() const;

    // The child windows, each with the data it shows: Windows().Latest<
    // TInputForm>() is the latest Settings window still open, null when
    // none is.
    const ChildWindows& Windows() const { return *windows_; }

    // The two window layouts the framework lacks: children side by side
    // (the columns fill the area) and children one above the other.
    void TileSideBySide();
    void TileOneAboveOther();

    bool DelayNoticeShown() const;
    // The notice shown while long work runs: the load's, or a fit's own.
    QString DelayNoticeShownText() const;
    // The load's delay notice, as the tool bar shows it.
    static QString DelayNoticeText();

    // Runs the loads, fits and analyses off the user-interface thread, with
    // the progress bar and Cancel; owned by this window.
    BackgroundTask* LongWork = nullptr;

    // Menu items, tool bar and frame, named as the user's commands are.
    QAction* File1 = nullptr;
    QAction* Analyze1 = nullptr;
    QAction* N4Print1 = nullptr;
    QMenu* N4Window1 = nullptr;
    QAction* N5Help1 = nullptr;
    // After the numbered items, menus with words, each command also on the
    // tool bar after the original buttons, with its icon and tooltip.
    // "User Guide" (F1): on the menu bar beside "(5) Help", which keeps
    // showing the About box.
    QAction* UserGuide1 = nullptr;
    // Its button on the tool bar (the menu bar's item has no icon).
    QAction* UserGuideTool1 = nullptr;
    // "Results": Rank Probabilities and Strengths (enabled once an analysis
    // has run), Hierarchy and Diagnostics (once samples are loaded),
    // Predictors (while the samples come from a fit with predictors).
    QMenu* ResultsMenu = nullptr;
    QAction* RankProbabilities1 = nullptr;
    QAction* Strengths1 = nullptr;
    QAction* Hierarchy1 = nullptr;
    QAction* Diagnostics1 = nullptr;
    QAction* Predictors1 = nullptr;
    // Timeline (while the samples come from a fit of a dated contest table).
    QAction* Timeline1 = nullptr;
    // "Export": Save Draws… (while the samples come from a fit) and Export
    // Report… (once an analysis has run).
    QMenu* ExportMenu = nullptr;
    QAction* SaveDraws1 = nullptr;
    QAction* ExportReport1 = nullptr;
    // The actions behind the tool bar buttons and the "(4) Window" items.
    QAction* EditCopy1 = nullptr;
    QAction* WindowCascade1 = nullptr;
    QAction* WindowTileHorizontal1 = nullptr;
    QAction* WindowTileVertical1 = nullptr;
    // "Close All" at the foot of the "(4) Window" menu, below the list of
    // open windows the menu rebuilds each time it opens.
    QAction* WindowCloseAll1 = nullptr;
    // "Close Older Windows" beside it: closes the windows whose title says
    // they show older data; enabled while there is one.
    QAction* WindowCloseOlder1 = nullptr;
    // Ctrl+Tab and Ctrl+Shift+Tab: the next and the previous child window,
    // wherever the focus is inside the main window.
    QAction* WindowNext1 = nullptr;
    QAction* WindowPrevious1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    // The buttons of the commands after the numbered ones, beside ToolBar1;
    // hidden while the delay notice shows.
    QToolBar* CommandsToolBar = nullptr;
    QLabel* DelayLabel = nullptr;
    QMdiArea* MdiArea = nullptr;
    TAbout* About = nullptr;
    // The panel the empty window area shows: what to open, with a button
    // for each way in; hidden while any child window is open. Null once the
    // window area is gone.
    StartPanel* ShownStartPanel() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ShowDynamicTimeline(const Workspace& workspace, const std::filesystem::path& folder);
    void CreateActions();
    void CreateMainMenu();
    void CreateToolBar();
    void CreateStartPanel();
    void CreateResultsMenu();
    void CreateExportMenu();
    // The frame's first size and place: as designed, but inside the screen.
    void PlaceInsideScreen();
    void FormShow();

    void RunAnalysis();
    void SetCommandsEnabledWhileBusy(bool busy);
    TTextChild& AnalysisWindowForReport();
    bool IsActiveChild(const QWidget* child) const;

    void ShowDelayNotice(const QString& text);
    void HideDelayNotice();
    void ReportLoadFailure(const std::vector<std::string>& messages);
    // The load of `fileNames`: reads them, asks the user's questions and
    // makes the new workspace the current one. Returns false (the records
    // unchanged) when the user cancels or a message was shown.
    bool LoadIntoWorkspace(const QStringList& fileNames);
    // Asks which samples to analyse when `input` offers a real choice, then
    // settles them: the new workspace, or none (cancelled, or a message
    // shown).
    std::optional<WorkspacePtr> SettleChosenSamples(InputFiles&& input);
    // Asks for the fit settings, then fits the model to the contest table
    // `input` read: the new workspace, or none (cancelled, or a message
    // shown).
    std::optional<WorkspacePtr> FitContestTable(const InputFiles& input);
    // Runs one step of the load path (`step(control)` gives an Outcome<T>)
    // through LongWork with the delay notice up: its value, or none when
    // the user cancelled or its messages were shown.
    // `notice` is the delay notice shown meanwhile.
    template <typename T, typename Step>
    std::optional<T> RunLoadStep(const Step& step, const QString& notice = DelayNoticeText());

    // Whether an analysis may go ahead: asks first when the focal model
    // would add an individual without a name.
    bool AgreedToUnnamedIndividual();
    // Whether an analysis may go ahead although two individuals print the
    // same label: asks, naming them, when they do.
    bool AgreedToSharedLabels();
    // The windows that show the individuals' names take the Settings' names
    // as they are now (after a rename, a labels file, a new focal choice).
    void FollowRenames();
    // Shows the open Hierarchy window the current workspace under
    // `settings`; false when that was cancelled or memory ran out.
    bool ShowHierarchyOf(const AnalysisSettings& settings);
    // Opens the Predictors window of a fit with predictors.
    void OpenPredictorsWindow(const FitRecord& fit);
    void OpenSettingsWindow();
    // The Settings window's title, focal note, diagnostics and periods for
    // the current workspace.
    void ShowWorkspaceIn(TInputForm& settings);
    void ChildActivated(QMdiSubWindow* frame);
    void UpdateWindowActions();
    void N4Window1Popup();
    // Below the window commands of "(4) Window": a separator, one checkable
    // item per open child window (the active one checked) and "Close All".
    void ListOpenWindows();
    void CreateWindowListActions();
    // After a load: the Diagnostics window and the status bar follow the
    // new workspace, and a failing one opens the window.
    void ShowDiagnosticsOfLoad();

    ProgramRecords& records_;
    UserDialogs& dialogs_;
    QAction* delayLabelAction_ = nullptr;
    int widthWithNotice_ = 0;
    CopyTracker* copyTracker_ = nullptr;
    ChildWindows* windows_ = nullptr;
    // The latest Analysis window and explorer made, null once closed: the
    // ones "(2) Analyze" reuses while they are active and "(3) Print"
    // prints.
    QPointer<TTextChild> latestAnalysis_;
    QPointer<TRankForm> latestExplorer_;
    // The windows that follow the latest analysis, and the data it is of.
    AnalysisViews analysisViews_;
    QString latestData_;
    // The workspace whose draws the latest analysis read: the Strengths
    // window summarises them and the exported report describes them,
    // whatever was loaded since.
    WorkspacePtr analysedWorkspace_;
    QLabel* convergenceStatus_ = nullptr; // made with the first warning
    // The table of traits of the latest fit, proposed for the next one.
    QString predictorsFile_;
    bool shownBefore_ = false;
    bool analyzeWasEnabled_ = false;
    QStringList filesToLoadAtStart_;
    QPointer<StartPanel> startPanel_;
    QPointer<UserGuideWindow> userGuide_;
    // The items ListOpenWindows added last, removed when it runs again.
    QList<QAction*> windowListItems_;
};

} // namespace tallymere
