#pragma once

#include "charts/Charts.h"
#include "timeline/EloOptimum.h"
#include "timeline/EloRatings.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tallymere
{

// The colour of trajectory `index` of `count`, as the report draws it
// (TrajectoryColour of report/SvgFigures.h).
QColor TrajectoryQColour(int index, int count);

// What the timeline chart draws: the ratings of `history` over the days
// `from` .. `to` (indices), a line for each individual whose `shown` is
// set, broken on the days it has no rating. Individual i is `names[i]`.
struct TimelineContent {
    std::shared_ptr<const EloHistory> history;
    QStringList names;
    std::vector<bool> shown;
    int from = 0;
    int to = 0;
};

// The trajectories painted at a given size: the plot fills it, with the
// rating axis on the left and dates along the bottom; with `legend` (print
// and files, where the window's list is not beside it) the names and their
// colours fill columns on the right.
class TimelinePainting : public PaintedChart
{
public:
    TimelinePainting(TimelineContent content, QSize size, bool legend, QFont font);

    QSize ChartSize() const override { return size_; }
    void PaintChart(QPainter& painter) const override;

    // The plot's rectangle, and the day and rating under an x and y of it.
    QRectF PlotRect() const;
    double XOfDay(int dayIndex) const;
    double YOfRating(double rating) const;
    int DayAt(double x) const;
    // The lowest and highest rating the axis shows.
    double RatingLow() const { return low_; }
    double RatingHigh() const { return high_; }
    // The line pieces drawn for individual `who`: each a run of days with a
    // rating; empty when it is not shown.
    std::vector<std::vector<QPointF>> Runs(int who) const;

private:
    double LegendWidth() const;
    static double PlotRectHeightFor(QSize size, double row);

    TimelineContent content_;
    QSize size_;
    bool legend_ = false;
    QFont font_;
    double low_ = 0;
    double high_ = 1;
};

// The timeline on the screen at the widget's own size (no legend: the
// window's list of individuals is the legend). Dragging across the plot
// chooses a range of days, said by RangeDragged.
class TimelineChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit TimelineChart(QWidget* parent = nullptr);

    void SetContent(TimelineContent content);
    const TimelineContent& Content() const { return content_; }
    // The painting of the screen at the widget's size.
    TimelinePainting Painting() const;
    // The painting of print and files, with its legend.
    TimelinePainting PaintingWithLegend() const;

    QSize ChartSize() const override;
    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {320, 220}; }
    void PaintChart(QPainter& painter) const override;
    // What the tip under `at` (a point of the widget) says: the individual
    // whose line passes nearest, within a few pixels, its rating and the
    // day; empty away from every line.
    QString TipAt(QPoint at) const;

signals:
    void RangeDragged(int from, int to);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TimelineContent content_;
    int dragStart_ = -1;
    int dragNow_ = -1;
};

// The log-likelihood of the sequence against k (one k), the best marked.
class KCurveChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit KCurveChart(QWidget* parent = nullptr);

    void SetOptimum(KOptimum optimum);
    const KOptimum& Optimum() const { return optimum_; }

    QSize ChartSize() const override { return {420, 160}; }
    void PaintChart(QPainter& painter) const override;

private:
    KOptimum optimum_;
};

} // namespace tallymere
