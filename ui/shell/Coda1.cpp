#include "shell/Coda1.h"

#include "dialogs/AboutBox.h"
#include "shell/BackgroundTask.h"
#include "shell/ChildWindows.h"
#include "shell/RunLoadStep.h"
#include "shell/CopyTracking.h"
#include "windows/HierarchyWindow.h"
#include "shell/Icons.h"
#include "windows/LabelMaker.h"
#include "shell/ModelText.h"
#include "shell/Printing.h"
#include "windows/RankEditor.h"
#include "shell/StartPanel.h"
#include "windows/TextChild.h"
#include "shell/Tiling.h"
#include "shell/WindowCommands.h"
#include "dialogs/UserDialogs.h"
#include "analysis/RankProbabilities.h"
#include "analysis/Report.h"
#include "analysis/TableFormats.h"
#include "common/Errors.h"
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
#include <QScreen>
#include <QShowEvent>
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
const QKeySequence kAnalyzeShortcut(Qt::Key_F5);
const std::string kAnalysisOutOfMemory = "There is not enough memory to finish the analysis.";
const QString kRankMapsOutOfMemoryMessage =
    QStringLiteral("There is not enough memory to work out the rank probabilities.");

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
    CreateResultsMenu();
    CreateExportMenu();
    CommandsToolBar->addAction(UserGuideTool1);
    CreateStartPanel();
    About = new TAbout(this);
    LongWork = new BackgroundTask(*this);
    connect(LongWork, &BackgroundTask::Started, this,
            [this] { SetCommandsEnabledWhileBusy(true); });
    connect(LongWork, &BackgroundTask::Finished, this,
            [this] { SetCommandsEnabledWhileBusy(false); });
    PlaceInsideScreen();

    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TForm1::ChildActivated);
    UpdateWindowActions();
}

void TForm1::PlaceInsideScreen()
{
    QRect wanted(292, 146, 669, 526 + menuBar()->sizeHint().height() +
                                    ToolBar1->sizeHint().height());
    const QScreen* shown = screen();
    // Wide enough for the delay notice from the start, so that the window
    // does not grow when it first shows.
    ToolBar1->setMinimumWidth(widthWithNotice_);
    wanted.setWidth(std::max(wanted.width(), minimumSizeHint().width()));
    ToolBar1->setMinimumWidth(0);
    if (shown != nullptr) {
        // Room for the window manager's frame around it, which is not known
        // before the window is shown.
        const QRect room = shown->availableGeometry().adjusted(0, 0, -8, -32);
        wanted.setSize(wanted.size().boundedTo(room.size()).expandedTo(minimumSizeHint()));
        // Pulled in from the right and bottom, but never past the top left.
        const QPoint lastTopLeft = room.topLeft() + QPoint(room.width() - wanted.width(),
                                                           room.height() - wanted.height());
        wanted.moveTopLeft(QPoint(std::max(room.left(), std::min(wanted.left(), lastTopLeft.x())),
                                  std::max(room.top(), std::min(wanted.top(), lastTopLeft.y()))));
    }
    resize(wanted.size());
    move(wanted.topLeft());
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
    // F1 belongs to User Guide, which opens at the window in front; "(5)
    // Help" keeps the About box.
    N5Help1 = new QAction(QStringLiteral("(&5) Help"), this);
    N5Help1->setToolTip(N5Help1->iconText());
    N5Help1->setStatusTip(N5Help1->toolTip());
    // A menu bar shows no shortcuts beside its own commands; their tips do.
    for (QAction* action : {File1, Analyze1, N4Print1}) {
        const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->iconText(), shortcut));
        action->setStatusTip(action->toolTip());
    }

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
    windows_ = new ChildWindows(*MdiArea, *copyTracker_, this);
    windows_->report = [this](const std::vector<std::string>& messages) {
        ReportLoadFailure(messages);
    };
    connect(windows_, &ChildWindows::Changed, this, &TForm1::UpdateWindowActions);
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
    connect(EditCopy1, &QAction::triggered, copyTracker_, &CopyTracker::CopySelection);
    connect(WindowCascade1, &QAction::triggered, this, [this] { CascadeChildren(*MdiArea); });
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

    DelayLabel = new QLabel(kDelayNotice, ToolBar1);
    QFont font = DelayLabel->font();
    font.setBold(true);
    font.setPointSize(12);
    DelayLabel->setFont(font);
    // A tool bar too narrow for the notice would fold it away out of sight:
    // while it shows, the tool bar is kept wide enough for it.
    widthWithNotice_ = ToolBar1->sizeHint().width() + DelayLabel->sizeHint().width() +
                       2 * ToolBar1->layout()->spacing();
    delayLabelAction_ = ToolBar1->addWidget(DelayLabel);
    delayLabelAction_->setVisible(false);

    // The buttons of the other commands (CreateResultsMenu,
    // CreateExportMenu): after the original ones, on the same line, and out
    // of the notice's way while it shows.
    CommandsToolBar = addToolBar(QStringLiteral("Commands"));
    CommandsToolBar->setMovable(false);
    CommandsToolBar->setFloatable(false);
    CommandsToolBar->toggleViewAction()->setEnabled(false);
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
    // Every window open until now shows the data just replaced, unless it
    // follows the new data below.
    windows_->BeginLoad();
    SetUpSettingsAfterLoad(records_.Settings, *records_.Workspace);
    OpenSettingsWindow();
    const WorkspaceSource& source = records_.Workspace->source;
    if (source.IsFit() && source.fit->design) {
        OpenPredictorsWindow(*source.fit);
    }
    Analyze1->setEnabled(true);
    Hierarchy1->setEnabled(true);
    SaveDraws1->setEnabled(source.IsFit());
    Predictors1->setEnabled(source.IsFit() && source.fit->design);
    Timeline1->setEnabled(HasDatedContests(source) || DynamicFitFolderOf(source).has_value());
    ShowDiagnosticsOfLoad();
    windows_->MarkOlderWindows();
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
    const Outcome<bool> analysed = Attempt(
        [this] {
            RunAnalysis();
            return true;
        },
        kAnalysisOutOfMemory);
    if (!analysed.Done()) {
        ReportLoadFailure(analysed.messages);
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
    if (!analysisViews_.Follow(*records_.LatestAnalysis, latestData_, *windows_,
                               windows_->CurrentAnalysis())) {
        dialogs_.ShowError(this, kRankMapsOutOfMemoryMessage);
    }
    const QString warning = FromModelText(workspace->convergenceWarning);
    AnalysisViews::ShowWarningLine(report, warning);
    analysisViews_.ShowWarning(warning);
    // The Hierarchy window follows too, under the Settings the analysis
    // took; a cancel leaves it on its older data, marked.
    if (windows_->Latest<HierarchyWindow>() != nullptr) {
        ShowHierarchyOf(settings);
    }
    windows_->MarkOlderWindows();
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
    // The report and the explorer show the new analysis; every window of an
    // earlier one that does not follow it is marked older.
    const ShownData analysis = windows_->BeginAnalysis();
    windows_->Shows(report, analysis);
    const std::string separator = QLocale().decimalPoint().toStdString();
    AddLines(report, RankingLines(*records_.LatestAnalysis, separator));
    report.NoteIndividualCount(records_.LatestAnalysis->individualCount);
    if (IsActiveChild(latestExplorer_)) {
        MdiArea->setActiveSubWindow(MdiArea->currentSubWindow());
        // Its rows describe the previous result: start it over as a new
        // explorer would start.
        CreateExplorer(records_.Explorer);
        windows_->Shows(*latestExplorer_, analysis);
    } else {
        CreateRankChild();
    }
    DisplayRankEditor();
    windows_->MarkOlderWindows();
}

