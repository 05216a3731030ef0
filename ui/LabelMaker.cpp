#include "LabelMaker.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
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

constexpr int kNumberColumn = 0;
constexpr int kLabelColumn = 1;

// The in-place editor of a label cell hands every change of its text to the
// form as the user types, so that the record always holds what the cell
// shows, not only after the edit is committed.
class LabelCellDelegate final : public QStyledItemDelegate
{
public:
    explicit LabelCellDelegate(TInputForm& form) : QStyledItemDelegate(&form), form_(&form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                          const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const int individual = index.row() + 1;
        TInputForm* form = form_;
        QObject::connect(editor, &QLineEdit::textEdited, form,
                         [form, individual](const QString& text) {
                             form->StringGrid1SetEditText(kLabelColumn, individual, text);
                         });
        return editor;
    }

private:
    TInputForm* form_;
};

// Sets a flag for the life of a scope.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

QString FigureText(const std::optional<double>& figure, int decimals)
{
    return figure ? QString::number(*figure, 'f', decimals) : QStringLiteral("NA");
}

// NA (a constant column) is no sign of poor mixing.
bool MixesPoorly(const VariableDiagnostics& variable)
{
    return (variable.rhat && *variable.rhat > TInputForm::kRhatLimit) ||
           (variable.essBulk && *variable.essBulk < TInputForm::kBulkEssLimit);
}

} // namespace

TInputForm::TInputForm(SettingsState& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    FormCreate();
}

QWidget* TInputForm::BuildDiagnosticsControls()
{
    auto* box = new QWidget(this);
    box->setFixedWidth(249);
    DiagnosticsButton = new QPushButton(QStringLiteral("Diagnostics"), box);
    DiagnosticsButton->setCheckable(true);
    DiagnosticsWarning = new QLabel(box);
    DiagnosticsWarning->setWordWrap(true);
    DiagnosticsWarning->hide();

    DiagnosticsPanel = new QWidget(box);
    DiagnosticsTable = new QTableWidget(0, 4, DiagnosticsPanel);
    DiagnosticsTable->setHorizontalHeaderLabels({QStringLiteral("Individual"),
                                                 QStringLiteral("Variable"),
                                                 QStringLiteral("R-hat"),
                                                 QStringLiteral("Bulk ESS")});
    DiagnosticsTable->verticalHeader()->hide();
    DiagnosticsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DiagnosticsNote = new QLabel(DiagnosticsPanel);
    DiagnosticsNote->setWordWrap(true);
    auto* panelLayout = new QVBoxLayout(DiagnosticsPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(DiagnosticsTable);
    panelLayout->addWidget(DiagnosticsNote);
    DiagnosticsPanel->hide();
    connect(DiagnosticsButton, &QPushButton::toggled, DiagnosticsPanel, &QWidget::setVisible);

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DiagnosticsButton, 0, Qt::AlignLeft);
    layout->addWidget(DiagnosticsWarning);
    layout->addWidget(DiagnosticsPanel);
    return box;
}

void TInputForm::SetDiagnostics(const std::vector<VariableDiagnostics>& diagnostics,
                                const QString& note)
{
    DiagnosticsTable->setRowCount(static_cast<int>(diagnostics.size()));
    for (std::size_t k = 0; k < diagnostics.size(); ++k) {
        const auto& variable = diagnostics[k];
        const int row = static_cast<int>(k);
        const QString cells[] = {QString::number(row + 1), QString::fromStdString(variable.name),
                                 FigureText(variable.rhat, 3), FigureText(variable.essBulk, 0)};
        for (int column = 0; column < 4; ++column) {
            DiagnosticsTable->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    DiagnosticsNote->setText(note);
    DiagnosticsNote->setVisible(!note.isEmpty());
    const bool poor = std::any_of(diagnostics.begin(), diagnostics.end(), MixesPoorly);
    DiagnosticsWarning->setText(
        poor ? QStringLiteral("Warning: the chains may not have converged. An R-hat above 1.01 "
                              "or a bulk ESS below 400 means the posterior probabilities "
                              "may be wrong; see Diagnostics.")
             : QString());
    DiagnosticsWarning->setVisible(poor);
}

void TInputForm::BuildControls()
{
    setWindowTitle(QStringLiteral("Settings"));

    StringGrid1 = new QTableWidget(0, 2, this);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Individual"), QStringLiteral("Label")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setTabKeyNavigation(true);
    StringGrid1->setMinimumWidth(329);
    StringGrid1->setItemDelegateForColumn(kLabelColumn, new LabelCellDelegate(*this));

    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    Edit1->setFixedWidth(249);

    FocalRadio = new QGroupBox(QStringLiteral("  Focal individual? "), this);
    FocalRadioItems[kWithFocal] =
        new QRadioButton(QStringLiteral("Model with focal individual"), FocalRadio);
    FocalRadioItems[kWithoutFocal] =
        new QRadioButton(QStringLiteral("Model without focal individual"), FocalRadio);
    focalRadioGroup_ = new QButtonGroup(this);
    auto* radioLayout = new QVBoxLayout(FocalRadio);
    for (int index : {kWithFocal, kWithoutFocal}) {
        focalRadioGroup_->addButton(FocalRadioItems[index], index);
        radioLayout->addWidget(FocalRadioItems[index]);
    }

    WhichFocalBox = new QGroupBox(this);
    WhichFocalBox->setMinimumHeight(65);
    FocalLabel = new QLabel(QStringLiteral("Which is the focal individual?"), WhichFocalBox);
    UpDown1 = new QSpinBox(WhichFocalBox);
    UpDown1->setRange(1, 1);
    auto* focalLayout = new QVBoxLayout(WhichFocalBox);
    focalLayout->addWidget(FocalLabel);
    focalLayout->addWidget(UpDown1, 0, Qt::AlignLeft);

    auto* side = new QVBoxLayout;
    side->addWidget(Edit1);
    side->addWidget(FocalRadio);
    side->addWidget(WhichFocalBox);
    side->addWidget(BuildDiagnosticsControls());
    side->addStretch();
    for (QWidget* box : {static_cast<QWidget*>(FocalRadio), static_cast<QWidget*>(WhichFocalBox)}) {
        box->setFixedWidth(249);
    }

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(side);
    resize(669, 385);

    connect(focalRadioGroup_, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked) {
            FocalRadioClick(index);
        }
    });
    connect(UpDown1, &QSpinBox::valueChanged, this, &TInputForm::UpDown1ChangingEx);
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        StringGrid1ItemChanged(item->row(), item->column());
    });
}

