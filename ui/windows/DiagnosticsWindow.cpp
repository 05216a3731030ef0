/*
 * Shows a workspace's convergence figures in a table, with trace and rank plots of the selected
 * variable beside it. The constructor builds the widgets empty; ShowWorkspace fills them and picks
 * the first row to show. Index k in rows_ is also row k of the table, and the selection, renaming
 * and plotting code relies on that. A change of current row, by the user or by SelectRow, reaches
 * PlotRow through the table's signal, and PlotRow draws or clears both charts.
 */
#include "windows/DiagnosticsWindow.h"

#include "windows/UserGuideWindow.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "dialogs/UserDialogs.h"
#include "analysis/Convergence.h"
#include "analysis/RankPlot.h"
#include "common/Errors.h"
#include "common/TextFields.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

namespace tallymere
{
namespace
{

const QColor kFailingBackground(255, 205, 205);
// Caps the table's minimum width, not its width: columns needing 500 pixels still let the user
// narrow the table to 380.
constexpr int kWidestTable = 380;
constexpr int kNarrowestPlots = 240;

// Rounds for display only, so 1.01234 with 3 decimals reads "1.012"; a missing figure reads "NA".
// The exact value goes into the cell's tip.
QString FigureText(const std::optional<double>& figure, int decimals)
{
    return figure ? QString::number(*figure, 'f', decimals) : QStringLiteral("NA");
}

// The flags leave out editing. The item has no owner until setItem hands it to the table.
QTableWidgetItem* Cell(const QString& text, const QString& tip = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(tip);
    return item;
}

// The exact figure, then what the measure is.
QString ExactTip(const char* what, const std::optional<double>& figure, std::string_view key)
{
    const QString exact = figure ? FromModelText(ShortestText(*figure)) : QStringLiteral("NA");
    return QStringLiteral("%1: %2\n%3").arg(QLatin1String(what), exact, MeasureTip(key));
}

QLabel* WrappedLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Gives 0 when there are no chains; lengths 1000, 800 and 1000 give 800. PlotRow bases the number
// of bins on this.
std::size_t ShortestChain(const Chains& chains)
{
    std::size_t shortest = chains.empty() ? 0 : chains.front().size();
    for (const std::span<const double> chain : chains)
        shortest = std::min(shortest, chain.size());
    return shortest;
}

} // namespace

DiagnosticsWindow::DiagnosticsWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs)
{
    // Closing the window destroys it, so a pointer kept elsewhere is dangling after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Diagnostics"));
    NameGuideSection(*this, "check-convergence");

    Summary = WrappedLabel(this);
    Advice = WrappedLabel(this);
    Note = WrappedLabel(this);

    Table = new QTableWidget(0, 6, this);
    Table->setHorizontalHeaderLabels({QString(), QStringLiteral("Variable"), QStringLiteral("Name"),
                                      QStringLiteral("R-hat"), QStringLiteral("Bulk ESS"),
                                      QStringLiteral("Tail ESS")});
    Table->horizontalHeaderItem(kMarkColumn)
        ->setToolTip(QStringLiteral("\u2717: R-hat above %1 or bulk ESS below %2")
                         .arg(FromModelText(ShortestText(kRhatLimit)),
                              FromModelText(ShortestText(kBulkEssLimit))));
    // The two ESS columns are addressed by their offset from R-hat. Moving a column means changing
    // the header labels, these offsets and the order of cells in FillTable together.
    Table->horizontalHeaderItem(kRhatColumn)->setToolTip(MeasureTip("rhat"));
    Table->horizontalHeaderItem(kRhatColumn + 1)->setToolTip(MeasureTip("ess_bulk"));
    Table->horizontalHeaderItem(kRhatColumn + 2)->setToolTip(MeasureTip("ess_tail"));
    Table->verticalHeader()->hide();
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Created without a parent: the layout and the splitter below take them over.
    Trace = new TraceChart;
    Ranks = new RankChart;
    auto* plots = new QWidget;
    auto* plotLayout = new QVBoxLayout(plots);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->addWidget(Trace, 3);
    plotLayout->addWidget(Ranks, 2);

    Split = new QSplitter(Qt::Horizontal, this);
    Split->addWidget(Table);
    Split->addWidget(plots);
    // Dragging the handle can't shrink the table or the plots to nothing.
    Split->setChildrenCollapsible(false);
    Split->setStretchFactor(0, 2);
    Split->setStretchFactor(1, 3);

    auto* buttons = new QHBoxLayout;
    // The window is both the parent of the buttons and the commands object, so the reference their
    // clicks hold lasts as long as they need it. Copy isn't offered here, so made.copy stays null.
    const CommandButtons made = AddCommandButtons(*buttons, *this, *this);
    PrintButton = made.print;
    SaveButton = made.save;
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(Advice);
    layout->addWidget(Note);
    layout->addLayout(buttons);
    layout->addWidget(Split, 1);
    ScrollWhenSmall(*this);

    // Moving between columns of one row changes the current cell but not the variable, so it
    // doesn't plot again.
    connect(Table, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (row != previous)
                    PlotRow(row);
            });
    resize(760, 500);
}

