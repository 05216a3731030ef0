/*
 * Draws ratings by day, strength or rank bands by period, and a log-likelihood curve over k. For
 * the first two, a painting object takes a content, a size and a font, works out its value axis
 * once in the constructor, and then serves both the drawing and the conversions between data and
 * pixels. The chart widgets build such a painting afresh for each repaint, tip and mouse event, so
 * hit tests use the same layout as the picture. The timeline widget also turns a left-button drag
 * into a range of days. The k curve has no painting object and does its layout inside PaintChart.
 */
#include "charts/TimelineCharts.h"

#include "common/CalendarDate.h"
#include "common/TextFields.h"
#include "report/SvgFigures.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace tallymere
{
namespace
{

// The most steps the date axis is cut into; both ends are labelled, so this allows up to six
// dates.
constexpr int kTimelineDateTicks = 5;
constexpr double kTimelineLegendSwatch = 16.0;

// Room left of the plot for the rating axis, below it for the dates.
constexpr double kTimelineAxisWidth = 52.0;
// Taken off the height by both paintings; the tick marks and one line of text have to fit in it.
constexpr double kTimelineAxisHeight = 40.0;

QString TimelineDate(const EloHistory& history, int dayIndex)
{
    // Days are counted from the history's first day, so index 0 is firstDay itself.
    return QString::fromStdString(IsoDate(history.firstDay + dayIndex));
}

} // namespace

QColor TrajectoryQColour(int index, int count)
{
    // The colour depends on the index among all individuals, hidden ones included, so hiding one
    // does not recolour the others.
    const Rgb colour = TrajectoryColour(index, count);
    return {colour.red, colour.green, colour.blue};
}

// --- the painting ------------------------------------------------------------

TimelinePainting::TimelinePainting(TimelineContent content, QSize size, bool legend, QFont font)
    : content_(std::move(content)), size_(size), legend_(legend), font_(std::move(font))
{
    // Only the shown individuals and the days from..to, both ends included, set the rating axis,
    // so it follows the selection. NaN marks a day without a rating. The content must hold a
    // `shown` entry for each individual of the history, as the index is not checked.
    const EloHistory* history = content_.history.get();
    double low = INFINITY;
    double high = -INFINITY;
    if (history != nullptr)
        for (int i = 0; i < history->individuals; ++i) {
            if (!content_.shown[static_cast<std::size_t>(i)])
                continue;
            for (int day = content_.from; day <= content_.to; ++day) {
                const double rating = history->Rating(day, i);
                if (!std::isnan(rating)) {
                    low = std::min(low, rating);
                    high = std::max(high, rating);
                }
            }
        }
    // When nothing was found, the ends are still plus and minus infinity here, and RatingAxisRange
    // receives them so.
    std::tie(low_, high_) = RatingAxisRange(low, high);
}

double TimelinePainting::LegendWidth() const
{
    if (!legend_ || content_.history == nullptr)
        return 0;
    const QFontMetricsF metrics(font_);
    const double row = metrics.height() + 2;
    // Counts how many entries fit in a column, to foresee the columns PaintChart will fill. With a
    // height of 500 and rows of 18 a column holds 27, so 30 shown individuals need two columns,
    // and the width is the sum of each column's widest entry and the gaps.
    const int perColumn = std::max(1, static_cast<int>(PlotRectHeightFor(size_, row) / row));
    double width = 0;
    double column = 0;
    int inColumn = 0;
    for (int i = 0; i < content_.names.size(); ++i) {
        if (!content_.shown[static_cast<std::size_t>(i)])
            continue;
        if (inColumn == perColumn) {
            width += column + kChartGap * 2;
            column = 0;
            inColumn = 0;
        }
        column = std::max(column,
                          kTimelineLegendSwatch + 4 + metrics.horizontalAdvance(content_.names[i]));
        ++inColumn;
    }
    // Adds the last column, which the loop had no occasion to close, and the gap between plot and
    // legend.
    return width + column + kChartGap * 2;
}

double TimelinePainting::PlotRectHeightFor(QSize size, double /*row*/)
{
    // Kept apart from PlotRect because LegendWidth needs the height: PlotRect calls LegendWidth
    // for its own width, so asking PlotRect there would recurse without end.
    return size.height() - 2 * kChartMargin - kTimelineAxisHeight;
}

QRectF TimelinePainting::PlotRect() const
{
    const double left = kChartMargin + kTimelineAxisWidth;
    const double width = size_.width() - left - kChartMargin - LegendWidth();
    // The floor of 40 pixels keeps width and height positive in a very small widget or beside a
    // wide legend; DayAt divides by the width.
    return {left, static_cast<double>(kChartMargin), std::max(40.0, width),
            std::max(40.0, PlotRectHeightFor(size_, 0))};
}

double TimelinePainting::XOfDay(int dayIndex) const
{
    const QRectF plot = PlotRect();
    // A range of a single day has a span of 0; counting it as 1 avoids the division by zero and
    // puts that day at the left edge. For days 100 to 200 on 500 pixels, day 150 lies 250 pixels
    // in.
    const int span = std::max(1, content_.to - content_.from);
    return plot.left() + (dayIndex - content_.from) * plot.width() / span;
}

double TimelinePainting::YOfRating(double rating) const
{
    const QRectF plot = PlotRect();
    // Pixels grow downwards, so the rating is measured up from the bottom edge: low_ lies on the
    // date axis and high_ at the top.
    return plot.bottom() - (rating - low_) / (high_ - low_) * plot.height();
}

int TimelinePainting::DayAt(double x) const
{
    const QRectF plot = PlotRect();
    const int span = std::max(1, content_.to - content_.from);
    // The inverse of XOfDay, rounded to the nearest day. An x outside the plot counts as its
    // nearer edge, so a drag may leave the plot and still give a day. With days 100 to 200 on 500
    // pixels, x 252 pixels in gives 50.4, so day 150.
    const double fraction = std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0);
    return content_.from + static_cast<int>(std::lround(fraction * span));
}

