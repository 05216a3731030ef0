#pragma once

#include "workspace/SettingsState.h"
#include "workspace/Workspace.h"

#include <QString>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace tallymere
{

// The "Settings" child window: the labels of the individuals and the choice
// of the focal-individual model. It keeps no data of its own: every edit
// lands in the program's one SettingsState at once, and every Settings
// window that is open edits that same record. The window frees itself when
// closed; the record stays.
class TInputForm : public QWidget
{
    Q_OBJECT
public:
    // `settings` must outlive the window, which shows it as it is (after a
    // load, as SetUpSettingsAfterLoad of workspace/SettingsAfterLoad.h made
    // it).
    explicit TInputForm(SettingsState& settings, QWidget* parent = nullptr);

    // Sizes the window to h - 5 by w - 5, where h and w are the height and
    // width of the area the window lives in.
    void SetSize(int h, int w);
    // Puts `text` into the information line.
    void SetTitle(const QString& text);
    // Brings the controls in line with the record, which another Settings
    // window may have changed. Label cells that already show a text whose
    // first characters are the stored label keep their full text.
    void ShowState();
    // The one-line summary of the workspace's convergence diagnostics
    // (DiagnosticsSummary): that all pass, the warning, or why there are none.
    void SetDiagnostics(const Workspace& workspace);

    // Handlers, also called by the tests as a user's action would.
    void FocalRadioClick(int index);
    void UpDown1ChangingEx(int newValue);
    void StringGrid1SetEditText(int column, int row, const QString& text);
    // A paste into the label grid: one label per line of `text` (a line
    // feed, optionally after a carriage return, ends a line), from
    // `individual` (1-based) down; lines past the last row are ignored.
    void PasteLabels(int individual, const QString& text);

    // Index 0 of FocalRadio is the model with a focal individual, 1 without.
    static constexpr int kWithFocal = 0;
    static constexpr int kWithoutFocal = 1;

    // For a dynamic fit's draws, the periods to choose among (their labels,
    // in order) and `current`, the 0-based period whose strengths the
    // workspace holds: the period chooser shows them. No labels hide it.
    // Setting them announces nothing.
    void SetPeriods(const std::vector<std::string>& labels, int current);
    // The user's choice of period, as the chooser's handler takes it (the
    // tests call it as a user's choice would).
    void ChoosePeriod(int period);

    // Which focal choice the draws fix: the reason shown beside the focal
    // controls, which it disables; an empty reason lets the user choose.
    void SetFocalFixed(const QString& reason);

    // Grid row r (0-based) shows individual r + 1: the numbers in column 0,
    // the names (editable, header "Label") in column 1, and in column 2 the
    // label the report prints, flagged (colour and tooltip) when it is cut
    // or equal to another.
    QTableWidget* StringGrid1 = nullptr;
    // One line under the grid when any label is flagged; hidden otherwise.
    QLabel* LabelNote = nullptr;
    // "Load Labels…": the main window reads the file the user picks.
    QPushButton* LoadLabelsButton = nullptr;
    // The name of the focal individual the spin control chooses.
    QLabel* FocalName = nullptr;
    // Why the focal choice cannot be changed; hidden while it can.
    QLabel* FocalFixedNote = nullptr;
    QGroupBox* WhichFocalBox = nullptr;
    QLabel* FocalLabel = nullptr;
    QLineEdit* Edit1 = nullptr;
    // The focal individual: the spin box's text field takes the part of the
    // edit box next to an up-down control.
    QSpinBox* UpDown1 = nullptr;
    QGroupBox* FocalRadio = nullptr;
    std::array<QRadioButton*, 2> FocalRadioItems{};
    // The diagnostics in one line, and "Diagnostics…", which the main window
    // answers with the Diagnostics window.
    // The period chooser of a dynamic fit: "(2) Analyze" analyses the
    // period it shows. Hidden for any other draws.
    QGroupBox* PeriodBox = nullptr;
    QComboBox* PeriodChooser = nullptr;
    QLabel* DiagnosticsSummary = nullptr;
    QPushButton* DiagnosticsButton = nullptr;

    int FocalRadioIndex() const;
    void SetFocalRadioIndex(int index);

signals:
    // The user changed a label, a name or the focal choice (a labels file
    // read by the main window is not announced: the main window knows).
    void SettingsEdited();
    // The user chose another period (0-based) of a dynamic fit: the main
    // window slices the draws there, and the Settings follow the
    // individuals present in it.
    void PeriodChosen(int period);

private:
    void BuildControls();
    QWidget* BuildDiagnosticsControls();
    QGroupBox* BuildPeriodControls();
    void FormCreate();
    void ShowFocalControls(bool visible);
    // Row count = RowsShown; rows that appear get their number and label
    // from the record, rows that stay keep what they show.
    void ShowGridRows();
    void SetGridRow(int individual);
    void StringGrid1ItemChanged(int row, int column);
    // The printed labels, their flags and the note, and the focal name.
    void ShowLabelChecks();
    // The grid as wide as its columns need, so the panel beside it gets the
    // rest of the window.
    void FitGridWidth();

    SettingsState& settings_;
    QButtonGroup* focalRadioGroup_ = nullptr;
    bool fillingGrid_ = false;
};

} // namespace tallymere
