#include "shell/Coda1.h"

#include "dialogs/AboutBox.h"
#include "shell/BackgroundTask.h"
#include "shell/CopyTracking.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "shell/Icons.h"
#include "windows/LabelMaker.h"
#include "shell/ModelText.h"
#include "windows/PredictorsWindow.h"
#include "shell/Printing.h"
#include "windows/RankEditor.h"
#include "windows/RankProbabilitiesWindow.h"
#include "shell/StartPanel.h"
#include "windows/StrengthsWindow.h"
#include "windows/TextChild.h"
#include "shell/Tiling.h"
#include "shell/WindowCommands.h"
#include "dialogs/UserDialogs.h"
#include "windows/UserGuideWindow.h"
#include "analysis/RankProbabilities.h"
#include "analysis/Report.h"
#include "analysis/TableFormats.h"
#include "fit/Effects.h"
#include "fit/FitOutput.h"
#include "workspace/SettingsAfterLoad.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallymere
{
namespace
{

const QString kDelayNotice =
    QStringLiteral("  Loading and sorting data.  This may take several minutes ....");
const QString kFitNotice =
    QStringLiteral("  Fitting the model to the contests.  This may take several minutes ....");
const QKeySequence kAnalyzeShortcut(Qt::Key_F5);
const QString kAnalysisMemoryMessage =
    QStringLiteral("There is not enough memory to finish the analysis.");
const QString kRankMapsMemoryMessage =
    QStringLiteral("There is not enough memory to work out the rank probabilities.");
const QString kStrengthsMemoryMessage =
    QStringLiteral("There is not enough memory to work out the strengths.");

// The wait cursor for as long as a command keeps the event loop waiting.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// `keys` and the platform's own keys for `standard`, each once: an action
// that lists a key twice finds its own shortcut ambiguous.
QList<QKeySequence> Distinct(QList<QKeySequence> keys, QKeySequence::StandardKey standard)
{
    for (const QKeySequence& key : QKeySequence::keyBindings(standard)) {
        if (!keys.contains(key)) {
            keys.append(key);
        }
    }
    return keys;
}

void AddLines(TTextChild& text, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        text.AddLine(FromModelText(line));
    }
}

} // namespace

TForm1::TForm1(ProgramRecords& records, UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), records_(records), dialogs_(dialogs)
{
    setWindowTitle(QStringLiteral("Tallymere"));
    MdiArea = new QMdiArea(this);
    // A child larger than the area, or moved past its edge, stays reachable.
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    setAcceptDrops(true);

    CreateActions();
    CreateWindowListActions();
    CreateMainMenu();
    CreateToolBar();
    CreateStartPanel();
    CreateDiagnosticsCommand();
    About = new TAbout(this);
    LongWork = new BackgroundTask(*this);
    connect(LongWork, &BackgroundTask::Started, this,
            [this] { SetCommandsEnabledWhileBusy(true); });
    connect(LongWork, &BackgroundTask::Finished, this,
            [this] { SetCommandsEnabledWhileBusy(false); });
    resize(669, 526 + menuBar()->sizeHint().height() + ToolBar1->sizeHint().height());
    move(292, 146);

    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TForm1::ChildActivated);
    UpdateWindowActions();
}

TForm1::~TForm1()
{
    // The child windows go first, while this window can still hear of it.
    delete MdiArea;
    MdiArea = nullptr;
}

