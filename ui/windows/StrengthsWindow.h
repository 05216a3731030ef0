#pragma once

#include "shell/AnalysisViews.h"
#include "charts/Charts.h"
#include "analysis/Strengths.h"
#include "workspace/Workspace.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QPushButton;
class QScrollArea;

namespace tallymere
{

class UserDialogs;

// The strengths plot: one row per individual, strongest (largest posterior
// mean) at the top, its label at the left; on a common axis a thin bar over
// the 95% interval (q2.5..q97.5), a thick bar over the 50% interval
// (q25..q75) and a dot at the median; a dashed line at 0, an axis with
// round ticks below and a caption above. The focal individual of the focal
// model is drawn as a hollow marker at 0 with "(focal, fixed at 0)" after
// its label; an individual without draws gets "(no samples)" and no marks.
// The same painting serves the screen, the printer and the image files.
// Never fails but for std::bad_alloc.
class StrengthPlotView : public ChartWidget
{
    Q_OBJECT
public:
    explicit StrengthPlotView(QWidget* parent = nullptr);

    // rows from ComputeStrengths; labels[i - 1] is individual i's.
    void SetRows(std::vector<IndividualStrength> rows, std::vector<std::string> labels);
    // The individuals as drawn, top to bottom (StrengthOrder).
    const std::vector<int>& RowOrder() const { return order_; }

    QSize ChartSize() const override;
    void PaintChart(QPainter& painter) const override;

    // Where a value lies across the plot, and the middle of drawn row
    // `row` (from 0) down it, in chart coordinates; the axis's ends.
    double XOf(double value) const;
    int RowCentre(int row) const;
    double AxisLow() const { return low_; }
    double AxisHigh() const { return high_; }
    // The row's label as drawn, and the figures the pointer at `at` (widget
    // coordinates) shows: empty off the rows.
    QString RowLabel(int row) const;
    QString ToolTipAt(QPoint at) const;

    static constexpr int kPlotWidth = 420; // pixels from AxisLow to AxisHigh

protected:
    bool event(QEvent* event) override;

private:
    const IndividualStrength& RowAt(int row) const;
    int LabelWidth() const;
    int PlotLeft() const;
    int PlotTop() const;
    QString Caption() const;
    void PaintAxis(QPainter& painter, int axisY) const;
    void PaintRow(QPainter& painter, int row) const;

    std::vector<IndividualStrength> rows_; // in number order
    std::vector<std::string> labels_;
    std::vector<int> order_;
    double low_ = -1.0;
    double high_ = 1.0;
};

// The plot's colour, for the tests that look at its pixels.
QColor StrengthMarkColour();

// The tool bar's icon for the window: two interval bars with their dots.
QIcon DrawnStrengthsIcon();

// The "Strengths" child window of one analysis: the strengths plot of the
// analysed draws, individuals by full name. Copy (the button, or Ctrl+C in
// the window) puts the table on the clipboard as tab-separated text at full
// precision; Print prints the plot; Save writes it as PNG or SVG, or the
// table as CSV, as `tallymere-cli strengths --format csv` prints it. It
// keeps its own copy of the figures.
class StrengthsWindow : public QWidget, public AnalysisView
{
    Q_OBJECT
public:
    // The workspace whose draws the latest analysis read.
    using WorkspaceSource = std::function<WorkspacePtr()>;

    static QString KindName() { return QStringLiteral("Strengths"); }
    QString Kind() const override { return KindName(); }
    // SetStrengths of ComputeStrengths over the draws of the source's
    // workspace (none when it gives null), individuals by full name.
    void ShowAnalysis(const AnalysisResult& result) override;
    void ShowNames(const std::vector<std::string>& names) override;

    // `dialogs` must outlive the window. The window deletes itself when
    // closed.
    StrengthsWindow(UserDialogs& dialogs, WorkspaceSource source, QWidget* parent = nullptr);

    // Shows `rows` (number order); labels[i - 1] is individual i's.
    void SetStrengths(std::vector<IndividualStrength> rows, std::vector<std::string> labels);
    const std::vector<IndividualStrength>& Rows() const { return rows_; }
    const std::vector<int>& RowOrder() const { return Plot->RowOrder(); }
    std::string Csv() const { return StrengthsCsv(rows_, labels_); }

    // Commands. Failures (a file that cannot be written, a printer that
    // refuses the job) are shown through the dialogs.
    void CopyClick();  // tab-separated table, full precision, to the clipboard
    void PrintClick(); // the plot as drawn, fitted to the page
    void SaveClick();  // PNG, SVG or CSV, as the user picks

    StrengthPlotView* Plot = nullptr;
    QScrollArea* PlotArea = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;

protected:
    // Ctrl+C in the window copies its table: the window takes the key
    // before the main window's Copy command, which copies selected text.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    UserDialogs& dialogs_;
    WorkspaceSource source_;
    std::vector<IndividualStrength> rows_;
    std::vector<std::string> labels_;
};

} // namespace tallymere
