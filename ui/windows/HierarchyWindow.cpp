/*
 * Works out how steep a dominance hierarchy is from posterior draws and shows it in tabs, with the
 * classic measures and I&SI orders when the draws come from fitted contests. The free functions at
 * the top turn results into chart content and text; the window's methods compute, store and show.
 * Open takes a subject, WorkOut derives steepness and shape from it, and the Show methods paint
 * from the stored members, so a member must be set before its Show method runs. Long work goes
 * through the shared background task, with running_ set meanwhile so that a close can wait for it.
 * A cancelled run returns before the stored results are replaced.
 */
#include "windows/HierarchyWindow.h"

#include "windows/UserGuideWindow.h"
#include "shell/BackgroundTask.h"
#include "charts/Charts.h"
#include "charts/HierarchyCharts.h"
#include "charts/ShapeChart.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "dialogs/UserDialogs.h"
#include "common/Errors.h"
#include "common/TextForm.h"
#include "fit/DominanceFit.h"
#include "hierarchy/DirectionalConsistency.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/SteepnessFormats.h"
#include "hierarchy/SteepnessPlots.h"
#include "workspace/WorkspaceLink.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

namespace tallymere
{
namespace
{

// Tab positions, which must match the order of the addTab calls in the constructor. Position 1,
// the posterior histogram, has no constant because CurrentChart falls through to it.
constexpr int kMeasuresTab = 0;
constexpr int kPlotTab = 2;
constexpr int kShapeTab = 3;
constexpr int kDefaultRandomizations = 10000;

// A missing value becomes "NA", so callers can pass optional figures such as p-values without
// testing them first.
QString Rounded(std::optional<double> value, int decimals = 4)
{
    return value ? FromModelText(FixedText(*value, 0, decimals)) : QStringLiteral("NA");
}

QString ChainsText(const BayesianSteepness& steepness)
{
    // Draws that carry no chain lengths count as a single chain: 4000 draws with an empty list
    // read "4000 draws in 1 chain".
    const std::size_t chains = steepness.chainLengths.empty() ? 1 : steepness.chainLengths.size();
    return QStringLiteral("%1 draws in %2 %3")
        .arg(steepness.perDraw.size())
        .arg(chains)
        .arg(chains == 1 ? QStringLiteral("chain") : QStringLiteral("chains"));
}

QString LinkText(const BayesianSteepness& steepness, LinkSource source)
{
    return QStringLiteral("%1 link (%2)")
        .arg(FromModelText(std::string(LinkName(steepness.link))),
             FromModelText(LinkSourceText(source)));
}

// Individuals are numbered from 1 here. One without a label, or with an empty one, is shown by its
// number: individual 3 with only two labels gives "#3".
QString LabelOf(const std::vector<std::string>& labels, int individual)
{
    // The cast comes after the subtraction, so an individual of 0 would turn into a huge index and
    // fail the bounds test below instead of reading before the first label.
    const auto index = static_cast<std::size_t>(individual - 1);
    const QString label = index < labels.size() ? FromModelText(labels[index]) : QString();
    return label.isEmpty() ? QStringLiteral("#%1").arg(individual) : label;
}

HistogramContent PosteriorContent(const BayesianSteepness& steepness, LinkSource source)
{
    const PosteriorSummary& s = steepness.steepness;
    HistogramContent content;
    content.caption = QStringLiteral("Posterior of the steepness over %1; %2")
                          .arg(ChainsText(steepness), LinkText(steepness, source));
    content.axisTitle = QStringLiteral("steepness");
    // The number of bins follows from the number of draws, not from their values.
    content.histogram = HistogramOf(steepness.perDraw, HistogramBins(steepness.perDraw.size()));
    content.mean = s.mean;
    content.low = s.low;
    content.high = s.high;
    content.notes = {QStringLiteral("Mean %1, sd %2; 95% interval %3 to %4")
                         .arg(Rounded(s.mean), Rounded(s.sd), Rounded(s.low), Rounded(s.high)),
                     QStringLiteral("Monte Carlo standard error of the mean %1, effective sample "
                                    "size %2")
                         .arg(Rounded(s.mcseMean), Rounded(s.essMean, 0))};
    return content;
}

// Labels, means and interval ends are filled in one loop in the order of plot.individuals, so
// position i in all four lists means the same individual.
SteepnessPlotContent PlotContent(const BayesianSteepness& steepness, LinkSource source,
                                 const std::vector<std::string>& labels)
{
    const SteepnessPlot plot = SteepnessPlotOf(steepness);
    SteepnessPlotContent content;
    content.caption = QStringLiteral("Summed winning probability of each individual against its "
                                     "rank (mean and 95% interval); %1")
                          .arg(LinkText(steepness, source));
    for (const int individual : plot.individuals) {
        // The numbers in plot.individuals start at 1 and are not checked here: each must lie
        // between 1 and the size of steepness.individuals.
        const WinSumSummary& sums = steepness.individuals[static_cast<std::size_t>(individual - 1)];
        content.labels.append(LabelOf(labels, individual));
        content.mean.push_back(sums.mean);
        content.low.push_back(sums.low);
        content.high.push_back(sums.high);
    }
    content.intercept = plot.intercept;
    content.slope = plot.slope;
    const PosteriorSummary& s = steepness.steepness;
    content.notes = {
        QStringLiteral("The line has the mean slope, %1: steepness %2 (95% interval "
                       "%3 to %4)")
            .arg(Rounded(plot.slope), Rounded(s.mean), Rounded(s.low), Rounded(s.high))};
    return content;
}

// Why a classic steepness can be far below the Bayesian one of the same
// animals, said where both are shown.
const QString kClassicAgainstBayesian =
    QStringLiteral("Classic measures count pairs that never met as no dominance; the Bayesian "
                   "steepness (next tabs) infers them from the model.");

// Builds the table as a heading row followed by one row per measure. The notes read the
// randomization count and seed from the result itself, so they describe the run that gave the
// p-values even if the boxes in the window have been edited since.
TableChartContent MeasuresContent(const HierarchyMeasures& measures)
{
    const DyadCounts& dyads = measures.dyads;
    TableChartContent content;
    content.caption = QStringLiteral("Steepness, linearity and triangle transitivity of the "
                                     "contests of %1 individuals")
                          .arg(measures.individuals);
    content.notes = {
        QStringLiteral("Dyads: %1 with a dominance relationship, %2 tied, %3 unknown")
            .arg(dyads.dominance)
            .arg(dyads.tied)
            .arg(dyads.unknown),
        QStringLiteral("Triangles with a relationship in every dyad: %1 transitive, %2 cyclic")
            .arg(measures.transitivity.transitive)
            .arg(measures.transitivity.cyclic),
        kClassicAgainstBayesian,
        measures.randomizations > 0 ? QStringLiteral("p-values from %1 randomizations, seed %2")
                                          .arg(measures.randomizations)
                                          .arg(measures.seed)
                                    : QStringLiteral("No randomizations: no p-values")};
    // The heading is an ordinary first row and gets its own tip below. Rows and rowTips must grow
    // together, or the tips would belong to the wrong rows.
    content.rows.push_back({QStringLiteral("measure"), QStringLiteral("value"),
                            QStringLiteral("expected"), QStringLiteral("p-value")});
    content.rowTips.append(QStringLiteral("expected: %1\np-value: %2")
                               .arg(MeasureTip("expected"), MeasureTip("p_value")));
    for (const MeasureRow& row : MeasureRows(measures)) {
        // When this gives a text, it stands in place of the rounded p-value; otherwise the number
        // is shown, or "NA" when there is none.
        const std::optional<std::string> belowBound =
            ZeroCountPValueText(row.pValue, measures.randomizations);
        content.rows.push_back(
            {QString::fromLatin1(ReadableMeasureName(row.name)), Rounded(row.value),
             Rounded(row.expected),
             belowBound ? QString::fromStdString(*belowBound) : Rounded(row.pValue)});
        content.rowTips.append(MeasureTip(row.name));
    }
    return content;
}

// The measures' table with the directional consistency as its last row (it
// has no randomization test).
TableChartContent MeasuresContentWithDci(const HierarchyMeasures& measures,
                                         std::optional<double> dci)
{
    TableChartContent content = MeasuresContent(measures);
    // The row has the same four cells as the rows above it, and its tip is appended as well to
    // keep rows and rowTips in step.
    content.rows.push_back({QStringLiteral("directional consistency (DCI)"), Rounded(dci),
                            QStringLiteral("NA"), QStringLiteral("NA")});
    content.rowTips.append(MeasureTip("dci"));
    return content;
}

// `csv` with a tab in place of each comma: for rows of numbers and fixed
// names, which hold no comma of their own.
std::string CommasToTabs(std::string csv)
{
    std::replace(csv.begin(), csv.end(), ',', '\t');
    return csv;
}

// The individuals of an order index `names` from 0, unlike those given to LabelOf, which count
// from 1. Each index must be below names.size().
QString IsiOrderNames(const std::vector<int>& order, const std::vector<std::string>& names)
{
    QStringList shown;
    for (const int individual : order)
        shown.append(FromModelText(names[static_cast<std::size_t>(individual)]));
    return shown.join(QLatin1Char(' '));
}

QString IsiSummaryText(const IsiOrders& isi)
{
    const QString costs = QStringLiteral("I = %1, SI = %2")
                              .arg(isi.cost.inconsistencies)
                              .arg(isi.cost.strength);
    if (isi.proven)
        return QStringLiteral("%1: proven optimal").arg(costs);
    return QStringLiteral("%1: not proven (no order has I below %2)")
        .arg(costs)
        .arg(isi.inconsistencyBound);
}

QString IsiCountText(const IsiOrders& isi)
{
    // Without a proof the number of optimal orders means nothing to the reader, so no count is
    // given.
    if (!isi.proven)
        return QStringLiteral("the best order found");
    const QString count = FromModelText(isi.orderCount);
    QString text = count == QStringLiteral("1")
                       ? QStringLiteral("the one optimal order")
                       : QStringLiteral("one of %1 optimal orders").arg(count);
    // The count is held as text, so the comparison is between texts. With "120" optimal orders and
    // 100 of them listed, the text ends in "(the first 100 listed)"; with 100 of each nothing is
    // added.
    if (count != QString::number(isi.orders.size()))
        text += QStringLiteral(" (the first %1 listed)").arg(isi.orders.size());
    return text;
}

// The caption and notes depend on which figures the points hold. One point with a posterior mean
// is enough for the posterior caption, and one with a contest is enough for the note on observed
// shares; a shape without points has neither.
ShapeChartContent ShapeContent(const HierarchyShape& shape)
{
    const auto any = [&](auto has) {
        return std::any_of(shape.points.begin(), shape.points.end(), has);
    };
    const bool posterior = any([](const ShapePoint& p) { return p.mean.has_value(); });
    const bool observed = any([](const ShapePoint& p) { return p.observed.contests > 0; });
    ShapeChartContent content;
    content.caption =
        posterior ? QStringLiteral("P(higher-ranked wins) by rank difference, under the "
                                   "posterior mean order")
                  : QStringLiteral("Share of contests the higher-ranked won by rank difference "
                                   "under the I&SI order");
    content.points = shape.points;
    if (posterior)
        content.notes.append(QStringLiteral("Line: posterior mean; dark band: 50%; light band: "
                                            "95% (Sanchez-Tojar, Schroeder and Farine 2018)"));
    content.notes.append(observed ? QStringLiteral("Points: the share of contests the "
                                                   "higher-ranked individual won")
                                  : QStringLiteral("No observed shares: no contest table of "
                                                   "these individuals"));
    return content;
}

// What the draws of `source` are, for the window's title: the fit of the
// table, or the files loaded.
QString DescriptionOf(const WorkspaceSource& source)
{
    QStringList files;
    for (const std::filesystem::path& file : source.files)
        files.append(FromModelText(file.filename().string()));
    // A fit of a.csv and b.csv reads "the fit of a.csv, b.csv", while loaded draws show the bare
    // file names. A fit that names no file still gets a description.
    if (source.IsFit())
        return files.isEmpty()
                   ? QStringLiteral("the fitted contests")
                   : QStringLiteral("the fit of %1").arg(files.join(QStringLiteral(", ")));
    return files.join(QStringLiteral(", "));
}

// The area takes ownership of the chart. It has no parent itself, so the caller must hand it to a
// tab or a layout.
QScrollArea* Scrolled(QWidget* chart)
{
    auto* area = new QScrollArea;
    area->setWidget(chart);
    // Lets the chart grow with the area; without it the chart would keep its own size when the
    // window is enlarged.
    area->setWidgetResizable(true);
    area->setBackgroundRole(QPalette::Base);
    return area;
}

} // namespace

HierarchySubject HierarchySubjectOf(const WorkspacePtr& workspace, const AnalysisSettings& settings)
{
    HierarchySubject subject;
    subject.description = DescriptionOf(workspace->source);
    // The draws are views into the workspace's samples, which is why the next line makes the
    // subject share ownership of the workspace.
    subject.draws = StrengthDrawsOf(workspace->samples, settings.focal);
    subject.owner = workspace;
    // Beyond the report, individuals go by their full names.
    subject.labels = settings.names.empty() ? settings.labels : settings.names;
    subject.focal = settings.focal;
    // The empty second argument says that the user has chosen no link yet.
    subject.link = LinkOf(*workspace, std::nullopt);
    // For draws that are not a fit, contests stays null. HasContests tests exactly this, and Open
    // hides the measures tab by it.
    if (workspace->source.IsFit())
        subject.contests = workspace->source.fit->contests;
    return subject;
}

HierarchyWindow::HierarchyWindow(UserDialogs& dialogs, BackgroundTask& longWork, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), longWork_(longWork)
{
    // The window must be created with new, since Qt deletes it after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Hierarchy"));
    NameGuideSection(*this, "steepness-and-linearity");

    LinkBox = new QComboBox(this);
    // Each entry carries its enum value as data. ShowLink and the handler below look links up by
    // that value, so the entries may be reordered freely.
    LinkBox->addItem(QStringLiteral("logit"), static_cast<int>(LinkFunction::Logit));
    LinkBox->addItem(QStringLiteral("probit"), static_cast<int>(LinkFunction::Probit));
    LinkBox->setToolTip(QStringLiteral("The link the draws were fitted under"));
    LinkNote = new QLabel(this);

    // The charts are made without a parent; Scrolled puts each into a scroll area that then owns
    // it.
    PosteriorChart = new HistogramView;
    PosteriorChart->setToolTip(MeasureTip("steepness"));
    PlotChart = new SteepnessPlotView;
    ShapeView = new ShapeChart;
    Tabs = new QTabWidget(this);
    Tabs->addTab(MakeMeasuresPage(), QStringLiteral("Classic measures"));
    Tabs->addTab(Scrolled(PosteriorChart), QStringLiteral("Posterior of steepness"));
    Tabs->addTab(Scrolled(PlotChart), QStringLiteral("Steepness plot"));
    Tabs->addTab(Scrolled(ShapeView), QStringLiteral("Shape"));

    auto* buttons = new QHBoxLayout;
    const CommandButtons made = AddCommandButtons(*buttons, *this, *this);
    CopyButton = made.copy;
    PrintButton = made.print;
    SaveButton = made.save;
    buttons->addSpacing(16);
    buttons->addWidget(new QLabel(QStringLiteral("Link:"), this));
    buttons->addWidget(LinkBox);
    buttons->addWidget(LinkNote);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Tabs);
    ScrollWhenSmall(*this);