void TForm1::CreateActions()
{
    // The mnemonic is the step's number, so the captions read as before.
    File1 = new QAction(QStringLiteral("(&1) Load Coda File"), this);
    File1->setShortcut(QKeySequence::Open);
    Analyze1 = new QAction(QStringLiteral("(&2) Analyze"), this);
    Analyze1->setShortcut(kAnalyzeShortcut);
    Analyze1->setEnabled(false);
    N4Print1 = new QAction(QStringLiteral("(&3) Print"), this);
    N4Print1->setShortcut(QKeySequence::Print);
    N4Print1->setEnabled(false);
    N5Help1 = new QAction(QStringLiteral("(&5) Help"), this);
    N5Help1->setShortcut(QKeySequence::HelpContents);
    // A menu bar shows no shortcuts beside its own commands; their tips do.
    for (QAction* action : {File1, Analyze1, N4Print1, N5Help1}) {
        const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->iconText(), shortcut));
        action->setStatusTip(action->toolTip());
    }
    RankProbabilities1 = new QAction(QStringLiteral("Rank Probabilities"), this);
    RankProbabilities1->setIcon(DrawnHeatMapIcon());
    RankProbabilities1->setToolTip(QStringLiteral(
        "Rank Probabilities: rank and pairwise probabilities of the latest analysis"));
    RankProbabilities1->setEnabled(false);
    Strengths1 = new QAction(QStringLiteral("Strengths"), this);
    Strengths1->setIcon(DrawnStrengthsIcon());
    Strengths1->setToolTip(QStringLiteral(
        "Strengths: each individual's posterior strength with its 50% and 95% intervals"));
    Strengths1->setEnabled(false);
    Hierarchy1 = new QAction(QStringLiteral("Hierarchy"), this);
    Hierarchy1->setIcon(DrawnStaircaseIcon());
    Hierarchy1->setToolTip(QStringLiteral(
        "Hierarchy: how steep the hierarchy is in the draws, and for a fitted contest table "
        "its steepness, linearity and transitivity"));
    Hierarchy1->setEnabled(false);
    SaveDraws1 = new QAction(QStringLiteral("Save draws…"), this);
    SaveDraws1->setToolTip(
        QStringLiteral("Save draws: write the fit's draws as a CODA index and chain files"));
    SaveDraws1->setEnabled(false);
    UserGuide1 = new QAction(QStringLiteral("User &Guide"), this);
    UserGuide1->setToolTip(QStringLiteral("User Guide: how to use Tallymere, read offline"));
    ExportReport1 = new QAction(QStringLiteral("Export Report…"), this);
    ExportReport1->setToolTip(QStringLiteral(
        "Export Report: write the latest analysis as one HTML file to share and print"));
    ExportReport1->setEnabled(false);

    EditCopy1 = new QAction(QStringLiteral("&Copy"), this);
    EditCopy1->setShortcut(QKeySequence::Copy);
    EditCopy1->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"), DrawnCopyIcon()));
    // Copy and "(3) Print" reach the child window in front through its
    // window commands; Copy keeps copying a selected text first. The child
    // is kept as it comes to the front, so that the tracker never asks the
    // window area while the area is being torn down.
    const auto activeChild = std::make_shared<QPointer<QWidget>>();
    copyTracker_ = new CopyTracker(*EditCopy1, this, [activeChild] { return activeChild->data(); });
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this, activeChild] {
        const QMdiSubWindow* current = MdiArea->currentSubWindow();
        *activeChild = current == nullptr ? nullptr : current->widget();
        copyTracker_->Refresh();
        if (records_.LatestAnalysis == nullptr) {
            N4Print1->setEnabled(OffersCommand(*activeChild, WindowCommand::Print));
        }
    });
    WindowCascade1 = new QAction(QStringLiteral("&Cascade"), this);
    WindowCascade1->setIcon(DrawnCascadeIcon());
    WindowTileHorizontal1 = new QAction(QStringLiteral("Tile &Horizontally"), this);
    WindowTileHorizontal1->setIcon(DrawnTileOneAboveOtherIcon());
    WindowTileVertical1 = new QAction(QStringLiteral("Tile Vertically"), this);
    WindowTileVertical1->setIcon(DrawnTileSideBySideIcon());

    connect(File1, &QAction::triggered, this, &TForm1::File1Click);
    connect(Analyze1, &QAction::triggered, this, &TForm1::Analyze1Click);
    connect(N4Print1, &QAction::triggered, this, &TForm1::N4Print1Click);
    connect(N5Help1, &QAction::triggered, this, &TForm1::N5Help1Click);
    connect(RankProbabilities1, &QAction::triggered, this, &TForm1::RankProbabilities1Click);
    connect(Strengths1, &QAction::triggered, this, &TForm1::Strengths1Click);
    connect(Hierarchy1, &QAction::triggered, this, &TForm1::Hierarchy1Click);
    connect(SaveDraws1, &QAction::triggered, this, &TForm1::SaveDraws1Click);
    connect(UserGuide1, &QAction::triggered, this, &TForm1::UserGuide1Click);
    connect(ExportReport1, &QAction::triggered, this, &TForm1::ExportReport1Click);
    connect(EditCopy1, &QAction::triggered, copyTracker_, &CopyTracker::CopySelection);
    connect(WindowCascade1, &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    connect(WindowTileHorizontal1, &QAction::triggered, this, &TForm1::TileOneAboveOther);
    connect(WindowTileVertical1, &QAction::triggered, this, &TForm1::TileSideBySide);
}

void TForm1::CreateMainMenu()
{
    QMenuBar* bar = menuBar();
    bar->addAction(File1);
    bar->addAction(Analyze1);
    bar->addAction(N4Print1);
    N4Window1 = bar->addMenu(QStringLiteral("(&4) Window"));
    N4Window1->addAction(WindowCascade1);
    N4Window1->addAction(WindowTileHorizontal1);
    N4Window1->addAction(WindowTileVertical1);
    N4Window1->menuAction()->setEnabled(false);
    bar->addAction(N5Help1);
    bar->addAction(UserGuide1);
    bar->addAction(RankProbabilities1);
    bar->addAction(Strengths1);
    bar->addAction(Hierarchy1);
    bar->addAction(SaveDraws1);
    bar->addAction(ExportReport1);
    connect(N4Window1, &QMenu::aboutToShow, this, &TForm1::N4Window1Popup);
    connect(N4Window1, &QMenu::aboutToShow, this, &TForm1::ListOpenWindows);
}

void TForm1::CreateToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("Tools"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setEnabled(false);
    ToolBar1->addAction(EditCopy1);
    ToolBar1->addSeparator();
    ToolBar1->addAction(WindowCascade1);
    ToolBar1->addAction(WindowTileHorizontal1);
    ToolBar1->addAction(WindowTileVertical1);
    ToolBar1->addSeparator();
    ToolBar1->addAction(RankProbabilities1);
    ToolBar1->addAction(Strengths1);
    ToolBar1->addAction(Hierarchy1);

    DelayLabel = new QLabel(kDelayNotice, ToolBar1);
    QFont font = DelayLabel->font();
    font.setBold(true);
    font.setPointSize(12);
    DelayLabel->setFont(font);
    // A tool bar too narrow for the notice would fold it away out of sight.
    const int widthWithNotice = ToolBar1->sizeHint().width() + DelayLabel->sizeHint().width() +
                                2 * ToolBar1->layout()->spacing();
    delayLabelAction_ = ToolBar1->addWidget(DelayLabel);
    delayLabelAction_->setVisible(false);
    ToolBar1->setMinimumWidth(widthWithNotice);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownBefore_ || event->spontaneous()) {
        return;
    }
    shownBefore_ = true;
    // Asked once the window is on the screen, from the event loop, so that
    // the disclaimer appears over the finished main window.
    QMetaObject::invokeMethod(this, &TForm1::FormShow, Qt::QueuedConnection);
}

