/*
 * Paints two charts: a histogram with lines at the mean and the interval ends, and a plot of
 * individuals by rank with interval bars and a straight line through the ranks. Each keeps only
 * the content it was last given. PlotArea derives the plot's rectangle from the font, and
 * ChartSize, the painting and the conversions between values and pixels all start from it. The
 * space ChartSize counts below the plot must therefore match what the painting puts there. The
 * helpers in the unnamed namespace serve both charts and measure with the painter's font, which
 * has to be set before they are called.
 */
#include "charts/HierarchyCharts.h"

#include "shell/ModelText.h"
#include "common/TextFields.h"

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

constexpr double kPlotWidth = 560.0;
constexpr double kPlotHeight = 280.0;
constexpr double kPointRadius = 3.5;
constexpr double kCapHalfWidth = 4.0;
// With a plot 560 wide this takes effect above 40 ranks: 50 ranks make the plot 700 wide.
constexpr double kMinimumRankWidth = 14.0;

const QColor kBarColour(158, 188, 218);
const QColor kMeanColour(178, 24, 43);
const QColor kIntervalColour(60, 60, 60);
const QColor kPointColour(8, 48, 107);
const QColor kAxisColour(90, 90, 90);

QPen DashedPen(const QColor& colour)
{
    QPen pen(colour, 1.5);
    pen.setStyle(Qt::DashLine);
    return pen;
}

