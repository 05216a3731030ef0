/*
 * Shows one fitted effects table in two forms, as rounded text cells and as an interval plot,
 * stacked in a splitter. The constructor builds empty widgets; SetEffects then stores the table
 * and fills both halves from that stored copy, so they describe the same fit. Copying and the CSV
 * branch of saving go back to the stored table instead of reading the rounded cells. The free
 * functions at the top turn rows and column headings into chart rows and tips. Heights are shared
 * out last, because they depend on the filled rows and on the chart's size.
 */
#include "windows/PredictorsWindow.h"

#include "windows/UserGuideWindow.h"
#include "analysis/Convergence.h"
#include "dialogs/UserDialogs.h"
#include "common/TextFields.h"
#include "fit/EffectsFormats.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tallymere
{
namespace
{

// The multi-argument arg() replaces the markers in a single pass, so a term that itself contains
// something like "%2" stays as it is. Chained arg() calls would substitute into it.
QString CoefficientTip(const EffectRow& row)
{
    // The shortest text form keeps the figures of the tip exact, unlike the rounded cells of the
    // table.
    const auto exact = [](double value) { return FromModelText(ShortestText(value)); };
    return QStringLiteral("%1\nmean %2\n50%: %3 to %4\n95%: %5 to %6")
        .arg(FromModelText(row.term), exact(row.mean), exact(row.lower50), exact(row.upper50),
             exact(row.lower), exact(row.upper));
}

// Relies on sigma being the last row of the table: a table of four rows gives three chart rows, in
// the same order.
IntervalRowsContent CoefficientPlotContent(const EffectsTable& effects)
{
    IntervalRowsContent content;
    content.caption = QStringLiteral("Effect on strength: mean (dot), 50% (bar) and 95% (line) "
                                     "intervals, per sd of a numeric predictor");
    content.axisTitle = QStringLiteral("effect on strength");
    // Written as k + 1 < size() because size() - 1 would wrap round for an empty table; as it
    // stands, an empty table or one with sigma alone gives a plot without rows.
    for (std::size_t k = 0; k + 1 < effects.rows.size(); ++k) { // sigma is no coefficient
        const EffectRow& row = effects.rows[k];
        IntervalChartRow drawn;
        drawn.label = FromModelText(row.term);
        drawn.point = row.mean;
        drawn.low = row.lower;
        drawn.high = row.upper;
        drawn.innerLow = row.lower50;
        drawn.innerHigh = row.upper50;
        drawn.tip = CoefficientTip(row);
        content.rows.push_back(std::move(drawn));
    }
    return content;
}

// What the scale of an effect means, said once under the table and again
// in the tips of the columns on that scale.
const QString kPerSdMeaning =
    QStringLiteral("per standard deviation: the change in strength for one standard deviation "
                   "of the trait in the data");
const QString kLevelMeaning = QStringLiteral(
    "for a level of a categorical trait (trait=level), the difference from its reference level");

// A note that wraps and never gets fewer lines' height than its text needs
// at its width: a splitter's pane, unlike a layout, would squeeze it.
class EffectsNoteLabel : public QLabel
{
public:
    explicit EffectsNoteLabel(const QString& text) : QLabel(text) { setWordWrap(true); }

protected:
    // Wrapping depends on the width, so the minimum height is worked out again after each resize.
    // Raising it can cause another resize, but the same width yields the same height, so this
    // settles.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setMinimumHeight(heightForWidth(width()));
    }
};

// The tip of the effects table's column headed `heading`
// (EffectsReadableCells); empty for a heading it does not know.
QString EffectsColumnTip(const std::string& heading)
{
    // The shared ending of the mean, sd and interval tips; it begins with a comma because it is
    // appended to an unfinished sentence.
    const QString onTheScale = QStringLiteral(", %1; %2").arg(kPerSdMeaning, kLevelMeaning);
    if (heading == "term")
        return QStringLiteral("The coefficient: a numeric trait, one level of a categorical "
                              "trait (trait=level), or sigma, the spread of the strengths the "
                              "traits leave unexplained");
    if (heading == "mean")
        return QStringLiteral("Posterior mean of the effect") + onTheScale;
    if (heading == "sd")
        return QStringLiteral("Posterior standard deviation of the effect") + onTheScale;
    // Both interval ends share one sentence: "2.5%" becomes "Lower end of the 95% credible
    // interval" and "97.5%" becomes "Upper end". The heading must match the text from
    // EffectsReadableCells exactly.
    if (heading == "2.5%" || heading == "97.5%")
        return QStringLiteral("%1 end of the 95% credible interval of the effect")
                   .arg(heading == "2.5%" ? QStringLiteral("Lower") : QStringLiteral("Upper")) +
               onTheScale;
    if (heading == "P(>0)")
        return QStringLiteral("Share of the draws in which the effect is above 0: the "
                              "probability that the trait goes with greater strength");
    // The limit in the tip is read from the shared constant, so changing the constant changes the
    // tip with it.
    if (heading == "bulk-ESS")
        return QStringLiteral("Bulk effective sample size of the draws; below %1 they say "
                              "little about the effect")
            .arg(FromModelText(ShortestText(kBulkEssLimit)));
    if (heading == "R-hat")
        return QStringLiteral("Rank-normalised R-hat of the chains; above %1 they disagree")
            .arg(FromModelText(ShortestText(kRhatLimit)));
    if (heading == "per unit")
        return QStringLiteral("Posterior mean of the effect per unit of a numeric trait: the "
                              "change in strength for one unit of the trait (the mean divided "
                              "by the trait's standard deviation); none for a level or sigma");
    return {};
}

} // namespace

