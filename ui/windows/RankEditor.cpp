/*
 * Shows the explorer's state as a grid with a probability field and buttons, and turns mouse, key
 * and button input into calls on that state. The state, shared by reference with the form, the
 * grid's model and its delegate, is the one record of groups, selection and marks. Input goes
 * through the event filter or a button to a free function that changes the state, and Redraw then
 * copies texts and button states back to the widgets. Texts reach the view through the model,
 * while cell colours are read straight from the state during painting. Grid row 0 is the header,
 * so body row r of the view is grid row r + 1 throughout.
 */
#include "windows/RankEditor.h"

#include "windows/UserGuideWindow.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "common/Capacity.h"
#include "explorer/ExplorerState.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace tallymere
{
namespace
{

// The widths and row height below are those of the painted cell without this line. Sections are
// made one pixel larger to hold it: a rank row of 24 takes a section of 25.
constexpr int kGridLine = 1; // the grid draws one pixel between cells
constexpr int kRankRowHeight = 24;
constexpr int kRanksColumnWidth = 80;
constexpr int kIndividualsColumnWidth = 92; // until the first SetColumns
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kPostEditWidth = 97;
constexpr int kClientWidth = 750;
constexpr int kClientHeight = 483;

const QColor kSelectedRankColour(255, 0, 0);
const QColor kMarkedColour(192, 192, 192);

// Fills a cell and writes its text at the top-left corner, without inner
// margin, so that long texts are cut at the cell's right edge.
void PaintCell(QPainter& painter, const QRect& cell, const QColor& brush, const QColor& pen,
               const QString& text)
{
    // The clip and pen set here would otherwise leak into whatever the caller paints next with the
    // same painter.
    painter.save();
    painter.setClipRect(cell);
    painter.fillRect(cell, brush);
    painter.setPen(pen);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

// The brush of a body cell (row 1 and below), given the colour the grid would
// use on its own.
QColor BodyCellColour(const ExplorerState& state, int column, int row, const QPalette& palette,
                      const QColor& gridColour)
{
    const QColor window = palette.color(QPalette::Base);
    if (column == 0) {
        // While no row is selected, the ranks column keeps the grid's own colour. Once one is, the
        // whole column changes: with SelectedRow 3, row 3 is red and the other rows take the plain
        // base colour.
        if (!state.Grid.RowSelected)
            return gridColour;
        return row == state.Grid.SelectedRow ? kSelectedRankColour : window;
    }
    // The range tests stand before Marked[row] so that the array is not read outside rows 1 to
    // kTableSize.
    const bool marked = column == 1 && row >= 1 && row <= kTableSize && state.Grid.Marked[row];
    return marked ? kMarkedColour : window;
}

// The style returns the colour as an int holding its RGB bits, hence the cast. The header draws
// its lines in this colour so that they match those of the body.
QColor GridLineColour(const QTableView& grid)
{
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    return QColor(
        static_cast<QRgb>(grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &grid)));
}

// Paints the body cells from the shared state; the texts come from the grid's
// model.
class ExplorerCellDelegate : public QStyledItemDelegate
{
public:
    ExplorerCellDelegate(const ExplorerState& state, QObject* parent)
        : QStyledItemDelegate(parent), state_(state)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // A working copy, because the option passed in is const; initStyleOption puts the model's
        // text and other item data into it.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const int row = index.row() + 1; // the header is row 0
        const QColor colour =
            BodyCellColour(state_, index.column(), row, cell.palette, GridChosenColour(cell));
        PaintCell(*painter, cell.rect, colour, cell.palette.color(QPalette::Text), cell.text);
        if (cell.state.testFlag(QStyle::State_HasFocus))
            PaintFocusFrame(*painter, cell, colour);
    }

private:
    // The keyboard's focus cell, drawn over the cell's colours.
    static void PaintFocusFrame(QPainter& painter, const QStyleOptionViewItem& cell,
                                const QColor& background)
    {
        // Copies just the part that every style option has, such as state and palette. The fields
        // that belong to the focus rectangle are set separately below.
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(cell);
        focus.rect = cell.rect.adjusted(1, 1, -1, -1);
        focus.backgroundColor = background;
        // Without a widget there is no style to ask, and the focus frame is left out.
        const QStyle* style = cell.widget != nullptr ? cell.widget->style() : nullptr;
        if (style != nullptr)
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, cell.widget);
    }

    // The colour the view would choose by itself: selection first, then a background from the
    // item, then the alternating row colour. BodyCellColour uses the result for the ranks column
    // while no row is selected.
    static QColor GridChosenColour(const QStyleOptionViewItem& cell)
    {
        if (cell.state.testFlag(QStyle::State_Selected))
            return cell.palette.color(QPalette::Highlight);
        if (cell.backgroundBrush.style() != Qt::NoBrush)
            return cell.backgroundBrush.color();
        const bool alternate = cell.features.testFlag(QStyleOptionViewItem::Alternate);
        return cell.palette.color(alternate ? QPalette::AlternateBase : QPalette::Base);
    }

    const ExplorerState& state_;
};

} // namespace

