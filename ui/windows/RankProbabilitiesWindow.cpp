#include "windows/RankProbabilitiesWindow.h"

#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "dialogs/UserDialogs.h"
#include "analysis/TableFormats.h"
#include "common/TextForm.h"
#include "report/HeatScale.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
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

constexpr int kLegendWidth = 240;
constexpr int kLegendBarHeight = 12;
constexpr int kZoomStep = 4;
const QString kLegendTitle = QStringLiteral("probability");

// Every how many rows or columns a label is written, so that labels do not
// run into each other when the cells are small.
int LabelStep(int cell, int labelExtent)
{
    for (const int step : {1, 2, 5, 10, 20, 50}) {
        if (step * cell >= labelExtent + 2)
            return step;
    }
    return 100;
}

bool ShowsLabel(int index, int step)
{
    return step == 1 || index == 0 || (index + 1) % step == 0;
}

} // namespace

// The scale is the model's, which the HTML report draws too.
QColor HeatColour(double value)
{
    const Rgb colour = HeatRgb(value);
    return {colour.red, colour.green, colour.blue};
}

QColor HeatTextColour(double value)
{
    return HeatWantsLightText(value) ? QColor(Qt::white) : QColor(Qt::black);
}

// --- the map ----------------------------------------------------------------

struct HeatMapView::Layout {
    int cell = 0;
    int rows = 0;
    int columns = 0;
    int captionTop = 0;
    int headerTop = 0;
    int headerHeight = 0;
    int rowHeaderLeft = 0;
    int gridLeft = 0;
    int gridTop = 0;
    std::vector<int> sideLefts;
    int legendTop = 0;
    int rowLabelStep = 1;
    int columnLabelStep = 1;
    QSize size;
};

HeatMapView::HeatMapView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    cellSize_ = CellSizeForValues();
}

QFont HeatMapView::MapFont() const
{
    // Sized in pixels, so that a scaled painter (printer, image) scales the
    // text with the cells.
    return PixelSizedFont(font());
}

int HeatMapView::CellSizeForValues() const
{
    const QFontMetrics metrics(MapFont());
    return std::max(metrics.horizontalAdvance(QStringLiteral("0.00")) + 6, metrics.height() + 4);
}

void HeatMapView::SetContent(HeatMapContent content)
{
    content_ = std::move(content);
    resize(MapSize());
    updateGeometry();
    update();
}

void HeatMapView::SetCellSize(int pixels)
{
    cellSize_ = std::clamp(pixels, kMinimumCellSize, kMaximumCellSize);
    resize(MapSize());
    updateGeometry();
    update();
}

HeatMapView::Layout HeatMapView::ComputeLayout() const
{
    const QFontMetrics metrics(MapFont());
    Layout layout;
    layout.cell = cellSize_;
    layout.rows = static_cast<int>(content_.rowLabels.size());
    layout.columns = static_cast<int>(content_.columnLabels.size());

    int widestColumnLabel = 0;
    for (const QString& label : content_.columnLabels)
        widestColumnLabel = std::max(widestColumnLabel, metrics.horizontalAdvance(label));
    int widestRowLabel = 0;
    for (const QString& label : content_.rowLabels)
        widestRowLabel = std::max(widestRowLabel, metrics.horizontalAdvance(label));

    layout.captionTop = kChartMargin;
    layout.headerTop = layout.captionTop + metrics.height() + kChartGap;
    layout.headerHeight =
        content_.verticalColumnLabels ? widestColumnLabel + 4 : metrics.height() + 4;
    layout.rowHeaderLeft = kChartMargin;
    layout.gridLeft = layout.rowHeaderLeft + widestRowLabel + kChartGap;
    layout.gridTop = layout.headerTop + layout.headerHeight;
    layout.rowLabelStep = LabelStep(layout.cell, metrics.height());
    layout.columnLabelStep = LabelStep(
        layout.cell, content_.verticalColumnLabels ? metrics.height() : widestColumnLabel);

    int right = layout.gridLeft + layout.columns * layout.cell;
    for (int s = 0; s < content_.sideHeaders.size(); ++s) {
        int width = metrics.horizontalAdvance(content_.sideHeaders[s]);
        for (const QStringList& texts : content_.sideTexts)
            if (s < texts.size())
                width = std::max(width, metrics.horizontalAdvance(texts[s]));
        layout.sideLefts.push_back(right + kChartGap);
        right += kChartGap + width;
    }
    layout.legendTop = layout.gridTop + layout.rows * layout.cell + 2 * kChartGap;
    const int legendRight =
        layout.gridLeft + kLegendWidth + kChartGap + metrics.horizontalAdvance(kLegendTitle);
    const int captionRight = kChartMargin + metrics.horizontalAdvance(content_.caption);
    const int bottom = layout.legendTop + kLegendBarHeight + 4 + metrics.height();
    layout.size =
        QSize(std::max({right, legendRight, captionRight}) + kChartMargin, bottom + kChartMargin);
    return layout;
}

QSize HeatMapView::MapSize() const
{
    return ComputeLayout().size;
}

