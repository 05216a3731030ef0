/*
 * Turns the rank counts of one analysis into two heat maps: individuals against ranks, and
 * individuals against each other. ShowAnalysis and ShowNames both end in SetTables, which stores
 * the tables and labels, works out the row order and rebuilds the contents of both maps. Copy,
 * Print and Save choose their data by the tab in front, through CurrentMap, while zooming changes
 * both maps together.
 */
#include "windows/RankProbabilitiesWindow.h"

#include "windows/UserGuideWindow.h"
#include "analysis/TableFormats.h"
#include "common/TextForm.h"
#include "dialogs/UserDialogs.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tallymere
{
namespace
{

// --- texts ------------------------------------------------------------------

QString Shortest(double value)
{
    return FromModelText(ShortestText(value));
}

QString Rounded(double value, int decimals)
{
    return FromModelText(FixedText(value, 0, decimals));
}

// Change in cell size for one zoom step; ZoomBy multiplies it by a signed number of steps.
constexpr int kZoomStep = 4;

} // namespace

// --- the window -------------------------------------------------------------

RankProbabilitiesWindow::RankProbabilitiesWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs)
{
    // Closing deletes the window, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Rank Probabilities"));
    NameGuideSection(*this, "rank-and-pairwise-probabilities");

    ZoomInButton = new QPushButton(QStringLiteral("Zoom In"), this);
    ZoomOutButton = new QPushButton(QStringLiteral("Zoom Out"), this);

    // The maps start without a parent; each belongs to its scroll area once Scrolled has placed
    // it.
    RankMap = new HeatMapView;
    PairMap = new HeatMapView;
    Tabs = new QTabWidget(this);
    // The order of the tabs matters: CurrentMap takes index 1 to be the pairwise map.
    Tabs->addTab(Scrolled(RankMap), QStringLiteral("Rank probabilities"));
    Tabs->addTab(Scrolled(PairMap), QStringLiteral("Pairwise"));

    auto* buttons = new QHBoxLayout;
    const CommandButtons made = AddCommandButtons(*buttons, *this, *this);
    CopyButton = made.copy;
    PrintButton = made.print;
    SaveButton = made.save;
    buttons->addWidget(ZoomInButton);
    buttons->addWidget(ZoomOutButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Tabs);
    ScrollWhenSmall(*this);

    connect(ZoomInButton, &QPushButton::clicked, this, [this] { ZoomBy(1); });
    connect(ZoomOutButton, &QPushButton::clicked, this, [this] { ZoomBy(-1); });
    // A zoom request from either map goes to ZoomBy, which resizes both.
    for (HeatMapView* map : {RankMap, PairMap})
        connect(map, &HeatMapView::ZoomRequested, this, &RankProbabilitiesWindow::ZoomBy);
    resize(720, 520);
}

// Returns an area without a parent; addTab in the constructor gives it to the tab widget.
QScrollArea* RankProbabilitiesWindow::Scrolled(HeatMapView* map)
{
    auto* area = new QScrollArea;
    area->setWidget(map);
    // The map keeps its own size and the area scrolls over it; with true the area would resize the
    // map to the viewport.
    area->setWidgetResizable(false);
    area->setBackgroundRole(QPalette::Base);
    return area;
}

void RankProbabilitiesWindow::ShowAnalysis(const AnalysisResult& result)
{
    SetTables(ComputeRankProbabilities(result), IndividualNames(result));
}

void RankProbabilitiesWindow::ShowNames(const std::vector<std::string>& names)
{
    // SetTables assigns to ranks_ while it still holds its argument by reference, so it is given a
    // separate copy.
    const RankProbabilities ranks = ranks_;
    SetTables(ranks, names);
}