    // MakeMeasuresPage has created these controls by now; connecting before the tabs are built
    // would use null pointers.
    connect(RunTestsButton, &QPushButton::clicked, this, &HierarchyWindow::RunTests);
    connect(FindOrdersButton, &QPushButton::clicked, this, &HierarchyWindow::FindOrders);
    connect(IsiChooser, &QSpinBox::valueChanged, this, &HierarchyWindow::ShowOrder);
    // The activated signal comes only from the user's choice, not from setCurrentIndex. ShowLink
    // can therefore set the box back without starting another calculation.
    connect(LinkBox, &QComboBox::activated, this, [this](int index) {
        ChooseLink(static_cast<LinkFunction>(LinkBox->itemData(index).toInt()));
    });
    // The task is shared, so the controls are disabled during work started elsewhere too, not only
    // during this window's own.
    connect(&longWork_, &BackgroundTask::Started, this, [this] { SetBusy(true); });
    connect(&longWork_, &BackgroundTask::Finished, this, [this] { SetBusy(false); });
    // The task may already have been running before the connections above were made, in which case
    // its Started signal was missed.
    SetBusy(longWork_.Busy());
    resize(760, 600);
}

QWidget* HierarchyWindow::MakeMeasuresPage()
{
    auto* page = new QWidget;
    RandomizationsBox = new QSpinBox(page);
    RandomizationsBox->setRange(0, static_cast<int>(kMaxRandomizations));
    RandomizationsBox->setGroupSeparatorShown(true);
    RandomizationsBox->setValue(kDefaultRandomizations);
    SeedEdit = new QLineEdit(page);
    SeedEdit->setToolTip(QStringLiteral("The same seed gives the same p-values"));
    RunTestsButton = new QPushButton(QStringLiteral("Run Tests"), page);
    TestsStatus = new QLabel(page);
    MeasuresChart = new TableChart;

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Randomizations:"), page));
    controls->addWidget(RandomizationsBox);
    controls->addWidget(new QLabel(QStringLiteral("Seed:"), page));
    controls->addWidget(SeedEdit);
    controls->addWidget(RunTestsButton);
    controls->addWidget(TestsStatus, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(controls);
    layout->addWidget(Scrolled(MeasuresChart), 1);
    layout->addWidget(MakeIsiControls(page));
    return page;
}

QWidget* HierarchyWindow::MakeIsiControls(QWidget* page)
{
    // "&&": a group box's title would take a lone "&" as a shortcut mark.
    auto* box = new QGroupBox(QStringLiteral("I&&SI order (de Vries 1998)"), page);
    IsiSummary = new QLabel(box);
    IsiCount = new QLabel(box);
    IsiChooser = new QSpinBox(box);
    // One fixed position until ShowIsi knows how many orders are listed.
    IsiChooser->setRange(1, 1);
    IsiChooser->setToolTip(QStringLiteral("Which of the optimal orders listed is shown"));
    IsiOrderText = new QLabel(box);
    IsiOrderText->setWordWrap(true);
    IsiOrderText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    IsiSecondsBox = new QDoubleSpinBox(box);
    IsiSecondsBox->setRange(0.0, 86400.0);
    IsiSecondsBox->setDecimals(1);
    // The box starts at the search's own default time limit, so the two cannot drift apart.
    IsiSecondsBox->setValue(IsiSettings{}.seconds);
    IsiSecondsBox->setSuffix(QStringLiteral(" s"));
    IsiSecondsBox->setToolTip(QStringLiteral("How long the exact search may take; past it the "
                                             "best order found is shown, not proven optimal"));
    FindOrdersButton = new QPushButton(QStringLiteral("Find Orders"), box);

    auto* first = new QHBoxLayout;
    first->addWidget(IsiSummary, 1);
    first->addWidget(new QLabel(QStringLiteral("Time limit:"), box));
    first->addWidget(IsiSecondsBox);
    first->addWidget(FindOrdersButton);
    auto* second = new QHBoxLayout;
    second->addWidget(IsiCount);
    second->addWidget(new QLabel(QStringLiteral("Order:"), box));
    second->addWidget(IsiChooser);
    second->addWidget(IsiOrderText, 1);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(first);
    layout->addLayout(second);
    return box;
}

// Calculates first and stores afterwards: until WorkOut succeeds only the argument is used, so a
// failure leaves the earlier subject and its charts untouched. The classic measures appear before
// the I&SI search starts, so the user has them to read while it runs.
bool HierarchyWindow::Open(HierarchySubject subject)
{
    std::optional<DrawFigures> figures = WorkOut(subject, subject.link.link);
    if (!figures)
        return false;
    // The owner moves together with the draws that point into its data. `subject` is spent from
    // here on, so the lines below read subject_.
    subject_ = std::move(subject);
    steepness_ = std::move(figures->steepness);
    shape_ = std::move(figures->shape);
    linkSource_ = subject_.link.source;
    setWindowTitle(QStringLiteral("Hierarchy: %1").arg(subject_.description));
    ShowLink();
    ShowSteepness();
    ShowShape();
    // Results of an earlier subject must go even when the new one has no contests, or Measures()
    // and Isi() would still return them.
    measures_.reset();
    dci_.reset();
    isi_.reset();
    // The tab is hidden rather than removed, so the positions of the other tabs stay as the
    // constants say.
    Tabs->setTabVisible(kMeasuresTab, HasContests());
    if (HasContests()) {
        matrix_ = WinMatrixOf(*subject_.contests);
        SeedEdit->setText(QString::number(FreshFitSeed()));
        // The measures at once; their tests take a while, on request.
        measures_ = MeasureHierarchy(matrix_, RandomizationSettings{0, 0, 0});
        dci_ = DirectionalConsistencyOf(matrix_);
        ShowMeasures(QStringLiteral("Tests not run yet."));
        // The status is visible because isi_ was reset above. After the search, the second call
        // shows the orders when there are some and its status text only when there are none.
        ShowIsi(QStringLiteral("Searching..."));
        isi_ = SearchOrders(matrix_);
        ShowIsi(QStringLiteral("Search cancelled: Find Orders searches again."));
    }
    return true;
}

// Runs the search and returns its result without touching isi_, so the caller decides whether the
// old orders are replaced.
std::optional<IsiOrders> HierarchyWindow::SearchOrders(const WinMatrix& matrix)
{
    IsiSettings settings;
    settings.seconds = IsiSecondsBox->value();
    std::optional<IsiOrders> found;
    // Marks the work as this window's own. FindOrders and RunTests refuse to start while it is
    // set, and closeEvent puts off the close, since the work writes into locals of this function.
    running_ = true;
    const bool completed = longWork_.Run(
        [&](WorkControl& control) { found = FindIsiOrders(matrix, settings, &control); });
    running_ = false;
    if (!completed)
        return std::nullopt;
    return found;
}

bool HierarchyWindow::FindOrders()
{
    if (!HasContests() || running_)
        return false;
    std::optional<IsiOrders> found = SearchOrders(matrix_);
    if (!found)
        return false;
    // Reached only after a completed search, so a cancel leaves the earlier orders both stored and
    // on screen.
    isi_ = std::move(found);
    ShowIsi({});
    return true;
}

void HierarchyWindow::ShowIsi(const QString& status)
{
    if (!isi_ || isi_->orders.empty()) {
        IsiSummary->setText(status);
        IsiCount->clear();
        IsiOrderText->clear();
        // If the chooser stood at 3, narrowing the range changes its value and calls ShowOrder,
        // which returns at once because there are no orders.
        IsiChooser->setRange(1, 1);
        IsiChooser->setEnabled(false);
        return;
    }
    IsiSummary->setText(IsiSummaryText(*isi_));
    IsiCount->setText(IsiCountText(*isi_));
    // Keeps the range and value changes from calling ShowOrder. The explicit call at the end is
    // needed in any case, as setting 1 on a chooser already at 1 sends no signal.
    const QSignalBlocker quiet(IsiChooser);
    IsiChooser->setRange(1, static_cast<int>(isi_->orders.size()));
    IsiChooser->setValue(1);
    IsiChooser->setEnabled(isi_->orders.size() > 1 && !longWork_.Busy());
    ShowOrder(1);
}

void HierarchyWindow::ShowOrder(int number)
{
    // Guards public callers and signals that arrive without orders. With 5 orders listed, numbers
    // 1 to 5 pass, and number 5 reads orders[4].
    if (!isi_ || number < 1 || static_cast<std::size_t>(number) > isi_->orders.size())
        return;
    const std::vector<int>& order = isi_->orders[static_cast<std::size_t>(number - 1)];
    // Orders exist only after Open has found contests, so the table is not null here. The names
    // come from that table, not from subject_.labels.
    IsiOrderText->setText(IsiOrderNames(order, subject_.contests->names));
}

void HierarchyWindow::ShowShape()
{
    ShapeView->SetContent(ShapeContent(shape_));
}

// Calculates steepness and then shape in one background run and returns both, leaving the stored
// figures alone. An empty result means cancelled, not started, or no steepness; Open and
// ChooseLink then keep what they had.
std::optional<HierarchyWindow::DrawFigures>
HierarchyWindow::WorkOut(const HierarchySubject& subject, LinkFunction link)
{
    // The shares observed need the contests of the draws' own individuals
    // (always so for a fit).
    std::optional<WinMatrix> contests;
    // Otherwise an individual of the draws could not be matched to a row of the table. Without a
    // match the shape is calculated with a null table.
    if (subject.contests && subject.contests->Individuals() == subject.draws.Individuals())
        contests = WinMatrixOf(*subject.contests);
    Outcome<BayesianSteepness> steepness;
    Outcome<HierarchyShape> shape;
    running_ = true;
    const bool completed = longWork_.Run([&](WorkControl& control) {
        steepness = Attempt([&] { return BayesianSteepnessOf(subject.draws, link, 0, &control); },
                            kSteepnessOutOfMemory);
        // The shape is tried only once the steepness has succeeded, so a failure is reported once
        // and no time is spent on figures that would be dropped.
        if (steepness.Done())
            shape = Attempt(
                [&] {
                    return PosteriorShapeOf(subject.draws, link, contests ? &*contests : nullptr,
                                            0, &control);
                },
                kSteepnessOutOfMemory);
    });
    running_ = false;
    // A cancel during the shape also discards a finished steepness, so the two sets of figures
    // shown belong to the same link.
    if (!completed || steepness.cancelled || shape.cancelled)
        return std::nullopt;
    // The messages are shown after the run rather than from within the work, and before the
    // success test, so they appear whether or not there is a steepness.
    for (const std::string& message : steepness.messages)
        dialogs_.ShowError(this, FromModelText(message));
    if (!steepness.Done())
        return std::nullopt;
    // Draws too few for a shape still have their steepness.
    return DrawFigures{std::move(*steepness.value),
                       shape.Done() ? std::move(*shape.value) : HierarchyShape{}};
}

// Checks the seed, runs the tests on a copy of the matrix, and replaces the measures as a whole on
// success. The boxes are read once before the run starts.
bool HierarchyWindow::RunTests()
{
    if (!HasContests() || running_)
        return false;
    std::uint64_t seed = 0;
    const std::string seedText = SeedEdit->text().trimmed().toStdString();
    // Accepts plain digits only. "12abc" stops at the "a", so `end` falls short of the text's end;
    // "-1" does not parse at all; 18446744073709551616, one above the largest value, sets an
    // error. The test below refuses all three.
    const auto [end, error] =
        std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    if (seedText.empty() || error != std::errc{} || end != seedText.data() + seedText.size()) {
        dialogs_.ShowError(this, QStringLiteral("The seed must be a whole number from 0 to %1.")
                                     .arg(std::numeric_limits<std::uint64_t>::max()));
        return false;
    }
    const RandomizationSettings settings{RandomizationsBox->value(), seed, 0};
    const WinMatrix matrix = matrix_;
    std::optional<HierarchyMeasures> tested;
    TestsStatus->setText(QStringLiteral("Running the randomization tests..."));
    running_ = true;
    const bool completed = longWork_.Run(
        [&](WorkControl& control) { tested = MeasureHierarchy(matrix, settings, &control); });
    running_ = false;
    if (!completed) {
        // measures_ has not been touched, so this repaints the earlier values and changes only the
        // status.
        ShowMeasures(QStringLiteral("Cancelled: the p-values are as they were."));
        return false;
    }
    measures_ = std::move(tested);
    ShowMeasures(QStringLiteral("Done."));
    return true;
}

// Recalculates from the draws already held; the link alone changes. The classic measures and the
// I&SI orders do not depend on it and are left as they are.
bool HierarchyWindow::ChooseLink(LinkFunction link)
{
    std::optional<DrawFigures> figures = WorkOut(subject_, link);
    if (!figures) {
        ShowLink(); // back to the link shown before
        return false;
    }
    steepness_ = std::move(figures->steepness);
    shape_ = std::move(figures->shape);
    // The qualifier is needed because the member function of the same name hides the free one.
    linkSource_ = tallymere::ChooseLink(std::nullopt, link).source;
    ShowLink();
    ShowSteepness();
    ShowShape();
    return true;
}

void HierarchyWindow::SetBusy(bool busy)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{RunTestsButton, RandomizationsBox, SeedEdit,
                                         FindOrdersButton, IsiSecondsBox})
        control->setEnabled(!busy);
    // A chooser with a single order has nothing to choose, so the end of the work alone does not
    // enable it.
    IsiChooser->setEnabled(!busy && isi_ && isi_->orders.size() > 1);
    // Draws from a fit have the link they were fitted under, so the box stays disabled for them
    // even when no work is running.
    LinkBox->setEnabled(!busy && linkSource_ != LinkSource::Fit);
}