// The grid's texts as last copied from the state. Body row r of the view is
// grid row r + 1; grid row 0 is the horizontal header.
class ExplorerGridModel : public QAbstractTableModel
{
public:
    ExplorerGridModel(const ExplorerState& state, QObject* parent)
        : QAbstractTableModel(parent), state_(state)
    {
    }

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(bodyRows_);
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : columns_;
    }

    // Colours and alignment are not served here; the delegate decides them. For the other roles
    // the view gets an empty value.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return Text(index.column(), index.row() + 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return Text(section, 0);
    }

    // Enabled but not selectable: a cell can be the current one for the keyboard without the view
    // building up a selection of its own.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    // The begin and end calls take inclusive ranges and must enclose the change, or the view and
    // header lose count. Going from 2 to 4 columns announces columns 2 to 3; a negative count is
    // treated as 0, and an unchanged one sends nothing.
    void SetColumnCount(int columns)
    {
        columns = std::max(columns, 0);
        if (columns > columns_) {
            beginInsertColumns({}, columns_, columns - 1);
            columns_ = columns;
            endInsertColumns();
        } else if (columns < columns_) {
            beginRemoveColumns({}, columns, columns_ - 1);
            columns_ = columns;
            endRemoveColumns();
        }
    }

    // Takes the row count and the texts from the state.
    void Refresh()
    {
        // The header row is counted even when the state has no rows, and the upper bound is the
        // size of the text arrays. GridRows of 0 gives an empty body, and 5 gives four body rows.
        const int rows = std::clamp(state_.Grid.GridRows, 1, kTableSize + 1);
        ResizeBody(rows - 1);
        // Texts beyond the current row count keep their old values, but the view cannot reach
        // them, as its row count ends before them.
        for (std::size_t column = 0; column < texts_.size(); ++column)
            for (int row = 0; row < rows; ++row)
                texts_[column][static_cast<std::size_t>(row)] =
                    FromModelText(state_.Grid.CellText[column][static_cast<std::size_t>(row)]);
        // The header texts need a signal of their own, since dataChanged covers body cells alone.
        // An empty table skips the signals, because its last index would be -1.
        if (columns_ > 0) {
            emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
            if (bodyRows_ > 0)
                emit dataChanged(index(0, 0), index(static_cast<int>(bodyRows_) - 1, columns_ - 1));
        }
    }

private:
    // Columns beyond the stored ones read as empty, so SetColumnCount may exceed the width of the
    // arrays. The row is not checked: callers pass 0 or a body row plus one, which ResizeBody's
    // caller has kept within the arrays.
    QString Text(int column, int row) const
    {
        if (column < 0 || static_cast<std::size_t>(column) >= texts_.size())
            return {};
        return texts_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    }

    // Changes the count alone; Refresh stores the texts afterwards and announces them with
    // dataChanged.
    void ResizeBody(int bodyRows)
    {
        const int current = static_cast<int>(bodyRows_);
        if (bodyRows > current) {
            beginInsertRows({}, current, bodyRows - 1);
            bodyRows_ = bodyRows;
            endInsertRows();
        } else if (bodyRows < current) {
            beginRemoveRows({}, bodyRows, current - 1);
            bodyRows_ = bodyRows;
            endRemoveRows();
        }
    }

    const ExplorerState& state_;
    // Starts at 2 so that ConfigureGrid can set both column widths before SetColumns is ever
    // called; SetColumnWidth ignores columns that do not exist.
    int columns_ = 2;
    int bodyRows_ = 0;
    // Indexed by column first, then grid row; the extra row is the header's.
    std::array<std::array<QString, kTableSize + 1>, 2> texts_{};
};

