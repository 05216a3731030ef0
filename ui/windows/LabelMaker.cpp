/*
 * Shows the labels of the individuals in an editable grid, with the focal choice, a period chooser
 * and a diagnostics line beside it, and writes edits straight into the shared SettingsState.
 * Typing in a cell, committing a cell and pasting lines all end in StringGrid1SetEditText, which
 * updates the record, has ShowLabelChecks recompute the printed labels and emits SettingsEdited.
 * The other direction is ShowState, which brings the controls in line with the record. While the
 * form fills the grid itself, fillingGrid_ is set so that the resulting itemChanged signals are
 * not taken for edits. Individuals count from 1 and grid rows from 0, so conversions between the
 * two occur throughout.
 */
#include "windows/LabelMaker.h"

#include "windows/UserGuideWindow.h"
#include "common/Capacity.h"
#include "common/Labels.h"
#include "common/Utf8.h"
#include "shell/ModelText.h"
#include "workspace/DiagnosedDraws.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace tallymere
{
namespace
{

// These follow the order of the header labels given to the three-column grid in BuildControls; the
// two must change together.
constexpr int kNumberColumn = 0;
constexpr int kLabelColumn = 1;
constexpr int kPrintedColumn = 2;
// The least widths of the grid and of the panel beside it, and of the label
// column, so that a short label can still be edited comfortably.
constexpr int kMinimumGridWidth = 200;
constexpr int kSideWidth = 249;
constexpr int kMinimumLabelWidth = 110;

// Whether a cut label is the name's first 8 characters (what a typed label
// keeps) rather than the shortened form of the rule for names.
bool IsHeadOf(const std::string& label, const std::string& name)
{
    return label == FirstCharacters(name, kLabelLength);
}

// Builds the tooltip of a printed label. The result is empty when nothing is wrong, which also
// clears an older tooltip; a label both cut and duplicated gets both reasons, joined by a
// semicolon. `head` matters only when the label is cut.
QString ProblemOf(const LabelCheck& check, bool head)
{
    QStringList problems;
    if (check.cut)
        problems << (head ? QStringLiteral("the report prints only the first 8 characters of the "
                                           "name")
                          : QStringLiteral("the report prints the name shortened: the beginning "
                                           "it shares with others cut alike, its number whole"));
    if (check.duplicate)
        problems << QStringLiteral("another individual has the same label");
    return problems.join(QStringLiteral("; "));
}

// Key of the dynamic property that carries the 1-based individual on a cell editor: createEditor
// writes it, and eventFilter reads it back because it is handed only the editor, not the cell's
// index.
const char* const kIndividualProperty = "individual";

bool IsPasteOfLines(const QEvent& event)
{
    // The type is tested first because the cast to QKeyEvent is valid only for key events. A paste
    // without a line feed gives false, so the line edit handles it as ordinary text.
    if (event.type() != QEvent::KeyPress ||
        !static_cast<const QKeyEvent&>(event).matches(QKeySequence::Paste)) {
        return false;
    }
    return QGuiApplication::clipboard()->text().contains(QLatin1Char('\n'));
}

// The in-place editor of a label cell hands every change of its text to the
// form as the user types, so that the record always holds what the cell
// shows, not only after the edit is committed. A paste of several lines
// goes to the grid's paste instead of into the one cell.
class LabelCellDelegate final : public QStyledItemDelegate
{
public:
    // The form is the delegate's parent and so deletes it; a view does not take ownership of a
    // delegate set for a column.
    explicit LabelCellDelegate(TInputForm& form) : QStyledItemDelegate(&form), form_(&form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                          const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const int individual = index.row() + 1;
        editor->setProperty(kIndividualProperty, individual);
        TInputForm* form = form_;
        // textEdited fires for the user's changes but not for setText, so loading the cell's text
        // into the editor is not taken for an edit. With the form as context object, the
        // connection ends when either the editor or the form goes.
        QObject::connect(editor, &QLineEdit::textEdited, form,
                         [form, individual](const QString& text) {
                             form->StringGrid1SetEditText(kLabelColumn, individual, text);
                         });
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor != nullptr && IsPasteOfLines(*event)) {
            const int individual = editor->property(kIndividualProperty).toInt();
            // Closes the editor without committing its text, so that it is not written back over
            // the pasted labels. The individual is read beforehand, while the editor is certainly
            // still there.
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            form_->PasteLabels(individual, QGuiApplication::clipboard()->text());
            // Consumes the key press; otherwise the line edit would insert the clipboard text as
            // well.
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TInputForm* form_;
};

// The label grid: Tab and Shift+Tab go from label cell to label cell (the
// numbers are not the user's to edit), and a paste of several lines fills
// the labels from the current row down.
class LabelGrid final : public QTableWidget
{
public:
    LabelGrid(TInputForm& form, int rows, int columns)
        : QTableWidget(rows, columns, &form), form_(&form)
    {
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // With tab key navigation on, Tab and Shift+Tab arrive here as MoveNext and MovePrevious.
        // The view also asks for these moves when Tab leaves an open cell editor, so both cases
        // follow the same path.
        if (action != MoveNext && action != MovePrevious) {
            return QTableWidget::moveCursor(action, modifiers);
        }
        // std::clamp below needs an upper bound that is not less than the lower; with no rows it
        // would be -1 against 0.
        if (rowCount() == 0) {
            return {};
        }
        const QModelIndex current = currentIndex();
        int row = current.isValid() ? current.row() : 0;
        // From a number, Tab goes to the label beside it.
        if (current.isValid() && current.column() == kLabelColumn) {
            row += action == MoveNext ? 1 : -1;
        }
        // At either end the cursor stays put: with 12 rows, Tab from the label in row 11 gives 12,
        // which is clamped back to 11. From the printed column, as from a number, the move goes to
        // the label of the same row.
        return model()->index(std::clamp(row, 0, rowCount() - 1), kLabelColumn);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Paste)) {
            // currentRow() is -1 when no cell is current; the paste then starts at individual 1.
            // Unlike in an open editor, a single line also takes this way here.
            const int row = std::max(currentRow(), 0);
            form_->PasteLabels(row + 1, QGuiApplication::clipboard()->text());
            return;
        }
        QTableWidget::keyPressEvent(event);
    }

private:
    TInputForm* form_;
};

// Sets a flag for the life of a scope.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

} // namespace