std::vector<std::vector<QPointF>> TimelinePainting::Runs(int who) const
{
    // Splits the line wherever a rating is missing, so that no stroke bridges a gap. Ratings NaN,
    // 1000, 1010, NaN, 990 give two runs, of two points and of one. A hidden individual has no
    // runs, which is why the painting loop need not test `shown` itself.
    std::vector<std::vector<QPointF>> runs;
    if (content_.history == nullptr || !content_.shown[static_cast<std::size_t>(who)])
        return runs;
    std::vector<QPointF> run;
    for (int day = content_.from; day <= content_.to; ++day) {
        const double rating = content_.history->Rating(day, who);
        if (std::isnan(rating)) {
            if (!run.empty())
                runs.push_back(std::move(run));
            // After the move the vector's content is unspecified; clearing it makes it a fresh,
            // empty run.
            run.clear();
            continue;
        }
        run.emplace_back(XOfDay(day), YOfRating(rating));
    }
    // A run that lasts to the final day has no NaN behind it to close it.
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

void TimelinePainting::PaintChart(QPainter& painter) const
{
    painter.save();
    painter.setFont(font_);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size_)), Qt::white);
    const QRectF plot = PlotRect();
    const QFontMetricsF metrics(font_);
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    // About one tick for every 50 pixels of height, and no fewer than 2 asked for: a plot 480 high
    // asks for 9.
    const AxisTicks ticks =
        TicksFor(low_, high_, std::max(2, static_cast<int>(plot.height() / 50)));
    for (const double tick : ticks.values) {
        const double y = YOfRating(tick);
        painter.setPen(QColor(230, 230, 230));
        // Starts one pixel in, so the pale grid line does not cut the black axis.
        painter.drawLine(QPointF(plot.left() + 1, y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        const QString text = FixedTickText(tick, ticks.decimals);
        painter.drawText(QRectF(kChartMargin, y - metrics.height() / 2,
                                plot.left() - kTickLength - 2 - kChartMargin, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (content_.history == nullptr) {
        // Without a history only the axes appear. The restore pairs with the save at the top,
        // which this early way out would otherwise leave open.
        painter.restore();
        return;
    }
    const EloHistory& history = *content_.history;
    const int span = content_.to - content_.from;
    const int dateTicks = std::clamp(static_cast<int>(plot.width() / 120), 1, kTimelineDateTicks);
    int lastTick = -1;
    for (int t = 0; t <= dateTicks; ++t) {
        // The steps are spread evenly and rounded to whole days: a span of 10 in 4 steps gives
        // days 0, 3, 5, 8 and 10 after `from`. The factor 1.0 makes the division one of doubles,
        // so the fraction reaches the rounding.
        const int day = content_.from + static_cast<int>(std::lround(1.0 * span * t / dateTicks));
        // In a short range several steps round to the same day. A span of 2 in 5 steps gives 0, 0,
        // 1, 1, 2, 2, of which three dates are drawn. The start value -1 is no day index, so the
        // first date passes.
        if (day == lastTick)
            continue;
        lastTick = day;
        const double x = XOfDay(day);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        const QString text = TimelineDate(history, day);
        const double width = metrics.horizontalAdvance(text);
        // Moves the first and last dates inwards where centring them on their ticks would cut them
        // off at the chart's edge.
        const double left = std::clamp(x - width / 2, 0.0, size_.width() - width);
        painter.drawText(QPointF(left, plot.bottom() + kTickLength + metrics.ascent() + 2), text);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < history.individuals; ++i) {
        painter.setPen(QPen(TrajectoryQColour(i, history.individuals), 1.5));
        for (const std::vector<QPointF>& run : Runs(i)) {
            // A polyline needs two points to leave a mark, so a rating with gaps on both sides is
            // drawn as a point.
            if (run.size() == 1)
                painter.drawPoint(run.front());
            else
                painter.drawPolyline(run.data(), static_cast<int>(run.size()));
        }
    }
    if (legend_) {
        const double row = metrics.height() + 2;
        double x = plot.right() + kChartGap * 2;
        double y = plot.top();
        double column = 0;
        for (int i = 0; i < history.individuals; ++i) {
            if (!content_.shown[static_cast<std::size_t>(i)])
                continue;
            // Starts a new column when the next entry would pass the plot's bottom, with one pixel
            // of tolerance for rounding. LegendWidth has reserved the width for these columns, so
            // a change to the entry's size or to the gaps belongs in both places.
            if (y + row > plot.bottom() + 1) {
                x += column + kChartGap * 2;
                y = plot.top();
                column = 0;
            }
            painter.setPen(QPen(TrajectoryQColour(i, history.individuals), 3));
            painter.drawLine(QPointF(x, y + row / 2),
                             QPointF(x + kTimelineLegendSwatch, y + row / 2));
            painter.setPen(Qt::black);
            painter.drawText(QPointF(x + kTimelineLegendSwatch + 4, y + metrics.ascent()),
                             content_.names[i]);
            column = std::max(column, kTimelineLegendSwatch + 4 +
                                          metrics.horizontalAdvance(content_.names[i]));
            y += row;
        }
    }
    painter.restore();
}

// --- the chart on the screen -------------------------------------------------

TimelineChart::TimelineChart(QWidget* parent) : ChartWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, which is all the dragging
    // needs.
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
}

void TimelineChart::SetContent(TimelineContent content)
{
    content_ = std::move(content);
    update();
}

QSize TimelineChart::ChartSize() const
{
    // Fills the widget, but does not go below its minimum size hint, so a squeezed widget still
    // lays the chart out at a readable size.
    return size().expandedTo(minimumSizeHint());
}

TimelinePainting TimelineChart::Painting() const
{
    // Copies the content and scans the ratings again for the axis, so a caller that needs several
    // positions should keep one painting, as PaintChart and TipAt do. The legend is left out here.
    return {content_, ChartSize(), false, ChartFont()};
}

TimelinePainting TimelineChart::PaintingWithLegend() const
{
    // A fixed size, independent of the widget, so the result is the same however the window is
    // arranged.
    return {content_, QSize(1000, 560), true, ChartFont()};
}

void TimelineChart::PaintChart(QPainter& painter) const
{
    const TimelinePainting painting = Painting();
    painting.PaintChart(painter);
    // Both ends are -1 while no drag is under way. The marked range goes on top of the finished
    // chart, nearly transparent so that the lines show through, and takes min and abs because a
    // drag may run leftwards.
    if (dragStart_ >= 0 && dragNow_ >= 0) {
        const QRectF plot = painting.PlotRect();
        const double a = painting.XOfDay(dragStart_);
        const double b = painting.XOfDay(dragNow_);
        painter.fillRect(QRectF(std::min(a, b), plot.top(), std::abs(b - a), plot.height()),
                         QColor(0, 0, 128, 40));
    }
}

QString TimelineChart::TipAt(QPoint at) const
{
    if (content_.history == nullptr)
        return {};
    const TimelinePainting painting = Painting();
    const QPointF point = ChartPoint(at);
    // The margin above and below equals kNear, so a line at the very top or bottom of the plot can
    // be met from either side; the two pixels at the sides ease pointing at the first and last
    // day.
    if (!painting.PlotRect().adjusted(-2, -6, 2, 6).contains(point))
        return {};
    const EloHistory& history = *content_.history;
    const int day = painting.DayAt(point.x());
    constexpr double kNear = 6.0;
    int nearest = -1;
    // Starting at kNear makes it the limit as well: an individual farther than 6 pixels off is not
    // taken. Only the vertical distance at the pointer's day counts, so lines at y 96 and 103 with
    // the pointer at 100 give 4 and 3, and the second wins.
    double distance = kNear;
    for (int i = 0; i < history.individuals; ++i) {
        const double rating = history.Rating(day, i);
        if (!content_.shown[static_cast<std::size_t>(i)] || std::isnan(rating))
            continue;
        const double away = std::abs(painting.YOfRating(rating) - point.y());
        // On a tie the later individual wins, which is also the one painted on top.
        if (away <= distance) {
            nearest = i;
            distance = away;
        }
    }
    if (nearest < 0)
        return {};
    // The three texts go in with a single call, so a percent sign and digit within a name are not
    // taken for a place to fill.
    return QStringLiteral("%1: %2 on %3")
        .arg(content_.names[nearest],
             QString::fromStdString(ShortestText(history.Rating(day, nearest))),
             TimelineDate(history, day));
}

bool TimelineChart::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return TipAt(at); }) ||
           ChartWidget::event(event);
}