// The grid's fixed first row, painted like the body cells but in the
// button-face colour whatever the selection.
class ExplorerHeader : public QHeaderView
{
public:
    explicit ExplorerHeader(QTableView* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionsMovable(false);
        setStretchLastSection(false);
        setSectionResizeMode(QHeaderView::Fixed);
        // Lets a section be as narrow as it is asked to be, instead of being held at the style's
        // minimum.
        setMinimumSectionSize(0);
        setFixedHeight(kRankRowHeight + kGridLine);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The section's last pixel column and row are left for the lines drawn below, so the text
        // cell ends one pixel before them, as in the body.
        const QRect cell = rect.adjusted(0, 0, -kGridLine, -kGridLine);
        const QString text = model()->headerData(logicalIndex, Qt::Horizontal).toString();
        painter->save();
        // Uses the grid's font, which is also the one GridTextWidth measures with, so measured
        // widths hold for the heading too.
        painter->setFont(grid_->font());
        painter->setPen(GridLineColour(*grid_));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        PaintCell(*painter, cell, palette().color(QPalette::Button),
                  palette().color(QPalette::ButtonText), text);
        painter->restore();
    }

private:
    QTableView* grid_;
};

// `state` is kept by reference and must outlive the window. The order of the steps matters: the
// grid must exist before it is configured, and the buttons before they are connected. The body
// stays empty until the first Redraw, since none of these steps copies texts from the state.
TRankForm::TRankForm(ExplorerState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Posterior Explorer"));
    NameGuideSection(*this, "explore-partial-orders");
    BuildControls();
    ConfigureGrid();
    LayOutControls();
    ScrollWhenSmall(*this);
    ConnectButtons();
    resize(kClientWidth, kClientHeight);
    FormCreate();
}

// Prepares the state itself, not just the widgets, so opening a window on a state acts on that
// state. The buttons disabled here stay so until a Redraw takes their settings from the state.
void TRankForm::FormCreate()
{
    tallymere::CreateExplorer(state_);
    CombineButton->setEnabled(false);
    SplitButton->setEnabled(false);
    DropButton->setEnabled(false);
}

