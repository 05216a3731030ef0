#pragma once

#include "shell/AnalysisViews.h"
#include "charts/Charts.h"
#include "analysis/RankProbabilities.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QPainter;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace tallymere
{

class UserDialogs;

// The colour of a probability on the maps' scale: white at 0 to one dark
// blue at 1, interpolated in CIELAB so that equal steps of probability look
// like equal steps of colour. Values outside 0..1 are clamped; NaN (no
// value) gives a light grey. Never fails.
QColor HeatColour(double value);

// Black or white, whichever reads better on HeatColour(value).
QColor HeatTextColour(double value);

// One matrix as the map draws it. Rows and columns are in drawing order.
struct HeatMapContent {
    QString caption;
    QStringList rowLabels;
    QStringList columnLabels;
    bool verticalColumnLabels = false; // labels written upwards, for narrow columns
    std::vector<double> values;        // row-major; NaN draws an empty grey cell
    std::vector<QString> cellTips;     // row-major: the exact value, shown on hover
    QStringList sideHeaders;           // texts beside each row, right of the cells
    std::vector<QStringList> sideTexts;
    std::vector<QStringList> sideTips;
};

// A coloured matrix with row and column labels, texts beside the rows, a
// legend of the colour scale and a caption. It always shows the whole map
// at the current cell size (put it in a scroll area); Ctrl + wheel zooms.
// The same painting serves the screen, the printer and the image files.
class HeatMapView : public QWidget, public PaintedChart
{
    Q_OBJECT
public:
    explicit HeatMapView(QWidget* parent = nullptr);

    void SetContent(HeatMapContent content);
    const HeatMapContent& Content() const { return content_; }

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
    QSize MapSize() const;
    void PaintMap(QPainter& painter) const;
    QSize ChartSize() const override { return MapSize(); }
    void PaintChart(QPainter& painter) const override { PaintMap(painter); }

    // The cell of (row, column) in map coordinates; the text drawn in it
    // (empty when the value does not fit); what the pointer at `at` shows.
    QRect CellRect(int row, int column) const;
    QString CellText(int row, int column) const;
    QString ToolTipAt(QPoint at) const;

    QSize sizeHint() const override { return MapSize(); }

signals:
    void ZoomRequested(int steps);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Layout;
    Layout ComputeLayout() const;
    QFont MapFont() const;
    void PaintLegend(QPainter& painter, const Layout& layout) const;

    HeatMapContent content_;
    int cellSize_ = 28;
};

// The "Rank Probabilities" child window of one analysis: the heat map of
// P(i at r), rows by mean rank with the mean rank and 95% interval beside
// them, and on a second tab the pairwise P(row above column) in the same
// order. Copy, Print and Save act on the tab in front. It keeps its own
// copy of the tables, so it stays valid whatever happens to the analysis.
class RankProbabilitiesWindow : public QWidget, public AnalysisView
{
    Q_OBJECT
public:
    static QString KindName() { return QStringLiteral("Rank Probabilities"); }
    QString Kind() const override { return KindName(); }
    // SetTables of the result's rank probabilities, individuals by full name.
    void ShowAnalysis(const AnalysisResult& result) override;
    void ShowNames(const std::vector<std::string>& names) override;

    // `dialogs` must outlive the window. The window deletes itself when
    // closed.
    explicit RankProbabilitiesWindow(UserDialogs& dialogs, QWidget* parent = nullptr);

    // Shows the tables of one analysis; labels[i - 1] is individual i's.
    void SetTables(const RankProbabilities& ranks, std::vector<std::string> labels);

    // The individuals in drawing order: by mean rank, ties by number.
    const std::vector<int>& RowOrder() const { return rowOrder_; }
    HeatMapView* CurrentMap() const;
    // The table of the tab in front, as the command line writes it.
    std::string CurrentCsv() const;

    // Commands. Failures (a file that cannot be written, a printer that
    // refuses the job) are shown through the dialogs.
    void CopyClick();  // tab-separated table, full precision, to the clipboard
    void PrintClick(); // the map as drawn, fitted to the page
    void SaveClick();  // PNG, SVG or CSV, as the user picks
    void ZoomBy(int steps);

    QTabWidget* Tabs = nullptr;
    HeatMapView* RankMap = nullptr;
    HeatMapView* PairMap = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* ZoomInButton = nullptr;
    QPushButton* ZoomOutButton = nullptr;

private:
    QScrollArea* Scrolled(HeatMapView* map);

    UserDialogs& dialogs_;
    RankProbabilities ranks_;
    std::vector<std::string> labels_;
    std::vector<int> rowOrder_;
};

} // namespace tallymere