void TimelineChart::mousePressEvent(QMouseEvent* event)
{
    // A drag begins only with the left button and a history to measure days against. Setting
    // dragStart_ is what the move and release handlers go by; while it is negative they leave the
    // event to the base class.
    if (event->button() != Qt::LeftButton || content_.history == nullptr)
        return ChartWidget::mousePressEvent(event);
    dragStart_ = Painting().DayAt(ChartPoint(event->position().toPoint()).x());
    // Starts as a range of no width, so nothing is marked until the pointer reaches another day.
    dragNow_ = dragStart_;
    update();
}

void TimelineChart::mouseMoveEvent(QMouseEvent* event)
{
    if (dragStart_ < 0)
        return ChartWidget::mouseMoveEvent(event);
    dragNow_ = Painting().DayAt(ChartPoint(event->position().toPoint()).x());
    update();
}

void TimelineChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragStart_ < 0)
        return ChartWidget::mouseReleaseEvent(event);
    const int end = Painting().DayAt(ChartPoint(event->position().toPoint()).x());
    // Puts the days in order, so dragging from day 40 back to day 25 reports 25..40.
    const int from = std::min(dragStart_, end);
    const int to = std::max(dragStart_, end);
    // The drag is ended before the signal goes out, so that whatever a receiver does, such as
    // setting new content, meets a chart with no drag under way.
    dragStart_ = -1;
    dragNow_ = -1;
    update();
    if (to > from) // a click is no range
        emit RangeDragged(from, to);
}

