/*
 * Lays out and paints rows of estimates with their intervals, and answers which row lies under the
 * pointer. SetContent fixes the axis range first, since XOf, the ticks and both paint steps read
 * it, and then sizes the widget from ChartSize. Every position comes from the same few helpers
 * (PlotLeft, PlotTop, XOf, RowCentre), so the painting, the size and the tips agree. PaintChart
 * draws the axis before the rows, so that the marks lie over the dashed zero line.
 */
#include "charts/IntervalRowsChart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tallymere
{
namespace
{

constexpr int kIntervalDotRadius = 4;
constexpr int kIntervalInnerBar = 7;
constexpr double kIntervalOuterLine = 1.5;
constexpr int kIntervalTickCount = 6;

// The axis's ends: every finite figure and 0, with a little room on both
// sides; a chart of nothing (or of one point) spans -1..1 around it.
std::pair<double, double> IntervalAxisRange(const std::vector<IntervalChartRow>& rows)
{
    // Both ends start at 0, which keeps zero on the axis even when every figure lies to one side
    // of it. A hollow row's interval figures count here too, although PaintRow does not draw them.
    double low = 0.0;
    double high = 0.0;
    for (const IntervalChartRow& row : rows) {
        for (const double value : {row.point, row.low, row.high, row.innerLow, row.innerHigh}) {
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    // The room also keeps the range from being empty, which XOf divides by. Figures from 2 to 10
    // give 0..10 with room 0.5, so -0.5..10.5; no finite figure gives -1..1.
    const double room = high > low ? 0.05 * (high - low) : 1.0;
    return {low - room, high + room};
}

QString IntervalTickText(double value, int decimals)
{
    // A tick at zero can come out as a tiny negative number, which would print as "-0.00";
    // anything that small is written as plain zero.
    return QString::number(std::fabs(value) < 1e-12 ? 0.0 : value, 'f', decimals);
}

} // namespace

QColor IntervalMarkColour()
{
    return {8, 48, 107}; // the maps' dark blue
}

QColor ZeroLineColour()
{
    return {150, 150, 150};
}

IntervalRowsChart::IntervalRowsChart(QWidget* parent) : ChartWidget(parent) {}

void IntervalRowsChart::SetContent(IntervalRowsContent content)
{
    content_ = std::move(content);
    // Must come after content_ is set and before the next painting, as the painting scales by
    // these ends.
    std::tie(low_, high_) = IntervalAxisRange(content_.rows);
    setMinimumSize(ChartSize());
    resize(ChartSize());
    updateGeometry();
    update();
}

int IntervalRowsChart::LabelWidth() const
{
    const QFontMetrics metrics(ChartFont());
    int width = 0;
    for (const IntervalChartRow& row : content_.rows)
        width = std::max(width, metrics.horizontalAdvance(row.label));
    return width;
}

int IntervalRowsChart::PlotLeft() const
{
    return kChartMargin + LabelWidth() + kChartGap;
}

int IntervalRowsChart::PlotTop() const
{
    return kChartMargin + QFontMetrics(ChartFont()).height() + kChartGap;
}

double IntervalRowsChart::XOf(double value) const
{
    // Linear from low_ at the plot's left to high_ at its right. On the axis -1..1 the value 0
    // falls 210 pixels in, half of kPlotWidth.
    return PlotLeft() + (value - low_) / (high_ - low_) * kPlotWidth;
}

int IntervalRowsChart::RowCentre(int row) const
{
    return PlotTop() + row * kRowHeight + kRowHeight / 2;
}

std::vector<double> IntervalRowsChart::Ticks() const
{
    return TicksFor(low_, high_, kIntervalTickCount).values;
}

QSize IntervalRowsChart::ChartSize() const
{
    const QFontMetrics metrics(ChartFont());
    const int rows = static_cast<int>(content_.rows.size());
    // Below the rows come the tick marks and two lines of text, the tick labels and the axis
    // title, as PaintAxis places them.
    const int bottom =
        PlotTop() + rows * kRowHeight + kTickLength + 2 * metrics.height() + kChartGap;
    // A label centred on the last tick may reach past the plot by half its width, and a long
    // caption may be wider than the plot altogether; the larger of the two decides.
    const int right =
        std::max(PlotLeft() + kPlotWidth + metrics.horizontalAdvance(QStringLiteral("-0.000")) / 2,
                 kChartMargin + metrics.horizontalAdvance(content_.caption));
    return {right + kChartMargin, bottom + kChartMargin};
}

void IntervalRowsChart::PaintAxis(QPainter& painter, int axisY) const
{
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(ZeroLineColour(), 1.0, Qt::DashLine));
    painter.drawLine(QPointF(XOf(0.0), PlotTop()), QPointF(XOf(0.0), axisY));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(XOf(low_), axisY), QPointF(XOf(high_), axisY));
    const AxisTicks ticks = TicksFor(low_, high_, kIntervalTickCount);
    for (const double tick : ticks.values) {
        painter.drawLine(QPointF(XOf(tick), axisY), QPointF(XOf(tick), axisY + kTickLength));
        const QString text = IntervalTickText(tick, ticks.decimals);
        painter.drawText(QPointF(XOf(tick) - metrics.horizontalAdvance(text) / 2.0,
                                 axisY + kTickLength + metrics.ascent()),
                         text);
    }
    painter.drawText(
        QRect(PlotLeft(), axisY + kTickLength + metrics.height(), kPlotWidth, metrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, content_.axisTitle);
}

void IntervalRowsChart::PaintRow(QPainter& painter, int row) const
{
    const IntervalChartRow& figures = content_.rows[static_cast<std::size_t>(row)];
    const int y = RowCentre(row);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kChartMargin, y - kRowHeight / 2, LabelWidth(), kRowHeight),
                     Qt::AlignRight | Qt::AlignVCenter, figures.label);
    if (!std::isfinite(figures.point))
        return;
    const QColor colour = IntervalMarkColour();
    if (figures.hollow) {
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(XOf(figures.point), y), kIntervalDotRadius + 1,
                            kIntervalDotRadius + 1);
        painter.setBrush(Qt::NoBrush);
        return;
    }
    // Each interval is drawn only when both its ends are finite, so a row may show one, both or
    // neither.
    if (std::isfinite(figures.low) && std::isfinite(figures.high)) {
        painter.setPen(QPen(colour, kIntervalOuterLine));
        painter.drawLine(QPointF(XOf(figures.low), y), QPointF(XOf(figures.high), y));
    }
    if (std::isfinite(figures.innerLow) && std::isfinite(figures.innerHigh))
        painter.fillRect(QRectF(QPointF(XOf(figures.innerLow), y - kIntervalInnerBar / 2.0),
                                QPointF(XOf(figures.innerHigh), y + kIntervalInnerBar / 2.0)),
                         colour);
    // The dot comes last, with a white rim that sets it off from the inner bar, which has the same
    // colour.
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(XOf(figures.point), y), kIntervalDotRadius, kIntervalDotRadius);
    painter.setBrush(Qt::NoBrush);
}

void IntervalRowsChart::PaintChart(QPainter& painter) const
{
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    const QSize size = ChartSize();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kChartMargin, kChartMargin, size.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, content_.caption);
    const int rows = static_cast<int>(content_.rows.size());
    PaintAxis(painter, PlotTop() + rows * kRowHeight);
    for (int row = 0; row < rows; ++row)
        PaintRow(painter, row);
    painter.restore();
}

QString IntervalRowsChart::ToolTipAt(QPoint at) const
{
    const QPointF point = ChartPoint(at);
    const double offset = point.y() - PlotTop();
    // The negative offset is turned away before the cast to an unsigned index below. An offset of
    // 50 gives 50 / 22, cut to row 2; one past the last row fails the size check and yields no
    // tip.
    if (offset < 0 || point.x() < kChartMargin || point.x() > ChartSize().width())
        return {};
    const auto row = static_cast<std::size_t>(offset / kRowHeight);
    return row < content_.rows.size() ? content_.rows[row].tip : QString();
}

bool IntervalRowsChart::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return ToolTipAt(at); }) ||
           ChartWidget::event(event);
}

} // namespace tallymere