// BuildControls must come first, since FormCreate fills the widgets it creates. The window deletes
// itself on closing, so it belongs on the heap, and pointers to it or its controls end with it.
TInputForm::TInputForm(SettingsState& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    FormCreate();
}

// Only builds the controls: the text comes from SetDiagnostics, and the form connects no handler
// of its own to the button.
QWidget* TInputForm::BuildDiagnosticsControls()
{
    auto* box = new QWidget(this);
    DiagnosticsSummary = new QLabel(box);
    DiagnosticsSummary->setWordWrap(true);
    DiagnosticsButton = new QPushButton(QStringLiteral("Diagnostics…"), box);
    DiagnosticsButton->setToolTip(
        QStringLiteral("R-hat and ESS of every variable, with its trace and rank plots"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DiagnosticsSummary);
    layout->addWidget(DiagnosticsButton, 0, Qt::AlignLeft);
    return box;
}

QGroupBox* TInputForm::BuildPeriodControls()
{
    auto* box = new QGroupBox(QStringLiteral("  Period "), this);
    PeriodChooser = new QComboBox(box);
    PeriodChooser->setToolTip(
        QStringLiteral("The period of the dynamic fit whose strengths \"(2) Analyze\" analyses"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(PeriodChooser);
    box->setFixedWidth(kSideWidth);
    box->hide();
    // activated reports the user's choices, not changes made by code, and it also fires when the
    // user picks the period already shown.
    connect(PeriodChooser, &QComboBox::activated, this, &TInputForm::ChoosePeriod);
    return box;
}

void TInputForm::SetPeriods(const std::vector<std::string>& labels, int current)
{
    // Clearing and refilling the box would otherwise announce changes of the current index that no
    // user made.
    const QSignalBlocker quiet(PeriodChooser);
    PeriodChooser->clear();
    for (const std::string& label : labels)
        PeriodChooser->addItem(FromModelText(label));
    PeriodChooser->setCurrentIndex(labels.empty() ? -1 : current);
    PeriodBox->setVisible(!labels.empty());
}

// Ignores a period outside the chooser's list. The index is set here too, so that a direct call
// leaves the chooser showing the period it announces. The blocker silences the chooser alone;
// PeriodChosen comes from the form, and goes out even if the period is the current one.
void TInputForm::ChoosePeriod(int period)
{
    if (period < 0 || period >= PeriodChooser->count())
        return;
    {
        const QSignalBlocker quiet(PeriodChooser);
        PeriodChooser->setCurrentIndex(period);
    }
    emit PeriodChosen(period);
}

void TInputForm::SetDiagnostics(const Workspace& workspace)
{
    // The namespace is spelled out because the member DiagnosticsSummary, a label, hides the
    // function of the same name inside the class.
    DiagnosticsSummary->setText(FromModelText(tallymere::DiagnosticsSummary(workspace)));
    // The empty style sheet takes the red away again once a workspace without a warning is shown.
    DiagnosticsSummary->setStyleSheet(workspace.convergenceWarning.empty()
                                          ? QString()
                                          : QStringLiteral("QLabel { color: #a00000; }"));
}

void TInputForm::BuildControls()
{
    setWindowTitle(QStringLiteral("Settings"));
    NameGuideSection(*this, "name-the-individuals");

    // Starts without rows; ShowGridRows adds them from the record.
    StringGrid1 = new LabelGrid(*this, 0, 3);
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Individual"), QStringLiteral("Label"), QStringLiteral("Printed")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setStretchLastSection(false);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setTabKeyNavigation(true);
    StringGrid1->setMinimumWidth(kMinimumGridWidth);
    StringGrid1->setItemDelegateForColumn(kLabelColumn, new LabelCellDelegate(*this));

    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(kSideWidth);

    FocalRadio = new QGroupBox(QStringLiteral("  Focal individual? "), this);
    FocalRadioItems[kWithFocal] =
        new QRadioButton(QStringLiteral("Model with focal individual"), FocalRadio);
    FocalRadioItems[kWithoutFocal] =
        new QRadioButton(QStringLiteral("Model without focal individual"), FocalRadio);
    focalRadioGroup_ = new QButtonGroup(this);
    auto* radioLayout = new QVBoxLayout(FocalRadio);
    for (int index : {kWithFocal, kWithoutFocal}) {
        // The button ids are the indexes kWithFocal and kWithoutFocal, so checkedId and idToggled
        // deliver these values directly.
        focalRadioGroup_->addButton(FocalRadioItems[index], index);
        radioLayout->addWidget(FocalRadioItems[index]);
    }

    WhichFocalBox = new QGroupBox(this);
    WhichFocalBox->setMinimumHeight(65);
    FocalLabel = new QLabel(QStringLiteral("Which is the focal individual?"), WhichFocalBox);
    UpDown1 = new QSpinBox(WhichFocalBox);
    // A new spin box holds 0, so this range moves it to 1. As valueChanged is connected only at
    // the end of BuildControls, that step does not reach UpDown1ChangingEx, which would write 1
    // into the record and use labels not yet created.
    UpDown1->setRange(1, 1);
    FocalName = new QLabel(WhichFocalBox);
    auto* focalRow = new QHBoxLayout;
    focalRow->addWidget(UpDown1);
    focalRow->addWidget(FocalName, 1);
    auto* focalLayout = new QVBoxLayout(WhichFocalBox);
    focalLayout->addWidget(FocalLabel);
    focalLayout->addLayout(focalRow);
    FocalFixedNote = new QLabel(this);
    FocalFixedNote->setWordWrap(true);
    FocalFixedNote->setMinimumWidth(kSideWidth);
    FocalFixedNote->hide();
    LoadLabelsButton = new QPushButton(QStringLiteral("Load Labels…"), this);
    LabelNote = new QLabel(this);
    LabelNote->setWordWrap(true);
    LabelNote->hide();

    PeriodBox = BuildPeriodControls();

    auto* side = new QVBoxLayout;
    side->addWidget(Edit1);
    side->addWidget(PeriodBox);
    side->addWidget(FocalRadio);
    side->addWidget(WhichFocalBox);
    side->addWidget(FocalFixedNote);
    side->addWidget(LoadLabelsButton, 0, Qt::AlignLeft);
    side->addWidget(BuildDiagnosticsControls());
    side->addStretch();
    for (QWidget* box : {static_cast<QWidget*>(FocalRadio), static_cast<QWidget*>(WhichFocalBox)}) {
        box->setFixedWidth(kSideWidth);
    }

    // Tiling may give the window less room than the grid and the panel need
    // side by side: the controls then keep their minimum sizes and scroll,
    // instead of the panel painting over the labels.
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    auto* gridColumn = new QVBoxLayout;
    gridColumn->addWidget(StringGrid1, 1);
    gridColumn->addWidget(LabelNote);
    layout->addLayout(gridColumn);
    layout->addLayout(side, 1);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(content);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(scroller);
    resize(669, 385);

    // A change of choice toggles two buttons, one off and one on; reacting to the checked one
    // alone runs the handler once.
    connect(focalRadioGroup_, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked) {
            FocalRadioClick(index);
        }
    });
    connect(UpDown1, &QSpinBox::valueChanged, this, &TInputForm::UpDown1ChangingEx);
    // itemChanged reports changes made by code as well as by the user, so StringGrid1ItemChanged
    // has to sort them out.
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        StringGrid1ItemChanged(item->row(), item->column());
    });
}

