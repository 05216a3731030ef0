/*
 * Paints probabilities against rank differences: a posterior as two nested bands and a mean line,
 * observed shares as dots, with a tip for the column under the pointer. PlotArea divides its width
 * into equal columns, one per point, and PointOf turns a rank difference and a probability into a
 * place in it; the curve, bands, dots and ticks go through PointOf. ToolTipAt goes the other way,
 * from a position to an index in the points, so the two agree only while the points run 1, 2, 3
 * and so on without gaps.
 */
#include "charts/ShapeChart.h"

#include "common/TextFields.h"
#include "shell/ModelText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

constexpr double kShapePlotWidth = 520.0;
constexpr double kShapePlotHeight = 260.0;
constexpr double kShapeMinimumStep = 12.0;
constexpr double kShapePointRadius = 3.5;

// The outer band is the lighter one, so the inner band painted over it stays visible.
const QColor kShapeOuterBand(198, 219, 239);
const QColor kShapeInnerBand(133, 177, 215);
const QColor kShapeMeanColour(8, 48, 107);
const QColor kShapeObservedColour(178, 24, 43);
const QColor kShapeAxisColour(90, 90, 90);

int WidestShapeText(const QFontMetrics& metrics, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

QString ShapeValueText(const std::optional<double>& value)
{
    // A missing figure reads "NA" in the tip, which keeps it apart from a real 0.
    return value ? FromModelText(ShortestText(*value)) : QStringLiteral("NA");
}

} // namespace

ShapeChart::ShapeChart(QWidget* parent) : ChartWidget(parent) {}

void ShapeChart::SetContent(ShapeChartContent content)
{
    content_ = std::move(content);
    updateGeometry();
    update();
}

bool ShapeChart::HasPosterior() const
{
    // One point with a mean is enough; the bands and the mean line then skip the points that lack
    // a figure.
    return std::any_of(content_.points.begin(), content_.points.end(),
                       [](const ShapePoint& point) { return point.mean.has_value(); });
}

QRectF ShapeChart::PlotArea() const
{
    const QFontMetrics metrics(ChartFont());
    // Room for the widest probability label, which has two decimals, and its tick mark.
    const double left =
        kChartMargin + metrics.horizontalAdvance(QStringLiteral("0.00")) + kTickLength + kChartGap;
    const double top = kChartMargin + metrics.height() + kChartGap;
    // At least one column, so that an empty chart still has a plot. Up to 43 points share the 520
    // pixels; 60 points need 60 * 12 = 720, and the chart grows wider instead of crowding them
    // further.
    const double steps = static_cast<double>(std::max<std::size_t>(content_.points.size(), 1));
    return {left, top, std::max(kShapePlotWidth, steps * kShapeMinimumStep), kShapePlotHeight};
}

QSize ShapeChart::ChartSize() const
{
    const QFontMetrics metrics(ChartFont());
    const QRectF area = PlotArea();
    const int width = std::max(
        static_cast<int>(area.right()) + kChartMargin,
        kChartMargin + WidestShapeText(metrics, content_.notes + QStringList{content_.caption}));
    // Must match what PaintChart writes under the plot: one row of tick labels, then the axis
    // title and the notes, a line each.
    const int lines = 2 + static_cast<int>(content_.notes.size()); // tick labels, axis title, notes
    return {width + kChartMargin, static_cast<int>(area.bottom()) + kTickLength + kChartGap +
                                      lines * metrics.height() + kChartMargin};
}

QPointF ShapeChart::PointOf(double rankDifference, double probability) const
{
    const QRectF area = PlotArea();
    const double steps = static_cast<double>(std::max<std::size_t>(content_.points.size(), 1));
    // The half step puts each point in the middle of its column. With 10 points on 520 pixels a
    // column is 52 wide, so rank difference 1 lies 26 pixels from the left edge; probability 0.5
    // lies 130 above the bottom.
    return {area.left() + (rankDifference - 0.5) / steps * area.width(),
            area.bottom() - probability * area.height()};
}

void ShapeChart::PaintBand(QPainter& painter, const QColor& colour,
                           std::optional<double> ShapePoint::*low,
                           std::optional<double> ShapePoint::*high) const
{
    // The outline runs along the upper limits from left to right and back along the lower ones
    // from right to left. With both passes in the same direction the polygon would cross itself. A
    // point without a limit is left out, and the edge goes straight on to the next.
    QPolygonF band;
    for (const ShapePoint& point : content_.points)
        if (point.*high)
            band << PointOf(point.rankDifference, *(point.*high));
    for (auto at = content_.points.rbegin(); at != content_.points.rend(); ++at)
        if ((*at).*low)
            band << PointOf(at->rankDifference, *((*at).*low));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(band);
    painter.setBrush(Qt::NoBrush);
}