// Sets the box from the link stored with the steepness, not from what the user last picked, which
// is how a cancelled choice is undone on screen.
void HierarchyWindow::ShowLink()
{
    LinkBox->setCurrentIndex(LinkBox->findData(static_cast<int>(steepness_.link)));
    LinkBox->setEnabled(!longWork_.Busy() && linkSource_ != LinkSource::Fit);
    LinkNote->setText(QStringLiteral("(%1)").arg(FromModelText(LinkSourceText(linkSource_))));
}

void HierarchyWindow::FollowNames(const Workspace* workspace, const AnalysisSettings& settings)
{
    // The null test matters before Open, when the owner is null too and would equal a null
    // workspace. The focal choice must match because the draws, and the labels that go with them,
    // were taken under it.
    if (workspace == nullptr || subject_.owner.get() != workspace ||
        subject_.focal != settings.focal)
        return;
    subject_.labels = settings.names.empty() ? settings.labels : settings.names;
    // Names affect only the drawing, so the charts are rebuilt from the stored figures without a
    // new calculation.
    ShowSteepness();
}

void HierarchyWindow::ShowSteepness()
{
    PosteriorChart->SetContent(PosteriorContent(steepness_, linkSource_));
    PlotChart->SetContent(PlotContent(steepness_, linkSource_, subject_.labels));
}

