/*
 * Gathers the settings of a fit in controls that start from a proposed FitSettings and are read
 * back when Settings() is called. The predictors file takes a path of its own: choosing, clearing
 * or proposing one goes through ShowPredictorsFile, which stores the name, adjusts the focal
 * choice and has CheckPredictorsFile read the table, show the result and keep the design. OK runs
 * that check once more before the dialog may close. The constructor has to build the controls
 * before it shows the proposed file, since that path touches several of them.
 */
#include "dialogs/FitSettingsDialog.h"

#include "shell/ModelText.h"
#include "dialogs/UserDialogs.h"
#include "common/Errors.h"
#include "common/NaturalOrder.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>

namespace tallymere
{
namespace
{

// The seed typed, when it is a whole number that fits 64 bits.
std::optional<std::uint64_t> ParseSeed(const QString& text)
{
    const std::string digits = text.trimmed().toStdString();
    std::uint64_t seed = 0;
    // from_chars takes no plus sign, no blanks and, for an unsigned type, no minus sign; only the
    // trim above lets " 42 " through.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    // The end test refuses trailing characters: "12x" parses as 12 but stops at the x. A number of
    // 2^64 or more comes back as an out-of-range error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return seed;
}

QSpinBox* CountBox(int minimum, int maximum, int value)
{
    auto* box = new QSpinBox;
    // The range must come before the value: a new QSpinBox spans 0 to 99, so a value of 4000 set
    // first would be cut to 99. A value outside the given range is clamped to its nearer end.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setGroupSeparatorShown(true);
    return box;
}

} // namespace

void FitSettingsDialog::AddShortenedNames(const ContestTable& table, QVBoxLayout& layout)
{
    // However many names are shortened, the list scrolls within a few lines
    // so that the dialog always fits the screen.
    ShortenedNames = new QListWidget;
    // Names and labels are matched by position; the second bound keeps the loop inside both lists
    // if their lengths differ.
    for (std::size_t k = 0; k < table.names.size() && k < table.labels.size(); ++k) {
        if (table.labels[k] != table.names[k]) {
            ShortenedNames->addItem(
                QStringLiteral("%1  \u2192  %2")
                    .arg(FromModelText(table.names[k]), FromModelText(table.labels[k])));
        }
    }
    // Room for about six lines of text in the list's own font, plus a few pixels for the frame.
    ShortenedNames->setMaximumHeight(6 * ShortenedNames->fontMetrics().height() + 8);
    auto* caption =
        new QLabel(QStringLiteral("The report and the explorer print these names shorter:"));
    caption->setWordWrap(true);
    // The list and its caption are created and laid out even when no name is shortened, so
    // ShortenedNames is never null after construction; they are just hidden.
    const bool any = ShortenedNames->count() > 0;
    caption->setVisible(any);
    ShortenedNames->setVisible(any);
    layout.addWidget(caption);
    layout.addWidget(ShortenedNames);
}

FitSettingsDialog::FitSettingsDialog(const ContestTable& table, const FitSettings& proposed,
                                     UserDialogs& dialogs, const QString& proposedPredictors,
                                     QWidget* parent)
    : QDialog(parent), proposed_(proposed), dialogs_(dialogs), contestNames_(table.names)
{
    setWindowTitle(QStringLiteral("Fit the Dominance Model"));
    auto* layout = new QVBoxLayout(this);
    // Never smaller than its settings need (see also GrowToShowEverything).
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // A table with draws says how the fit takes them (the draw term comes
    // with the link); the words of a table without draws stay as they were.
    const QString drawn =
        table.draws == 0
            ? QString()
            : QStringLiteral(" It holds %1 drawn contest%2: the logit link fits them with "
                             "Davidson's nu, the probit with a threshold theta.")
                  .arg(table.draws)
                  .arg(table.draws == 1 ? QString() : QStringLiteral("s"));
    // The sentence about draws brings its own leading blank, so without draws %2 vanishes and a
    // single blank remains. With 12 individuals and 1 draw it reads "among 12 individuals. It
    // holds 1 drawn contest: ...".
    auto* intro = new QLabel(QStringLiteral("The file is a table of contests among %1 "
                                            "individuals.%2 Fit the dominance model to it:")
                                 .arg(table.Individuals())
                                 .arg(drawn));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    AddShortenedNames(table, *layout);

    Link = new QComboBox;
    // The order of these two items matters: the proposed link is selected by index below, and
    // Settings() takes index 1 as probit and any other as logit.
    Link->addItem(QStringLiteral("logit (Bradley-Terry)"));
    Link->addItem(QStringLiteral("probit (Thurstone)"));
    Link->setCurrentIndex(proposed.link == LinkFunction::Probit ? 1 : 0);
    PriorSd = new QDoubleSpinBox;
    // Decimals are set before the range because Qt rounds the bounds to them: with the default
    // two, the minimum 0.001 would become 0. The proposed value is rounded to three places as
    // well, so Settings() may return a slightly different number than was proposed.
    PriorSd->setDecimals(3);
    PriorSd->setRange(0.001, 1000.0);
    PriorSd->setSingleStep(0.1);
    PriorSd->setValue(proposed.priorSd);
    Chains = CountBox(1, 64, proposed.chains);
    Samples = CountBox(1, 10'000'000, proposed.samples);
    // With warm-up able to reach INT_MAX, the sum of warm-up and kept draws can exceed an int.
    // FitContestTable therefore widens to 64 bits before it adds and multiplies; at the limits 64
    // * (2147483647 + 10000000) is 138078953408 sweeps.
    Warmup = CountBox(0, INT_MAX, proposed.warmup);
    Seed = new QLineEdit(QString::number(proposed.seed));
    FocalChoice = new QComboBox;
    FocalChoice->addItem(QStringLiteral("(none)"), 0);
    // Listed by name, as a user looks for one among many; each item keeps
    // its individual's number.
    for (const std::size_t k : NaturalOrder(table.names)) {
        // The data is the position in the table plus one, whatever row the sorting gives the name,
        // so 0 stays free for "(none)". The third name of the table carries 3 even if it is listed
        // first.
        FocalChoice->addItem(FromModelText(table.names[k]), static_cast<int>(k) + 1);
    }
    // findData returns -1 when no item carries the proposed number; the max turns that into row 0,
    // "(none)", instead of an empty selection.
    FocalChoice->setCurrentIndex(
        std::max(0, proposed.focal ? FocalChoice->findData(*proposed.focal) : 0));

    Predictors = new QLineEdit;
    Predictors->setReadOnly(true);
    Predictors->setPlaceholderText(QStringLiteral("(none)"));
    PredictorsButton = new QPushButton(QStringLiteral("P&redictors file..."));
    PredictorsButton->setToolTip(
        QStringLiteral("A CSV table of traits: the individuals' names, then one column per "
                       "predictor of strength"));
    ClearPredictorsButton = new QPushButton(QStringLiteral("Clear"));
    auto* predictorsRow = new QHBoxLayout;
    predictorsRow->addWidget(Predictors, 1);
    predictorsRow->addWidget(PredictorsButton);
    predictorsRow->addWidget(ClearPredictorsButton);

    auto* form = new QFormLayout;
    AddExplainedRow(*form, QStringLiteral("&Link:"), Link,
                    QStringLiteral("How a difference in strength turns into a chance of winning:\n"
                                   "logit is Bradley-Terry, probit Thurstone; logit is usual."));
    AddExplainedRow(*form, QStringLiteral("&Prior sd of each d:"), PriorSd,
                    QStringLiteral("Before the contests are seen, each strength is normal\n"
                                   "around 0 with this standard deviation; larger is vaguer."));
    AddExplainedRow(*form, QStringLiteral("&Chains:"), Chains,
                    QStringLiteral("Runs of the sampler from different starts. With two or\n"
                                   "more, R-hat tells whether they found the same answer."));
    AddExplainedRow(*form, QStringLiteral("&Draws kept per chain:"), Samples,
                    QStringLiteral("The samples of the strengths each chain keeps after its\n"
                                   "warm-up; the analysis counts orderings over all of them."));
    AddExplainedRow(*form, QStringLiteral("&Warm-up sweeps per chain:"), Warmup,
                    QStringLiteral("Sweeps run first and thrown away, while the sampler\n"
                                   "finds the posterior and tunes its steps."));
    AddExplainedRow(*form, QStringLiteral("&Seed:"), Seed,
                    QStringLiteral("Starts the random numbers: the same seed with the same\n"
                                   "settings gives the same draws again."));
    AddExplainedRow(*form, QStringLiteral("&Focal individual (d = 0):"), FocalChoice,
                    QStringLiteral("Fixes one strength at 0 and measures the others against\n"
                                   "it; (none) leaves every strength free."));
    auto* predictorsField = new QWidget;
    // Without this the nested layout could add its own margins and set the file row off from the
    // other fields.
    predictorsRow->setContentsMargins(0, 0, 0, 0);
    predictorsField->setLayout(predictorsRow);
    AddExplainedRow(*form, QStringLiteral("Predictors (optional):"), predictorsField,
                    QStringLiteral("A table of traits (mass, age, sex...) that may explain\n"
                                   "strength: the fit estimates the effect of each. Not with\n"
                                   "a focal individual."));
    layout->addLayout(form);
    AddPredictorsCheck(*layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setText(QStringLiteral("&Fit"));
    layout->addWidget(buttons);
    // accept is virtual, so this connection reaches the override in this class, and with it the
    // check of the predictors file, although it names QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only later edits need watching: the initial text was printed from a number and therefore
    // parses, so the button may start enabled.
    connect(Seed, &QLineEdit::textChanged, this, &FitSettingsDialog::UpdateOkButton);
    connect(PredictorsButton, &QPushButton::clicked, this,
            &FitSettingsDialog::ChoosePredictorsClick);
    connect(ClearPredictorsButton, &QPushButton::clicked, this,
            &FitSettingsDialog::ClearPredictorsClick);
    // Comes last because it uses the file field, the Clear button, the focal choice and the
    // widgets made by AddPredictorsCheck. An empty name takes the same path and leaves the dialog
    // in its state without predictors.
    ShowPredictorsFile(proposedPredictors);
}

void FitSettingsDialog::AddExplainedRow(QFormLayout& form, const QString& caption, QWidget* field,
                                        const QString& explanation)
{
    auto* label = new QLabel(caption);
    // QFormLayout sets a buddy by itself only when a caption text is added with a widget. Here the
    // field sits in a nested layout, so the mnemonic needs this line.
    label->setBuddy(field);
    // Broken into lines by hand: a label that wraps itself leaves a form's
    // rows too short for its second line.
    auto* note = new QLabel(explanation);
    note->setForegroundRole(QPalette::PlaceholderText);
    QFont small = note->font();
    // Scaled from the label's own font rather than fixed, so that the note follows the system's
    // size: 10 points become 9.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(field);
    column->addWidget(note);
    form.addRow(label, column);
    Explanations.insert(field, note);
}

void FitSettingsDialog::ChoosePredictorsClick()
{
    const QString file = dialogs_.ChoosePredictorsFile(this);
    // An empty name means that no file was chosen; passing it on would clear the current file, as
    // ClearPredictorsClick does on purpose.
    if (!file.isEmpty())
        ShowPredictorsFile(file);
}

void FitSettingsDialog::ClearPredictorsClick()
{
    ShowPredictorsFile({});
}

void FitSettingsDialog::AddPredictorsCheck(QVBoxLayout& layout)
{
    PredictorsRefusal = new QLabel;
    PredictorsRefusal->setWordWrap(true);
    // Plain text keeps a "<" in a message from being taken for markup.
    PredictorsRefusal->setTextFormat(Qt::PlainText);
    QPalette warning = PredictorsRefusal->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 32));
    PredictorsRefusal->setPalette(warning);
    // An explicitly hidden child stays hidden when the dialog is shown, so this widget and the two
    // below appear only once CheckPredictorsFile makes them visible.
    PredictorsRefusal->hide();
    PredictorColumnsCaption = new QLabel;
    PredictorColumnsCaption->setWordWrap(true);
    PredictorColumnsCaption->hide();
    PredictorColumns = new QTableWidget(0, 3);
    PredictorColumns->setHorizontalHeaderLabels(
        {QStringLiteral("Column"), QStringLiteral("Used as"), QStringLiteral("How")});
    PredictorColumns->verticalHeader()->hide();
    PredictorColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PredictorColumns->setSelectionMode(QAbstractItemView::NoSelection);
    PredictorColumns->horizontalHeader()->setStretchLastSection(true);
    PredictorColumns->setWordWrap(false);
    PredictorColumns->hide();
    layout.addWidget(PredictorsRefusal);
    layout.addWidget(PredictorColumnsCaption);
    layout.addWidget(PredictorColumns);
}

