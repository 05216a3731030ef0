#include "windows/HierarchyWindow.h"

#include "windows/UserGuideWindow.h"
#include "shell/BackgroundTask.h"
#include "charts/Charts.h"
#include "charts/HierarchyCharts.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "dialogs/UserDialogs.h"
#include "common/Errors.h"
#include "common/TextForm.h"
#include "fit/DominanceFit.h"
#include "hierarchy/HierarchyFormats.h"
#include "hierarchy/SteepnessFormats.h"
#include "hierarchy/SteepnessPlots.h"
#include "workspace/WorkspaceLink.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>
#include <limits>

namespace tallymere
{
namespace
{

constexpr int kMeasuresTab = 0;
constexpr int kPlotTab = 2;
constexpr int kDefaultRandomizations = 10000;

QString Rounded(std::optional<double> value, int decimals = 4)
{
    return value ? FromModelText(FixedText(*value, 0, decimals)) : QStringLiteral("NA");
}

QString ChainsText(const BayesianSteepness& steepness)
{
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

QString LabelOf(const std::vector<std::string>& labels, int individual)
{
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

SteepnessPlotContent PlotContent(const BayesianSteepness& steepness, LinkSource source,
                                 const std::vector<std::string>& labels)
{
    const SteepnessPlot plot = SteepnessPlotOf(steepness);
    SteepnessPlotContent content;
    content.caption = QStringLiteral("Summed winning probability of each individual against its "
                                     "rank (mean and 95% interval); %1")
                          .arg(LinkText(steepness, source));
    for (const int individual : plot.individuals) {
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
    content.rows.push_back({QStringLiteral("measure"), QStringLiteral("value"),
                            QStringLiteral("expected"), QStringLiteral("p-value")});
    content.rowTips.append(QStringLiteral("expected: %1\np-value: %2")
                               .arg(MeasureTip("expected"), MeasureTip("p_value")));
    for (const MeasureRow& row : MeasureRows(measures)) {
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

// What the draws of `source` are, for the window's title: the fit of the
// table, or the files loaded.
QString DescriptionOf(const WorkspaceSource& source)
{
    QStringList files;
    for (const std::filesystem::path& file : source.files)
        files.append(FromModelText(file.filename().string()));
    if (source.IsFit())
        return files.isEmpty()
                   ? QStringLiteral("the fitted contests")
                   : QStringLiteral("the fit of %1").arg(files.join(QStringLiteral(", ")));
    return files.join(QStringLiteral(", "));
}

QScrollArea* Scrolled(QWidget* chart)
{
    auto* area = new QScrollArea;
    area->setWidget(chart);
    area->setWidgetResizable(true);
    area->setBackgroundRole(QPalette::Base);
    return area;
}

} // namespace

HierarchySubject HierarchySubjectOf(const WorkspacePtr& workspace, const AnalysisSettings& settings)
{
    HierarchySubject subject;
    subject.description = DescriptionOf(workspace->source);
    subject.draws = StrengthDrawsOf(workspace->samples, settings.focal);
    subject.owner = workspace;
    // Beyond the report, individuals go by their full names.
    subject.labels = settings.names.empty() ? settings.labels : settings.names;
    subject.focal = settings.focal;
    subject.link = LinkOf(*workspace, std::nullopt);
    if (workspace->source.IsFit())
        subject.contests = workspace->source.fit->contests;
    return subject;
}

HierarchyWindow::HierarchyWindow(UserDialogs& dialogs, BackgroundTask& longWork, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), longWork_(longWork)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Hierarchy"));
    NameGuideSection(*this, "steepness-and-linearity");

    LinkBox = new QComboBox(this);
    LinkBox->addItem(QStringLiteral("logit"), static_cast<int>(LinkFunction::Logit));
    LinkBox->addItem(QStringLiteral("probit"), static_cast<int>(LinkFunction::Probit));
    LinkBox->setToolTip(QStringLiteral("The link the draws were fitted under"));
    LinkNote = new QLabel(this);

    PosteriorChart = new HistogramView;
    PosteriorChart->setToolTip(MeasureTip("steepness"));
    PlotChart = new SteepnessPlotView;
    Tabs = new QTabWidget(this);
    Tabs->addTab(MakeMeasuresPage(), QStringLiteral("Classic measures"));
    Tabs->addTab(Scrolled(PosteriorChart), QStringLiteral("Posterior of steepness"));
    Tabs->addTab(Scrolled(PlotChart), QStringLiteral("Steepness plot"));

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

    connect(RunTestsButton, &QPushButton::clicked, this, &HierarchyWindow::RunTests);
    connect(LinkBox, &QComboBox::activated, this, [this](int index) {
        ChooseLink(static_cast<LinkFunction>(LinkBox->itemData(index).toInt()));
    });
    connect(&longWork_, &BackgroundTask::Started, this, [this] { SetBusy(true); });
    connect(&longWork_, &BackgroundTask::Finished, this, [this] { SetBusy(false); });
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
    return page;
}

bool HierarchyWindow::Open(HierarchySubject subject)
{
    std::optional<BayesianSteepness> steepness = WorkOut(subject, subject.link.link);
    if (!steepness)
        return false;
    subject_ = std::move(subject);
    steepness_ = std::move(*steepness);
    linkSource_ = subject_.link.source;
    setWindowTitle(QStringLiteral("Hierarchy: %1").arg(subject_.description));
    ShowLink();
    ShowSteepness();
    measures_.reset();
    Tabs->setTabVisible(kMeasuresTab, HasContests());
    if (HasContests()) {
        matrix_ = WinMatrixOf(*subject_.contests);
        SeedEdit->setText(QString::number(FreshFitSeed()));
        // The measures at once; their tests take a while, on request.
        measures_ = MeasureHierarchy(matrix_, RandomizationSettings{0, 0, 0});
        ShowMeasures(QStringLiteral("Tests not run yet."));
    }
    return true;
}

std::optional<BayesianSteepness> HierarchyWindow::WorkOut(const HierarchySubject& subject,
                                                         LinkFunction link)
{
    Outcome<BayesianSteepness> outcome;
    running_ = true;
    const bool completed = longWork_.Run([&](WorkControl& control) {
        outcome = Attempt([&] { return BayesianSteepnessOf(subject.draws, link, 0, &control); },
                          kSteepnessOutOfMemory);
    });
    running_ = false;
    if (!completed || outcome.cancelled)
        return std::nullopt;
    for (const std::string& message : outcome.messages)
        dialogs_.ShowError(this, FromModelText(message));
    return std::move(outcome.value);
}

bool HierarchyWindow::RunTests()
{
    if (!HasContests() || running_)
        return false;
    std::uint64_t seed = 0;
    const std::string seedText = SeedEdit->text().trimmed().toStdString();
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
        ShowMeasures(QStringLiteral("Cancelled: the p-values are as they were."));
        return false;
    }
    measures_ = std::move(tested);
    ShowMeasures(QStringLiteral("Done."));
    return true;
}

bool HierarchyWindow::ChooseLink(LinkFunction link)
{
    std::optional<BayesianSteepness> steepness = WorkOut(subject_, link);
    if (!steepness) {
        ShowLink(); // back to the link shown before
        return false;
    }
    steepness_ = std::move(*steepness);
    linkSource_ = tallymere::ChooseLink(std::nullopt, link).source;
    ShowLink();
    ShowSteepness();
    return true;
}

void HierarchyWindow::SetBusy(bool busy)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{RunTestsButton, RandomizationsBox, SeedEdit})
        control->setEnabled(!busy);
    LinkBox->setEnabled(!busy && linkSource_ != LinkSource::Fit);
}

void HierarchyWindow::ShowLink()
{
    LinkBox->setCurrentIndex(LinkBox->findData(static_cast<int>(steepness_.link)));
    LinkBox->setEnabled(!longWork_.Busy() && linkSource_ != LinkSource::Fit);
    LinkNote->setText(QStringLiteral("(%1)").arg(FromModelText(LinkSourceText(linkSource_))));
}

void HierarchyWindow::FollowNames(const Workspace* workspace, const AnalysisSettings& settings)
{
    if (workspace == nullptr || subject_.owner.get() != workspace ||
        subject_.focal != settings.focal)
        return;
    subject_.labels = settings.names.empty() ? settings.labels : settings.names;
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
    if (measures_)
        MeasuresChart->SetContent(MeasuresContent(*measures_));
}

bool HierarchyWindow::MeasuresInFront() const
{
    return HasContests() && Tabs->currentIndex() == kMeasuresTab;
}

const PaintedChart& HierarchyWindow::CurrentChart() const
{
    if (MeasuresInFront())
        return *MeasuresChart;
    if (Tabs->currentIndex() == kPlotTab)
        return *PlotChart;
    return *PosteriorChart;
}

std::string HierarchyWindow::CurrentCsv() const
{
    return MeasuresInFront() ? MeasuresCsv(*measures_)
                             : SteepnessCsv(steepness_, linkSource_, subject_.labels);
}

void HierarchyWindow::CopyClick()
{
    const std::string text = MeasuresInFront()
                                 ? MeasuresTabSeparated(*measures_)
                                 : SteepnessTabSeparated(steepness_, linkSource_, subject_.labels);
    QGuiApplication::clipboard()->setText(FromModelText(text));
}

void HierarchyWindow::PrintClick()
{
    PrintChart(dialogs_, this, CurrentChart());
}

void HierarchyWindow::SaveClick()
{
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
    return {};
}

void HierarchyWindow::closeEvent(QCloseEvent* event)
{
    // The work refers to this window: stop it, and close once it has ended
    // (the frame too, inside the main window).
    if (running_) {
        event->ignore();
        if (!closePending_) {
            closePending_ = true;
            QWidget* closing = qobject_cast<QMdiSubWindow*>(parentWidget());
            if (closing == nullptr)
                closing = this;
            connect(&longWork_, &BackgroundTask::Finished, closing, &QWidget::close,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        longWork_.Cancel();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace tallymere
