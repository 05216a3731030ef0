#include "windows/PredictorsWindow.h"

#include "common/TextFields.h"
#include "dialogs/UserDialogs.h"
#include "fit/EffectsFormats.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tallymere
{
namespace
{

QString CoefficientTip(const EffectRow& row)
{
    const auto exact = [](double value) { return FromModelText(ShortestText(value)); };
    return QStringLiteral("%1\nmean %2\n50%: %3 to %4\n95%: %5 to %6")
        .arg(FromModelText(row.term), exact(row.mean), exact(row.lower50), exact(row.upper50),
             exact(row.lower), exact(row.upper));
}

IntervalRowsContent CoefficientPlotContent(const EffectsTable& effects)
{
    IntervalRowsContent content;
    content.caption = QStringLiteral("Effect on strength: mean (dot), 50% (bar) and 95% (line) "
                                     "intervals, per sd of a numeric predictor");
    content.axisTitle = QStringLiteral("effect on strength");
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

} // namespace

// --- the window -------------------------------------------------------------

PredictorsWindow::PredictorsWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Predictors"));

    Table = new QTableWidget(0, 0, this);
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Plot = new IntervalRowsChart;
    auto* plotArea = new QScrollArea;
    plotArea->setWidget(Plot);
    plotArea->setWidgetResizable(false);
    plotArea->setBackgroundRole(QPalette::Base);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(Table);
    splitter_->addWidget(plotArea);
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

void PredictorsWindow::SetEffects(EffectsTable effects)
{
    effects_ = std::move(effects);
    const TextRows readable = EffectsReadableCells(effects_);
    const TextRows exact = EffectsExactCells(effects_);
    const int columns = static_cast<int>(readable.front().size());
    Table->clear();
    Table->setColumnCount(columns);
    Table->setRowCount(static_cast<int>(readable.size()) - 1);
    QStringList header;
    for (const std::string& name : readable.front())
        header.append(FromModelText(name));
    Table->setHorizontalHeaderLabels(header);
    for (std::size_t r = 1; r < readable.size(); ++r)
        for (int c = 0; c < columns; ++c) {
            const auto column = static_cast<std::size_t>(c);
            auto* item = new QTableWidgetItem(FromModelText(readable[r][column]));
            const QString exactText = FromModelText(exact[r][column]);
            item->setData(Qt::UserRole, exactText);
            item->setToolTip(exactText);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            Table->setItem(static_cast<int>(r) - 1, c, item);
        }
    Table->resizeColumnsToContents();

    Plot->SetContent(CoefficientPlotContent(effects_));
    ShareHeight();
}

void PredictorsWindow::ShareHeight()
{
    int tableHeight = Table->horizontalHeader()->height() + 2 * Table->frameWidth() + 2;
    for (int row = 0; row < Table->rowCount(); ++row)
        tableHeight += Table->rowHeight(row);
    const int total = std::max(splitter_->height(), height());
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
    SaveChart(dialogs_, this, QStringLiteral("Save Predictors"), windowTitle(), *Plot,
              [this] { return EffectsCsv(effects_); });
}

QList<WindowCommand> PredictorsWindow::OfferedCommands() const
{
    return {WindowCommand::Copy, WindowCommand::Print, WindowCommand::Save};
}

void PredictorsWindow::RunCommand(WindowCommand command)
{
    switch (command) {
    case WindowCommand::Copy:
        return CopyClick();
    case WindowCommand::Print:
        return PrintClick();
    case WindowCommand::Save:
        return SaveClick();
    }
}

QString PredictorsWindow::CommandTip(WindowCommand command) const
{
    return command == WindowCommand::Print ? QStringLiteral("Print the coefficient plot")
                                           : WindowCommands::CommandTip(command);
}

} // namespace tallymere