// --- the bands of a dynamic fit --------------------------------------------

namespace
{

constexpr double kBandsEloAxisWidth = 52.0;

QColor BandsWithAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// The Elo rating of `who` on every day of `history` that lies in a period,
// with the fractional period it falls at.
template <typename Visit>
void ForEachEloDayInPeriods(const BandsContent& content, int who, Visit visit)
{
    // Follows the pointer without a test, so both callers ask DrawsElo() first. NaN ratings are
    // passed on to `visit` too, since EloRuns breaks its line at them.
    const EloHistory& history = *content.elo;
    // The bands and the history number their individuals separately, and eloIndividual leads from
    // one to the other. An entry below 0, or one the list does not reach, means no Elo line.
    const int rated = static_cast<std::size_t>(who) < content.eloIndividual.size()
                          ? content.eloIndividual[static_cast<std::size_t>(who)]
                          : -1;
    if (rated < 0 || rated >= history.individuals)
        return;
    for (std::size_t k = 0; k < content.periodDays.size(); ++k) {
        const auto [first, last] = content.periodDays[k];
        for (int day = first; day <= last; ++day) {
            // The periods hold absolute days, both ends included, and the history counts from its
            // own first day. Days outside the history are passed over without a visit.
            const int index = day - history.firstDay;
            if (index < 0 || index >= history.days)
                continue;
            // Each day stands at its middle within the period's column, which reaches from k - 0.5
            // to k + 0.5. For k = 2 and ten days, the first falls at 1.5 + 0.05 = 1.55 and the
            // last at 2.45.
            const double within = (day - first + 0.5) / (last - first + 1);
            visit(static_cast<double>(k) - 0.5 + within, history.Rating(index, rated));
        }
    }
}

} // namespace

BandsPainting::BandsPainting(BandsContent content, QSize size, bool legend, QFont font)
    : content_(std::move(content)), size_(size), legend_(legend), font_(std::move(font))
{
    double low = INFINITY;
    double high = -INFINITY;
    double eloLow = INFINITY;
    double eloHigh = -INFINITY;
    const StrengthBands* bands = content_.bands.get();
    if (bands != nullptr)
        for (int i = 0; i < bands->individuals; ++i) {
            if (!content_.shown[static_cast<std::size_t>(i)])
                continue;
            // The axis is fitted to the outer limits, not to the medians, so the wide band of
            // every shown individual fits inside the plot. Periods without a band do not count.
            for (int k = 0; k < bands->periods; ++k) {
                const PeriodBand& band = bands->At(i, k);
                if (!band.present)
                    continue;
                low = std::min(low, content_.ranks ? band.rank.lower : band.lower95);
                high = std::max(high, content_.ranks ? band.rank.upper : band.upper95);
            }
            if (DrawsElo())
                ForEachEloDayInPeriods(content_, i, [&](double, double rating) {
                    if (!std::isnan(rating)) {
                        eloLow = std::min(eloLow, rating);
                        eloHigh = std::max(eloHigh, rating);
                    }
                });
        }
    if (content_.ranks) {
        // Half a rank of room at both ends, so 8 individuals give 0.5..8.5. All individuals count,
        // not just the shown ones, and the rank axis stays put when some are hidden.
        low_ = 0.5;
        high_ =
            std::max(1.0, bands != nullptr ? static_cast<double>(bands->individuals) : 1.0) + 0.5;
    } else {
        // Written as a negation to catch the untouched infinities as well as a single value.
        // Nothing shown gives -1..1; one value of 3 gives 2..4, before the room is added.
        if (!(high > low)) {
            low = std::isfinite(low) ? low - 1 : -1;
            high = low + 2;
        }
        const double room = (high - low) * 0.04;
        low_ = low - room;
        high_ = high + room;
    }
    // The Elo axis is scaled on its own, because ratings and strengths share no unit; the two
    // lines can be compared in shape, not in height.
    std::tie(eloLow_, eloHigh_) = RatingAxisRange(eloLow, eloHigh);
}