void DiagnosticsWindow::ShowWorkspace(WorkspacePtr workspace)
{
    // The workspace must not be null. The rows are built before any member changes, so if this
    // throws, the window still holds its previous workspace and rows.
    std::vector<DiagnosedVariable> rows = DiagnosedVariables(*workspace);
    workspace_ = std::move(workspace);
    rows_ = std::move(rows);
    Summary->setText(FromModelText(DiagnosticsSummary(*workspace_)));
    const QString advice = FromModelText(DiagnosticsAdvice(*workspace_));
    Advice->setText(advice);
    // An empty label is hidden so that it takes no room in the layout.
    Advice->setVisible(!advice.isEmpty());
    const QString note = FromModelText(MissingDiagnosticsNote(*workspace_));
    Note->setText(note);
    Note->setVisible(!note.isEmpty());
    // Comes after rows_ is replaced, since the table is filled from it, and before the selection,
    // which needs the rows to exist.
    FillTable();
    const auto failing = std::find_if(rows_.begin(), rows_.end(),
                                      [](const DiagnosedVariable& row) { return row.failing; });
    // Starts at the first failing variable, or at row 0 when none fails. With no rows at all,
    // SelectRow finds 0 out of range and clears the plots.
    SelectRow(failing == rows_.end() ? 0 : static_cast<int>(failing - rows_.begin()));
}

void DiagnosticsWindow::FillTable()
{
    Table->clearSelection();
    Table->setRowCount(static_cast<int>(rows_.size()));
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        const DiagnosedVariable& variable = rows_[k];
        const int row = static_cast<int>(k);
        // Reads one figure through a pointer to member; a variable without figures yields an empty
        // value, so all three columns read "NA".
        const auto figure = [&](auto member) {
            return variable.figures ? (*variable.figures).*member : std::optional<double>();
        };
        const std::optional<double> rhat = figure(&VariableDiagnostics::rhat);
        const std::optional<double> bulk = figure(&VariableDiagnostics::essBulk);
        const std::optional<double> tail = figure(&VariableDiagnostics::essTail);
        const QString mark = variable.failing ? QString(kFailMark) : QString();
        // The order has to match the header labels set in the constructor.
        QTableWidgetItem* cells[] = {
            Cell(mark, variable.failing ? QStringLiteral("Fails the limits") : QString()),
            Cell(FromModelText(variable.variable)),
            Cell(FromModelText(variable.name)),
            Cell(FigureText(rhat, 3), ExactTip("R-hat", rhat, "rhat")),
            Cell(FigureText(bulk, 0), ExactTip("Bulk ESS", bulk, "ess_bulk")),
            Cell(FigureText(tail, 0), ExactTip("Tail ESS", tail, "ess_tail"))};
        for (int column = 0; column < 6; ++column) {
            if (column >= kRhatColumn)
                cells[column]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (variable.failing)
                cells[column]->setBackground(kFailingBackground);
            // The table takes ownership of the item and deletes the one a previous fill left in
            // this cell.
            Table->setItem(row, column, cells[column]);
        }
    }
    Table->resizeColumnsToContents();
    // The table as wide as its columns (up to a limit, past which it
    // scrolls), the plots the rest.
    const int tableWidth = Table->horizontalHeader()->length() + 2 * Table->frameWidth() +
                           Table->verticalScrollBar()->sizeHint().width();
    Table->setMinimumWidth(std::min(tableWidth, kWidestTable));
    // Before the window is first laid out the splitter may not have its real width yet, so the
    // window's width serves as a lower bound.
    const int total = std::max(Split->width(), width());
    // With a total of 760, a table of 340 leaves 420 for the plots. A table of 600 would leave
    // 160, so the plots ask for 240 instead, and the splitter scales the two sizes to the room it
    // has.
    Split->setSizes({tableWidth, std::max(total - tableWidth, kNarrowestPlots)});
}

