/*
 * Draws a matrix of values as coloured square cells, with labels, side texts, a caption and a
 * legend, and answers what the pointer is over. SetContent and SetCellSize change the stored
 * state, and Resized then fits the widget to it. Painting, cell rectangles and tooltips each call
 * ComputeLayout, which derives the geometry afresh from the content, the chart font and the cell
 * size, so they agree as long as they use its numbers. On the screen, paintEvent paints the map
 * within the clip, then paints the frozen left part a second time, shifted by the scrolled
 * distance, and ToolTipAt applies the same shift.
 */
#include "charts/HeatMap.h"

#include "common/TextForm.h"
#include "shell/ModelText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

constexpr int kLegendWidth = 240;
constexpr int kLegendBarHeight = 12;
constexpr int kLegendTickCount = 5;
constexpr int kLabelGap = 2; // at least this much between two labels

QString HeatRounded(double value, int decimals)
{
    return FromModelText(FixedText(value, 0, decimals));
}

// The labels written along a row or column of `count` cells of `cell`
// pixels whose labels each take at most `extent` pixels along it: every
// label when they fit, else every k-th (k = 2, 5, 10, 20, 50, ...: the
// k-th, 2k-th, ... by their numbers from 1), with the first before them
// when it keeps clear of them. No two labels listed run into each other.
QList<int> ThinnedLabels(int count, int cell, int extent)
{
    // With cells of 6 pixels and labels of 50, the steps 1, 2 and 5 give at most 30 pixels and 10
    // gives 60, so every tenth label is shown.
    int step = 1;
    // The check on `cell` keeps the loop from running for ever, since no step would reach `extent`
    // with cells of zero width. Factor 10 repeats as factor 1 of the next decade, which does no
    // harm.
    for (int decade = 1; cell > 0 && step * cell < extent; decade *= 10) {
        for (const int factor : {1, 2, 5, 10}) {
            step = factor * decade;
            if (step * cell >= extent)
                break;
        }
    }
    QList<int> shown;
    for (int index = step - 1; index < count; index += step)
        shown.append(index);
    // The first regular label sits (step - 1) cells after the first cell, less than a full step.
    // With 6-pixel cells and a step of 10 that is 54 pixels, enough for labels of 50, so the first
    // is added. With 28-pixel cells and a step of 2 it is only 28, so it is left out.
    if (step > 1 && (shown.isEmpty() || shown.front() * cell >= extent))
        shown.prepend(0);
    return shown;
}

} // namespace

QColor HeatColour(double value, const HeatScale& scale)
{
    const Rgb colour = scale.ColourOf(value);
    return {colour.red, colour.green, colour.blue};
}

QColor HeatTextColour(double value, const HeatScale& scale)
{
    return scale.WantsLightText(value) ? QColor(Qt::white) : QColor(Qt::black);
}

// The pixel geometry of one state of the map, in map coordinates with (0, 0) at the top left. It
// is built by ComputeLayout and handed to the painting helpers, so that one painting pass measures
// the labels once for all of them.
struct HeatMapView::Layout {
    int cell = 0;
    int rows = 0;
    int columns = 0;
    int captionTop = 0;
    int headerTop = 0;
    int headerHeight = 0;
    int rowHeaderLeft = 0;
    int rowLabelWidth = 0;
    // One left edge per side header, in ascending order, which ToolTipAt relies on when it
    // searches from the right.
    std::vector<int> sideLefts;
    int gridLeft = 0;
    int gridTop = 0;
    int legendTop = 0;
    int columnLabelExtent = 0; // across the columns, gap included
    QSize size;

    // One past the last pixel row of the cells, so it serves as an exclusive end.
    int GridBottom() const { return gridTop + rows * cell; }
};

HeatMapView::HeatMapView(QWidget* parent) : ChartWidget(parent)
{
    // The map sets its own size in Resized, so a layout must neither stretch nor squeeze it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cellSize_ = CellSizeForValues();
}

int HeatMapView::CellSizeForValues() const
{
    const QFontMetrics metrics(ChartFont());
    // The margins here are no smaller than those CellText asks for (4 pixels across, none in
    // height), so a text as wide as "0.00" passes its test at this size. Lowering them below that
    // would leave such cells blank.
    return std::max(metrics.horizontalAdvance(QStringLiteral("0.00")) + 6, metrics.height() + 4);
}

