#pragma once

#include "charts/Charts.h"
#include "timeline/Dynamics.h"
#include "timeline/EloOptimum.h"
#include "timeline/EloRatings.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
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

// What the chart of a dynamic fit draws: over its periods, for each
// individual whose `shown` is set, the posterior median strength with its
// 50% and 95% bands, or (with `ranks`) the posterior mean rank with its 95%
// interval, 1 at the top; broken where the individual is absent. With
// `elo` (the strengths only) the Elo ratings of the fit's contests are
// drawn over them, dashed, on an axis of their own on the right, each day
// at its place within its period (`periodDays`: each period's first and
// last day, CalendarDate's day numbers).
struct BandsContent {
    std::shared_ptr<const StrengthBands> bands;
    QStringList names;
    QStringList periodLabels;
    std::vector<bool> shown;
    bool ranks = false;
    std::shared_ptr<const EloHistory> elo;
    std::vector<int> eloIndividual; // of each individual in `elo`, -1 when not rated there
    std::vector<std::pair<int, int>> periodDays;
};

// The bands painted at a given size: periods along the bottom, the
// strength (or rank) axis on the left, the Elo axis on the right when Elo
// is drawn, and with `legend` the names in a column on the right.
class BandsPainting : public PaintedChart
{
public:
    BandsPainting(BandsContent content, QSize size, bool legend, QFont font);

    QSize ChartSize() const override { return size_; }
    void PaintChart(QPainter& painter) const override;

    QRectF PlotRect() const;
    // Period p (0-based) is centred at XOfPeriod(p); a fraction in between
    // is a place within a period.
    double XOfPeriod(double period) const;
    double YOfValue(double value) const;   // a strength, or a rank with `ranks`
    double YOfRating(double rating) const; // on the Elo axis
    int PeriodAt(double x) const;
    // How far individual `who`'s ranks sit beside the period's centre, so
    // that the intervals of equal ranks do not hide one another (0 for the
    // strengths).
    double RankDodge(int who) const;
    double ValueLow() const { return low_; }
    double ValueHigh() const { return high_; }
    bool DrawsElo() const { return content_.elo != nullptr && !content_.ranks; }
    // The points of individual `who`'s median (or mean rank) line, one run
    // per stretch of consecutive present periods; empty when not shown.
    std::vector<std::vector<QPointF>> Runs(int who) const;
    // The points of its Elo trajectory, one run per stretch of rated days;
    // empty without Elo or when not shown.
    std::vector<std::vector<QPointF>> EloRuns(int who) const;

private:
    double LegendWidth() const;
    double EloAxisWidth() const;
    void PaintAxes(QPainter& painter) const;
    void PaintBands(QPainter& painter, int who) const;
    void PaintLegend(QPainter& painter) const;

    BandsContent content_;
    QSize size_;
    bool legend_ = false;
    QFont font_;
    double low_ = 0;
    double high_ = 1;
    double eloLow_ = 0;
    double eloHigh_ = 1;
};

// The bands on the screen at the widget's own size, without a legend (the
// window's list is the legend).
class BandsChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit BandsChart(QWidget* parent = nullptr);

    void SetContent(BandsContent content);
    const BandsContent& Content() const { return content_; }
    BandsPainting Painting() const;
    BandsPainting PaintingWithLegend() const;

    QSize ChartSize() const override;
    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {320, 220}; }
    void PaintChart(QPainter& painter) const override;
    // The individual whose median (or mean rank) passes nearest `at` in
    // the period under it, with its median and 95% band (or its mean rank
    // and interval); empty away from every line.
    QString TipAt(QPoint at) const;

protected:
    bool event(QEvent* event) override;

private:
    BandsContent content_;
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