void HierarchyWindow::ShowMeasures(const QString& status)
{
    TestsStatus->setText(status);
    // The status changes in any case; the table is left alone while there are no measures.
    if (measures_)
        MeasuresChart->SetContent(MeasuresContentWithDci(*measures_, dci_));
}

// When this is true the callers dereference measures_, which Open fills whenever the subject has
// contests. Before the first Open the tab is in front but has no contests, so the tab position
// alone would not do.
bool HierarchyWindow::MeasuresInFront() const
{
    return HasContests() && Tabs->currentIndex() == kMeasuresTab;
}

bool HierarchyWindow::ShapeInFront() const
{
    return Tabs->currentIndex() == kShapeTab;
}

// CurrentCsv and CopyClick make the same choice by tab. A new tab must be added to all three, or
// Save and Copy would give the table of another chart.
const PaintedChart& HierarchyWindow::CurrentChart() const
{
    if (MeasuresInFront())
        return *MeasuresChart;
    if (ShapeInFront())
        return *ShapeView;
    if (Tabs->currentIndex() == kPlotTab)
        return *PlotChart;
    return *PosteriorChart;
}

// The rows `hierarchy --format csv` prints: the measures, the directional
// consistency and, once searched, the I&SI rows.
std::string HierarchyWindow::MeasuresTableCsv() const
{
    if (isi_)
        return MeasuresCsv(*measures_) + ConsistencyCsvRows(dci_, *isi_);
    const std::string rows = ConsistencyCsvRows(dci_, IsiOrders{});
    // Keeps the first line with its newline and drops the I&SI rows, which an empty search result
    // would fill with meaningless figures. Without any newline, npos + 1 wraps to 0 and nothing is
    // appended.
    return MeasuresCsv(*measures_) + rows.substr(0, rows.find('\n') + 1); // dci alone
}