void TRankForm::BuildControls()
{
    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    PostEdit = new QLineEdit(this);
    PostEdit->setObjectName(QStringLiteral("PostEdit"));
    PostEdit->setReadOnly(true);
    PostEdit->setFixedWidth(kPostEditWidth);
    const auto makeButton = [this](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setAutoDefault(false);
        return button;
    };
    CombineButton = makeButton("CombineButton", "Combine");
    SplitButton = makeButton("SplitButton", "Split");
    Label1 = new QLabel(QStringLiteral("Posterior Probability"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    DropButton = makeButton("DropButton", "Drop");
    RestoreButton = makeButton("RestoreButton", "Restore");
    KeepButton = makeButton("KeepButton", "Keep Only");
    KeepButton->setToolTip(
        QStringLiteral("Keep the selected and the marked rows; drop all the others"));
    KeepButton->setEnabled(false);
    DroppedLabel = new QLabel(this);
    DroppedLabel->setObjectName(QStringLiteral("DroppedLabel"));
    DroppedLabel->setWordWrap(true);
    DroppedLabel->setFixedWidth(kPostEditWidth);
    DroppedLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The probability and the buttons in a column on the left, the grid filling
// the rest, as the window was first drawn.
void TRankForm::LayOutControls()
{
    auto* controls = new QVBoxLayout;
    controls->setSpacing(11);
    controls->addWidget(Label1);
    // The negative spacer takes back part of the spacing of 11, so the label sits close to the
    // field it names.
    controls->addSpacing(-5);
    controls->addWidget(PostEdit);
    controls->addSpacing(6);
    controls->addWidget(CombineButton);
    controls->addWidget(SplitButton);
    controls->addWidget(DropButton);
    controls->addWidget(RestoreButton);
    controls->addWidget(KeepButton);
    controls->addWidget(DroppedLabel);
    controls->addStretch(1);

    auto* window = new QHBoxLayout(this);
    window->setContentsMargins(20, 8, 8, 18);
    window->setSpacing(12);
    window->addLayout(controls);
    window->addWidget(StringGrid1, 1);
}

// The keyboard handling presses these same buttons through click(), so a change to a connection
// here also changes what Delete and Ctrl+Z do.
void TRankForm::ConnectButtons()
{
    connect(CombineButton, &QPushButton::clicked, this, &TRankForm::CombineButtonClick);
    connect(SplitButton, &QPushButton::clicked, this, &TRankForm::SplitButtonClick);
    connect(DropButton, &QPushButton::clicked, this, &TRankForm::DropButtonClick);
    connect(RestoreButton, &QPushButton::clicked, this, &TRankForm::RestoreButtonClick);
    connect(KeepButton, &QPushButton::clicked, this, &TRankForm::KeepButtonClick);
}

// The grid only shows the state: selection, marks and moves are the
// explorer's own, so the view's selection, editing and dragging stay off and
// the mouse goes through the event filter.
void TRankForm::ConfigureGrid()
{
    // The model and header must be in place before SetColumnWidth, which asks the first for its
    // column count and resizes a section of the second.
    gridModel_ = new ExplorerGridModel(state_, this);
    header_ = new ExplorerHeader(StringGrid1);
    StringGrid1->setHorizontalHeader(header_);
    StringGrid1->setModel(gridModel_);
    // The view does not take ownership of a delegate, so the grid is passed as its parent to have
    // it deleted.
    StringGrid1->setItemDelegate(new ExplorerCellDelegate(state_, StringGrid1));
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setDragDropMode(QAbstractItemView::NoDragDrop);
    StringGrid1->setDragEnabled(false);
    StringGrid1->setWordWrap(false);
    StringGrid1->setCornerButtonEnabled(false);
    // Tab leaves the grid for the next control instead of stepping from cell to cell.
    StringGrid1->setTabKeyNavigation(false);

    // Hidden, but still in charge of the row heights: each row gets 24 pixels of cell and 1 of
    // grid line.
    QHeaderView* rows = StringGrid1->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(0);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRankRowHeight + kGridLine);

    SetColumnWidth(0, kRanksColumnWidth);
    SetColumnWidth(1, kIndividualsColumnWidth);
    // However narrow the window, the grid shows the ranks and at least the
    // start width of the individuals: the window scrolls instead.
    StringGrid1->setMinimumWidth(kRanksColumnWidth + kIndividualsColumnWidth + 2 * kGridLine +
                                 2 * StringGrid1->frameWidth() +
                                 StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Mouse events arrive at the viewports, not at the views around them, so the filter is
    // installed on those of both the grid and the header.
    StringGrid1->viewport()->installEventFilter(this);
    header_->viewport()->installEventFilter(this);
    // The view moves the focus cell with the arrow keys itself; the keys
    // that change the grouping are taken before it sees them.
    StringGrid1->installEventFilter(this);
}

// The namespace prefix is needed here and in the methods below: without it, the member of the same
// name would be found in place of the free function.
void TRankForm::SetResult(std::shared_ptr<const AnalysisResult> result)
{
    tallymere::SetResult(state_, std::move(result));
    Redraw();
}

// Changes the model alone; the state is not told the column count. The second column is set back
// to the width of its heading, so any wider fit from RefitIndividualsColumn is lost.
void TRankForm::SetColumns(int c)
{
    gridModel_->SetColumnCount(c);
    if (c > 1)
        SetColumnWidth(1, GridTextWidth(QStringLiteral("Individuals ")));
    Redraw();
}

void TRankForm::SetRows(int r)
{
    tallymere::SetRows(state_, r);
    Redraw();
}

void TRankForm::SetLabel(int i, const QString& text)
{
    tallymere::SetLabel(state_, i, text.toStdString());
    Redraw();
}

void TRankForm::ShowLabels(const std::vector<std::string>& labels)
{
    tallymere::Relabel(state_, labels);
    Redraw();
}

void TRankForm::FillFromRankList()
{
    tallymere::FillFromRankList(state_);
    Redraw();
}

// The one way from the state back to the widgets; a method that changes the state must end with
// it, or the window shows old texts and button states.
void TRankForm::Redraw()
{
    gridModel_->Refresh();
    // Gives the keyboard a starting cell once there are rows. A current cell that is still valid
    // is kept, so the focus does not jump on a redraw.
    if (!StringGrid1->currentIndex().isValid() && gridModel_->rowCount() > 0)
        StringGrid1->setCurrentIndex(gridModel_->index(0, 0));
    PostEdit->setText(FromModelText(state_.Grid.PosteriorText));
    CombineButton->setEnabled(state_.Grid.CombineEnabled);
    SplitButton->setEnabled(state_.Grid.SplitEnabled);
    DropButton->setEnabled(state_.Grid.DropEnabled);
    RestoreButton->setEnabled(true);
    // Keeping shares its condition with dropping, so both buttons are enabled and disabled
    // together.
    KeepButton->setEnabled(state_.Grid.DropEnabled);
    const std::string dropped = tallymere::DroppedText(state_);
    DroppedLabel->setText(dropped.empty() ? QString()
                                          : QStringLiteral("Dropped: ") + FromModelText(dropped));
    // Selection and marks are not part of the model, so a repaint is asked for here in order that
    // their colours follow the state.
    StringGrid1->viewport()->update();
    header_->viewport()->update();
}

// The reverse of SetColumnWidth: a section of 81 pixels is reported as a width of 80.
int TRankForm::ColumnWidth(int column) const
{
    return header_->sectionSize(column) - kGridLine;
}

void TRankForm::CombineButtonClick()
{
    tallymere::CombineButtonClick(state_);
    // Reads the new texts from the state, not from the model, so it can run before Redraw.
    RefitIndividualsColumn();
    Redraw();
    // A click may have moved the focus to the button; handing it back lets the keys go on working
    // in the grid.
    StringGrid1->setFocus();
}

// Unlike combining, this leaves the column width and the keyboard focus as they are.
void TRankForm::SplitButtonClick()
{
    tallymere::SplitButtonClick(state_);
    Redraw();
}

void TRankForm::DropButtonClick()
{
    tallymere::DropButtonClick(state_);
    RefitIndividualsColumn();
    Redraw();
    StringGrid1->setFocus();
}

void TRankForm::KeepButtonClick()
{
    tallymere::KeepButtonClick(state_);
    RefitIndividualsColumn();
    Redraw();
    StringGrid1->setFocus();
}

void TRankForm::RestoreButtonClick()
{
    tallymere::RestoreButtonClick(state_);
    Redraw();
}

// Returning true stops the event from reaching the view. Keys that GridKeyPress declines, such as
// the arrows, go on to the grid, as do painting and other events of the viewports.
bool TRankForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid1 && event->type() == QEvent::KeyPress)
        return GridKeyPress(*static_cast<QKeyEvent*>(event));
    auto* source = qobject_cast<QWidget*>(watched);
    const bool onGrid = source == StringGrid1->viewport() || source == header_->viewport();
    if (!onGrid)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Positions are converted to the grid's viewport first. Qt sends the release to the widget
        // that took the press, so a drag begun on the header and ended over the body still finds
        // the right cell.
        StringGrid1MouseDown(
            ToViewport(source, static_cast<QMouseEvent*>(event)->position().toPoint()));
        return true;
    case QEvent::MouseButtonRelease:
        StringGrid1MouseUp(
            ToViewport(source, static_cast<QMouseEvent*>(event)->position().toPoint()));
        return true;
    case QEvent::MouseButtonDblClick: // its press has come as a press already
    case QEvent::MouseMove:           // keeps the views from dragging sections or selecting
        return true;
    default:
        return false;
    }
}

