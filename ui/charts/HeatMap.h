#pragma once

#include "charts/Charts.h"
#include "report/HeatScale.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

namespace tallymere
{

// The colour of `value` on `scale` (by default 0..1): white at 0 to one
// dark blue at the scale's top, interpolated in CIELAB so that equal steps
// look like equal steps of colour (report/HeatScale). Values beyond the
// scale are clamped; NaN (no value) gives a light grey. Never fails.
QColor HeatColour(double value, const HeatScale& scale = {});

// Black or white, whichever reads better on HeatColour(value, scale).
QColor HeatTextColour(double value, const HeatScale& scale = {});

// One matrix as the map draws it. Rows and columns are in drawing order.
struct HeatMapContent {
    QString caption;
    QStringList rowLabels;
    QStringList columnLabels;
    bool verticalColumnLabels = false; // labels written upwards, for names
    std::vector<double> values;        // row-major; NaN draws an empty grey cell
    std::vector<QString> cellTips;     // row-major: the exact value, shown on hover
    // Columns of text beside each row, between its label and its cells.
    QStringList sideHeaders;
    std::vector<QStringList> sideTexts;
    std::vector<QStringList> sideTips;
};

// A coloured matrix with row and column labels, texts beside the rows, a
// legend of the colour scale and a caption. The scale spans 0 to the
// largest value shown (HeatScaleOf), so that a map of small probabilities
// still runs from white to the dark blue. Column labels that would run into
// each other at the cell size are thinned to every k-th, chosen from their
// measured extent across the columns. The row labels and the texts beside
// them stay at the left of the view when the map is scrolled sideways (put
// the map in a scroll area that does not resize it), so a row's mean rank
// and interval are always in sight beside its cells. Ctrl + wheel zooms.
// The same painting serves the screen, the printer and the image files.
class HeatMapView : public ChartWidget
{
    Q_OBJECT
public:
    explicit HeatMapView(QWidget* parent = nullptr);

    void SetContent(HeatMapContent content);
    const HeatMapContent& Content() const { return content_; }
    const HeatScale& Scale() const { return scale_; }

    // Cells are square; the size is kept within kMinimumCellSize..kMaximumCellSize.
    void SetCellSize(int pixels);
    int CellSize() const { return cellSize_; }
    static constexpr int kMinimumCellSize = 6;
    static constexpr int kMaximumCellSize = 96;
    // The smallest cell that holds a value such as 0.57.
    int CellSizeForValues() const;

    // The whole map at the current cell size, painted from (0, 0) with the
    // painter's transformation; text sizes are in pixels, so a scaled
    // painter scales the map as drawn.
    QSize MapSize() const { return ChartSize(); }
    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // The cell of (row, column) in map coordinates; the text drawn in it
    // (empty when the value does not fit); what the pointer at `at` (widget
    // coordinates, the map as scrolled) shows.
    QRect CellRect(int row, int column) const;
    QString CellText(int row, int column) const;
    QString ToolTipAt(QPoint at) const;
    // The rectangles of the column labels drawn, in map coordinates; a
    // column without a label has none.
    QList<QRect> ColumnLabelRects() const;
    // The width of the part that stays in view: the row labels and the
    // texts beside them.
    int FrozenWidth() const;
    // How far the map is scrolled sideways inside its scroll area's view.
    int ScrolledBy() const;

signals:
    void ZoomRequested(int steps);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Layout;
    Layout ComputeLayout() const;
    QList<int> LabelledColumns(const Layout& layout) const;
    QRect ColumnLabelRect(const Layout& layout, int column) const;
    void PaintFrozenPart(QPainter& painter, const Layout& layout) const;
    void PaintCells(QPainter& painter, const Layout& layout) const;
    void PaintLegend(QPainter& painter, const Layout& layout) const;
    void Resized();

    HeatMapContent content_;
    HeatScale scale_;
    int cellSize_ = 28;
};

} // namespace tallymere