TRankForm* TForm1::CreateRankChild()
{
    auto* explorer = new TRankForm(records_.Explorer);
    // The frame would shrink the window to its controls' minimum; the grid
    // is meant to show a score of rows without scrolling.
    windows_->Add(explorer, windows_->CurrentAnalysis());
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

TTextChild* TForm1::CreateAnalysisWindow()
{
    auto* window = new TTextChild(dialogs_);
    connect(window, &TTextChild::RankProbabilitiesRequested, this,
            &TForm1::RankProbabilities1Click);
    windows_->Add(window, windows_->CurrentAnalysis(), QSize(592, 368));
    latestAnalysis_ = window;
    return window;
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
    CommandsToolBar->hide();
    ToolBar1->setMinimumWidth(widthWithNotice_);
    delayLabelAction_->setVisible(true);
    // The load runs to its end without returning to the event loop, so the
    // tool bars are laid out and the notice painted here and now.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(ToolBar1, QEvent::LayoutRequest);
    DelayLabel->repaint();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm1::HideDelayNotice()
{
    QGuiApplication::restoreOverrideCursor();
    delayLabelAction_->setVisible(false);
    DelayLabel->setText(kDelayNotice);
    ToolBar1->setMinimumWidth(0);
    CommandsToolBar->show();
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
    connect(settings, &TInputForm::PeriodChosen, this, &TForm1::ChoosePeriod);
    // As large as the area lets it be (TInputForm::SetSize's rule).
    windows_->Add(settings, windows_->CurrentLoad(), MdiArea->viewport()->size() - QSize(5, 5));
    ShowWorkspaceIn(*settings);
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
    WindowCloseOlder1->setEnabled(windows_ != nullptr && windows_->AnyOlder());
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
    WindowCloseOlder1 = new QAction(QStringLiteral("Close &Older Windows"), this);
    WindowCloseOlder1->setToolTip(
        QStringLiteral("Close the windows whose title ends in \"%1\"")
            .arg(ChildWindows::OlderMark().trimmed()));
    connect(WindowCloseOlder1, &QAction::triggered, this,
            [this] { windows_->CloseOlderWindows(); });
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
        if (item != WindowCloseAll1 && item != WindowCloseOlder1) {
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
    N4Window1->addAction(WindowCloseOlder1);
    N4Window1->addAction(WindowCloseAll1);
    windowListItems_.append(WindowCloseOlder1);
    windowListItems_.append(WindowCloseAll1);
}

} // namespace tallymere
