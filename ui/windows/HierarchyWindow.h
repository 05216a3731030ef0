#pragma once

#include "analysis/Analysis.h"
#include "common/LinkFunction.h"
#include "hierarchy/BayesianSteepness.h"
#include "hierarchy/HierarchyMeasures.h"
#include "hierarchy/HierarchyShape.h"
#include "hierarchy/IsiOrder.h"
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
class QDoubleSpinBox;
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
class ShapeChart;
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
// randomization tests, their directional consistency and their I&SI orders,
// and the hierarchy's shape. The long work (the steepness and the shape of
// every draw, the randomizations, the I&SI search) runs through `longWork`
// with its progress bar and Cancel;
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

    // Works out the steepness and the shape of `subject` under its link and
    // shows them, with the classic measures of its contests (their tests not
    // yet run) and then their I&SI orders. False, leaving the window as it
    // was, when the user cancelled the steepness, other long work is
    // running, or the draws give no steepness (the reason is shown). A
    // cancelled I&SI search leaves the window open without I&SI orders.
    bool Open(HierarchySubject subject);

    // Searches the I&SI orders of the contests again, within the time limit
    // the window shows. False when there are no contests or the user
    // cancelled: the orders shown then stay as they were.
    bool FindOrders();

    // Shows the `number`th (from 1) of the I&SI orders listed.
    void ShowOrder(int number);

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
    const std::optional<IsiOrders>& Isi() const { return isi_; }
    std::optional<double> Dci() const { return dci_; }
    const HierarchyShape& Shape() const { return shape_; }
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
    ShapeChart* ShapeView = nullptr;
    QLabel* IsiSummary = nullptr;   // I, SI, and whether proven
    QLabel* IsiCount = nullptr;     // "one of N optimal orders"
    QSpinBox* IsiChooser = nullptr; // which listed order is shown
    QLabel* IsiOrderText = nullptr; // its names, strongest first
    QDoubleSpinBox* IsiSecondsBox = nullptr;
    QPushButton* FindOrdersButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MakeMeasuresPage();
    struct DrawFigures {
        BayesianSteepness steepness;
        HierarchyShape shape;
    };
    QWidget* MakeIsiControls(QWidget* page);
    std::optional<DrawFigures> WorkOut(const HierarchySubject& subject, LinkFunction link);
    std::optional<IsiOrders> SearchOrders(const WinMatrix& matrix);
    void ShowIsi(const QString& status);
    void ShowShape();
    std::string MeasuresTableCsv() const;
    bool ShapeInFront() const;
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
    std::optional<double> dci_;
    std::optional<IsiOrders> isi_;
    HierarchyShape shape_;
    bool running_ = false;
    bool closePending_ = false;
};

} // namespace tallymere