void TForm1::FormShow()
{
    if (!dialogs_.RunDisclaimer()) {
        close();
        return;
    }
    if (!filesToLoadAtStart_.isEmpty()) {
        LoadFiles(std::exchange(filesToLoadAtStart_, QStringList()));
    }
}

void TForm1::SetFilesToLoadAtStart(const QStringList& fileNames)
{
    filesToLoadAtStart_ = fileNames;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window must outlive the work it waits for: stop the work, and
    // close once it has ended.
    if (LongWork->Busy()) {
        event->ignore();
        connect(LongWork, &BackgroundTask::Finished, this, &QWidget::close,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        LongWork->Cancel();
        return;
    }
    QMainWindow::closeEvent(event);
}

namespace
{

// The local files among the dropped items, in the order dropped; empty when
// there is none.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LongWork->Busy() && !DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList fileNames = DroppedFiles(event->mimeData());
    if (fileNames.isEmpty() || LongWork->Busy()) {
        return;
    }
    event->acceptProposedAction();
    // Loaded once the drop is over, so that the source of the drag is not
    // kept waiting for the load.
    QMetaObject::invokeMethod(
        this, [this, fileNames] { LoadFiles(fileNames); }, Qt::QueuedConnection);
}

void TForm1::File1Click()
{
    Open1Click();
}

void TForm1::Open1Click()
{
    // Cancelling leaves the samples of the last successful load in place, so
    // that "(2) Analyze" keeps working on them.
    const QStringList fileNames = dialogs_.ChooseFilesToOpen(this);
    if (fileNames.isEmpty()) {
        return;
    }
    LoadFiles(fileNames);
}

void TForm1::LoadFiles(const QStringList& fileNames)
{
    if (fileNames.isEmpty() || LongWork->Busy() || !LoadIntoWorkspace(fileNames)) {
        return;
    }
    // What the analysis windows show is of the data just replaced.
    analysisViews_.MarkOlder();
    if (!hierarchy_.isNull()) {
        AnalysisViews::MarkWindowOlder(*hierarchy_);
    }
    if (!latestPredictors_.isNull()) {
        AnalysisViews::MarkWindowOlder(*latestPredictors_);
    }
    SetUpSettingsAfterLoad(records_.Settings, *records_.Workspace);
    OpenSettingsWindow();
    const WorkspaceSource& source = records_.Workspace->source;
    if (source.IsFit() && source.fit->design) {
        OpenPredictorsWindow(*source.fit);
    }
    Analyze1->setEnabled(true);
    Hierarchy1->setEnabled(true);
    SaveDraws1->setEnabled(source.IsFit());
    ShowDiagnosticsOfLoad();
}

// One long job runs at a time: the commands that start one wait while
// another runs (the event loop keeps turning then, so they could otherwise
// be chosen). What a job reads is its own snapshot either way.
void TForm1::SetCommandsEnabledWhileBusy(bool busy)
{
    if (busy) {
        analyzeWasEnabled_ = Analyze1->isEnabled();
    }
    File1->setEnabled(!busy);
    Analyze1->setEnabled(!busy && analyzeWasEnabled_);
    setAcceptDrops(!busy);
}

void TForm1::Analyze1Click()
{
    if (records_.Workspace == nullptr || !AgreedToUnnamedIndividual() || !AgreedToSharedLabels()) {
        return;
    }
    const WaitCursor waiting;
    try {
        RunAnalysis();
    } catch (const std::bad_alloc&) {
        dialogs_.ShowError(this, kAnalysisMemoryMessage);
    }
}

void TForm1::RunAnalysis()
{
    // The analysis runs first, so that a Cancel leaves every window as it
    // was; the windows change only once its result is in. It reads its own
    // snapshot of the workspace and of the settings.
    std::shared_ptr<const AnalysisResult> result;
    const WorkspacePtr workspace = records_.Workspace;
    const AnalysisSettings settings = CopyAnalysisSettings(records_.Settings);
    const bool completed = LongWork->Run([&](WorkControl& control) {
        WalkTuning tuning;
        tuning.control = &control;
        result = Analyze(workspace->samples, settings, tuning);
    });
    if (!completed) {
        return;
    }
    TTextChild& report = AnalysisWindowForReport();
    ShowAnalysisIn(report, std::move(result));
    AddLines(report, SummaryLines(*records_.LatestAnalysis));
    latestData_ = AnalysisViews::DataTitle(*workspace, records_.LatestAnalysis->individualCount);
    analysedWorkspace_ = workspace;
    ExportReport1->setEnabled(true);
    if (!analysisViews_.Follow(*records_.LatestAnalysis, latestData_)) {
        dialogs_.ShowError(this, kRankMapsMemoryMessage);
    }
    const QString warning = FromModelText(workspace->convergenceWarning);
    AnalysisViews::ShowWarningLine(report, warning);
    analysisViews_.ShowWarning(warning);
    // The Hierarchy window follows too, under the Settings the analysis
    // took; a cancel leaves it on its older data, marked.
    if (!hierarchy_.isNull() && !ShowHierarchyOf(settings)) {
        AnalysisViews::MarkWindowOlder(*hierarchy_);
    }
    N4Print1->setEnabled(true);
    N4Window1->menuAction()->setEnabled(true);
    RankProbabilities1->setEnabled(true);
    Strengths1->setEnabled(true);
}

// The user asks for a report below the last one by leaving the latest
// Analysis window active; any other child window in front means a new one.
TTextChild& TForm1::AnalysisWindowForReport()
{
    if (IsActiveChild(latestAnalysis_)) {
        MdiArea->setActiveSubWindow(MdiArea->currentSubWindow());
        return *latestAnalysis_;
    }
    TTextChild* window = CreateAnalysisWindow();
    window->ClearText();
    return *window;
}

void TForm1::AnalyzeInto(TTextChild& report)
{
    // The focal choice and labels are copied: the Settings may change
    // afterwards without touching this report or its explorer.
    ShowAnalysisIn(report,
                   Analyze(records_.Workspace->samples, CopyAnalysisSettings(records_.Settings)));
}

void TForm1::ShowAnalysisIn(TTextChild& report, std::shared_ptr<const AnalysisResult> result)
{
    records_.LatestAnalysis = std::move(result);
    const std::string separator = QLocale().decimalPoint().toStdString();
    AddLines(report, RankingLines(*records_.LatestAnalysis, separator));
    report.NoteIndividualCount(records_.LatestAnalysis->individualCount);
    if (IsActiveChild(latestExplorer_)) {
        MdiArea->setActiveSubWindow(MdiArea->currentSubWindow());
        // Its rows describe the previous result: start it over as a new
        // explorer would start.
        CreateExplorer(records_.Explorer);
    } else {
        CreateRankChild();
    }
    DisplayRankEditor();
}

TRankForm* TForm1::CreateRankChild()
{
    auto* explorer = new TRankForm(records_.Explorer);
    // The frame would shrink the window to its controls' minimum; the grid
    // is meant to show a score of rows without scrolling.
    const QSize clientSize = explorer->size();
    QMdiSubWindow* frame = AddChild(explorer);
    frame->resize(frame->size() - explorer->size() + clientSize);
    KeepInsideView(frame);
    latestExplorer_ = explorer;
    return explorer;
}

void TForm1::DisplayRankEditor()
{
    if (latestExplorer_.isNull()) {
        return;
    }
    TRankForm& explorer = *latestExplorer_;
    const std::shared_ptr<const AnalysisResult>& result = records_.LatestAnalysis;
    const int individuals = result == nullptr ? 0 : result->individualCount;
    explorer.SetResult(result);
    explorer.SetColumns(2);
    explorer.SetRows(individuals + 1);
    for (int i = 1; i <= individuals; ++i) {
        explorer.SetLabel(i, FromModelText(result->labels[static_cast<std::size_t>(i)]));
    }
    explorer.FillFromRankList();
}

// The current subwindow stays current while a menu or dialog has the focus,
// which is when the commands ask.
bool TForm1::IsActiveChild(const QWidget* child) const
{
    const QMdiSubWindow* current = MdiArea->currentSubWindow();
    return child != nullptr && current != nullptr && current->widget() == child;
}

void TForm1::N4Print1Click()
{
    // A result window in front prints what it shows; the report's own
    // windows (Analysis, Settings, explorer), or none, print the latest
    // report as ever.
    const QMdiSubWindow* current = MdiArea->currentSubWindow();
    QWidget* active = current == nullptr ? nullptr : current->widget();
    if (qobject_cast<TTextChild*>(active) == nullptr &&
        RunWindowCommand(active, WindowCommand::Print)) {
        return;
    }
    PrintThroughDialog(
        dialogs_, this,
        [this]() -> std::optional<QStringList> {
            if (latestAnalysis_.isNull()) {
                return std::nullopt;
            }
            return latestAnalysis_->Lines();
        },
        ReportFont());
}

void TForm1::N5Help1Click()
{
    About->exec();
}

void TForm1::UserGuide1Click()
{
    if (userGuide_.isNull()) {
        userGuide_ = new UserGuideWindow(this);
    }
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
    if (QWidget* open = analysisViews_.Find(RankProbabilitiesWindow::KindName())) {
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(open->parentWidget()));
        return;
    }
    auto* window = new RankProbabilitiesWindow(dialogs_);
    try {
        const WaitCursor waiting;
        window->ShowAnalysis(*result);
    } catch (const std::bad_alloc&) {
        delete window;
        dialogs_.ShowError(this, kRankMapsMemoryMessage);
        return;
    }
    const QSize clientSize = window->size();
    QMdiSubWindow* frame = AddChild(window);
    frame->resize(frame->size() - window->size() + clientSize);
    KeepInsideView(frame);
    analysisViews_.Add(window, latestData_);
}