void ShapeChart::PaintChart(QPainter& painter) const
{
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    const QSize size = ChartSize();
    const QRectF area = PlotArea();
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kChartMargin, kChartMargin, size.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, content_.caption);

    // The probability axis, 0 to 1, with a dotted line at one half (a coin).
    painter.setPen(kShapeAxisColour);
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    for (int tick = 0; tick <= 4; ++tick) {
        const double value = tick / 4.0;
        const double y = area.bottom() - value * area.height();
        painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
        painter.drawText(
            QRectF(0, y - metrics.height() / 2.0, area.left() - kTickLength - 2, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, FixedTickText(value, 2));
    }
    QPen half(kShapeAxisColour, 1.0);
    half.setStyle(Qt::DotLine);
    painter.setPen(half);
    // Rank difference 0.5 is the plot's left edge in PointOf's terms, so the line spans the whole
    // plot.
    painter.drawLine(PointOf(0.5, 0.5), QPointF(area.right(), PointOf(0.5, 0.5).y()));

    // The rank differences along the bottom, every fifth when they crowd.
    painter.setPen(kShapeAxisColour);
    const auto steps = static_cast<int>(content_.points.size());
    const double stepWidth = area.width() / std::max(steps, 1);
    // A column narrower than three digits labels only 1, 5, 10, 15 and so on; the tick marks are
    // drawn for each point all the same.
    const int every = stepWidth >= metrics.horizontalAdvance(QStringLiteral("000")) ? 1 : 5;
    for (const ShapePoint& point : content_.points) {
        const double x = PointOf(point.rankDifference, 0.0).x();
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
        if (every > 1 && point.rankDifference != 1 && point.rankDifference % every != 0)
            continue;
        // When labels are thinned out, the text box spans five columns, still centred on its own
        // tick.
        painter.drawText(QRectF(x - stepWidth * every / 2.0, area.bottom() + kTickLength,
                                stepWidth * every, metrics.height()),
                         Qt::AlignCenter, QString::number(point.rankDifference));
    }

    // The posterior: its bands, then its mean as a line.
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (HasPosterior()) {
        // The order matters: the wide band first, then the narrow one, then the mean, as each
        // would hide what lies under it.
        PaintBand(painter, kShapeOuterBand, &ShapePoint::q025, &ShapePoint::q975);
        PaintBand(painter, kShapeInnerBand, &ShapePoint::q25, &ShapePoint::q75);
        QPolygonF mean;
        for (const ShapePoint& point : content_.points)
            if (point.mean)
                mean << PointOf(point.rankDifference, *point.mean);
        painter.setPen(QPen(kShapeMeanColour, 2.0));
        painter.drawPolyline(mean);
    }

    // The observed shares as points.
    painter.setPen(QPen(kShapeObservedColour, 1.2));
    painter.setBrush(kShapeObservedColour);
    for (const ShapePoint& point : content_.points)
        if (point.observed.share)
            painter.drawEllipse(PointOf(point.rankDifference, *point.observed.share),
                                kShapePointRadius, kShapePointRadius);
    painter.setBrush(Qt::NoBrush);

    painter.setPen(Qt::black);
    double top = area.bottom() + kTickLength + metrics.height() + kChartGap;
    for (const QString& line : QStringList{QStringLiteral("rank difference")} + content_.notes) {
        painter.drawText(QRectF(kChartMargin, top, size.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += metrics.height();
    }
    painter.restore();
}

QString ShapeChart::ToolTipAt(QPoint at) const
{
    const QPointF point = ChartPoint(at);
    const QRectF area = PlotArea();
    // The test for no points also guards the size() - 1 below, which would wrap round on an empty
    // list.
    if (content_.points.empty() || !area.contains(point))
        return {};
    // Of 10 columns on 520 pixels, an x 60 pixels in gives 60 / 520 * 10 = 1.15, so index 1, the
    // second point. The clamp is for the right edge itself, which would give index 10.
    const auto index =
        std::clamp(static_cast<std::size_t>((point.x() - area.left()) / area.width() *
                                            static_cast<double>(content_.points.size())),
                   std::size_t{0}, content_.points.size() - 1);
    const ShapePoint& shown = content_.points[index];
    QString tip = QStringLiteral("Rank difference %1").arg(shown.rankDifference);
    if (shown.mean)
        tip += QStringLiteral(": posterior mean %1 (50% band %2 to %3, 95% band %4 to %5)")
                   .arg(ShapeValueText(shown.mean), ShapeValueText(shown.q25),
                        ShapeValueText(shown.q75), ShapeValueText(shown.q025),
                        ShapeValueText(shown.q975));
    tip += QStringLiteral("; observed %1 of %2 contests")
               .arg(ShapeValueText(shown.observed.share))
               .arg(shown.observed.contests);
    return tip;
}

bool ShapeChart::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return ToolTipAt(at); }) ||
           ChartWidget::event(event);
}

} // namespace tallymere
