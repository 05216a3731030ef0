#pragma once

#include "charts/Charts.h"

#include <QColor>
#include <QString>
#include <limits>
#include <vector>

class QPainter;

namespace tallymere
{

// One row of an interval-rows chart: a label at the left and, on the
// chart's common axis, a thin line over the outer interval, a thick bar
// over the inner one and a dot at the point estimate. A row whose point is
// NaN draws its label only; a `hollow` row draws a hollow marker at its
// point and no intervals (a value fixed rather than estimated).
struct IntervalChartRow {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    QString label;
    double point = kNone;
    double low = kNone; // the outer interval, as 95%
    double high = kNone;
    double innerLow = kNone; // the inner interval, as 50%
    double innerHigh = kNone;
    bool hollow = false;
    QString tip; // what the pointer over the row shows; empty for none
};

// What a window gives the chart: a caption above, the rows top to bottom,
// and the axis's title below it.
struct IntervalRowsContent {
    QString caption;
    QString axisTitle;
    std::vector<IntervalChartRow> rows;
};

// The chart of the Strengths and Predictors windows (and of any window that
// shows one estimate per row with its intervals): the rows on a common axis
// spanning every interval, every point and zero with a little room, a
// dashed line at zero, round ticks below. It keeps its natural size as its
// least, so that a long list scrolls rather than shrinking its text. The
// same painting serves the screen, the printer and the image files. Never
// fails but for std::bad_alloc.
class IntervalRowsChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit IntervalRowsChart(QWidget* parent = nullptr);

    void SetContent(IntervalRowsContent content);
    const IntervalRowsContent& Content() const { return content_; }
    const std::vector<IntervalChartRow>& Rows() const { return content_.rows; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // Where a value lies across the plot, and the middle of row `row` (from
    // 0) down it, in chart coordinates; the axis's ends and its ticks.
    double XOf(double value) const;
    int RowCentre(int row) const;
    double AxisLow() const { return low_; }
    double AxisHigh() const { return high_; }
    std::vector<double> Ticks() const;
    // The tip of the row under the widget's `at`; empty off the rows.
    QString ToolTipAt(QPoint at) const;

    static constexpr int kPlotWidth = 420; // pixels from AxisLow to AxisHigh
    static constexpr int kRowHeight = 22;

protected:
    bool event(QEvent* event) override;

private:
    int LabelWidth() const;
    int PlotLeft() const;
    int PlotTop() const;
    void PaintAxis(QPainter& painter, int axisY) const;
    void PaintRow(QPainter& painter, int row) const;

    IntervalRowsContent content_;
    double low_ = -1.0;
    double high_ = 1.0;
};

// The colour of the chart's marks and of its line at zero, for the tests
// that look at its pixels.
QColor IntervalMarkColour();
QColor ZeroLineColour();

} // namespace tallymere