void TForm1::Strengths1Click()
{
    const std::shared_ptr<const AnalysisResult> result = records_.LatestAnalysis;
    if (result == nullptr) {
        return;
    }
    if (QWidget* open = analysisViews_.Find(StrengthsWindow::KindName())) {
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(open->parentWidget()));
        return;
    }
    auto* window = new StrengthsWindow(dialogs_, [this] { return analysedWorkspace_; });
    try {
        const WaitCursor waiting;
        window->ShowAnalysis(*result);
    } catch (const std::bad_alloc&) {
        delete window;
        dialogs_.ShowError(this, kStrengthsMemoryMessage);
        return;
    }
    const QSize clientSize = window->size();
    QMdiSubWindow* frame = AddChild(window);
    frame->resize(frame->size() - window->size() + clientSize);
    KeepInsideView(frame);
    analysisViews_.Add(window, latestData_);
}

bool TForm1::ShowHierarchyOf(const AnalysisSettings& settings)
{
    try {
        return hierarchy_->Open(HierarchySubjectOf(records_.Workspace, settings));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void TForm1::Hierarchy1Click()
{
    if (records_.Workspace == nullptr || LongWork->Busy()) {
        return;
    }
    HierarchySubject subject;
    try {
        subject = HierarchySubjectOf(records_.Workspace, CopyAnalysisSettings(records_.Settings));
    } catch (const std::bad_alloc&) {
        dialogs_.ShowError(this, FromModelText(std::string(kSteepnessOutOfMemory)));
        return;
    }
    if (!hierarchy_.isNull()) {
        if (hierarchy_->Open(std::move(subject))) {
            MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(hierarchy_->parentWidget()));
        }
        return;
    }
    auto* window = new HierarchyWindow(dialogs_, *LongWork);
    if (!window->Open(std::move(subject))) {
        delete window;
        return;
    }
    const QSize clientSize = window->size();
    QMdiSubWindow* frame = AddChild(window);
    frame->resize(frame->size() - window->size() + clientSize);
    KeepInsideView(frame);
    hierarchy_ = window;
}

HierarchyWindow* TForm1::LatestHierarchy() const
{
    return hierarchy_;
}

RankProbabilitiesWindow* TForm1::LatestRankProbabilities() const
{
    return qobject_cast<RankProbabilitiesWindow*>(analysisViews_.Find(RankProbabilitiesWindow::KindName()));
}

StrengthsWindow* TForm1::LatestStrengths() const
{
    return qobject_cast<StrengthsWindow*>(analysisViews_.Find(StrengthsWindow::KindName()));
}

PredictorsWindow* TForm1::LatestPredictors() const
{
    return latestPredictors_;
}

TTextChild* TForm1::CreateAnalysisWindow()
{
    auto* window = new TTextChild(dialogs_);
    connect(window, &TTextChild::RankProbabilitiesRequested, this,
            &TForm1::RankProbabilities1Click);
    QMdiSubWindow* frame = AddChild(window);
    frame->resize(592, 368);
    KeepInsideView(frame);
    latestAnalysis_ = window;
    return window;
}

TInputForm* TForm1::LatestSettingsWindow() const
{
    return latestSettings_;
}

TTextChild* TForm1::LatestAnalysisWindow() const
{
    return latestAnalysis_;
}

TRankForm* TForm1::LatestExplorer() const
{
    return latestExplorer_;
}

void TForm1::TileSideBySide()
{
    TileChildren(*MdiArea, Qt::Horizontal);
}

void TForm1::TileOneAboveOther()
{
    TileChildren(*MdiArea, Qt::Vertical);
}

bool TForm1::DelayNoticeShown() const
{
    return delayLabelAction_->isVisible();
}

QString TForm1::DelayNoticeShownText() const
{
    return DelayLabel->text();
}

QString TForm1::DelayNoticeText()
{
    return kDelayNotice;
}

void TForm1::ShowDelayNotice(const QString& text)
{
    DelayLabel->setText(text);
    delayLabelAction_->setVisible(true);
    // The load runs to its end without returning to the event loop, so the
    // tool bar is laid out and the notice painted here and now.
    QCoreApplication::sendPostedEvents(ToolBar1, QEvent::LayoutRequest);
    DelayLabel->repaint();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm1::HideDelayNotice()
{
    QGuiApplication::restoreOverrideCursor();
    delayLabelAction_->setVisible(false);
    DelayLabel->setText(kDelayNotice);
}

template <typename T, typename Step>
std::optional<T> TForm1::RunLoadStep(const Step& step, const QString& notice)
{
    ShowDelayNotice(notice);
    Outcome<T> outcome;
    const bool completed = LongWork->Run([&](WorkControl& control) { outcome = step(control); });
    HideDelayNotice();
    if (!completed || outcome.cancelled) {
        return std::nullopt;
    }
    if (!outcome.Done()) {
        ReportLoadFailure(outcome.messages);
        return std::nullopt;
    }
    return std::move(outcome.value);
}

// The files are read, and the chosen draws settled, off the UI thread; the
// questions in between are asked on it. The records change only at the
// end, so a Cancel or a failure at any step leaves the workspace and the
// analysis as they were.
bool TForm1::LoadIntoWorkspace(const QStringList& fileNames)
{
    std::vector<std::filesystem::path> paths;
    for (const QString& name : fileNames) {
        paths.emplace_back(QFile::encodeName(name).toStdString());
    }
    std::optional<InputFiles> input = RunLoadStep<InputFiles>(
        [&](const WorkControl& control) { return ReadInput(paths, &control); });
    if (!input) {
        return false;
    }
    std::optional<WorkspacePtr> settled =
        input->IsContestTable() ? FitContestTable(*input) : SettleChosenSamples(std::move(*input));
    if (!settled) {
        return false;
    }
    records_.Workspace = std::move(*settled);
    return true;
}

std::optional<WorkspacePtr> TForm1::SettleChosenSamples(InputFiles&& input)
{
    DrawSelection selection;
    if (input.OffersChoice()) {
        selection = input.ProposedSelection();
        if (!dialogs_.ChooseSamples(this, input.Families(), input.ChainCount(), selection)) {
            return std::nullopt;
        }
    }
    return RunLoadStep<WorkspacePtr>([&](const WorkControl& control) {
        return SettleSamples(std::move(input), selection, {}, &control);
    });
}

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
        kFitNotice);
}