QRect HeatMapView::CellRect(int row, int column) const
{
    const Layout layout = ComputeLayout();
    return {layout.gridLeft + column * layout.cell, layout.gridTop + row * layout.cell, layout.cell,
            layout.cell};
}

QString HeatMapView::CellText(int row, int column) const
{
    const auto index = static_cast<std::size_t>(row * content_.columnLabels.size() + column);
    if (index >= content_.values.size() || std::isnan(content_.values[index]))
        return {};
    const QString text = Rounded(content_.values[index], 2);
    const QFontMetrics metrics(MapFont());
    const bool fits =
        metrics.horizontalAdvance(text) + 4 <= cellSize_ && metrics.height() <= cellSize_;
    return fits ? text : QString();
}

void HeatMapView::PaintMap(QPainter& painter) const
{
    const Layout layout = ComputeLayout();
    const QFont mapFont = MapFont();
    const QFontMetrics metrics(mapFont);
    painter.save();
    painter.setFont(mapFont);
    painter.fillRect(QRect(QPoint(0, 0), layout.size), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kChartMargin, layout.captionTop, layout.size.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, content_.caption);

    const int cell = layout.cell;
    for (int c = 0; c < layout.columns; ++c) {
        if (!ShowsLabel(c, layout.columnLabelStep))
            continue;
        const QString& label = content_.columnLabels[c];
        const int left = layout.gridLeft + c * cell;
        if (content_.verticalColumnLabels) {
            painter.save();
            const int baseline = left + cell / 2 + (metrics.ascent() - metrics.descent()) / 2;
            painter.translate(baseline, layout.gridTop - 2);
            painter.rotate(-90.0);
            painter.drawText(0, 0, label);
            painter.restore();
        } else {
            painter.drawText(QRect(left - cell, layout.headerTop, 3 * cell, layout.headerHeight),
                             Qt::AlignHCenter | Qt::AlignBottom, label);
        }
    }
    for (int s = 0; s < content_.sideHeaders.size(); ++s)
        painter.drawText(QRect(layout.sideLefts[static_cast<std::size_t>(s)], layout.headerTop,
                               layout.size.width(), layout.headerHeight),
                         Qt::AlignLeft | Qt::AlignBottom, content_.sideHeaders[s]);

    for (int r = 0; r < layout.rows; ++r) {
        const int top = layout.gridTop + r * cell;
        if (ShowsLabel(r, layout.rowLabelStep))
            painter.drawText(QRect(layout.rowHeaderLeft, top,
                                   layout.gridLeft - layout.rowHeaderLeft - kChartGap, cell),
                             Qt::AlignRight | Qt::AlignVCenter, content_.rowLabels[r]);
        for (int c = 0; c < layout.columns; ++c) {
            const auto index = static_cast<std::size_t>(r * layout.columns + c);
            const double value =
                index < content_.values.size() ? content_.values[index] : std::nan("");
            const QRect rect(layout.gridLeft + c * cell, top, cell, cell);
            painter.fillRect(rect, HeatColour(value));
            const QString text = CellText(r, c);
            if (!text.isEmpty()) {
                painter.setPen(HeatTextColour(value));
                painter.drawText(rect, Qt::AlignCenter, text);
                painter.setPen(Qt::black);
            }
        }
        const auto row = static_cast<std::size_t>(r);
        if (row < content_.sideTexts.size()) {
            const QStringList& texts = content_.sideTexts[row];
            for (int s = 0; s < texts.size() && s < content_.sideHeaders.size(); ++s)
                painter.drawText(QRect(layout.sideLefts[static_cast<std::size_t>(s)], top,
                                       layout.size.width(), cell),
                                 Qt::AlignLeft | Qt::AlignVCenter, texts[s]);
        }
    }
    PaintLegend(painter, layout);
    painter.restore();
}

// The colour scale from 0 to 1, one step per pixel, with five marks.
void HeatMapView::PaintLegend(QPainter& painter, const Layout& layout) const
{
    const QFontMetrics metrics(painter.font());
    const int left = layout.gridLeft;
    const int top = layout.legendTop;
    for (int x = 0; x < kLegendWidth; ++x)
        painter.fillRect(QRect(left + x, top, 1, kLegendBarHeight),
                         HeatColour(static_cast<double>(x) / (kLegendWidth - 1)));
    painter.setPen(Qt::gray);
    painter.drawRect(QRect(left, top, kLegendWidth, kLegendBarHeight).adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    const std::array<const char*, 5> marks{"0", "0.25", "0.5", "0.75", "1"};
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const int x = left + static_cast<int>(k) * (kLegendWidth - 1) / 4;
        painter.drawLine(x, top + kLegendBarHeight, x, top + kLegendBarHeight + 3);
        const QString mark = QString::fromLatin1(marks[k]);
        const int width = metrics.horizontalAdvance(mark);
        painter.drawText(x - width / 2, top + kLegendBarHeight + 4 + metrics.ascent(), mark);
    }
    painter.drawText(left + kLegendWidth + kChartGap,
                     top + kLegendBarHeight / 2 + (metrics.ascent() - metrics.descent()) / 2,
                     kLegendTitle);
}

