#pragma once

#include "analysis/Strengths.h"
#include "charts/IntervalRowsChart.h"
#include "shell/AnalysisViews.h"
#include "shell/WindowCommands.h"
#include "workspace/Workspace.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;

namespace tallymere
{

class UserDialogs;

// The colour of the strengths plot's marks, for the tests that look at its
// pixels.
QColor StrengthMarkColour();

// The tool bar's icon for the window: two interval bars with their dots.
QIcon DrawnStrengthsIcon();

// The "Strengths" child window of one analysis: the strengths plot of the
// analysed draws, individuals by full name, as an interval-rows chart: one
// row per individual, strongest (largest posterior mean) first, a dot at
// the median, a thick bar over the 50% interval (q25..q75) and a thin line
// over the 95% interval (q2.5..q97.5). The focal individual of the focal
// model is drawn as a hollow marker at 0 with "(focal, fixed at 0)" after
// its label; an individual without draws gets "(no samples)" and no marks.
// Copy puts the table on the clipboard as tab-separated text at full
// precision; Print prints the plot; Save writes it as PNG or SVG, or the
// table as CSV, as `tallymere-cli strengths --format csv` prints it. It
// keeps its own copy of the figures.
class StrengthsWindow : public QWidget, public AnalysisView, public WindowCommands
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
    // The individuals as drawn, top to bottom (StrengthOrder).
    const std::vector<int>& RowOrder() const { return order_; }
    std::string Csv() const { return StrengthsCsv(rows_, labels_); }

    // Commands. Failures (a file that cannot be written, a printer that
    // refuses the job) are shown through the dialogs.
    void CopyClick() override;  // tab-separated table, full precision, to the clipboard
    void PrintClick() override; // the plot as drawn, fitted to the page
    void SaveClick() override;  // PNG, SVG or CSV, as the user picks

    QString CommandTip(WindowCommand command) const override;

    IntervalRowsChart* Plot = nullptr;
    QScrollArea* PlotArea = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    IntervalRowsContent PlotContent() const;

    UserDialogs& dialogs_;
    WorkspaceSource source_;
    std::vector<IndividualStrength> rows_;
    std::vector<std::string> labels_;
    std::vector<int> order_;
};

} // namespace tallymere