void TInputForm::FormCreate()
{
    ResetSettings(settings_);
    {
        const QSignalBlocker blocker(UpDown1);
        UpDown1->setValue(settings_.FocalIndividual);
    }
    SetFocalRadioIndex(kWithoutFocal);
    ShowGridRows();
}

void TInputForm::SetSize(int h, int w)
{
    // Inside the main window the frame around the form is what gets sized.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame == nullptr) {
        frame = this;
    }
    frame->resize(w - 5, h - 5);
}

void TInputForm::SetTitle(const QString& text)
{
    Edit1->setText(text);
}

void TInputForm::SetIndividuals(int n)
{
    tallymere::SetIndividuals(settings_, n);
    UpDown1->setMaximum(std::max(1, settings_.RowsShown));
    {
        const FlagScope filling(fillingGrid_);
        StringGrid1->setRowCount(0);
    }
    ShowGridRows();
}

void TInputForm::ShowState()
{
    SetFocalRadioIndex(settings_.FocalModel ? kWithFocal : kWithoutFocal);
    ShowFocalControls(settings_.FocalModel);
    UpDown1->setMaximum(std::max(1, settings_.RowsShown));
    {
        const QSignalBlocker blocker(UpDown1);
        UpDown1->setValue(settings_.FocalIndividual);
    }
    ShowGridRows();

    const FlagScope filling(fillingGrid_);
    for (int individual = 1; individual <= StringGrid1->rowCount(); ++individual) {
        QTableWidgetItem* cell = StringGrid1->item(individual - 1, kLabelColumn);
        const std::string stored = GetLabel(settings_, individual);
        if (FirstCharacters(cell->text().toStdString(), kLabelLength) != stored) {
            cell->setText(QString::fromStdString(stored));
        }
    }
}

void TInputForm::FocalRadioClick(int index)
{
    const bool withFocal = index != kWithoutFocal;
    ShowFocalControls(withFocal);
    SetFocalModel(settings_, withFocal);
    UpDown1->setMaximum(std::max(1, settings_.RowsShown));
    ShowGridRows();
}

void TInputForm::UpDown1ChangingEx(int newValue)
{
    SetFocalIndividual(settings_, newValue);
}

void TInputForm::StringGrid1SetEditText(int column, int row, const QString& text)
{
    if (column != kLabelColumn) {
        return;
    }
    EditLabel(settings_, row, text.toStdString());
}

int TInputForm::FocalRadioIndex() const
{
    return focalRadioGroup_->checkedId();
}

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
}

void TInputForm::ShowGridRows()
{
    const FlagScope filling(fillingGrid_);
    const int shownBefore = StringGrid1->rowCount();
    const int rows = std::max(0, settings_.RowsShown);
    StringGrid1->setRowCount(rows);
    for (int individual = shownBefore + 1; individual <= rows; ++individual) {
        SetGridRow(individual);
    }
}

void TInputForm::SetGridRow(int individual)
{
    auto* number = new QTableWidgetItem(QString::number(individual));
    number->setFlags(Qt::ItemIsEnabled);
    number->setBackground(palette().button());
    StringGrid1->setItem(individual - 1, kNumberColumn, number);

    auto* label = new QTableWidgetItem(QString::fromStdString(GetLabel(settings_, individual)));
    label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    StringGrid1->setItem(individual - 1, kLabelColumn, label);
}

void TInputForm::StringGrid1ItemChanged(int row, int column)
{
    // The grid's own fills are not edits.
    if (fillingGrid_ || column != kLabelColumn) {
        return;
    }
    StringGrid1SetEditText(column, row + 1, StringGrid1->item(row, column)->text());
}

} // namespace tallymere