double BandsPainting::LegendWidth() const
{
    if (!legend_ || content_.bands == nullptr)
        return 0;
    // One column only, unlike the timeline's legend, and PaintLegend likewise runs straight down.
    const QFontMetricsF metrics(font_);
    double column = 0;
    for (int i = 0; i < content_.names.size(); ++i)
        if (content_.shown[static_cast<std::size_t>(i)])
            column = std::max(column, kTimelineLegendSwatch + 4 +
                                          metrics.horizontalAdvance(content_.names[i]));
    return column + kChartGap * 2;
}

double BandsPainting::EloAxisWidth() const
{
    return DrawsElo() ? kBandsEloAxisWidth : 0.0;
}

QRectF BandsPainting::PlotRect() const
{
    const double left = kChartMargin + kTimelineAxisWidth;
    // The second axis and the legend both lie to the right of the plot, in that order, and the
    // plot gives up the width for them.
    const double width = size_.width() - left - kChartMargin - EloAxisWidth() - LegendWidth();
    const double height = size_.height() - 2 * kChartMargin - kTimelineAxisHeight;
    return {left, static_cast<double>(kChartMargin), std::max(40.0, width), std::max(40.0, height)};
}

double BandsPainting::XOfPeriod(double period) const
{
    const QRectF plot = PlotRect();
    const int periods = content_.bands == nullptr ? 1 : std::max(1, content_.bands->periods);
    // Whole numbers fall in the middle of their columns: with 10 periods on 500 pixels, period 0
    // lies 25 pixels in and period 3 at 175. Fractions are allowed, and the Elo days use them;
    // -0.5 is the plot's left edge.
    return plot.left() + (period + 0.5) * plot.width() / periods;
}

double BandsPainting::YOfValue(double value) const
{
    const QRectF plot = PlotRect();
    const double fraction = (value - low_) / (high_ - low_);
    // Ranks run downwards, so that rank 1 stands at the top; strengths run upwards.
    return content_.ranks ? plot.top() + fraction * plot.height()
                          : plot.bottom() - fraction * plot.height();
}

double BandsPainting::YOfRating(double rating) const
{
    const QRectF plot = PlotRect();
    return plot.bottom() - (rating - eloLow_) / (eloHigh_ - eloLow_) * plot.height();
}

double BandsPainting::RankDodge(int who) const
{
    if (!content_.ranks || content_.bands == nullptr || content_.bands->individuals < 2)
        return 0;
    const int individuals = content_.bands->individuals;
    // Intervals of ranks often cover the same values, so each individual is moved sideways by a
    // fixed amount. Half a column is shared out, at most 5 pixels each: 5 individuals in columns
    // of 50 pixels have a step of 5 and stand at -10, -5, 0, 5 and 10. The shift stays below a
    // quarter of a column, so a mark does not leave its own period.
    const double room = PlotRect().width() / std::max(1, content_.bands->periods) / 2;
    const double step = std::min(5.0, room / individuals);
    return (who - (individuals - 1) / 2.0) * step;
}

int BandsPainting::PeriodAt(double x) const
{
    const QRectF plot = PlotRect();
    const int periods = content_.bands == nullptr ? 1 : std::max(1, content_.bands->periods);
    // Undoes XOfPeriod by columns: 180 pixels into 500 with 10 periods gives 3.6, so period 3. The
    // right edge itself would give 10, and the clamp brings it back to 9.
    const int period = static_cast<int>(std::floor((x - plot.left()) / plot.width() * periods));
    return std::clamp(period, 0, periods - 1);
}

