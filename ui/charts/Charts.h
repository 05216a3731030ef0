#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace tallymere
{

class UserDialogs;

// What every chart shares: one painting for the screen, the printer and the
// image files (PaintedChart), one widget base that shows it (ChartWidget,
// which every chart on the screen derives from), and the Print and Save
// commands over it. Nothing here throws but std::bad_alloc;
// a failure the user should hear of goes through UserDialogs.

// A drawing with its natural size, painted from (0, 0) with the painter's
// transformation. Text is sized in pixels, so a scaled painter (printer,
// image) scales the drawing as it looks on the screen.
class PaintedChart
{
public:
    virtual ~PaintedChart() = default;
    virtual QSize ChartSize() const = 0;
    virtual void PaintChart(QPainter& painter) const = 0;
};

// `font` with its size in pixels, as charts draw text.
QFont PixelSizedFont(const QFont& font);

// Spacing every chart uses, in pixels: around the chart, between its parts,
// and the length of an axis tick.
inline constexpr int kChartMargin = 10;
inline constexpr int kChartGap = 8;
inline constexpr int kTickLength = 4;

// An axis tick's value with a fixed number of decimals.
QString FixedTickText(double value, int decimals);

// The print command: the printer dialog (the page turned to landscape when
// the chart is wider than tall), then the chart fitted to one page. A
// cancel ends it silently; a printer that refuses the job is shown as an
// error.
void PrintChart(UserDialogs& dialogs, QWidget* parent, const PaintedChart& chart);

// The save command: asks for a file under `caption`, then writes it as a PNG
// image or an SVG drawing of the chart (titled `title`), or as the CSV table
// `csv` gives. The kind is the name's suffix when it is png, svg or csv,
// else the filter the user picked (its suffix is then added). A file that
// cannot be written is shown as an error naming it; a cancel writes nothing.
void SaveChart(UserDialogs& dialogs, QWidget* parent, const QString& caption, const QString& title,
               const PaintedChart& chart, const std::function<std::string()>& csv);

// A chart on the screen, scaled to fit the widget with its proportions
// kept; its natural size is its size hint. A chart that keeps its natural
// size (a heat map, or a list that scrolls) gives the widget that size, and
// the scale is then 1.
class ChartWidget : public QWidget, public PaintedChart
{
    Q_OBJECT
public:
    explicit ChartWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override { return ChartSize(); }
    // The point of the natural drawing under the widget's `at`.
    QPointF ChartPoint(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The scale and offset that fit the drawing in the widget.
    double FitScale() const;
    QPointF FitOffset() const;
    // The widget's font, sized in pixels.
    QFont ChartFont() const { return PixelSizedFont(font()); }
};

// A table drawn as text: a caption, lines of notes and a grid of cells
// (the first row a header, the first column to the left, the others, which
// hold numbers, to the right).
struct TableChartContent {
    QString caption;
    QStringList notes;
    std::vector<QStringList> rows;
    // What hovering over a row shows (its measure's definition): one per
    // row, header included; missing or empty for a row without one.
    QStringList rowTips;
};

class TableChart : public ChartWidget
{
    Q_OBJECT
public:
    explicit TableChart(QWidget* parent = nullptr);

    void SetContent(TableChartContent content);
    const TableChartContent& Content() const { return content_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;
    // The tip of the row under `at` (a point of the widget), empty where
    // there is none.
    QString RowTipAt(QPoint at) const;

protected:
    bool event(QEvent* event) override;

private:
    std::vector<int> ColumnWidths() const;

    TableChartContent content_;
};

// The tool-tip half of a chart's event(): for a tool-tip event, shows what
// `tipAt` gives for the point under the mouse (hides any tip where it gives
// nothing) and returns true; returns false, doing nothing, for any other
// event, which the widget then handles as usual.
bool ShowChartToolTip(QWidget& widget, QEvent* event, const std::function<QString(QPoint)>& tipAt);

// Ticks of an axis from `low` to `high`: about `count` round values (1, 2 or
// 5 times a power of ten apart) within the range, and the decimals that
// write them.
struct AxisTicks {
    std::vector<double> values;
    int decimals = 0;
};
AxisTicks TicksFor(double low, double high, int count);

} // namespace tallymere