void TInputForm::FormCreate()
{
    // The record is already what the load made of it (SettingsAfterLoad.h).
    ShowState();
}

void TInputForm::SetSize(int h, int w)
{
    // Inside the main window the frame around the form is what gets sized.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame == nullptr) {
        frame = this;
    }
    // resize takes the width first, whereas SetSize takes the height first: h = 600 and w = 800
    // give a frame 795 wide and 595 high.
    frame->resize(w - 5, h - 5);
}

void TInputForm::SetTitle(const QString& text)
{
    Edit1->setText(text);
}

void TInputForm::ShowState()
{
    // If the record's choice differs from the checked button, this runs FocalRadioClick and so
    // also emits SettingsEdited. In the constructor no button is checked yet, so it runs there
    // too.
    SetFocalRadioIndex(settings_.FocalModel ? kWithFocal : kWithoutFocal);
    // Repeats part of FocalRadioClick on purpose: when the right button is already checked,
    // nothing is toggled and that handler does not run.
    ShowFocalControls(settings_.FocalModel);
    UpDown1->setMaximum(std::max(1, settings_.RowsShown));
    {
        // The value comes after the maximum because the spin box clamps to its range: with the
        // maximum still 1, a focal individual 9 would show as 1. The blocker keeps showing the
        // record from counting as an edit.
        const QSignalBlocker blocker(UpDown1);
        UpDown1->setValue(settings_.FocalIndividual);
    }
    ShowGridRows();

    // Without the flag, each setText below would come back through StringGrid1ItemChanged as an
    // edit and emit SettingsEdited.
    const FlagScope filling(fillingGrid_);
    for (int individual = 1; individual <= StringGrid1->rowCount(); ++individual) {
        QTableWidgetItem* cell = StringGrid1->item(individual - 1, kLabelColumn);
        const std::string stored = GetName(settings_, individual);
        if (cell->text().toStdString() != stored) {
            cell->setText(QString::fromStdString(stored));
        }
    }
    ShowLabelChecks();
}