void HeatMapView::SetContent(HeatMapContent content)
{
    content_ = std::move(content);
    // The scale follows the new values, so it must be taken after the move and before the repaint
    // that Resized asks for.
    scale_ = HeatScaleOf(content_.values);
    Resized();
}

void HeatMapView::SetCellSize(int pixels)
{
    // The lower bound also keeps the cell size above zero, which the divisions by it in PaintCells
    // and ToolTipAt need.
    cellSize_ = std::clamp(pixels, kMinimumCellSize, kMaximumCellSize);
    Resized();
}

void HeatMapView::Resized()
{
    // A scroll area that does not resize its widget leaves this to the map. The explicit update()
    // is needed because resize() to an unchanged size causes no repaint, as when new values arrive
    // for the same labels.
    resize(ChartSize());
    updateGeometry();
    update();
}

// Works from top to bottom (caption, column header, grid, legend) and from left to right (row
// labels, side texts, grid), each position being built on the one before. It measures with
// ChartFont, so whoever paints from the result must set that font on the painter.
HeatMapView::Layout HeatMapView::ComputeLayout() const
{
    const QFontMetrics metrics(ChartFont());
    Layout layout;
    layout.cell = cellSize_;
    layout.rows = static_cast<int>(content_.rowLabels.size());
    layout.columns = static_cast<int>(content_.columnLabels.size());

    int widestColumnLabel = 0;
    for (const QString& label : content_.columnLabels)
        widestColumnLabel = std::max(widestColumnLabel, metrics.horizontalAdvance(label));
    for (const QString& label : content_.rowLabels)
        layout.rowLabelWidth = std::max(layout.rowLabelWidth, metrics.horizontalAdvance(label));

    layout.captionTop = kChartMargin;
    layout.headerTop = layout.captionTop + metrics.height() + kChartGap;
    layout.headerHeight =
        content_.verticalColumnLabels ? widestColumnLabel + 4 : metrics.height() + 4;
    // An upright label takes one line height across the columns, whatever its length; a horizontal
    // one takes its full width. For a line height of 15 this gives 17, so cells of 10 pixels show
    // every second label.
    layout.columnLabelExtent =
        (content_.verticalColumnLabels ? metrics.height() : widestColumnLabel) + kLabelGap;
    layout.rowHeaderLeft = kChartMargin;
    int right = layout.rowHeaderLeft + layout.rowLabelWidth;
    // The headers decide how many side columns there are. A row may have fewer texts, and texts
    // beyond the headers are neither measured nor drawn. `right` is the right edge of what has
    // been placed so far.
    for (int s = 0; s < content_.sideHeaders.size(); ++s) {
        int width = metrics.horizontalAdvance(content_.sideHeaders[s]);
        for (const QStringList& texts : content_.sideTexts)
            if (s < texts.size())
                width = std::max(width, metrics.horizontalAdvance(texts[s]));
        layout.sideLefts.push_back(right + kChartGap);
        right += kChartGap + width;
    }
    layout.gridLeft = right + kChartGap;
    layout.gridTop = layout.headerTop + layout.headerHeight;
    layout.legendTop = layout.GridBottom() + 2 * kChartGap;

    const int gridRight = layout.gridLeft + layout.columns * layout.cell;
    // The sample text stands in for the widest legend title expected, so its wording must be kept
    // in step with the one PaintLegend writes.
    const int legendRight = layout.gridLeft + kLegendWidth + kChartGap +
                            metrics.horizontalAdvance(QStringLiteral("probability (0 to 0.00)"));
    const int captionRight = kChartMargin + metrics.horizontalAdvance(content_.caption);
    const int bottom = layout.legendTop + kLegendBarHeight + 4 + metrics.height();
    // A map of few columns can be narrower than its legend or caption, so the widest of the three
    // sets the width.
    layout.size = QSize(std::max({gridRight, legendRight, captionRight}) + kChartMargin,
                        bottom + kChartMargin);
    return layout;
}

QSize HeatMapView::ChartSize() const
{
    return ComputeLayout().size;
}

int HeatMapView::FrozenWidth() const
{
    return ComputeLayout().gridLeft;
}

// The map's x is negative once it is scrolled to the right: at x = -120 the result is 120.
int HeatMapView::ScrolledBy() const
{
    // Inside a scroll area's view the map sits at minus the scrolled width.
    return parentWidget() == nullptr ? 0 : std::max(0, -x());
}