std::vector<std::vector<QPointF>> BandsPainting::Runs(int who) const
{
    std::vector<std::vector<QPointF>> runs;
    if (content_.bands == nullptr || !content_.shown[static_cast<std::size_t>(who)])
        return runs;
    std::vector<QPointF> run;
    for (int k = 0; k < content_.bands->periods; ++k) {
        const PeriodBand& band = content_.bands->At(who, k);
        // An absent period ends the run, just as a missing rating does on the timeline, so the
        // line does not suggest an estimate there.
        if (!band.present) {
            if (!run.empty())
                runs.push_back(std::move(run));
            run.clear();
            continue;
        }
        run.emplace_back(XOfPeriod(k) + RankDodge(who),
                         YOfValue(content_.ranks ? band.rank.mean : band.median));
    }
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

std::vector<std::vector<QPointF>> BandsPainting::EloRuns(int who) const
{
    std::vector<std::vector<QPointF>> runs;
    if (!DrawsElo() || !content_.shown[static_cast<std::size_t>(who)])
        return runs;
    std::vector<QPointF> run;
    // The Elo line uses fractional periods and the right-hand scale, and takes no RankDodge. Its
    // points are consecutive rated days; a break comes only at a NaN.
    ForEachEloDayInPeriods(content_, who, [&](double period, double rating) {
        if (std::isnan(rating)) {
            if (!run.empty())
                runs.push_back(std::move(run));
            run.clear();
            return;
        }
        run.emplace_back(XOfPeriod(period), YOfRating(rating));
    });
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

void BandsPainting::PaintAxes(QPainter& painter) const
{
    const QRectF plot = PlotRect();
    const QFontMetricsF metrics(font_);
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    std::vector<double> values;
    int decimals = 0;
    if (content_.ranks) {
        // Undoes the half rank the constructor added: 8.5 gives 8.
        const int individuals = static_cast<int>(high_ - 0.5);
        // Aims at one label per 30 pixels. With 40 individuals on a height of 300, the step is 40
        // / 10 = 4, and the labels read 1, 5, 9 and so on up to 37; rank 1 is labelled whatever
        // the step.
        const int step =
            std::max(1, individuals / std::max(2, static_cast<int>(plot.height() / 30)));
        for (int rank = 1; rank <= individuals; rank += step)
            values.push_back(rank);
    } else {
        const AxisTicks ticks =
            TicksFor(low_, high_, std::max(2, static_cast<int>(plot.height() / 50)));
        values = ticks.values;
        decimals = ticks.decimals;
    }
    for (const double tick : values) {
        const double y = YOfValue(tick);
        painter.setPen(QColor(230, 230, 230));
        painter.drawLine(QPointF(plot.left() + 1, y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(kChartMargin, y - metrics.height() / 2,
                                plot.left() - kTickLength - 2 - kChartMargin, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, FixedTickText(tick, decimals));
    }
    if (DrawsElo()) {
        painter.drawLine(plot.bottomRight(), plot.topRight());
        const AxisTicks ticks =
            TicksFor(eloLow_, eloHigh_, std::max(2, static_cast<int>(plot.height() / 50)));
        for (const double tick : ticks.values) {
            const double y = YOfRating(tick);
            painter.drawLine(QPointF(plot.right(), y), QPointF(plot.right() + kTickLength, y));
            painter.drawText(QPointF(plot.right() + kTickLength + 2, y + metrics.ascent() / 2 - 1),
                             FixedTickText(tick, ticks.decimals));
        }
    }
    const int periods = content_.bands == nullptr ? 0 : content_.bands->periods;
    const int labels = std::max(1, static_cast<int>(plot.width() / 90));
    // Rounds up, so that the labels keep at least their 90 pixels or so. On 700 pixels 7 labels
    // fit; 24 periods give (24 + 6) / 7 = 4, so every fourth period is labelled, six in all.
    const int every = std::max(1, (periods + labels - 1) / labels);
    for (int k = 0; k < periods; k += every) {
        const double x = XOfPeriod(k);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        // A period past the end of the label list keeps its tick and has no text.
        const QString text =
            k < content_.periodLabels.size() ? content_.periodLabels[k] : QString();
        const double width = metrics.horizontalAdvance(text);
        const double left = std::clamp(x - width / 2, 0.0, size_.width() - width);
        painter.drawText(QPointF(left, plot.bottom() + kTickLength + metrics.ascent() + 2), text);
    }
}

void BandsPainting::PaintBands(QPainter& painter, int who) const
{
    // Expects the bands to be there, which PaintChart checks before it calls.
    const QColor colour = TrajectoryQColour(who, content_.bands->individuals);
    const auto band = [&](int k) -> const PeriodBand& { return content_.bands->At(who, k); };
    // Half the width given to a period that stands alone: 6 pixels, or a quarter of a column where
    // the columns are narrow, so it stays clear of its neighbours.
    const double halfWidth =
        std::min(6.0, PlotRect().width() / std::max(1, content_.bands->periods) / 4);
    for (int start = 0; start < content_.bands->periods;) {
        if (!band(start).present) {
            ++start;
            continue;
        }
        int end = start;
        // Extends the stretch over the periods that follow without a gap. Each stretch becomes its
        // own polygon, so no band is drawn across periods without an estimate.
        while (end + 1 < content_.bands->periods && band(end + 1).present)
            ++end;
        if (content_.ranks) {
            painter.setPen(QPen(BandsWithAlpha(colour, 140), 2));
            for (int k = start; k <= end; ++k) {
                const double x = XOfPeriod(k) + RankDodge(who);
                painter.drawLine(QPointF(x, YOfValue(band(k).rank.lower)),
                                 QPointF(x, YOfValue(band(k).rank.upper)));
            }
        } else {
            // The 95% band is painted first and fainter, then the 50% band over it, so the middle
            // looks darker. Both stay translucent, to let other individuals show through.
            for (const auto& [alpha, wide] : {std::pair{45, true}, std::pair{90, false}}) {
                // Goes along the upper limits and back along the lower ones. A lone period has
                // just one x and would enclose no area, so it gets four corners instead: upper
                // left, upper right, lower right, lower left, 12 pixels wide at most.
                QPolygonF area;
                for (int k = start; k <= end; ++k)
                    area << QPointF(XOfPeriod(k) - (start == end ? halfWidth : 0),
                                    YOfValue(wide ? band(k).upper95 : band(k).upper50));
                if (start == end)
                    area << QPointF(XOfPeriod(end) + halfWidth,
                                    YOfValue(wide ? band(end).upper95 : band(end).upper50));
                for (int k = end; k >= start; --k)
                    area << QPointF(XOfPeriod(k) + (start == end ? halfWidth : 0),
                                    YOfValue(wide ? band(k).lower95 : band(k).lower50));
                if (start == end)
                    area << QPointF(XOfPeriod(start) - halfWidth,
                                    YOfValue(wide ? band(start).lower95 : band(start).lower50));
                painter.setPen(Qt::NoPen);
                painter.setBrush(BandsWithAlpha(colour, alpha));
                painter.drawPolygon(area);
            }
            painter.setBrush(Qt::NoBrush);
        }
        start = end + 1;
    }
    // The centre line follows the bands, so they do not tint it. A run of one period is marked
    // with a small circle.
    painter.setPen(QPen(colour, 1.8));
    for (const std::vector<QPointF>& run : Runs(who)) {
        if (run.size() == 1)
            painter.drawEllipse(run.front(), 2.0, 2.0);
        else
            painter.drawPolyline(run.data(), static_cast<int>(run.size()));
    }
    // Dashes tell the Elo line from the strength line, as both have the individual's colour.
    painter.setPen(QPen(colour, 1.2, Qt::DashLine));
    for (const std::vector<QPointF>& run : EloRuns(who))
        if (run.size() > 1)
            painter.drawPolyline(run.data(), static_cast<int>(run.size()));
}

void BandsPainting::PaintLegend(QPainter& painter) const
{
    const QRectF plot = PlotRect();
    const QFontMetricsF metrics(font_);
    const double row = metrics.height() + 2;
    // Starts beyond the Elo axis, whose width is 0 when there is none.
    const double x = plot.right() + EloAxisWidth() + kChartGap * 2;
    double y = plot.top();
    for (int i = 0; i < content_.bands->individuals; ++i) {
        if (!content_.shown[static_cast<std::size_t>(i)])
            continue;
        painter.setPen(QPen(TrajectoryQColour(i, content_.bands->individuals), 3));
        painter.drawLine(QPointF(x, y + row / 2), QPointF(x + kTimelineLegendSwatch, y + row / 2));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + kTimelineLegendSwatch + 4, y + metrics.ascent()),
                         content_.names[i]);
        y += row;
    }
}

void BandsPainting::PaintChart(QPainter& painter) const
{
    painter.save();
    painter.setFont(font_);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size_)), Qt::white);
    // The axes are drawn before antialiasing is switched on, and also when there are no bands, so
    // an empty chart still shows its frame.
    PaintAxes(painter);
    if (content_.bands != nullptr) {
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < content_.bands->individuals; ++i)
            if (content_.shown[static_cast<std::size_t>(i)])
                PaintBands(painter, i);
        if (legend_)
            PaintLegend(painter);
    }
    painter.restore();
}

