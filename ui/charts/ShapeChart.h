#pragma once

#include "charts/Charts.h"
#include "hierarchy/HierarchyShape.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tallymere
{

// The hierarchy's shape in the Hierarchy window: against the rank
// difference, the posterior mean of P(higher-ranked wins) as a line inside
// its 50% and 95% bands (when the data are draws of a fit), and the shares
// the higher-ranked won in the contests as points. It draws the model's
// figures (HierarchyShape) as they are; never throws but std::bad_alloc.
struct ShapeChartContent {
    QString caption;
    std::vector<ShapePoint> points; // by rank difference, from 1
    QStringList notes;              // lines under the axis
};

class ShapeChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit ShapeChart(QWidget* parent = nullptr);

    void SetContent(ShapeChartContent content);
    const ShapeChartContent& Content() const { return content_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // Chart coordinates of (rank difference, probability); what the pointer
    // at the widget's `at` shows (empty off the plot).
    QPointF PointOf(double rankDifference, double probability) const;
    QString ToolTipAt(QPoint at) const;

protected:
    bool event(QEvent* event) override;

private:
    QRectF PlotArea() const;
    bool HasPosterior() const;
    void PaintBand(QPainter& painter, const QColor& colour, std::optional<double> ShapePoint::*low,
                   std::optional<double> ShapePoint::*high) const;

    ShapeChartContent content_;
};

} // namespace tallymere
