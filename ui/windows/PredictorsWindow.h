#pragma once

#include "charts/IntervalRowsChart.h"
#include "fit/Effects.h"
#include "shell/WindowCommands.h"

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

// The "Predictors" child window of a fit with predictors: the effects table
// (EffectsTable, rounded as the command line's text form, each cell's
// exact figure under Qt::UserRole and as its tip, each heading's tip saying
// what the column holds and on what scale, and a line under it saying what
// per standard deviation and per unit mean) and the coefficient plot of the
// terms: an interval-rows chart, one row per coefficient in the table's
// order, a dot at the posterior mean, a bar over the 50% interval and a line
// over the 95% interval. Copy puts the table on the clipboard (tab-separated, full
// precision); Print prints the plot; Save writes the plot as PNG or SVG or
// the table as CSV, as `tallymere-cli effects --format csv` prints it. It
// keeps its own copy of the table.
class PredictorsWindow : public QWidget, public WindowCommands
{
    Q_OBJECT
public:
    // `dialogs` must outlive the window. The window deletes itself when
    // closed.
    explicit PredictorsWindow(UserDialogs& dialogs, QWidget* parent = nullptr);

    void SetEffects(EffectsTable effects);
    const EffectsTable& Effects() const { return effects_; }

    // Commands; failures are shown through the dialogs.
    void CopyClick() override;
    void PrintClick() override;
    void SaveClick() override;

    QString CommandTip(WindowCommand command) const override;

    // Each column's header has a tip that says what it holds and on what
    // scale; the note under the table says what per standard deviation and
    // per unit mean.
    QTableWidget* Table = nullptr;
    QLabel* TableNote = nullptr;
    IntervalRowsChart* Plot = nullptr;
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