BandsChart::BandsChart(QWidget* parent) : ChartWidget(parent) {}

void BandsChart::SetContent(BandsContent content)
{
    content_ = std::move(content);
    update();
}

QSize BandsChart::ChartSize() const
{
    return size().expandedTo(minimumSizeHint());
}

BandsPainting BandsChart::Painting() const
{
    return {content_, ChartSize(), false, ChartFont()};
}

BandsPainting BandsChart::PaintingWithLegend() const
{
    return {content_, QSize(1000, 560), true, ChartFont()};
}

void BandsChart::PaintChart(QPainter& painter) const
{
    Painting().PaintChart(painter);
}

QString BandsChart::TipAt(QPoint at) const
{
    if (content_.bands == nullptr)
        return {};
    const BandsPainting painting = Painting();
    const QPointF point = ChartPoint(at);
    if (!painting.PlotRect().adjusted(-2, -6, 2, 6).contains(point))
        return {};
    // The pointer's column settles the period, and the search below then goes by height alone, so
    // the sideways shift of the ranks plays no part in it.
    const int k = painting.PeriodAt(point.x());
    constexpr double kNear = 6.0;
    int nearest = -1;
    double distance = kNear;
    for (int i = 0; i < content_.bands->individuals; ++i) {
        const PeriodBand& band = content_.bands->At(i, k);
        if (!content_.shown[static_cast<std::size_t>(i)] || !band.present)
            continue;
        // Measures to the same value that Runs draws, the mean rank or the median, and not to the
        // edges of the band.
        const double away =
            std::abs(painting.YOfValue(content_.ranks ? band.rank.mean : band.median) - point.y());
        if (away <= distance) {
            nearest = i;
            distance = away;
        }
    }
    if (nearest < 0)
        return {};
    const PeriodBand& band = content_.bands->At(nearest, k);
    const QString period = k < content_.periodLabels.size() ? content_.periodLabels[k] : QString();
    if (content_.ranks)
        return QStringLiteral("%1 in %2: mean rank %3, 95% interval %4 to %5")
            .arg(content_.names[nearest], period,
                 QString::fromStdString(ShortestText(band.rank.mean)))
            .arg(band.rank.lower)
            .arg(band.rank.upper);
    return QStringLiteral("%1 in %2: median strength %3, 95% band %4 to %5")
        .arg(content_.names[nearest], period, QString::fromStdString(ShortestText(band.median)),
             QString::fromStdString(ShortestText(band.lower95)),
             QString::fromStdString(ShortestText(band.upper95)));
}