// The widest of `texts` in `metrics`.
int WidestOf(const QFontMetrics& metrics, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// A vertical axis from 0 to `top` at `left` of `area`, with its ticks.
void PaintValueAxis(QPainter& painter, const QRectF& area, double top, int count)
{
    const QFontMetrics metrics(painter.font());
    const AxisTicks ticks = TicksFor(0.0, top, count);
    painter.setPen(kAxisColour);
    painter.drawLine(area.bottomLeft(), area.topLeft());
    for (const double value : ticks.values) {
        // Heights count upwards from the bottom edge, while y grows downwards: in a plot 280 high
        // with a top of 8, the value 2 lies 70 above the bottom.
        const double y = area.bottom() - value / top * area.height();
        painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
        const QString text = FixedTickText(value, ticks.decimals);
        // The text is right-aligned between the chart's left edge and the tick, so it has just the
        // room that PlotArea leaves at the left.
        painter.drawText(
            QRectF(0, y - metrics.height() / 2.0, area.left() - kTickLength - 2, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter.setPen(Qt::black);
}

// Lines of text from `top` down, left-aligned at the margin.
double PaintLines(QPainter& painter, const QStringList& lines, double top, int width)
{
    const QFontMetrics metrics(painter.font());
    for (const QString& line : lines) {
        painter.drawText(QRectF(kChartMargin, top, width, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += metrics.height();
    }
    return top;
}

} // namespace

// --- the histogram ---------------------------------------------------------

HistogramView::HistogramView(QWidget* parent) : ChartWidget(parent) {}

void HistogramView::SetContent(HistogramContent content)
{
    content_ = std::move(content);
    // The number and length of the notes and the caption enter ChartSize, so new content may need
    // another size as well as a repaint.
    updateGeometry();
    update();
}

QRectF HistogramView::PlotArea() const
{
    const QFontMetrics metrics(ChartFont());
    // Leaves room for counts of six digits beside the axis. The two lines kept free above the plot
    // hold the caption and the legend of the marks.
    const double left =
        kChartMargin + metrics.horizontalAdvance(QStringLiteral("000000")) + kChartGap;
    const double top = kChartMargin + 2 * metrics.height() + kChartGap;
    return {left, top, kPlotWidth, kPlotHeight};
}

QSize HistogramView::ChartSize() const
{
    const QFontMetrics metrics(ChartFont());
    const QRectF area = PlotArea();
    // PaintAxis starts the notes after a tick length, two lines and a gap, and the same amounts
    // are added up here. A change to one needs the same change to the other, or the last notes run
    // out of the chart.
    const int lines = 2 + static_cast<int>(content_.notes.size()); // tick texts, title, notes
    const int width =
        std::max(static_cast<int>(area.right()) + 2 * kChartMargin,
                 kChartMargin + WidestOf(metrics, content_.notes + QStringList{content_.caption}));
    return {width + kChartMargin, static_cast<int>(area.bottom()) + kTickLength + kChartGap +
                                      lines * metrics.height() + kChartMargin};
}

// The range the horizontal axis spans, from the first bin's lower edge to the last one's upper
// edge. XOf divides by its width, so the two ends must differ.
std::pair<double, double> HistogramView::AxisRange() const
{
    const Histogram& h = content_.histogram;
    const double low = h.low;
    const double high = h.Edge(h.counts.size());
    if (high > low)
        return {low, high};
    // One value: a narrow range around it.
    const double pad = std::max(std::abs(low) * 0.05, 0.01);
    return {low - pad, high + pad};
}

// Linear from the axis range to the plot's width. Nothing is clamped: an x outside the range gives
// a position outside the plot.
double HistogramView::XOf(double x) const
{
    const auto [low, high] = AxisRange();
    const QRectF area = PlotArea();
    return area.left() + (x - low) / (high - low) * area.width();
}

void HistogramView::PaintChart(QPainter& painter) const
{
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    const QSize size = ChartSize();
    const QRectF area = PlotArea();
    const Histogram& h = content_.histogram;
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    PaintLines(painter, {content_.caption}, kChartMargin, size.width());

    // Starting from 1 keeps the scale above zero when there are no bins or all are empty.
    std::int64_t most = 1;
    for (const std::int64_t count : h.counts)
        most = std::max(most, count);
    const AxisTicks countTicks = TicksFor(0.0, static_cast<double>(most), 5);
    // The axis reaches the last tick or the highest count, whichever is greater, so neither a bar
    // nor that tick rises above the plot.
    const double top = std::max(static_cast<double>(most), countTicks.values.back());
    // When all draws are equal the single bin has no width and its bar would vanish. It is drawn 6
    // pixels wide instead, around the middle of the padded range from AxisRange.
    const bool flat = h.counts.size() == 1 && h.width == 0.0;
    for (std::size_t k = 0; k < h.counts.size(); ++k) {
        const double left = flat ? XOf(h.low) - 3.0 : XOf(h.Edge(k));
        const double right = flat ? XOf(h.low) + 3.0 : XOf(h.Edge(k + 1));
        // With a top of 40, a count of 30 fills three quarters of the plot, 210 of its 280 pixels.
        const double height = static_cast<double>(h.counts[k]) / top * area.height();
        const QRectF bar(left, area.bottom() - height, right - left, height);
        painter.fillRect(bar, kBarColour);
        painter.setPen(QPen(Qt::white, 0.5));
        painter.drawRect(bar);
    }
    // The axes and then the marks follow the bars, so that the bars do not cover them.
    PaintValueAxis(painter, area, top, 5);
    PaintAxis(painter);

    // The marks, and a legend for them above the plot.
    painter.setPen(DashedPen(kIntervalColour));
    for (const double x : {content_.low, content_.high})
        painter.drawLine(QPointF(XOf(x), area.top()), QPointF(XOf(x), area.bottom()));
    // This pen also draws the mean's sample line in the legend below, so it must stay set until
    // then.
    painter.setPen(QPen(kMeanColour, 2.0));
    painter.drawLine(QPointF(XOf(content_.mean), area.top()),
                     QPointF(XOf(content_.mean), area.bottom()));
    // The middle of the second text line, between the caption and the plot. The samples are 20
    // pixels long, with their texts 24 pixels from the start.
    const double legendY = kChartMargin + metrics.height() * 1.5;
    double x = area.left();
    painter.drawLine(QPointF(x, legendY), QPointF(x + 20, legendY));
    painter.setPen(Qt::black);
    const QString meanText = QStringLiteral("posterior mean");
    painter.drawText(QPointF(x + 24, legendY + metrics.ascent() / 2.0 - 1), meanText);
    x += 24 + metrics.horizontalAdvance(meanText) + 2 * kChartGap;
    painter.setPen(DashedPen(kIntervalColour));
    painter.drawLine(QPointF(x, legendY), QPointF(x + 20, legendY));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x + 24, legendY + metrics.ascent() / 2.0 - 1),
                     QStringLiteral("95% interval (2.5% and 97.5% quantiles)"));
    painter.restore();
}

// The horizontal axis with its ticks and title, then the notes.
void HistogramView::PaintAxis(QPainter& painter) const
{
    const QFontMetrics metrics(painter.font());
    const QRectF area = PlotArea();
    const auto [low, high] = AxisRange();
    const AxisTicks ticks = TicksFor(low, high, 6);
    painter.setPen(kAxisColour);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    for (const double value : ticks.values) {
        const double x = XOf(value);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
        // The box is 80 pixels wide and centred on the tick, so the text stands under its mark
        // whatever its length up to that width.
        painter.drawText(QRectF(x - 40, area.bottom() + kTickLength, 80, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, FixedTickText(value, ticks.decimals));
    }
    painter.setPen(Qt::black);
    const double titleTop = area.bottom() + kTickLength + metrics.height();
    painter.drawText(QRectF(area.left(), titleTop, area.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, content_.axisTitle);
    PaintLines(painter, content_.notes, titleTop + metrics.height() + kChartGap,
               ChartSize().width());
}

// --- the steepness plot ----------------------------------------------------

SteepnessPlotView::SteepnessPlotView(QWidget* parent) : ChartWidget(parent) {}

void SteepnessPlotView::SetContent(SteepnessPlotContent content)
{
    content_ = std::move(content);
    updateGeometry();
    update();
}

// The top of the value axis. A sum of winning probabilities against each of the others cannot
// exceed the number of the others: 8 labels give 7. The floor of 1 keeps the divisor in PointOf
// above zero with one label or none.
double SteepnessPlotView::Top() const
{
    return std::max(1.0, static_cast<double>(content_.labels.size()) - 1.0);
}

QRectF SteepnessPlotView::PlotArea() const
{
    const QFontMetrics metrics(ChartFont());
    const double left =
        kChartMargin + metrics.horizontalAdvance(QStringLiteral("000.0")) + kChartGap;
    const double top = kChartMargin + metrics.height() + kChartGap;
    const double ranks = static_cast<double>(std::max<qsizetype>(content_.labels.size(), 1));
    // The plot grows with the number of ranks, so that each keeps at least kMinimumRankWidth, and
    // the chart becomes wider instead of crowding them.
    const double width = std::max(kPlotWidth, ranks * kMinimumRankWidth);
    return {left, top, width, kPlotHeight};
}

QSize SteepnessPlotView::ChartSize() const
{
    const QFontMetrics metrics(ChartFont());
    const QRectF area = PlotArea();
    // The upright labels take as much height as the longest is wide. PaintChart computes the same
    // amount to place the rank title and the notes, so the two must be changed together.
    const int labelsBelow = WidestOf(metrics, content_.labels) + kChartGap; // written upwards
    // One line is the title of the rank axis; the other gives room for the space between it and
    // the notes.
    const int lines = 2 + static_cast<int>(content_.notes.size());
    const int width =
        std::max(static_cast<int>(area.right()) + kChartMargin,
                 kChartMargin + WidestOf(metrics, content_.notes + QStringList{content_.caption}));
    return {width + kChartMargin, static_cast<int>(area.bottom()) + kTickLength + labelsBelow +
                                      lines * metrics.height() + kChartMargin};
}

// Each rank has a slot of equal width and its point lies in the middle. With 10 ranks on 560
// pixels a slot is 56 wide, and rank 1 lies 28 from the left edge. Ranks need not be whole, which
// the slope line makes use of.
QPointF SteepnessPlotView::PointOf(double rank, double value) const
{
    const QRectF area = PlotArea();
    const double ranks = static_cast<double>(content_.labels.size());
    return {area.left() + (rank - 0.5) / ranks * area.width(),
            area.bottom() - value / Top() * area.height()};
}

// The reverse of PointOf for x: the rank whose slot holds it, or 0 outside the plot or without
// labels. With 10 ranks on 560 pixels, x at 100 from the left gives 1.78, cut to 1, plus 1: rank
// 2. The clamp catches a result rounded up at the right edge.
int SteepnessPlotView::RankAt(double x) const
{
    const QRectF area = PlotArea();
    const auto ranks = static_cast<int>(content_.labels.size());
    if (ranks == 0 || x < area.left() || x >= area.right())
        return 0;
    return std::clamp(static_cast<int>((x - area.left()) / area.width() * ranks) + 1, 1, ranks);
}

void SteepnessPlotView::PaintChart(QPainter& painter) const
{
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    const QSize size = ChartSize();
    const QRectF area = PlotArea();
    const auto ranks = static_cast<int>(content_.labels.size());
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    PaintLines(painter, {content_.caption}, kChartMargin, size.width());
    PaintValueAxis(painter, area, Top(), 5);

    // The ranks along the bottom, each individual's label written upwards.
    painter.setPen(kAxisColour);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    const double rankWidth = area.width() / std::max(ranks, 1);
    // Upright labels need one line height each. In narrower slots only rank 1 and every fifth rank
    // are written, though each rank keeps its tick.
    const int step = rankWidth >= metrics.height() ? 1 : 5;
    for (int r = 1; r <= ranks; ++r) {
        const double x = PointOf(r, 0.0).x();
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
        if (step > 1 && r != 1 && r % step != 0)
            continue;
        painter.save();
        // Once turned, the text runs upwards from this point with its letters to the left of the
        // baseline, so the shift to the right centres them on the tick. Starting lower by the
        // text's own length makes every label end 2 pixels below the tick, whether short or long.
        painter.translate(x + (metrics.ascent() - metrics.descent()) / 2.0,
                          area.bottom() + kTickLength + 2 +
                              metrics.horizontalAdvance(content_.labels[r - 1]));
        painter.rotate(-90.0);
        painter.drawText(QPointF(0, 0), content_.labels[r - 1]);
        painter.restore();
    }
    painter.setPen(Qt::black);

    // The line of the mean slope, within the plot.
    painter.save();
    // The line may leave the range from 0 to Top() and would cross the labels or the caption. The
    // clip is lifted again by the restore, since dots and caps at the plot's edge reach a little
    // beyond it.
    painter.setClipRect(area);
    painter.setPen(QPen(kMeanColour, 1.5));
    // Half a rank before the first and after the last point are the left and right edges of the
    // plot, so the line spans its whole width.
    const double first = 0.5;
    const double last = ranks + 0.5;
    painter.drawLine(PointOf(first, content_.intercept + content_.slope * first),
                     PointOf(last, content_.intercept + content_.slope * last));
    painter.restore();

    // Each individual: its interval as a bar with caps, its mean as a dot.
    painter.setPen(QPen(kPointColour, 1.2));
    painter.setBrush(kPointColour);
    // Position r - 1 holds rank r, so the content must come in rank order, with an entry in `low`,
    // `high` and `mean` for each label.
    for (int r = 1; r <= ranks; ++r) {
        const auto k = static_cast<std::size_t>(r - 1);
        const QPointF low = PointOf(r, content_.low[k]);
        const QPointF high = PointOf(r, content_.high[k]);
        painter.drawLine(low, high);
        for (const QPointF& end : {low, high})
            painter.drawLine(end - QPointF(kCapHalfWidth, 0), end + QPointF(kCapHalfWidth, 0));
        // Drawn after its bar, so that the dot lies on top of it.
        painter.drawEllipse(PointOf(r, content_.mean[k]), kPointRadius, kPointRadius);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    const int labelsBelow = WidestOf(metrics, content_.labels) + kChartGap;
    PaintLines(painter, {QStringLiteral("rank (1 = largest mean summed winning probability)")},
               area.bottom() + kTickLength + labelsBelow, size.width());
    PaintLines(painter, content_.notes,
               area.bottom() + kTickLength + labelsBelow + metrics.height() + kChartGap / 2.0,
               size.width());
    painter.restore();
}

// Any height within the plot will do: the pointer needs to be in the slot of a rank, not on its
// dot or bar. The position is first turned into chart coordinates, as PlotArea and RankAt work in
// those.
QString SteepnessPlotView::ToolTipAt(QPoint at) const
{
    const QPointF point = ChartPoint(at);
    const QRectF area = PlotArea();
    if (point.y() < area.top() || point.y() > area.bottom())
        return {};
    const int rank = RankAt(point.x());
    if (rank == 0)
        return {};
    const auto k = static_cast<std::size_t>(rank - 1);
    return QStringLiteral("%1, rank %2: summed winning probability %3 (95% interval %4 to %5)")
        .arg(content_.labels[rank - 1])
        .arg(rank)
        .arg(FromModelText(ShortestText(content_.mean[k])),
             FromModelText(ShortestText(content_.low[k])),
             FromModelText(ShortestText(content_.high[k])));
}

bool SteepnessPlotView::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return ToolTipAt(at); }) ||
           ChartWidget::event(event);
}

} // namespace tallymere