// One Predictors window: a later fit with predictors shows its effects in
// the same window, titled with the fit's data as the analysis windows are.
void TForm1::OpenPredictorsWindow(const FitRecord& fit)
{
    const bool reused = !latestPredictors_.isNull();
    PredictorsWindow* window = reused ? latestPredictors_.data() : new PredictorsWindow(dialogs_);
    try {
        const WaitCursor waiting;
        window->SetEffects(EffectsOfFit(fit.result, fit.design->terms));
    } catch (const std::bad_alloc&) {
        if (reused) {
            AnalysisViews::MarkWindowOlder(*window);
        } else {
            delete window;
        }
        dialogs_.ShowError(this, QStringLiteral("There is not enough memory to show the effects "
                                                "of the predictors."));
        return;
    }
    const int individuals = static_cast<int>(fit.names.size());
    window->setWindowTitle(
        AnalysisViews::Title(QStringLiteral("Predictors"),
                             AnalysisViews::DataTitle(*records_.Workspace, individuals), false));
    if (reused) {
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        return;
    }
    const QSize clientSize = window->size();
    QMdiSubWindow* frame = AddChild(window);
    frame->resize(frame->size() - window->size() + clientSize);
    KeepInsideView(frame);
    latestPredictors_ = window;
}

bool TForm1::AgreedToUnnamedIndividual()
{
    const SettingsState& state = records_.Settings;
    if (!FocalAddsUnnamedIndividual(state)) {
        return true;
    }
    return dialogs_.Confirm(
        this, QStringLiteral("Focal Individual"),
        QStringLiteral("Names are known for %1 individuals, but the model with a focal individual "
                       "makes %2: individual %2 has no name of its own, and every name from "
                       "individual %3 on stands one place off the column it was given for.\n\n"
                       "Analyze anyway?")
            .arg(state.NamedIndividuals)
            .arg(state.RowsShown)
            .arg(state.FocalIndividual));
}