QRect HeatMapView::CellRect(int row, int column) const
{
    const Layout layout = ComputeLayout();
    return {layout.gridLeft + column * layout.cell, layout.gridTop + row * layout.cell, layout.cell,
            layout.cell};
}

// Empty for a missing value (NaN or past the end of `values`) as well as for one too wide or too
// high for the cell, so an empty text does not mean that there is no value.
QString HeatMapView::CellText(int row, int column) const
{
    const auto index = static_cast<std::size_t>(row * content_.columnLabels.size() + column);
    if (index >= content_.values.size() || std::isnan(content_.values[index]))
        return {};
    const QString text = HeatRounded(content_.values[index], 2);
    const QFontMetrics metrics(ChartFont());
    const bool fits =
        metrics.horizontalAdvance(text) + 4 <= cellSize_ && metrics.height() <= cellSize_;
    return fits ? text : QString();
}

// Both the painting and ColumnLabelRects take their columns from here, so the rectangles reported
// are those of the labels drawn.
QList<int> HeatMapView::LabelledColumns(const Layout& layout) const
{
    return ThinnedLabels(layout.columns, layout.cell, layout.columnLabelExtent);
}

// Horizontal labels are centred over their column; upright ones run up
// from the grid, centred on it.
QRect HeatMapView::ColumnLabelRect(const Layout& layout, int column) const
{
    const QFontMetrics metrics(ChartFont());
    const QString& label = content_.columnLabels[column];
    const int centre = layout.gridLeft + column * layout.cell + layout.cell / 2;
    const int width = metrics.horizontalAdvance(label);
    // The rectangle of an upright label is as wide as a line is high and as high as the text is
    // long, and ends 2 pixels above the grid. PaintCells swaps the two again when it turns the
    // painter.
    if (content_.verticalColumnLabels)
        return {centre - metrics.height() / 2, layout.gridTop - 2 - width, metrics.height(), width};
    return {centre - width / 2, layout.headerTop, width, layout.headerHeight};
}

QList<QRect> HeatMapView::ColumnLabelRects() const
{
    const Layout layout = ComputeLayout();
    QList<QRect> rects;
    for (const int column : LabelledColumns(layout))
        rects.append(ColumnLabelRect(layout, column));
    return rects;
}

void HeatMapView::PaintChart(QPainter& painter) const
{
    const Layout layout = ComputeLayout();
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    painter.save();
    painter.setFont(font);
    // Paints the background too, since a printer or image painter comes without the white that
    // paintEvent lays down.
    painter.fillRect(QRect(QPoint(0, 0), layout.size), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kChartMargin, layout.captionTop, layout.size.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, content_.caption);
    // The cells come first, as PaintFrozenPart fills its strip with white and would wipe out
    // nothing that belongs there.
    PaintCells(painter, layout);
    PaintFrozenPart(painter, layout);
    PaintLegend(painter, layout);
    painter.restore();
}

