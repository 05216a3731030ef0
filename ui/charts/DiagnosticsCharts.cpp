#include "charts/DiagnosticsCharts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

constexpr int kAxisGap = 6;
constexpr int kTraceWidth = 640;
constexpr int kTraceHeight = 240;
constexpr int kPanelWidth = 150;
constexpr int kPanelHeight = 110;
constexpr int kPanelsPerRow = 4;

// A plotting area: data x and y ranges mapped onto a pixel rectangle.
struct PlotFrame {
    QRectF area;
    double xLow = 0.0;
    double xHigh = 1.0;
    double yLow = 0.0;
    double yHigh = 1.0;

    double X(double x) const { return area.left() + (x - xLow) / (xHigh - xLow) * area.width(); }
    double Y(double y) const { return area.bottom() - (y - yLow) / (yHigh - yLow) * area.height(); }
};

void PaintBackground(QPainter& painter, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
}

// The frame of the area, with ticks and their values on the left and below.
void PaintAxes(QPainter& painter, const PlotFrame& frame, int xTicks, int yTicks)
{
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.area);
    const AxisTicks xs = TicksFor(frame.xLow, frame.xHigh, xTicks);
    for (const double x : xs.values) {
        const double at = frame.X(x);
        painter.drawLine(QPointF(at, frame.area.bottom()),
                         QPointF(at, frame.area.bottom() + kTickLength));
        const QString text = FixedTickText(x, xs.decimals);
        painter.drawText(QPointF(at - metrics.horizontalAdvance(text) / 2.0,
                                 frame.area.bottom() + kTickLength + metrics.ascent()),
                         text);
    }
    const AxisTicks ys = TicksFor(frame.yLow, frame.yHigh, yTicks);
    for (const double y : ys.values) {
        const double at = frame.Y(y);
        painter.drawLine(QPointF(frame.area.left() - kTickLength, at),
                         QPointF(frame.area.left(), at));
        const QString text = FixedTickText(y, ys.decimals);
        painter.drawText(
            QPointF(frame.area.left() - kTickLength - 2 - metrics.horizontalAdvance(text),
                    at + metrics.ascent() / 2.0 - 1),
            text);
    }
}

// The range of the finite values of every run, widened a little (and made
// non-empty) so that the traces do not touch the frame.
std::pair<double, double> ValueRange(const std::vector<std::vector<TraceRun>>& envelopes)
{
    double low = INFINITY;
    double high = -INFINITY;
    for (const auto& envelope : envelopes) {
        for (const TraceRun& run : envelope) {
            if (std::isfinite(run.low))
                low = std::min(low, run.low);
            if (std::isfinite(run.high))
                high = std::max(high, run.high);
        }
    }
    if (!(low <= high))
        return {0.0, 1.0};
    const double pad = high > low ? (high - low) * 0.05 : std::max(std::abs(low) * 0.05, 0.5);
    return {low - pad, high + pad};
}

} // namespace

QColor ChainColour(int chain)
{
    static const QColor kColours[] = {
        QColor(0, 114, 178), QColor(213, 94, 0),   QColor(0, 158, 115), QColor(204, 121, 167),
        QColor(230, 159, 0), QColor(86, 180, 233), QColor(0, 0, 0),     QColor(240, 228, 66)};
    return kColours[static_cast<std::size_t>(chain) % std::size(kColours)];
}

// --- the trace --------------------------------------------------------------

TraceChart::TraceChart(QWidget* parent) : ChartWidget(parent)
{
    setMinimumSize(240, 110);
}

void TraceChart::SetChains(const QString& caption, const Chains& chains)
{
    TraceChartContent content;
    content.caption = caption;
    for (const std::span<const double> chain : chains) {
        content.chainLengths.push_back(chain.size());
        content.envelopes.push_back(TraceEnvelope(chain, kTracePointsPerChain));
    }
    content_ = std::move(content);
    updateGeometry();
    update();
}

QSize TraceChart::ChartSize() const
{
    return {kTraceWidth, kTraceHeight};
}

void TraceChart::PaintChart(QPainter& painter) const
{
    PaintBackground(painter, ChartSize());
    painter.setFont(ChartFont());
    const QFontMetrics metrics(painter.font());
    painter.setPen(Qt::black);
    painter.drawText(QPointF(kChartMargin, kChartMargin + metrics.ascent()), content_.caption);

    // The legend: one swatch and name per chain, on the caption's line.
    double legendX = kTraceWidth - kChartMargin;
    for (int c = static_cast<int>(content_.envelopes.size()) - 1; c >= 0; --c) {
        const QString name = QStringLiteral("Chain %1").arg(c + 1);
        legendX -= metrics.horizontalAdvance(name);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(legendX, kChartMargin + metrics.ascent()), name);
        legendX -= 18;
        painter.setPen(QPen(ChainColour(c), 3));
        const double y = kChartMargin + metrics.height() / 2.0;
        painter.drawLine(QPointF(legendX, y), QPointF(legendX + 14, y));
        legendX -= 10;
    }

    const std::size_t longest =
        content_.chainLengths.empty()
            ? 1
            : *std::max_element(content_.chainLengths.begin(), content_.chainLengths.end());
    const auto [low, high] = ValueRange(content_.envelopes);
    const int left =
        kChartMargin + metrics.horizontalAdvance(QStringLiteral("-0000.00")) + kAxisGap;
    const int top = kChartMargin + metrics.height() + kAxisGap;
    // Room on the right for half of the last iteration's tick label, which
    // is centred on the axis's end.
    const int right = kChartMargin + metrics.horizontalAdvance(QString::number(longest)) / 2;
    PlotFrame frame;
    frame.area = QRectF(left, top, kTraceWidth - left - right,
                        kTraceHeight - top - kChartMargin - metrics.height() - kTickLength);
    frame.xLow = 1.0;
    frame.xHigh = std::max(2.0, static_cast<double>(longest));
    frame.yLow = low;
    frame.yHigh = high;
    PaintAxes(painter, frame, 8, 5);

    painter.save();
    painter.setClipRect(frame.area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t c = 0; c < content_.envelopes.size(); ++c) {
        // Through each run's low and high in turn: one draw a point gives
        // the plain trace; a run of many gives the stroke of its envelope.
        QPainterPath path;
        bool drawing = false;
        for (const TraceRun& run : content_.envelopes[c]) {
            if (std::isnan(run.low)) {
                drawing = false;
                continue;
            }
            const double x = frame.X(static_cast<double>(run.first) + 1.0);
            const QPointF lowPoint(x, frame.Y(run.low));
            if (drawing)
                path.lineTo(lowPoint);
            else
                path.moveTo(lowPoint);
            path.lineTo(QPointF(x, frame.Y(run.high)));
            drawing = true;
        }
        painter.setPen(QPen(ChainColour(static_cast<int>(c)), 1));
        painter.drawPath(path);
    }
    painter.restore();
}