bool FitSettingsDialog::CheckPredictorsFile()
{
    // Dropped before anything is read, so a design from an earlier file cannot outlast a refusal
    // of the new one.
    design_.reset();
    Outcome<PredictorDesign> checked;
    // Without a file, nothing is read and the outcome keeps its default state; the rest of the
    // method then brings the widgets in line with that.
    if (!predictorsFile_.isEmpty()) {
        // FitContestTable encodes the name in the same way for the fit, so both use the same bytes
        // for the path.
        const std::filesystem::path path = QFile::encodeName(predictorsFile_).toStdString();
        checked = Attempt([&] { return ReadPredictorDesign(path, contestNames_); },
                          "There is not enough memory to read the table of traits.");
    }
    QStringList messages;
    for (const std::string& message : checked.messages)
        messages.append(FromModelText(message));
    PredictorsRefusal->setText(QStringLiteral("This table of traits cannot be used:\n") +
                               messages.join(QLatin1Char('\n')));
    PredictorsRefusal->setVisible(!messages.isEmpty());
    // The columns have to be shown before the move below, which leaves the value in the outcome
    // moved from.
    if (checked.value)
        ShowPredictorColumns(*checked.value);
    design_ = std::move(checked.value);
    PredictorColumnsCaption->setVisible(design_.has_value());
    PredictorColumns->setVisible(design_.has_value());
    GrowToShowEverything();
    // No file counts as success, since predictors are optional; a chosen file counts only with a
    // design. accept() relies on this to decide whether the dialog may close.
    return predictorsFile_.isEmpty() || design_.has_value();
}