bool TForm1::AgreedToSharedLabels()
{
    const SettingsState& state = records_.Settings;
    const std::vector<std::vector<int>> groups = IndividualsSharingLabels(state);
    if (groups.empty()) {
        return true;
    }
    QStringList lines;
    for (const std::vector<int>& group : groups) {
        QStringList individuals;
        for (int individual : group) {
            individuals << QStringLiteral("%1 (%2)")
                               .arg(individual)
                               .arg(FromModelText(GetName(state, individual)));
        }
        lines << QStringLiteral("\"%1\": %2")
                     .arg(FromModelText(GetLabel(state, group.front())),
                          individuals.join(QStringLiteral(", ")));
    }
    return dialogs_.Confirm(
        this, QStringLiteral("Same Labels"),
        QStringLiteral("These individuals print the same label, so the report and the explorer "
                       "cannot tell them apart:\n\n%1\n\nAnalyze anyway?")
            .arg(lines.join(QLatin1Char('\n'))));
}

void TForm1::LoadLabels1Click()
{
    const QString file = dialogs_.ChooseFileToOpen(this);
    if (file.isEmpty()) {
        return;
    }
    try {
        SetNamesFromFile(records_.Settings, QFile::encodeName(file).toStdString());
    } catch (const Refusal& refusal) {
        dialogs_.ShowError(this, FromModelText(refusal.what()));
        return;
    } catch (const std::bad_alloc&) {
        dialogs_.ShowError(this, QStringLiteral("There is not enough memory to read the labels."));
        return;
    }
    if (!latestSettings_.isNull()) {
        latestSettings_->ShowState();
    }
    FollowRenames();
}

void TForm1::FollowRenames()
{
    const WorkspacePtr& workspace = records_.Workspace;
    if (!diagnostics_.isNull() && workspace != nullptr &&
        diagnostics_->Shown() == workspace.get()) {
        diagnostics_->ShowNames(NamesOfColumns(*workspace, records_.Settings));
    }
    if (!hierarchy_.isNull()) {
        hierarchy_->FollowNames(workspace.get(), CopyAnalysisSettings(records_.Settings));
    }
    if (records_.LatestAnalysis == nullptr || analysedWorkspace_ != workspace) {
        return;
    }
    if (const auto now = IndividualsNowOf(*records_.LatestAnalysis, records_.Settings)) {
        analysisViews_.FollowNames(now->names);
        if (!latestExplorer_.isNull()) {
            latestExplorer_->ShowLabels(now->labels);
        }
    }
}