// --- the window -------------------------------------------------------------

PredictorsWindow::PredictorsWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Predictors"));
    NameGuideSection(*this, "predictors");

    Table = new QTableWidget(0, 0, this);
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableNote = new EffectsNoteLabel(
        QStringLiteral("Mean, sd and interval are %1; per unit is for one unit of the trait; "
                       "%2.")
            .arg(kPerSdMeaning, kLevelMeaning));
    auto* tablePart = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePart);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(Table, 1);
    tableLayout->addWidget(TableNote);
    Plot = new IntervalRowsChart;
    auto* plotArea = new QScrollArea;
    plotArea->setWidget(Plot);
    // The chart keeps its own size and the area scrolls over it; a resizable widget would be
    // fitted to the area instead.
    plotArea->setWidgetResizable(false);
    plotArea->setBackgroundRole(QPalette::Base);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(tablePart);
    splitter_->addWidget(plotArea);
    // When the window grows, the extra height goes to the plot, while the table part keeps its
    // share.
    splitter_->setStretchFactor(1, 1);

    auto* buttons = new QHBoxLayout;
    const CommandButtons made = AddCommandButtons(*buttons, *this, *this);
    CopyButton = made.copy;
    PrintButton = made.print;
    SaveButton = made.save;
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter_);
    ScrollWhenSmall(*this);

    resize(720, 560);
}

// Can be called again to replace the table. Both text forms must have the same shape, since the
// exact cells are looked up by the positions of the readable ones, and their first row must exist,
// because it holds the headings.
void PredictorsWindow::SetEffects(EffectsTable effects)
{
    effects_ = std::move(effects);
    const TextRows readable = EffectsReadableCells(effects_);
    const TextRows exact = EffectsExactCells(effects_);
    const int columns = static_cast<int>(readable.front().size());
    Table->clear();
    Table->setColumnCount(columns);
    // The heading row is not a table row: four text rows give three table rows, and text row r
    // lands in table row r - 1.
    Table->setRowCount(static_cast<int>(readable.size()) - 1);
    QStringList header;
    for (const std::string& name : readable.front())
        header.append(FromModelText(name));
    // This creates the header items, so it must come before the loop that sets tips on them.
    Table->setHorizontalHeaderLabels(header);
    for (int c = 0; c < columns; ++c)
        Table->horizontalHeaderItem(c)->setToolTip(
            EffectsColumnTip(readable.front()[static_cast<std::size_t>(c)]));
    for (std::size_t r = 1; r < readable.size(); ++r)
        for (int c = 0; c < columns; ++c) {
            const auto column = static_cast<std::size_t>(c);
            auto* item = new QTableWidgetItem(FromModelText(readable[r][column]));
            const QString exactText = FromModelText(exact[r][column]);
            item->setData(Qt::UserRole, exactText);
            item->setToolTip(exactText);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes any earlier one in that cell.
            Table->setItem(static_cast<int>(r) - 1, c, item);
        }
    Table->resizeColumnsToContents();

    // The chart needs its content before the heights are shared, because ShareHeight asks for the
    // chart's size.
    Plot->SetContent(CoefficientPlotContent(effects_));
    ShareHeight();
}

void PredictorsWindow::ShareHeight()
{
    // Adds up header, frame, note, handle and rows. The larger of the splitter's and the window's
    // width is used because the splitter may not have been laid out yet, and a tiny width would
    // wrap the note into far too many lines.
    int tableHeight = Table->horizontalHeader()->height() + 2 * Table->frameWidth() + 2 +
                      TableNote->heightForWidth(std::max(splitter_->width(), width())) +
                      splitter_->handleWidth();
    for (int row = 0; row < Table->rowCount(); ++row)
        tableHeight += Table->rowHeight(row);
    const int total = std::max(splitter_->height(), height());
    // With 500 in total, a table of 200 and a chart of 250, the plot gets 300. With a table of 350
    // it still asks for 250; the sum of 600 exceeds the splitter, which then shrinks both parts to
    // fit.
    splitter_->setSizes({tableHeight, std::max(total - tableHeight, Plot->ChartSize().height())});
}

void PredictorsWindow::CopyClick()
{
    QGuiApplication::clipboard()->setText(FromModelText(EffectsTabSeparated(effects_)));
}

void PredictorsWindow::PrintClick()
{
    PrintChart(dialogs_, this, *Plot);
}

void PredictorsWindow::SaveClick()
{
    // The CSV text is passed as a function, so it is built from the stored table when that
    // function is called.
    SaveChart(dialogs_, this, QStringLiteral("Save Predictors"), windowTitle(), *Plot,
              [this] { return EffectsCsv(effects_); });
}

QString PredictorsWindow::CommandTip(WindowCommand command) const
{
    return command == WindowCommand::Print ? QStringLiteral("Print the coefficient plot")
                                           : WindowCommands::CommandTip(command);
}

} // namespace tallymere