// --- the rank plots ---------------------------------------------------------

RankChart::RankChart(QWidget* parent) : ChartWidget(parent)
{
    setMinimumSize(240, 90);
}

void RankChart::SetPlot(const QString& caption, RankPlot plot)
{
    caption_ = caption;
    plot_ = std::move(plot);
    updateGeometry();
    update();
}

QSize RankChart::ChartSize() const
{
    const int chains = std::max(1, static_cast<int>(plot_.counts.size()));
    const int columns = std::min(chains, kPanelsPerRow);
    const int rows = (chains + kPanelsPerRow - 1) / kPanelsPerRow;
    const QFontMetrics metrics(ChartFont());
    return {std::max(kTraceWidth, 2 * kChartMargin + columns * kPanelWidth),
            2 * kChartMargin + metrics.height() + rows * (kPanelHeight + kAxisGap)};
}

void RankChart::PaintChart(QPainter& painter) const
{
    const QSize size = ChartSize();
    PaintBackground(painter, size);
    painter.setFont(ChartFont());
    const QFontMetrics metrics(painter.font());
    painter.setPen(Qt::black);
    painter.drawText(QPointF(kChartMargin, kChartMargin + metrics.ascent()), caption_);
    if (plot_.counts.empty() || plot_.bins < 1)
        return;

    // One scale for every panel, so that the chains compare at a glance.
    double tallest = 0.0;
    for (std::size_t c = 0; c < plot_.counts.size(); ++c) {
        for (const std::size_t count : plot_.counts[c])
            tallest = std::max(tallest, static_cast<double>(count));
        tallest = std::max(tallest, plot_.expected[c]);
    }
    tallest = std::max(tallest * 1.1, 1.0);
    const int panelWidth = (size.width() - 2 * kChartMargin) /
                           std::min(static_cast<int>(plot_.counts.size()), kPanelsPerRow);
    const int top = kChartMargin + metrics.height() + kAxisGap;
    for (std::size_t c = 0; c < plot_.counts.size(); ++c) {
        const int column = static_cast<int>(c) % kPanelsPerRow;
        const int row = static_cast<int>(c) / kPanelsPerRow;
        const QRectF panel(kChartMargin + column * panelWidth,
                           top + row * (kPanelHeight + kAxisGap), panelWidth - kAxisGap,
                           kPanelHeight);
        const QRectF bars(panel.left(), panel.top() + metrics.height(), panel.width(),
                          panel.height() - metrics.height());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(panel.left(), panel.top() + metrics.ascent()),
                         QStringLiteral("Chain %1").arg(c + 1));
        const double barWidth = bars.width() / plot_.bins;
        const QColor colour = ChainColour(static_cast<int>(c));
        for (int b = 0; b < plot_.bins; ++b) {
            const double height =
                static_cast<double>(plot_.counts[c][static_cast<std::size_t>(b)]) / tallest *
                bars.height();
            const QRectF bar(bars.left() + b * barWidth, bars.bottom() - height, barWidth, height);
            painter.fillRect(bar, colour);
            painter.setPen(QPen(Qt::white, 0.5));
            painter.drawRect(bar);
        }
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(bars.bottomLeft(), bars.bottomRight());
        // The uniform expectation: where every bin stands for mixed chains.
        const double expectedY = bars.bottom() - plot_.expected[c] / tallest * bars.height();
        painter.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(bars.left(), expectedY), QPointF(bars.right(), expectedY));
    }
}

// --- trace and ranks together ----------------------------------------------

QSize StackedCharts::ChartSize() const
{
    const QSize top = top_.ChartSize();
    const QSize bottom = bottom_.ChartSize();
    return {std::max(top.width(), bottom.width()), top.height() + bottom.height()};
}

void StackedCharts::PaintChart(QPainter& painter) const
{
    PaintBackground(painter, ChartSize());
    top_.PaintChart(painter);
    painter.save();
    painter.translate(0, top_.ChartSize().height());
    bottom_.PaintChart(painter);
    painter.restore();
}

} // namespace tallymere
