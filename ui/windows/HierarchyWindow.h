#pragma once

#include "analysis/Analysis.h"
#include "common/LinkFunction.h"
#include "hierarchy/BayesianSteepness.h"
#include "hierarchy/HierarchyMeasures.h"
#include "input/ContestTable.h"
#include "shell/WindowCommands.h"
#include "workspace/Workspace.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tallymere
{

class BackgroundTask;
class HistogramView;
class PaintedChart;
class SteepnessPlotView;
class TableChart;
class UserDialogs;

// What the Hierarchy window is shown: the posterior draws of the strengths
// and, when the draws come from a fit of a contest table, that table.
struct HierarchySubject {
    QString description; // what the draws are, for the title
    // What the views of `draws` point into; the window holds it, so the
    // views stay valid whatever the program loads meanwhile.
    std::shared_ptr<const void> owner;
    StrengthDraws draws;
    std::vector<std::string> labels; // labels[k - 1]: individual k's, the focal one's included
    Focal focal;                     // the focal choice the draws were taken under
    LinkChoice link;                 // the fit's own, or the one to start with
    std::shared_ptr<const ContestTable> contests; // null unless fitted from contests
};

// What the window shows of `workspace` under the focal choice and labels of
// `settings`: its draws (the subject holds the workspace they point into),
// the workspace's link (LinkOf, nothing chosen yet), and the contest table
// when the draws are a fit of one. Never throws but std::bad_alloc.
HierarchySubject HierarchySubjectOf(const WorkspacePtr& workspace,
                                    const AnalysisSettings& settings);

// The "Hierarchy" child window: how steep the hierarchy is in the posterior
// draws (the histogram of the posterior of steepness and the steepness
// plot, with a choice of link for draws not from a fit) and, for draws
// fitted to a contest table, the classic measures of that table with their
// randomization tests. The long work (the steepness of every draw, the
// randomizations) runs through `longWork` with its progress bar and Cancel;
// a cancel keeps what the window showed. Copy, Print and Save act on the
// tab in front, as in the Rank Probabilities window. The window keeps its
// own copy of everything it shows.
class HierarchyWindow : public QWidget, public WindowCommands
{
    Q_OBJECT
public:
    // `dialogs` and `longWork` must outlive the window. The window deletes
    // itself when closed; a close while its work runs cancels the work and
    // closes once it has stopped.
    HierarchyWindow(UserDialogs& dialogs, BackgroundTask& longWork, QWidget* parent = nullptr);

    // Works out the steepness of `subject` under its link and shows it, with
    // the classic measures of its contests (their tests not yet run). False,
    // leaving the window as it was, when the user cancelled, other long work
    // is running, or the draws give no steepness (the reason is shown).
    bool Open(HierarchySubject subject);

    // Runs the randomization tests of the classic measures with the number of
    // randomizations and the seed the window shows. False when there are no
    // contests, the seed is not a number (which is shown), or the user
    // cancelled: the p-values then stay as they were.
    bool RunTests();

    // Works the steepness out again under `link`, the user's choice (draws
    // not from a fit). False, keeping the link before, on Cancel.
    bool ChooseLink(LinkFunction link);

    // Shows the individuals under the names `settings` give (a rename in the
    // Settings) when the window shows `workspace`'s draws under the focal
    // choice of `settings`; otherwise the window keeps its names.
    void FollowNames(const Workspace* workspace, const AnalysisSettings& settings);

    const BayesianSteepness& Steepness() const { return steepness_; }
    LinkSource SteepnessLinkSource() const { return linkSource_; }
    const std::optional<HierarchyMeasures>& Measures() const { return measures_; }
    bool HasContests() const { return subject_.contests != nullptr; }

    // The chart of the tab in front, and its table as the command line
    // writes it (`hierarchy` or `steepness`, --format csv).
    const PaintedChart& CurrentChart() const;
    std::string CurrentCsv() const;

    // Commands; failures are shown through the dialogs.
    void CopyClick() override;  // the tab's table as tab-separated text, full precision
    void PrintClick() override; // the tab's chart, fitted to one page
    void SaveClick() override;  // PNG, SVG or the CSV table, as the user picks

    QString CommandTip(WindowCommand command) const override;

    QTabWidget* Tabs = nullptr;
    TableChart* MeasuresChart = nullptr;
    HistogramView* PosteriorChart = nullptr;
    SteepnessPlotView* PlotChart = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QComboBox* LinkBox = nullptr;
    QLabel* LinkNote = nullptr;
    QSpinBox* RandomizationsBox = nullptr;
    QLineEdit* SeedEdit = nullptr;
    QPushButton* RunTestsButton = nullptr;
    QLabel* TestsStatus = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MakeMeasuresPage();
    std::optional<BayesianSteepness> WorkOut(const HierarchySubject& subject, LinkFunction link);
    void SetBusy(bool busy);
    void ShowSteepness();
    void ShowMeasures(const QString& status);
    void ShowLink();
    bool MeasuresInFront() const;

    UserDialogs& dialogs_;
    BackgroundTask& longWork_;
    HierarchySubject subject_;
    BayesianSteepness steepness_;
    LinkSource linkSource_ = LinkSource::Default;
    WinMatrix matrix_;
    std::optional<HierarchyMeasures> measures_;
    bool running_ = false;
    bool closePending_ = false;
};

} // namespace tallymere