void HeatMapView::PaintCells(QPainter& painter, const Layout& layout) const
{
    for (const int c : LabelledColumns(layout)) {
        const QRect rect = ColumnLabelRect(layout, c);
        const QString& label = content_.columnLabels[c];
        if (content_.verticalColumnLabels) {
            painter.save();
            // Moves the origin to the lower left corner of the label and turns it, so that x runs
            // up the page and y to the right. The + 1 is there because QRect::bottom() is the last
            // pixel inside the rectangle, not the edge.
            painter.translate(rect.left(), rect.bottom() + 1);
            painter.rotate(-90.0);
            painter.drawText(QRect(0, 0, rect.height(), rect.width()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
            painter.restore();
        } else {
            painter.drawText(rect, Qt::AlignHCenter | Qt::AlignBottom, label);
        }
    }
    // Only the cells in sight: on the screen that is a view's worth of a
    // map that may hold thousands.
    const int cell = layout.cell;
    // The clip is given in the painter's current coordinates, thus in map pixels even when the
    // painter is scaled or shifted. Rounding it outwards keeps cells that are only partly in
    // sight.
    const QRect area = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect()
                                             : QRect(QPoint(0, 0), layout.size);
    // With cells of 28 and the grid starting at 60, an area from 130 to 200 gives a first row of
    // 70 / 28 = 2 and a past row of 140 / 28 + 1 = 6, so rows 2 to 5 are painted. The clamps hold
    // both ends within the grid when the area reaches beyond it.
    const auto first = [cell](int from, int start) { return std::max(0, (from - start) / cell); };
    const auto past = [cell](int to, int start, int count) {
        return std::clamp((to - start) / cell + 1, 0, count);
    };
    const int firstRow = first(area.top(), layout.gridTop);
    const int pastRow = past(area.bottom(), layout.gridTop, layout.rows);
    const int firstColumn = first(area.left(), layout.gridLeft);
    const int pastColumn = past(area.right(), layout.gridLeft, layout.columns);
    for (int r = firstRow; r < pastRow; ++r) {
        for (int c = firstColumn; c < pastColumn; ++c) {
            const auto index = static_cast<std::size_t>(r * layout.columns + c);
            // Too few values for the labels are drawn as empty grey cells instead of being read
            // past the end.
            const double value =
                index < content_.values.size() ? content_.values[index] : std::nan("");
            const QRect rect(layout.gridLeft + c * cell, layout.gridTop + r * cell, cell, cell);
            painter.fillRect(rect, HeatColour(value, scale_));
            const QString text = CellText(r, c);
            if (!text.isEmpty()) {
                painter.setPen(HeatTextColour(value, scale_));
                painter.drawText(rect, Qt::AlignCenter, text);
                painter.setPen(Qt::black);
            }
        }
    }
}

// The row labels and the texts beside the rows, on white from the header
// down to the last row.
void HeatMapView::PaintFrozenPart(QPainter& painter, const Layout& layout) const
{
    const QFontMetrics metrics(painter.font());
    // The fill hides the cells scrolled beneath the strip. It stops at the grid's bottom, so the
    // legend is left alone.
    painter.fillRect(
        QRect(0, layout.headerTop, layout.gridLeft, layout.GridBottom() - layout.headerTop),
        Qt::white);
    painter.setPen(Qt::black);
    const int cell = layout.cell;
    // The rectangles are gridLeft wide, which is more than any one side column needs, so the texts
    // are not cut off; the column's real width is kept apart only by the next one's left edge.
    for (int s = 0; s < content_.sideHeaders.size(); ++s)
        painter.drawText(QRect(layout.sideLefts[static_cast<std::size_t>(s)], layout.headerTop,
                               layout.gridLeft, layout.headerHeight),
                         Qt::AlignLeft | Qt::AlignBottom, content_.sideHeaders[s]);
    for (const int r : ThinnedLabels(layout.rows, cell, metrics.height() + kLabelGap))
        painter.drawText(
            QRect(layout.rowHeaderLeft, layout.gridTop + r * cell, layout.rowLabelWidth, cell),
            Qt::AlignRight | Qt::AlignVCenter, content_.rowLabels[r]);
    for (int r = 0; r < layout.rows; ++r) {
        const auto row = static_cast<std::size_t>(r);
        if (row >= content_.sideTexts.size())
            continue;
        const QStringList& texts = content_.sideTexts[row];
        for (int s = 0; s < texts.size() && s < content_.sideHeaders.size(); ++s)
            painter.drawText(QRect(layout.sideLefts[static_cast<std::size_t>(s)],
                                   layout.gridTop + r * cell, layout.gridLeft, cell),
                             Qt::AlignLeft | Qt::AlignVCenter, texts[s]);
    }
}

// The colour scale from 0 to the largest value shown, one step per pixel,
// with round marks.
void HeatMapView::PaintLegend(QPainter& painter, const Layout& layout) const
{
    const QFontMetrics metrics(painter.font());
    const int left = layout.gridLeft;
    const int top = layout.legendTop;
    // Dividing by kLegendWidth - 1 gives the first pixel column the colour of 0 and the last,
    // number 239, exactly that of the scale's top.
    for (int x = 0; x < kLegendWidth; ++x)
        painter.fillRect(QRect(left + x, top, 1, kLegendBarHeight),
                         HeatColour(scale_.top * x / (kLegendWidth - 1), scale_));
    painter.setPen(Qt::gray);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk by one to stay on the bar.
    painter.drawRect(QRect(left, top, kLegendWidth, kLegendBarHeight).adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    const AxisTicks ticks = TicksFor(0.0, scale_.top, kLegendTickCount);
    for (const double tick : ticks.values) {
        // Uses the same 0 to 239 mapping as the bar, so a mark stands under its own colour: 0.25
        // on a scale up to 0.5 falls at 119.5, rounded to 120.
        const int x = left + static_cast<int>(std::lround(tick / scale_.top * (kLegendWidth - 1)));
        painter.drawLine(x, top + kLegendBarHeight, x, top + kLegendBarHeight + 3);
        const QString mark = FixedTickText(tick, ticks.decimals);
        painter.drawText(x - metrics.horizontalAdvance(mark) / 2,
                         top + kLegendBarHeight + 4 + metrics.ascent(), mark);
    }
    painter.drawText(left + kLegendWidth + kChartGap,
                     top + kLegendBarHeight / 2 + (metrics.ascent() - metrics.descent()) / 2,
                     QStringLiteral("probability (0 to %1)").arg(HeatRounded(scale_.top, 2)));
}

QString HeatMapView::ToolTipAt(QPoint at) const
{
    const Layout layout = ComputeLayout();
    const int cell = layout.cell;
    const int top = at.y() - layout.gridTop;
    if (top < 0 || top >= layout.rows * cell)
        return {};
    const int row = top / cell;
    // The frozen part covers the cells scrolled under it.
    const int frozenX = at.x() - ScrolledBy();
    // -1 stands for the frozen part. With gridLeft 100, cells of 28 and a scroll of 140, x = 300
    // is 160 into the view and hits column 200 / 28 = 7, while x = 200 is only 60 into the view
    // and belongs to the strip, although column 3 lies beneath it.
    const int left = frozenX < layout.gridLeft ? -1 : at.x() - layout.gridLeft;
    if (left >= 0 && left < layout.columns * cell) {
        const auto index = static_cast<std::size_t>(row * layout.columns + left / cell);
        return index < content_.cellTips.size() ? content_.cellTips[index] : QString();
    }
    if (left >= 0)
        return {};
    const auto tips = static_cast<std::size_t>(row) < content_.sideTips.size()
                          ? content_.sideTips[static_cast<std::size_t>(row)]
                          : QStringList();
    // Searching from the right finds the last side column that starts at or before the pointer, so
    // the gap after a column counts as part of it. Over the row labels none matches and the tip is
    // empty.
    for (int s = static_cast<int>(layout.sideLefts.size()) - 1; s >= 0; --s)
        if (frozenX >= layout.sideLefts[static_cast<std::size_t>(s)])
            return s < tips.size() ? tips[s] : QString();
    return {};
}

bool HeatMapView::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return ToolTipAt(at); }) ||
           ChartWidget::event(event);
}