// Each key does what its click does: Space clicks the focus row's
// individuals cell (marks or unmarks it), Enter its rank cell (selects it or
// clears the selection), Delete and Ctrl+Z the "Drop" and "Restore" buttons.
bool TRankForm::GridKeyPress(const QKeyEvent& key)
{
    const QModelIndex focus = StringGrid1->currentIndex();
    const int focusRow = focus.isValid() ? focus.row() + 1 : -1;
    // Tested before the modifiers, because the check below turns away anything with Ctrl. On a
    // disabled button click() does nothing, so the keys obey the same limits as the mouse.
    if (key.matches(QKeySequence::Undo)) {
        RestoreButton->click();
        return true;
    }
    // Shift and the keypad flag are let through; the keypad's Enter carries the latter. With other
    // modifiers, as in Ctrl+Space, the key is left to the grid.
    if (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Space:
        // Without a focus cell focusRow is -1 and nothing is clicked, yet the key still counts as
        // handled.
        if (focusRow > 0)
            ClickCell(1, focusRow);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusRow > 0)
            ClickCell(0, focusRow);
        return true;
    case Qt::Key_Delete:
        DropButton->click();
        return true;
    default:
        return false;
    }
}

// The explorer expects a press followed by a release, so a key sends both for the same cell.
void TRankForm::ClickCell(int column, int row)
{
    PressCell(QPoint(column, row));
    ReleaseCell(QPoint(column, row));
}