// Names are matched to rows by position, and surplus names or rows are left alone. Only the cells
// that differ are rewritten, which keeps the selection and the column widths.
void DiagnosticsWindow::ShowNames(const std::vector<std::string>& names)
{
    bool changed = false;
    for (std::size_t k = 0; k < names.size() && k < rows_.size(); ++k) {
        if (rows_[k].name == names[k])
            continue;
        rows_[k].name = names[k];
        Table->item(static_cast<int>(k), kNameColumn)->setText(FromModelText(names[k]));
        changed = true;
    }
    // The plot titles contain the name, so the current row is drawn again, once, after all the
    // names are in. Without a current row this clears the plots.
    if (changed)
        PlotRow(Table->currentRow());
}

void DiagnosticsWindow::SelectRow(int row)
{
    if (row < 0 || row >= Table->rowCount()) {
        PlotRow(-1);
        return;
    }
    // Setting the current cell to the row it is already on wouldn't signal a change of row, yet
    // the data behind that row may be new, as after ShowWorkspace. So this case plots directly,
    // while the other leaves it to the signal and avoids drawing twice.
    if (Table->currentRow() == row)
        PlotRow(row);
    else
        Table->setCurrentCell(row, kVariableColumn);
}

void DiagnosticsWindow::PlotRow(int row)
{
    // A row of -1, used when nothing is selected, empties both charts and their titles.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        Trace->SetChains(QString(), {});
        Ranks->SetPlot(QString(), {});
        return;
    }
    const DiagnosedVariable& variable = rows_[static_cast<std::size_t>(row)];
    QString title = FromModelText(variable.variable);
    if (!variable.name.empty())
        title += QStringLiteral(" (%1)").arg(FromModelText(variable.name));
    // Only the messages of the outcome are read; the returned true merely gives it a value type.
    const Outcome<bool> plotted = Attempt(
        [&] {
            RankPlot plot =
                MakeRankPlot(variable.chains, RankPlotBins(ShortestChain(variable.chains)));
            const int bins = plot.bins;
            Trace->SetChains(QStringLiteral("Trace of %1").arg(title), variable.chains);
            Ranks->SetPlot(QStringLiteral("Rank plots of %1: ranks among all %2 draws in %3 "
                                          "bins; dashed: uniform")
                               .arg(title)
                               .arg(plot.draws)
                               .arg(bins),
                           std::move(plot));
            return true;
        },
        QStringLiteral("There is not enough memory to plot %1.").arg(title).toStdString());
    for (const std::string& message : plotted.messages) {
        dialogs_.ShowError(this, FromModelText(message));
    }
}

void DiagnosticsWindow::PrintClick()
{
    // The charts hold what PlotRow last gave them, so the print covers the selected variable, not
    // the whole table.
    PrintChart(dialogs_, this, StackedCharts(*Trace, *Ranks));
}

void DiagnosticsWindow::SaveClick()
{
    // Without a workspace there are no diagnostics for the table below.
    if (workspace_ == nullptr)
        return;
    SaveChart(dialogs_, this, QStringLiteral("Save Diagnostics"), windowTitle(),
              StackedCharts(*Trace, *Ranks), [this] {
                  // The table is passed as a function that builds it from the workspace. It copies
                  // the diagnostics before appending those of the parameters, so the workspace is
                  // unchanged, and it covers all of them whatever row is selected.
                  std::vector<VariableDiagnostics> all = workspace_->diagnostics;
                  all.insert(all.end(), workspace_->parameterDiagnostics.begin(),
                             workspace_->parameterDiagnostics.end());
                  return DiagnosticsCsv(all);
              });
}

QList<WindowCommand> DiagnosticsWindow::OfferedCommands() const
{
    // Leaving out Copy also makes RunWindowCommand return false for it on this window.
    return {WindowCommand::Print, WindowCommand::Save};
}

QString DiagnosticsWindow::CommandTip(WindowCommand command) const
{
    // Two texts are enough, since Save is the only other command offered.
    return command == WindowCommand::Print
               ? QStringLiteral("Print the trace and rank plots, fitted to the page")
               : QStringLiteral("Save the plots (PNG, SVG) or the table (CSV)");
}

} // namespace tallymere