// ranks.rankSums needs an entry for each individual from 1 to n. labels may be shorter, since
// labelOf fills the gaps.
void RankProbabilitiesWindow::SetTables(const RankProbabilities& ranks, std::vector<std::string> labels)
{
    ranks_ = ranks;
    labels_ = std::move(labels);
    const int n = ranks_.individuals;
    rowOrder_.resize(static_cast<std::size_t>(n));
    // Individuals are numbered from 1. The sort is stable and starts from number order, so ties
    // stay in that order: sums 30, 12, 30 for individuals 1, 2, 3 give 2, 1, 3.
    std::iota(rowOrder_.begin(), rowOrder_.end(), 1);
    // The integer sums order exactly as the mean ranks do (one divisor).
    std::stable_sort(rowOrder_.begin(), rowOrder_.end(), [this](int a, int b) {
        return ranks_.rankSums[static_cast<std::size_t>(a - 1)] <
               ranks_.rankSums[static_cast<std::size_t>(b - 1)];
    });
    // A missing or empty label becomes the number, so individual 7 shows as "#7".
    const auto labelOf = [this](int individual) {
        const auto index = static_cast<std::size_t>(individual - 1);
        const QString label = index < labels_.size() ? FromModelText(labels_[index]) : QString();
        return label.isEmpty() ? QStringLiteral("#%1").arg(individual) : label;
    };
    const QString samples = QString::number(ranks_.samples);
    const auto counted = [&samples](std::int64_t count) {
        return QStringLiteral(" (%1 of %2 samples)").arg(count).arg(samples);
    };

    HeatMapContent rankContent;
    rankContent.caption =
        QStringLiteral("P(individual at rank) over %1 samples; rows by mean rank").arg(samples);
    // The two headers go with the pairs pushed to sideTexts and sideTips for each row, so a
    // further column needs an entry in all three.
    rankContent.sideHeaders = {QStringLiteral("Mean rank"), QStringLiteral("95% interval")};
    HeatMapContent pairContent;
    pairContent.caption =
        QStringLiteral("P(row above column) over %1 samples; rows and columns by mean rank")
            .arg(samples);
    pairContent.verticalColumnLabels = true;
    // Rank columns run 1 to n, unlike the pairwise columns, which follow rowOrder_ as the rows do.
    for (int r = 1; r <= n; ++r)
        rankContent.columnLabels.append(QString::number(r));
    // Each pass adds one row to both maps. Values and tips are appended in step, n to a row, so
    // with n = 3 the second row starts at index 3. Leaving out a cell would shift all that follow.
    for (const int i : rowOrder_) {
        const QString label = labelOf(i);
        rankContent.rowLabels.append(label);
        pairContent.rowLabels.append(label);
        pairContent.columnLabels.append(label);
        for (int r = 1; r <= n; ++r) {
            rankContent.values.push_back(ranks_.RankProbability(i, r));
            rankContent.cellTips.push_back(QStringLiteral("%1 at rank %2: %3")
                                               .arg(label)
                                               .arg(r)
                                               .arg(Shortest(ranks_.RankProbability(i, r))) +
                                           counted(ranks_.RankCount(i, r)));
        }
        // A mean that is not a number shows as a dash beside the row.
        const double mean = ranks_.MeanRank(i);
        rankContent.sideTexts.push_back(
            {std::isnan(mean) ? QStringLiteral("-") : Rounded(mean, 2),
             QStringLiteral("%1-%2").arg(ranks_.RankLow(i)).arg(ranks_.RankHigh(i))});
        rankContent.sideTips.push_back(
            {QStringLiteral("Mean rank of %1: %2").arg(label, Shortest(mean)),
             QStringLiteral("95% rank interval of %1: %2 to %3")
                 .arg(label)
                 .arg(ranks_.RankLow(i))
                 .arg(ranks_.RankHigh(i))});
        // The diagonal gets a value like the other cells, to keep the rows n long, but an empty
        // tip.
        for (const int j : rowOrder_) {
            const double above = ranks_.AboveProbability(i, j);
            pairContent.values.push_back(above);
            pairContent.cellTips.push_back(
                i == j ? QString()
                       : QStringLiteral("%1 above %2: %3").arg(label, labelOf(j), Shortest(above)) +
                             counted(ranks_.AboveCount(i, j)));
        }
    }
    RankMap->SetContent(std::move(rankContent));
    PairMap->SetContent(std::move(pairContent));
}

// Any index other than 1, even the -1 of a tab widget without a current tab, gives the rank map.
HeatMapView* RankProbabilitiesWindow::CurrentMap() const
{
    return Tabs->currentIndex() == 1 ? PairMap : RankMap;
}

// Works from the stored tables, not from the drawn contents: neither rowOrder_ nor the "#7" kind
// of label is passed on.
std::string RankProbabilitiesWindow::CurrentCsv() const
{
    return CurrentMap() == PairMap ? PairsCsv(ranks_, labels_) : RanksCsv(ranks_, labels_);
}

void RankProbabilitiesWindow::CopyClick()
{
    const std::string text = CurrentMap() == PairMap ? PairsTabSeparated(ranks_, labels_)
                                                     : RanksTabSeparated(ranks_, labels_);
    QGuiApplication::clipboard()->setText(FromModelText(text));
}

void RankProbabilitiesWindow::PrintClick()
{
    PrintChart(dialogs_, this, *CurrentMap());
}

void RankProbabilitiesWindow::SaveClick()
{
    // The map is chosen at the click, but the CSV text is built only if SaveChart calls the
    // function, which then asks for the tab in front again.
    SaveChart(dialogs_, this, QStringLiteral("Save Rank Probabilities"), windowTitle(),
              *CurrentMap(), [this] { return CurrentCsv(); });
}

void RankProbabilitiesWindow::ZoomBy(int steps)
{
    // Each map moves on from its own current size: with steps = 2, a cell size of 20 becomes 28.
    for (HeatMapView* map : {RankMap, PairMap})
        map->SetCellSize(map->CellSize() + steps * kZoomStep);
}

QString RankProbabilitiesWindow::CommandTip(WindowCommand command) const
{
    switch (command) {
    case WindowCommand::Copy:
        return QStringLiteral("Copy the table in front as tab-separated text");
    case WindowCommand::Print:
        return QStringLiteral("Print the map in front, fitted to the page");
    case WindowCommand::Save:
        return QStringLiteral("Save the map in front (PNG, SVG) or its table (CSV)");
    }
    // Reached only by a value outside the cases. Without a default label, a compiler can warn when
    // WindowCommand gains a value.
    return {};
}

} // namespace tallymere
