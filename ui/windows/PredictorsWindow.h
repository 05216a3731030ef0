#pragma once

#include "charts/Charts.h"
#include "fit/Effects.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QSplitter;
class QTableWidget;

namespace tallymere
{

class UserDialogs;

// One coefficient as the plot draws it.
struct CoefficientMark {
    QString term;
    double mean = 0.0;
    double lower = 0.0; // 95% interval
    double upper = 0.0;
    double lower50 = 0.0; // 50% interval
    double upper50 = 0.0;
};

// The coefficient plot: one row per coefficient, top to bottom in their
// order, with the term's name at the left; on a common axis a thin line
// over the 95% interval, a thick bar over the 50% interval and a dot at the
// posterior mean; a dashed line at zero, an axis with round ticks below and
// a caption above. The same painting serves the screen, the printer and
// the image files. Never fails.
class CoefficientPlotView : public QWidget, public PaintedChart
{
    Q_OBJECT
public:
    explicit CoefficientPlotView(QWidget* parent = nullptr);

    void SetMarks(std::vector<CoefficientMark> marks);
    const std::vector<CoefficientMark>& Marks() const { return marks_; }

    // The whole plot, painted from (0, 0); text sizes are in pixels, so a
    // scaled painter scales the plot as drawn.
    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // Where a value lies across the plot, and the middle of a row's marks
    // down it, in plot coordinates; the axis's ends and tick values.
    double XOf(double value) const;
    int RowCentre(int row) const;
    double AxisLow() const { return low_; }
    double AxisHigh() const { return high_; }
    std::vector<double> Ticks() const;

    QSize sizeHint() const override { return ChartSize(); }

    static constexpr int kPlotWidth = 420; // pixels from AxisLow to AxisHigh

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont PlotFont() const { return PixelSizedFont(font()); }
    int NameWidth() const;
    int PlotLeft() const;
    int PlotTop() const;

    std::vector<CoefficientMark> marks_;
    double low_ = -1.0;
    double high_ = 1.0;
};

// The colours of the plot's marks, for the tests that look at its pixels.
QColor CoefficientMarkColour();
QColor ZeroLineColour();

// The "Predictors" child window of a fit with predictors: the effects table
// (EffectsTable, rounded as the command line's text form, each cell's
// exact figure under Qt::UserRole and as its tip, each heading's tip saying
// what the column holds and on what scale, and a line under it saying what
// per standard deviation and per unit mean) and the coefficient plot
// of the terms. Copy puts the table on the clipboard (tab-separated, full
// precision); Print prints the plot; Save writes the plot as PNG or SVG or
// the table as CSV, as `tallymere-cli effects --format csv` prints it. It
// keeps its own copy of the table.
class PredictorsWindow : public QWidget
{
    Q_OBJECT
public:
    // `dialogs` must outlive the window. The window deletes itself when
    // closed.
    explicit PredictorsWindow(UserDialogs& dialogs, QWidget* parent = nullptr);

    void SetEffects(EffectsTable effects);
    const EffectsTable& Effects() const { return effects_; }

    // Commands; failures are shown through the dialogs.
    void CopyClick();
    void PrintClick();
    void SaveClick();

    // Each column's header has a tip that says what it holds and on what
    // scale; the note under the table says what per standard deviation and
    // per unit mean.
    QTableWidget* Table = nullptr;
    QLabel* TableNote = nullptr;
    CoefficientPlotView* Plot = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    // Gives the table the height of its rows and the plot the rest.
    void ShareHeight();

    UserDialogs& dialogs_;
    QSplitter* splitter_ = nullptr;
    EffectsTable effects_;
};

} // namespace tallymere
