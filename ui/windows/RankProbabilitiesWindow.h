#pragma once

#include "analysis/RankProbabilities.h"
#include "charts/HeatMap.h"
#include "shell/AnalysisViews.h"
#include "shell/WindowCommands.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QTabWidget;

namespace tallymere
{

class UserDialogs;

// The "Rank Probabilities" child window of one analysis: the heat map of
// P(i at r), rows by mean rank with the mean rank and 95% interval beside
// them, and on a second tab the pairwise P(row above column) in the same
// order. The colours of each map span 0 to its largest value. Copy, Print
// and Save act on the tab in front. It keeps its own
// copy of the tables, so it stays valid whatever happens to the analysis.
class RankProbabilitiesWindow : public QWidget, public AnalysisView, public WindowCommands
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
    void CopyClick() override;  // tab-separated table, full precision, to the clipboard
    void PrintClick() override; // the map as drawn, fitted to the page
    void SaveClick() override;  // PNG, SVG or CSV, as the user picks
    void ZoomBy(int steps);

    QString CommandTip(WindowCommand command) const override;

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