void TRankForm::StringGrid1MouseDown(const QPoint& viewportPosition)
{
    PressCell(GridCellAt(viewportPosition));
}

void TRankForm::StringGrid1MouseUp(const QPoint& viewportPosition)
{
    ReleaseCell(GridCellAt(viewportPosition));
}

// A cell travels as a QPoint with the column in x and the grid row in y. A point outside the grid
// arrives as (-1, -1) and is passed on to the explorer like any other.
void TRankForm::PressCell(const QPoint& cell)
{
    tallymere::Press(state_, cell.x(), cell.y());
    Redraw();
}

void TRankForm::ReleaseCell(const QPoint& cell)
{
    tallymere::Release(state_, cell.x(), cell.y());
    Redraw();
}

QPoint TRankForm::ToViewport(const QWidget* source, const QPoint& position) const
{
    return StringGrid1->viewport()->mapFromGlobal(source->mapToGlobal(position));
}

// The header is tried first, as it lies outside the grid's viewport: a point 10 pixels down the
// 25-pixel header has y = -15 there and becomes grid row 0. In the body, view row 2 becomes grid
// row 3.
QPoint TRankForm::GridCellAt(const QPoint& viewportPosition) const
{
    const QPoint outside(-1, -1);
    const QWidget* headerArea = header_->viewport();
    const QPoint inHeader =
        headerArea->mapFromGlobal(StringGrid1->viewport()->mapToGlobal(viewportPosition));
    if (headerArea->rect().contains(inHeader)) {
        const int column = header_->logicalIndexAt(inHeader.x());
        return column < 0 ? outside : QPoint(column, 0);
    }
    // A release can come with the pointer outside the grid, where indexAt could still name a cell
    // that is scrolled out of sight.
    if (!StringGrid1->viewport()->rect().contains(viewportPosition))
        return outside;
    const QModelIndex index = StringGrid1->indexAt(viewportPosition);
    return index.isValid() ? QPoint(index.column(), index.row() + 1) : outside;
}

int TRankForm::GridTextWidth(const QString& text) const
{
    return QFontMetrics(StringGrid1->font()).horizontalAdvance(text);
}

// Takes the width of the cell without its line, and ignores a column that the model does not have.
void TRankForm::SetColumnWidth(int column, int width)
{
    if (column < gridModel_->columnCount())
        header_->resizeSection(column, width + kGridLine);
}

// Fits the second column to its widest group text, but never narrower than its heading. If
// "Individuals" measures 55, a widest text of 70 gives 70, while one of 40 gives the heading's
// width with its trailing space, slightly over 55.
void TRankForm::RefitIndividualsColumn()
{
    int widest = 0;
    for (int row = 1; row <= GroupCount(state_) && row <= kTableSize; ++row)
        widest = std::max(widest, GridTextWidth(FromModelText(
                                      state_.Grid.CellText[1][static_cast<std::size_t>(row)])));
    if (widest < GridTextWidth(QStringLiteral("Individuals")))
        widest = GridTextWidth(QStringLiteral("Individuals "));
    SetColumnWidth(1, widest);
}

} // namespace tallymere