// Disabling stops the user, not the code: ShowState can still move these controls to what the
// record says.
void TInputForm::SetFocalFixed(const QString& reason)
{
    const bool fixed = !reason.isEmpty();
    FocalRadio->setEnabled(!fixed);
    UpDown1->setEnabled(!fixed);
    FocalFixedNote->setText(reason);
    FocalFixedNote->setVisible(fixed);
}

// Recomputes everything that depends on the names as a whole, since one edit can make or end a
// duplicate in another row. Every row must already have its items from SetGridRow, because they
// are used without a null check.
void TInputForm::ShowLabelChecks()
{
    const FlagScope filling(fillingGrid_);
    const int rows = StringGrid1->rowCount();
    std::vector<std::string> names;
    std::vector<std::string> labels;
    for (int individual = 1; individual <= rows; ++individual) {
        names.push_back(GetName(settings_, individual));
        labels.push_back(GetLabel(settings_, individual));
    }
    // names, labels and checks run in parallel: position 0 belongs to individual 1, shown in row
    // 0.
    const std::vector<LabelCheck> checks = CheckLabels(names, labels);
    bool anyDuplicate = false;
    bool anyHead = false;
    // Optional rather than a plain index, because 0 is a valid position: the first name may be the
    // shortened one.
    std::optional<std::size_t> shortened; // the first name the rule shortened
    for (int row = 0; row < rows; ++row) {
        QTableWidgetItem* printed = StringGrid1->item(row, kPrintedColumn);
        const auto at = static_cast<std::size_t>(row);
        const LabelCheck& check = checks[at];
        const bool head = IsHeadOf(labels[at], names[at]);
        printed->setText(FromModelText(labels[at]));
        printed->setToolTip(ProblemOf(check, head));
        // A duplicate takes precedence over a cut in the colour, while the tooltip still names
        // both. The base colour resets a row that was flagged before.
        printed->setBackground(check.duplicate ? QBrush(QColor(255, 190, 190))
                               : check.cut     ? QBrush(QColor(255, 236, 179))
                                               : palette().base());
        anyDuplicate = anyDuplicate || check.duplicate;
        anyHead = anyHead || (check.cut && head);
        if (check.cut && !head && !shortened)
            shortened = at;
    }
    QStringList notes;
    if (anyDuplicate)
        notes << QStringLiteral("Red: two individuals would print the same label.");
    if (anyHead)
        notes << QStringLiteral("Yellow: a label typed longer than 8 characters, or a longer "
                                "name without a number, prints its first 8.");
    // Both values go into one arg call, which replaces them in a single pass; a name that itself
    // contains "%2" is therefore left as it is.
    if (shortened)
        notes << QStringLiteral("Yellow: longer names print shortened by one rule for all of "
                                "them: the beginning they share cut alike, the rest and the "
                                "numbers whole (%1 prints %2).")
                     .arg(FromModelText(names[*shortened]), FromModelText(labels[*shortened]));
    LabelNote->setText(notes.join(QLatin1Char(' ')));
    LabelNote->setVisible(!notes.isEmpty());
    // Comes after the printed texts are set, because the column widths are measured from them.
    FitGridWidth();
    // Without the focal model no individual is focal, so no name is shown
    // beside the (hidden) spin control that would read as if one were.
    const int focal = UpDown1->value();
    // The spin box's maximum is at least 1 even without rows, so its value alone proves nothing:
    // with RowsShown at 0 it holds 1, the test 1 <= 0 fails, and the name stays blank.
    FocalName->setText(settings_.FocalModel && focal >= 1 && focal <= settings_.RowsShown
                           ? FromModelText(GetName(settings_, focal))
                           : QString());
}