QString HeatMapView::ToolTipAt(QPoint at) const
{
    const Layout layout = ComputeLayout();
    const int cell = layout.cell;
    const int top = at.y() - layout.gridTop;
    if (top < 0 || top >= layout.rows * cell)
        return {};
    const int row = top / cell;
    const int left = at.x() - layout.gridLeft;
    if (left >= 0 && left < layout.columns * cell) {
        const auto index = static_cast<std::size_t>(row * layout.columns + left / cell);
        return index < content_.cellTips.size() ? content_.cellTips[index] : QString();
    }
    const auto tips = static_cast<std::size_t>(row) < content_.sideTips.size()
                          ? content_.sideTips[static_cast<std::size_t>(row)]
                          : QStringList();
    for (int s = static_cast<int>(layout.sideLefts.size()) - 1; s >= 0; --s)
        if (at.x() >= layout.sideLefts[static_cast<std::size_t>(s)])
            return s < tips.size() ? tips[s] : QString();
    return {};
}

bool HeatMapView::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return ToolTipAt(at); }) ||
           QWidget::event(event);
}

void HeatMapView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PaintMap(painter);
}

void HeatMapView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit ZoomRequested(steps);
    event->accept();
}

// --- the window -------------------------------------------------------------

RankProbabilitiesWindow::RankProbabilitiesWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Rank Probabilities"));

    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    PrintButton = new QPushButton(QStringLiteral("Print..."), this);
    SaveButton = new QPushButton(QStringLiteral("Save..."), this);
    ZoomInButton = new QPushButton(QStringLiteral("Zoom In"), this);
    ZoomOutButton = new QPushButton(QStringLiteral("Zoom Out"), this);
    CopyButton->setToolTip(QStringLiteral("Copy the table in front as tab-separated text"));

    RankMap = new HeatMapView;
    PairMap = new HeatMapView;
    Tabs = new QTabWidget(this);
    Tabs->addTab(Scrolled(RankMap), QStringLiteral("Rank probabilities"));
    Tabs->addTab(Scrolled(PairMap), QStringLiteral("Pairwise"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {CopyButton, PrintButton, SaveButton, ZoomInButton, ZoomOutButton})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Tabs);
    ScrollWhenSmall(*this);

    connect(CopyButton, &QPushButton::clicked, this, &RankProbabilitiesWindow::CopyClick);
    connect(PrintButton, &QPushButton::clicked, this, &RankProbabilitiesWindow::PrintClick);
    connect(SaveButton, &QPushButton::clicked, this, &RankProbabilitiesWindow::SaveClick);
    connect(ZoomInButton, &QPushButton::clicked, this, [this] { ZoomBy(1); });
    connect(ZoomOutButton, &QPushButton::clicked, this, [this] { ZoomBy(-1); });
    for (HeatMapView* map : {RankMap, PairMap})
        connect(map, &HeatMapView::ZoomRequested, this, &RankProbabilitiesWindow::ZoomBy);
    resize(720, 520);
}

QScrollArea* RankProbabilitiesWindow::Scrolled(HeatMapView* map)
{
    auto* area = new QScrollArea;
    area->setWidget(map);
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
    const RankProbabilities ranks = ranks_;
    SetTables(ranks, names);
}

void RankProbabilitiesWindow::SetTables(const RankProbabilities& ranks, std::vector<std::string> labels)
{
    ranks_ = ranks;
    labels_ = std::move(labels);
    const int n = ranks_.individuals;
    rowOrder_.resize(static_cast<std::size_t>(n));
    std::iota(rowOrder_.begin(), rowOrder_.end(), 1);
    // The integer sums order exactly as the mean ranks do (one divisor).
    std::stable_sort(rowOrder_.begin(), rowOrder_.end(), [this](int a, int b) {
        return ranks_.rankSums[static_cast<std::size_t>(a - 1)] <
               ranks_.rankSums[static_cast<std::size_t>(b - 1)];
    });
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
    rankContent.sideHeaders = {QStringLiteral("Mean rank"), QStringLiteral("95% interval")};
    HeatMapContent pairContent;
    pairContent.caption =
        QStringLiteral("P(row above column) over %1 samples; rows and columns by mean rank")
            .arg(samples);
    pairContent.verticalColumnLabels = true;
    for (int r = 1; r <= n; ++r)
        rankContent.columnLabels.append(QString::number(r));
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

HeatMapView* RankProbabilitiesWindow::CurrentMap() const
{
    return Tabs->currentIndex() == 1 ? PairMap : RankMap;
}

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
    SaveChart(dialogs_, this, QStringLiteral("Save Rank Probabilities"), windowTitle(),
              *CurrentMap(), [this] { return CurrentCsv(); });
}

void RankProbabilitiesWindow::ZoomBy(int steps)
{
    for (HeatMapView* map : {RankMap, PairMap})
        map->SetCellSize(map->CellSize() + steps * kZoomStep);
}

} // namespace tallymere