void FitSettingsDialog::ShowPredictorColumns(const PredictorDesign& design)
{
    const QString file = QFileInfo(predictorsFile_).fileName();
    const int without = design.WithoutContests();
    QString caption = QStringLiteral("How the fit uses the columns of %1:").arg(file);
    if (without == 1)
        caption = QStringLiteral("How the fit uses the columns of %1 (1 individual has traits but "
                                 "no contests; its strength comes from its traits alone):")
                      .arg(file);
    else if (without > 1)
        caption = QStringLiteral("How the fit uses the columns of %1 (%2 individuals have traits "
                                 "but no contests; their strengths come from their traits alone):")
                      .arg(file)
                      .arg(without);
    PredictorColumnsCaption->setText(caption);
    const std::vector<PredictorColumnUse> uses = DescribePredictorColumns(design);
    // Set to the exact count, so rows left from a previous, longer table go away; setItem below
    // replaces, and deletes, the items in the rows that stay.
    PredictorColumns->setRowCount(static_cast<int>(uses.size()));
    for (int row = 0; row < PredictorColumns->rowCount(); ++row) {
        const PredictorColumnUse& use = uses[static_cast<std::size_t>(row)];
        // Same order as the header labels "Column", "Used as" and "How". The pointers refer into
        // uses, which lives until the method ends, so no text is copied here.
        const std::array<const std::string*, 3> cells{&use.column, &use.use, &use.how};
        for (int column = 0; column < 3; ++column) {
            auto* item =
                new QTableWidgetItem(FromModelText(*cells[static_cast<std::size_t>(column)]));
            // The cells do not wrap, so a long text may be cut off; the tooltip shows it whole.
            item->setToolTip(item->text());
            PredictorColumns->setItem(row, column, item);
        }
    }
    PredictorColumns->resizeColumnsToContents();
    // A few rows in view, however many columns the table has.
    const int rowsShown = std::min(PredictorColumns->rowCount(), 5);
    // Header, visible rows, both frame edges and two spare pixels. With a header of 25, rows of 30
    // and a frame of 1, a table of eight columns gets 25 + 5 * 30 + 2 + 2 = 179 pixels and scrolls
    // for the last three.
    PredictorColumns->setFixedHeight(PredictorColumns->horizontalHeader()->sizeHint().height() +
                                     rowsShown *
                                         PredictorColumns->verticalHeader()->defaultSectionSize() +
                                     2 * PredictorColumns->frameWidth() + 2);
}