void TInputForm::FocalRadioClick(int index)
{
    const bool withFocal = index != kWithoutFocal;
    ShowFocalControls(withFocal);
    // The record takes the choice before RowsShown is read for the spin box and the grid, so both
    // follow the record as it stands afterwards.
    SetFocalModel(settings_, withFocal);
    UpDown1->setMaximum(std::max(1, settings_.RowsShown));
    ShowGridRows();
    // Needed although ShowGridRows may have done it: that method refreshes only when the number of
    // rows changed, and the focal name depends on the model choice too.
    ShowLabelChecks();
    emit SettingsEdited();
}

void TInputForm::UpDown1ChangingEx(int newValue)
{
    SetFocalIndividual(settings_, newValue);
    // Called for the focal name, which it looks up from the spin box's value.
    ShowLabelChecks();
    emit SettingsEdited();
}

// Here `row` is the 1-based individual, not the grid's row. The cell itself is not touched: during
// typing it keeps its old text until the editor commits, while the record is already up to date.
// SettingsEdited thus goes out for each change of the text, not once per finished label.
void TInputForm::StringGrid1SetEditText(int column, int row, const QString& text)
{
    if (column != kLabelColumn) {
        return;
    }
    EditLabel(settings_, row, text.toStdString());
    ShowLabelChecks();
    emit SettingsEdited();
}