void HeatMapView::paintEvent(QPaintEvent* event)
{
    // As the chart base paints, but within the region asked for.
    QPainter painter(this);
    // Set before the painter is shifted and scaled, as the region is in widget coordinates.
    // PaintCells reads this clip to pick its cells; without it, each repaint would go through the
    // whole matrix.
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(FitOffset());
    painter.scale(FitScale(), FitScale());
    PaintChart(painter);
    const int scrolled = ScrolledBy();
    if (scrolled == 0)
        return;
    // The frozen part again at the left of the view, over the cells
    // scrolled under it, with a line where the cells go on.
    const Layout layout = ComputeLayout();
    // PaintChart restored the painter, and with it the font, but PaintFrozenPart measures and
    // writes with the painter's font.
    painter.setFont(ChartFont());
    painter.translate(scrolled, 0);
    PaintFrozenPart(painter, layout);
    painter.setPen(Qt::gray);
    // Through the middle of the strip's last pixel column, which it fills
    // alone, smoothed or not.
    const double lineX = layout.gridLeft - 0.5;
    painter.drawLine(QPointF(lineX, layout.headerTop), QPointF(lineX, layout.GridBottom()));
}

void HeatMapView::moveEvent(QMoveEvent* event)
{
    // Scrolling moves the map; the frozen part must be drawn anew where
    // the view now starts, not shifted with the cells.
    ChartWidget::moveEvent(event);
    update();
}

void HeatMapView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    // One notch of a common wheel is 120, so a delta of 240 gives 2 and -120 gives -1. The map
    // only reports the steps; its cell size changes when SetCellSize is called.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit ZoomRequested(steps);
    event->accept();
}

} // namespace tallymere