std::string HierarchyWindow::CurrentCsv() const
{
    if (MeasuresInFront())
        return MeasuresTableCsv();
    if (ShapeInFront())
        return ShapeCsv(shape_);
    // The histogram and the steepness plot share one table, so both tabs end up here.
    return SteepnessCsv(steepness_, linkSource_, subject_.labels);
}

void HierarchyWindow::CopyClick()
{
    std::string text;
    if (MeasuresInFront()) {
        const std::string csv = MeasuresTableCsv();
        const std::string measures = MeasuresCsv(*measures_);
        // Relies on MeasuresTableCsv starting with exactly the text of MeasuresCsv. If the
        // measures take 300 characters of 380, the last 80 are the consistency rows, which have no
        // tab-separated writer of their own here.
        text = MeasuresTabSeparated(*measures_) + CommasToTabs(csv.substr(measures.size()));
    } else if (ShapeInFront()) {
        text = CommasToTabs(ShapeCsv(shape_));
    } else {
        text = SteepnessTabSeparated(steepness_, linkSource_, subject_.labels);
    }
    QGuiApplication::clipboard()->setText(FromModelText(text));
}

void HierarchyWindow::PrintClick()
{
    PrintChart(dialogs_, this, CurrentChart());
}

void HierarchyWindow::SaveClick()
{
    // The table is passed as a function, so its text is built only if the function is called.
    SaveChart(dialogs_, this, QStringLiteral("Save Hierarchy"), windowTitle(), CurrentChart(),
              [this] { return CurrentCsv(); });
}