void FitSettingsDialog::GrowToShowEverything()
{
    // The list of a table's columns, or why a table is refused, appears
    // under the settings: the dialog grows to its natural height for them
    // rather than squeeze the lines that explain each setting.
    if (!isVisible())
        return;
    // Showing or hiding widgets only marks the layout as outdated; activating it now makes
    // sizeHint() count the new ones.
    layout()->activate();
    // expandedTo takes the larger value in each direction, so the dialog never shrinks here, even
    // when the user has enlarged it: 600 by 500 with a hint of 560 by 640 becomes 600 by 640.
    resize(size().expandedTo(sizeHint()));
}

void FitSettingsDialog::accept()
{
    // The file may have changed on disk since it was chosen, so it is read again, and Design()
    // then belongs to this last reading. Skipping the base call is what keeps the dialog open.
    if (CheckPredictorsFile())
        QDialog::accept();
}

void FitSettingsDialog::ShowPredictorsFile(const QString& file)
{
    // Stored first because CheckPredictorsFile, called at the end, reads the name from this
    // member.
    predictorsFile_ = file;
    Predictors->setText(file.isEmpty() ? QString() : QFileInfo(file).fileName());
    Predictors->setToolTip(file);
    ClearPredictorsButton->setEnabled(!file.isEmpty());
    // A focal individual cannot be combined with predictors: with them no
    // strength is fixed at 0.
    if (!file.isEmpty())
        FocalChoice->setCurrentIndex(0);
    // Clearing the file makes the choice available again but does not bring back the individual
    // selected before; it stays at "(none)".
    FocalChoice->setEnabled(file.isEmpty());
    CheckPredictorsFile();
}

FitSettings FitSettingsDialog::Settings() const
{
    // Starting from the proposal carries over the fields that have no control here.
    FitSettings settings = proposed_;
    settings.link = Link->currentIndex() == 1 ? LinkFunction::Probit : LinkFunction::Logit;
    settings.priorSd = PriorSd->value();
    settings.chains = Chains->value();
    settings.samples = Samples->value();
    settings.warmup = Warmup->value();
    settings.seed = ParseSeed(Seed->text()).value_or(proposed_.seed);
    const int focal = FocalChoice->currentData().toInt();
    // Only the data 1 and up name an individual; the 0 of "(none)" gives an empty focal.
    settings.focal = focal > 0 ? Focal(focal) : std::nullopt;
    return settings;
}

void FitSettingsDialog::UpdateOkButton()
{
    // Uses the same parser as Settings(), so while the button is enabled the seed handed on is the
    // one typed, not the proposed fallback.
    OkButton->setEnabled(ParseSeed(Seed->text()).has_value());
}

} // namespace tallymere