namespace
{

QString Listed(const std::vector<std::string>& files)
{
    QStringList names;
    for (const std::string& file : files) {
        names << FromModelText(file);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

void TForm1::SaveDraws1Click()
{
    const WorkspacePtr workspace = records_.Workspace;
    if (workspace == nullptr || !workspace->source.IsFit()) {
        return;
    }
    const FitRecord& fit = *workspace->source.fit;
    const QString folder = dialogs_.ChooseFolder(this, QStringLiteral("Save Draws"));
    if (folder.isEmpty()) {
        return;
    }
    const std::filesystem::path dir = QFile::encodeName(folder).toStdString();
    const int chains = static_cast<int>(fit.result.chains.size());
    const std::vector<std::string> present =
        FitDrawFilesPresent(dir, chains, fit.design.has_value());
    if (!present.empty() &&
        !dialogs_.Confirm(
            this, QStringLiteral("Save Draws"),
            QStringLiteral("%1 already holds %2.\n\nReplace them?").arg(folder, Listed(present)))) {
        return;
    }
    try {
        const WaitCursor waiting;
        WriteFitFiles(dir, fit.result, *workspace->source.provenance, fit.names);
    } catch (const std::runtime_error& error) {
        dialogs_.ShowError(this, FromModelText(error.what()));
        return;
    } catch (const std::bad_alloc&) {
        dialogs_.ShowError(this, QStringLiteral("There is not enough memory to save the draws."));
        return;
    }
    dialogs_.ShowInformation(
        this, QStringLiteral("Save Draws"),
        QStringLiteral("Wrote %1 in %2.")
            .arg(Listed(FitDrawFiles(chains, fit.design.has_value())), folder));
}

void TForm1::ReportLoadFailure(const std::vector<std::string>& messages)
{
    for (const std::string& message : messages) {
        dialogs_.ShowError(this, FromModelText(message));
    }
}

void TForm1::OpenSettingsWindow()
{
    auto* settings = new TInputForm(records_.Settings);
    connect(settings->LoadLabelsButton, &QPushButton::clicked, this, &TForm1::LoadLabels1Click);
    connect(settings->DiagnosticsButton, &QPushButton::clicked, this, &TForm1::Diagnostics1Click);
    connect(settings, &TInputForm::SettingsEdited, this, &TForm1::FollowRenames);
    QMdiSubWindow* frame = AddChild(settings);
    latestSettings_ = settings;
    const QSize area = MdiArea->viewport()->size();
    settings->SetSize(area.height(), area.width());
    const Workspace& workspace = *records_.Workspace;
    const int columns = workspace.samples.ColumnsRead;
    settings->SetTitle(QStringLiteral("Information input on %1 individuals.").arg(columns));
    settings->SetFocalFixed(FromModelText(FocalFixedReason(workspace)));
    settings->SetDiagnostics(workspace);
    KeepInsideView(frame);
}

// The area places a new child where the last one ended, which can leave it
// partly out of sight; pull it back in along each axis, and a child larger
// than the area shrinks to it (its contents scroll or shrink with it).
void TForm1::KeepInsideView(QMdiSubWindow* frame) const
{
    const QSize view = MdiArea->viewport()->size();
    if (view.isEmpty()) {
        return;
    }
    const QSize size = frame->size().boundedTo(view);
    const auto pullIn = [](int start, int length, int room) {
        return std::clamp(start, 0, room - length);
    };
    frame->setGeometry(pullIn(frame->x(), size.width(), view.width()),
                       pullIn(frame->y(), size.height(), view.height()), size.width(),
                       size.height());
}

QMdiSubWindow* TForm1::AddChild(QWidget* child)
{
    child->setAttribute(Qt::WA_DeleteOnClose);
    copyTracker_->Watch(*child);
    QMdiSubWindow* frame = MdiArea->addSubWindow(child);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // The frame is still listed while it is being destroyed; look once the
    // event loop has moved on.
    connect(frame, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &TForm1::UpdateWindowActions); });
    frame->show();
    KeepInsideView(frame);
    MdiArea->setActiveSubWindow(frame);
    UpdateWindowActions();
    return frame;
}

void TForm1::ChildActivated(QMdiSubWindow* frame)
{
    UpdateWindowActions();
    if (frame == nullptr) {
        return;
    }
    // Another Settings window may have changed the settings in the meantime.
    if (auto* settings = qobject_cast<TInputForm*>(frame->widget())) {
        settings->ShowState();
    }
}

void TForm1::UpdateWindowActions()
{
    const bool childrenOpen = MdiArea != nullptr && !MdiArea->subWindowList().isEmpty();
    for (QAction* action : {WindowCascade1, WindowTileHorizontal1, WindowTileVertical1,
                            WindowCloseAll1, WindowNext1, WindowPrevious1}) {
        action->setEnabled(childrenOpen);
    }
    if (!startPanel_.isNull()) {
        startPanel_->setVisible(!childrenOpen);
    }
}

void TForm1::N4Window1Popup()
{
    if (N4Window1->menuAction()->isEnabled()) {
        TileSideBySide();
    }
}

// Both buttons start the load of "(1) Load Coda File": the load tells a
// table of contests from sample files by their contents and asks for the
// fit's settings when it is one.
void TForm1::CreateStartPanel()
{
    startPanel_ = new StartPanel(MdiArea);
    connect(startPanel_->OpenSamplesButton, &QPushButton::clicked, this, &TForm1::File1Click);
    connect(startPanel_->FitTableButton, &QPushButton::clicked, this, &TForm1::File1Click);
    // The buttons wait, as the command does, while long work runs.
    connect(File1, &QAction::changed, startPanel_, [this] {
        startPanel_->OpenSamplesButton->setEnabled(File1->isEnabled());
        startPanel_->FitTableButton->setEnabled(File1->isEnabled());
    });
}

StartPanel* TForm1::ShownStartPanel() const
{
    return startPanel_;
}

void TForm1::CreateWindowListActions()
{
    WindowCloseAll1 = new QAction(QStringLiteral("Close &All"), this);
    connect(WindowCloseAll1, &QAction::triggered, MdiArea, &QMdiArea::closeAllSubWindows);
    // Added to the main window itself, so that the keys work wherever the
    // focus is inside it, a child's grid or text box included.
    WindowNext1 = new QAction(QStringLiteral("Next Window"), this);
    WindowNext1->setShortcuts(
        Distinct({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, QKeySequence::NextChild));
    connect(WindowNext1, &QAction::triggered, MdiArea, &QMdiArea::activateNextSubWindow);
    WindowPrevious1 = new QAction(QStringLiteral("Previous Window"), this);
    WindowPrevious1->setShortcuts(Distinct({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
                                           QKeySequence::PreviousChild));
    connect(WindowPrevious1, &QAction::triggered, MdiArea, &QMdiArea::activatePreviousSubWindow);
    addAction(WindowNext1);
    addAction(WindowPrevious1);
}

// Rebuilt each time the menu opens, after the tiling that opening does, so
// that it lists the windows open now.
void TForm1::ListOpenWindows()
{
    for (QAction* item : std::exchange(windowListItems_, {})) {
        N4Window1->removeAction(item);
        if (item != WindowCloseAll1) {
            delete item;
        }
    }
    windowListItems_.append(N4Window1->addSeparator());
    const QList<QMdiSubWindow*> frames = MdiArea->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype index = 0; index < frames.size(); ++index) {
        QMdiSubWindow* frame = frames[index];
        QAction* item =
            N4Window1->addAction(WindowListText(static_cast<int>(index) + 1, frame->windowTitle()));
        item->setCheckable(true);
        item->setChecked(frame == MdiArea->currentSubWindow());
        connect(item, &QAction::triggered, this, [this, chosen = QPointer<QMdiSubWindow>(frame)] {
            if (!chosen.isNull()) {
                MdiArea->setActiveSubWindow(chosen);
            }
        });
        windowListItems_.append(item);
    }
    N4Window1->addAction(WindowCloseAll1);
    windowListItems_.append(WindowCloseAll1);
}

namespace
{

QString DiagnosticsTitle(const Workspace& workspace)
{
    const int individuals = workspace.names.empty() ? workspace.samples.ColumnsRead
                                                    : static_cast<int>(workspace.names.size());
    return AnalysisViews::Title(QStringLiteral("Diagnostics"),
                                AnalysisViews::DataTitle(workspace, individuals), false);
}

} // namespace

void TForm1::CreateDiagnosticsCommand()
{
    Diagnostics1 = new QAction(QStringLiteral("Diagnostics"), this);
    Diagnostics1->setToolTip(QStringLiteral(
        "Diagnostics: R-hat and ESS of every variable, with its trace and rank plots"));
    Diagnostics1->setEnabled(false);
    menuBar()->addAction(Diagnostics1);
    connect(Diagnostics1, &QAction::triggered, this, &TForm1::Diagnostics1Click);
}

void TForm1::Diagnostics1Click()
{
    const WorkspacePtr workspace = records_.Workspace;
    if (workspace == nullptr) {
        return;
    }
    const bool reused = !diagnostics_.isNull();
    DiagnosticsWindow* window = reused ? diagnostics_.data() : new DiagnosticsWindow(dialogs_);
    try {
        const WaitCursor waiting;
        if (window->Shown() != workspace.get()) {
            window->ShowWorkspace(workspace);
        }
        window->ShowNames(NamesOfColumns(*workspace, records_.Settings));
    } catch (const std::bad_alloc&) {
        if (!reused) {
            delete window;
        }
        dialogs_.ShowError(this, QStringLiteral("There is not enough memory to show the "
                                                "diagnostics."));
        return;
    }
    window->setWindowTitle(DiagnosticsTitle(*workspace));
    if (reused) {
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        return;
    }
    const QSize clientSize = window->size();
    QMdiSubWindow* frame = AddChild(window);
    // Its natural size, but no larger than the area shows.
    frame->resize(
        (frame->size() - window->size() + clientSize).boundedTo(MdiArea->viewport()->size()));
    KeepInsideView(frame);
    diagnostics_ = window;
}

DiagnosticsWindow* TForm1::LatestDiagnostics() const
{
    return diagnostics_;
}

QString TForm1::ConvergenceStatusText() const
{
    return convergenceStatus_ == nullptr ? QString() : convergenceStatus_->text();
}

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
    if (convergenceStatus_ != nullptr) {
        convergenceStatus_->setText(warning);
    }
    if (!warning.isEmpty()) {
        Diagnostics1Click();
        return;
    }
    // An open window follows the new data where it is, behind the Settings.
    if (!diagnostics_.isNull()) {
        try {
            diagnostics_->ShowWorkspace(records_.Workspace);
            diagnostics_->ShowNames(NamesOfColumns(*records_.Workspace, records_.Settings));
            diagnostics_->setWindowTitle(DiagnosticsTitle(*records_.Workspace));
        } catch (const std::bad_alloc&) {
            AnalysisViews::MarkWindowOlder(*diagnostics_);
        }
    }
}

} // namespace tallymere
