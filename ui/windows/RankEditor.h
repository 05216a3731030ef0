#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QTableView;

namespace tallymere
{

struct AnalysisResult;
struct ExplorerState;
class ExplorerGridModel;
class ExplorerHeader;

// The "Posterior Explorer" MDI child: the rank rows of the shared explorer
// state as a two-column grid, the posterior probability of the partial order
// they describe, and the buttons that change the grouping.
//
// Every open explorer works on the one ExplorerState. A window copies the
// grid texts, the probability and the button states from the state only when
// it redraws, which it does after each of its own operations; older windows
// therefore keep showing what they showed until the user works in them.
// The cell colours follow the state whenever the grid repaints.
//
// Keyboard on the grid: the arrow keys move a focus cell; Space marks or
// unmarks the focus row, Enter selects it (or clears the selection), Delete
// drops and Ctrl+Z restores, each exactly as the matching click or button.
class TRankForm : public QWidget
{
    Q_OBJECT

public:
    // Creates the window and resets the shared state for a new explorer.
    // The state is not owned and must outlive the window. The window deletes
    // itself when closed. Never fails.
    explicit TRankForm(ExplorerState& state, QWidget* parent = nullptr);

    // Loading after an analysis, in this order: SetResult, SetColumns(2),
    // SetRows(n + 1), SetLabel for each individual, FillFromRankList. Each
    // updates the state and redraws this window.

    // The state shares the result; null shows no ordering.
    void SetResult(std::shared_ptr<const AnalysisResult> result);
    // The grid gets c columns (c >= 0); the individuals column becomes as
    // wide as "Individuals " in the grid's font.
    void SetColumns(int c);
    // The grid gets r rows, the header row included; r - 1 individuals.
    // r must lie in 1..101 (the model's tables hold 100 rows).
    void SetRows(int r);
    // Label of individual i (1..100), taken as UTF-8 into the state.
    void SetLabel(int i, const QString& text);
    // Relabel of the explorer's state, then Redraw.
    void ShowLabels(const std::vector<std::string>& labels);
    // The most probable ordering, one individual per row, and its probability.
    void FillFromRankList();

    // Copies the grid texts and row count, the probability text and the
    // button availability from the state and repaints. Never fails.
    void Redraw();

    // Width of a grid column's cells in pixels, without the grid line that
    // separates it from the next column.
    int ColumnWidth(int column) const;

    // The controls, in the window's tab order.
    QTableView* StringGrid1 = nullptr;
    QLineEdit* PostEdit = nullptr;
    QPushButton* CombineButton = nullptr;
    QPushButton* SplitButton = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* DropButton = nullptr;
    QPushButton* RestoreButton = nullptr;
    // "Keep Only": keeps the selected and the marked rows and drops all the
    // others; offered while "Drop" is. The label below it names the dropped
    // individuals.
    QPushButton* KeepButton = nullptr;
    QLabel* DroppedLabel = nullptr;

public slots:
    // The group operations of the buttons; each redraws the window. After
    // "Combine" and "Drop" the individuals column is refitted to its texts
    // and the grid takes the keyboard focus.
    void CombineButtonClick();
    void SplitButtonClick();
    void DropButtonClick();
    void RestoreButtonClick();
    void KeepButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void LayOutControls();
    void ConnectButtons();
    void ConfigureGrid();

    void StringGrid1MouseDown(const QPoint& viewportPosition);
    void StringGrid1MouseUp(const QPoint& viewportPosition);
    // A press and a release on the grid cell (column, row), as the mouse
    // gives them; (-1, -1) is outside the cells.
    void PressCell(const QPoint& cell);
    void ReleaseCell(const QPoint& cell);
    void ClickCell(int column, int row);
    // The keys of the grid that stand for clicks; true when the key was one.
    bool GridKeyPress(const QKeyEvent& key);
    // The (column, row) of the grid cell under a point given in the grid
    // viewport's coordinates, row 0 being the header; (-1, -1) outside.
    QPoint GridCellAt(const QPoint& viewportPosition) const;
    QPoint ToViewport(const QWidget* source, const QPoint& position) const;

    int GridTextWidth(const QString& text) const;
    void SetColumnWidth(int column, int width);
    void RefitIndividualsColumn();

    ExplorerState& state_;
    ExplorerGridModel* gridModel_ = nullptr;
    ExplorerHeader* header_ = nullptr;
};

} // namespace tallymere