// "Ann\r\nBob\r\n" splits into "Ann\r", "Bob\r" and an empty piece; the last is dropped and the
// carriage returns are cut off, leaving two labels. An empty line in the middle is kept and
// empties its individual's label, so the lines after it stay aligned.
void TInputForm::PasteLabels(int individual, const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // The line feed that ends the last line starts no label of its own.
    if (lines.size() > 1 && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    for (int k = 0; k < lines.size(); ++k) {
        const int row = individual - 1 + k;
        // With 12 rows, a paste of five lines from individual 11 fills rows 10 and 11 and stops at
        // 12. An individual below 1 pastes nothing at all.
        if (row < 0 || row >= StringGrid1->rowCount()) {
            break;
        }
        QString label = lines[k];
        // The setText below must run with fillingGrid_ unset, since itemChanged is what carries
        // the label to the record. Checks and SettingsEdited therefore run once for each cell
        // whose text changes, not once per paste.
        if (label.endsWith(QLatin1Char('\r'))) {
            label.chop(1);
        }
        // Through the cell, so the record takes it as it takes a typed label.
        StringGrid1->item(row, kLabelColumn)->setText(label);
    }
}

int TInputForm::FocalRadioIndex() const
{
    return focalRadioGroup_->checkedId();
}

// An index other than 0 or 1 throws std::out_of_range from at(); a negative one does too, as the
// cast turns it into a huge number.
void TInputForm::SetFocalRadioIndex(int index)
{
    // Checking a different item runs FocalRadioClick, as a user's click would.
    FocalRadioItems.at(static_cast<std::size_t>(index))->setChecked(true);
}

void TInputForm::ShowFocalControls(bool visible)
{
    // The frame of WhichFocalBox stays; only its contents come and go.
    UpDown1->setVisible(visible);
    FocalLabel->setVisible(visible);
    FocalName->setVisible(visible);
}

// Going from 4 rows to 6 fills individuals 5 and 6; going from 6 to 4 deletes the items of the
// last two, which are built anew from the record if the rows return. New rows are filled before
// ShowLabelChecks, which needs their items.
void TInputForm::ShowGridRows()
{
    const FlagScope filling(fillingGrid_);
    const int shownBefore = StringGrid1->rowCount();
    const int rows = std::max(0, settings_.RowsShown);
    StringGrid1->setRowCount(rows);
    for (int individual = shownBefore + 1; individual <= rows; ++individual) {
        SetGridRow(individual);
    }
    if (rows != shownBefore)
        ShowLabelChecks();
}

// Expects fillingGrid_ to be set, as ShowGridRows does. The grid owns the items from setItem on
// and deletes any it replaces.
void TInputForm::SetGridRow(int individual)
{
    auto* number = new QTableWidgetItem(QString::number(individual));
    number->setFlags(Qt::ItemIsEnabled);
    number->setBackground(palette().button());
    StringGrid1->setItem(individual - 1, kNumberColumn, number);

    auto* label = new QTableWidgetItem(QString::fromStdString(GetName(settings_, individual)));
    label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    StringGrid1->setItem(individual - 1, kLabelColumn, label);

    // Left without text or colour; ShowLabelChecks supplies both. It can be selected but not
    // edited, as it is derived from the name.
    auto* printed = new QTableWidgetItem;
    printed->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    StringGrid1->setItem(individual - 1, kPrintedColumn, printed);
}

// Receives committed cell edits and the cells PasteLabels sets, and passes them on with the row
// turned into the 1-based individual.
void TInputForm::StringGrid1ItemChanged(int row, int column)
{
    // The grid's own fills are not edits.
    if (fillingGrid_ || column != kLabelColumn) {
        return;
    }
    StringGrid1SetEditText(column, row + 1, StringGrid1->item(row, column)->text());
}

void TInputForm::FitGridWidth()
{
    // The header measures at most its resize precision's rows (1000 by
    // default), so this stays quick for any number of individuals.
    StringGrid1->resizeColumnsToContents();
    if (StringGrid1->columnWidth(kLabelColumn) < kMinimumLabelWidth)
        StringGrid1->setColumnWidth(kLabelColumn, kMinimumLabelWidth);
    // Room for the vertical scroll bar is always included, so the columns still fit when it
    // appears. For example, columns of 70, 110 and 60, a frame of 1 on each side and a bar of 16
    // give 258.
    int width =
        2 * StringGrid1->frameWidth() + StringGrid1->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < StringGrid1->columnCount(); ++column)
        width += StringGrid1->columnWidth(column);
    StringGrid1->setFixedWidth(std::max(width, kMinimumGridWidth));
}

} // namespace tallymere