QString HierarchyWindow::CommandTip(WindowCommand command) const
{
    switch (command) {
    case WindowCommand::Copy:
        return QStringLiteral("Copy the table in front as tab-separated text");
    case WindowCommand::Print:
        return QStringLiteral("Print the chart in front, fitted to the page");
    case WindowCommand::Save:
        return QStringLiteral("Save the chart in front (PNG, SVG) or its table (CSV)");
    }
    // The switch has no default, so a compiler can warn when a new command lacks a tip. This
    // return covers values outside the enumeration.
    return {};
}

void HierarchyWindow::closeEvent(QCloseEvent* event)
{
    // The work refers to this window: stop it, and close once it has ended
    // (the frame too, inside the main window).
    if (running_) {
        event->ignore();
        // A second close while waiting must not connect again, or the window would be told to
        // close twice.
        if (!closePending_) {
            closePending_ = true;
            // Inside the main window the parent is the frame. Closing only this widget would leave
            // an empty frame behind.
            QWidget* closing = qobject_cast<QMdiSubWindow*>(parentWidget());
            if (closing == nullptr)
                closing = this;
            // Queued, so the close is not handled inside the Finished signal itself, where
            // running_ could still be set and the close would be refused again. Single-shot, so
            // later work on the shared task does not trigger it.
            connect(&longWork_, &BackgroundTask::Finished, closing, &QWidget::close,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        // Cancelled only after the connection is made, so a Finished signal that follows at once
        // is not missed.
        longWork_.Cancel();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace tallymere