bool BandsChart::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return TipAt(at); }) ||
           ChartWidget::event(event);
}

// --- the k curve ---------------------------------------------------------------

KCurveChart::KCurveChart(QWidget* parent) : ChartWidget(parent) {}

void KCurveChart::SetOptimum(KOptimum optimum)
{
    optimum_ = std::move(optimum);
    update();
}

void KCurveChart::PaintChart(QPainter& painter) const
{
    const QSize size = ChartSize();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // The white background is painted by now, so an empty curve shows a blank chart. Below this
    // point the curve has a first and a last point.
    if (optimum_.curve.empty())
        return;
    const QFontMetricsF metrics(ChartFont());
    painter.setFont(ChartFont());
    const QRectF plot(kChartMargin + 56, kChartMargin, size.width() - 2 * kChartMargin - 56,
                      size.height() - 2 * kChartMargin - metrics.height() - kTickLength - 4);
    // Takes the ends of the k axis from the first and last points, so the curve must come sorted
    // by increasing k. Only the first element of each k is plotted.
    double kLow = optimum_.curve.front().k.front();
    double kHigh = optimum_.curve.back().k.front();
    if (!(kHigh > kLow))
        kHigh = kLow + 1;
    double low = INFINITY;
    double high = -INFINITY;
    for (const KCurvePoint& point : optimum_.curve)
        if (std::isfinite(point.logLikelihood)) {
            low = std::min(low, point.logLikelihood);
            high = std::max(high, point.logLikelihood);
        }
    // A flat curve at -120 gets the axis -121..-119, and one without a finite value gets -1..1;
    // y() would divide by zero otherwise.
    if (!(high > low)) {
        low = std::isfinite(low) ? low - 1 : -1;
        high = low + 2;
    }
    const auto x = [&](double k) {
        return plot.left() + (k - kLow) / (kHigh - kLow) * plot.width();
    };
    const auto y = [&](double l) {
        return plot.bottom() - (l - low) / (high - low) * plot.height();
    };
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    const AxisTicks kTicks = TicksFor(kLow, kHigh, 5);
    for (const double tick : kTicks.values) {
        painter.drawLine(QPointF(x(tick), plot.bottom()),
                         QPointF(x(tick), plot.bottom() + kTickLength));
        const QString text = FixedTickText(tick, kTicks.decimals);
        painter.drawText(QPointF(x(tick) - metrics.horizontalAdvance(text) / 2,
                                 plot.bottom() + kTickLength + metrics.ascent() + 2),
                         text);
    }
    const AxisTicks lTicks = TicksFor(low, high, 3);
    for (const double tick : lTicks.values) {
        painter.drawLine(QPointF(plot.left() - kTickLength, y(tick)),
                         QPointF(plot.left(), y(tick)));
        painter.drawText(QRectF(kChartMargin, y(tick) - metrics.height() / 2,
                                plot.left() - kTickLength - 2 - kChartMargin, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, FixedTickText(tick, lTicks.decimals));
    }
    QPainterPath path;
    bool started = false;
    for (const KCurvePoint& point : optimum_.curve) {
        // Points without a finite log-likelihood are left out, and the line joins their neighbours
        // directly. The first point that is kept opens the path.
        if (!std::isfinite(point.logLikelihood))
            continue;
        const QPointF at(x(point.k.front()), y(point.logLikelihood));
        if (started)
            path.lineTo(at);
        else
            path.moveTo(at);
        started = true;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 128), 1.5));
    painter.drawPath(path);
    painter.setPen(QPen(QColor(178, 24, 43), 1, Qt::DashLine));
    // Expects `best` to hold at least one value whenever the curve has points. The dashed line
    // comes after the curve and so lies on top of it.
    const double best = x(optimum_.best.front());
    painter.drawLine(QPointF(best, plot.top()), QPointF(best, plot.bottom()));
}

} // namespace tallymere
