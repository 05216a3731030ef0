#pragma once

#include "charts/DiagnosticsCharts.h"
#include "shell/WindowCommands.h"
#include "workspace/DiagnosedDraws.h"
#include "workspace/Workspace.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;

namespace tallymere
{

class UserDialogs;

// The "Diagnostics" child window of one workspace: the convergence figures
// of every variable (the chosen ones, then beta and sigma after a fit with
// predictors), the rows that fail the limits marked by colour and by a ✗,
// one sentence on what to do, and for the selected row its trace and its
// rank plots. It keeps the workspace it shows alive (the plots read its
// draws in place). The window deletes itself when closed; nothing here
// throws but std::bad_alloc, which leaves the window showing what it did.
class DiagnosticsWindow : public QWidget, public WindowCommands
{
    Q_OBJECT
public:
    // The table's columns.
    static constexpr int kMarkColumn = 0; // "✗" on a row that fails
    static constexpr int kVariableColumn = 1;
    static constexpr int kNameColumn = 2;
    static constexpr int kRhatColumn = 3;
    static constexpr int kBulkEssColumn = 4;
    static constexpr int kTailEssColumn = 5;
    static constexpr QChar kFailMark = QChar(0x2717);

    // `dialogs` must outlive the window.
    explicit DiagnosticsWindow(UserDialogs& dialogs, QWidget* parent = nullptr);

    // Shows `workspace` (not null), its first failing row selected, else its
    // first row.
    void ShowWorkspace(WorkspacePtr workspace);
    const Workspace* Shown() const { return workspace_.get(); }
    // The individuals' rows take `names` (NamesOfColumns), in the table and
    // in the plots' titles: the window follows a rename in the Settings.
    void ShowNames(const std::vector<std::string>& names);
    // Selects row `row` (from 0) and plots its variable.
    void SelectRow(int row);

    // Commands; failures go through the dialogs.
    void PrintClick() override; // the trace above the rank plots, fitted to the page
    void SaveClick() override;  // PNG or SVG of the plots, or the table as CSV

    // Print and Save; the table has no Copy of its own.
    QList<WindowCommand> OfferedCommands() const override;
    QString CommandTip(WindowCommand command) const override;

    // The summary: the warning (or that all pass), what to do, and why
    // there are no figures when there are none.
    QLabel* Summary = nullptr;
    QLabel* Advice = nullptr;
    QLabel* Note = nullptr;
    QTableWidget* Table = nullptr;
    TraceChart* Trace = nullptr;
    RankChart* Ranks = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QSplitter* Split = nullptr;

private:
    void FillTable();
    void PlotRow(int row);

    UserDialogs& dialogs_;
    WorkspacePtr workspace_;
    std::vector<DiagnosedVariable> rows_;
};

} // namespace tallymere
