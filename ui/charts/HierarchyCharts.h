#pragma once

#include "charts/Charts.h"
#include "hierarchy/SteepnessPlots.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace tallymere
{

// The two drawings of the Bayesian steepness in the Hierarchy window. Both
// only draw what the model worked out (SteepnessPlots.h); neither throws
// but std::bad_alloc.

// The posterior of steepness as a histogram of its draws, the posterior
// mean marked with a solid line and the 95% interval with dashed ones.
struct HistogramContent {
    QString caption;
    QString axisTitle;
    Histogram histogram;
    double mean = 0.0;
    double low = 0.0;  // 2.5%
    double high = 0.0; // 97.5%
    QStringList notes; // lines under the axis
};

class HistogramView : public ChartWidget
{
    Q_OBJECT
public:
    explicit HistogramView(QWidget* parent = nullptr);

    void SetContent(HistogramContent content);
    const HistogramContent& Content() const { return content_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // Where the drawing puts the value `x` of the axis, in chart
    // coordinates; the plot area's left and right ends.
    double XOf(double x) const;
    QRectF PlotArea() const;

private:
    std::pair<double, double> AxisRange() const;
    void PaintAxis(QPainter& painter) const;

    HistogramContent content_;
};

// The steepness plot: each individual's summed winning probability (mean,
// with its 95% interval as a bar) against its rank, and the line of the
// mean slope.
struct SteepnessPlotContent {
    QString caption;
    QStringList labels;       // by rank
    std::vector<double> mean; // by rank
    std::vector<double> low;
    std::vector<double> high;
    double intercept = 0.0; // the line: intercept + slope * rank
    double slope = 0.0;
    QStringList notes;
};

class SteepnessPlotView : public ChartWidget
{
    Q_OBJECT
public:
    explicit SteepnessPlotView(QWidget* parent = nullptr);

    void SetContent(SteepnessPlotContent content);
    const SteepnessPlotContent& Content() const { return content_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // Chart coordinates of (rank, S); the rank whose column holds the
    // chart's `x`, or 0; what the pointer at the widget's `at` shows.
    QPointF PointOf(double rank, double value) const;
    int RankAt(double x) const;
    QString ToolTipAt(QPoint at) const;

protected:
    bool event(QEvent* event) override;

private:
    QRectF PlotArea() const;
    double Top() const; // the largest S the axis shows: n - 1

    SteepnessPlotContent content_;
};

} // namespace tallymere
