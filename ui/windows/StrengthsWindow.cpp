/*
 * Draws the posterior strengths of one analysis as a chart with a row per individual, and gives
 * the same figures out as text. ShowAnalysis computes the figures from the draws of the workspace
 * its source returns at that moment, and ShowNames reuses the stored figures under new labels.
 * Both go through SetStrengths, which replaces order, rows and labels together and then rebuilds
 * the chart. The stored rows stay in number order, while the chart follows order_.
 */
#include "windows/StrengthsWindow.h"

#include "windows/UserGuideWindow.h"
#include "analysis/TableFormats.h"
#include "common/TextFields.h"
#include "dialogs/UserDialogs.h"
#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace tallymere
{
namespace
{

const QString kFocalNote = QStringLiteral(" (focal, fixed at 0)");
const QString kNoSamplesNote = QStringLiteral(" (no samples)");

// Figures that are not numbers, as for an individual without draws, show as a dash.
QString Exact(double value)
{
    return std::isnan(value) ? QStringLiteral("-") : FromModelText(ShortestText(value));
}

// The focal test comes before the one for missing draws, so a focal individual never gets the "no
// samples" note. Without a label, focal individual 3 reads "#3 (focal, fixed at 0)".
QString StrengthLabel(const IndividualStrength& strength, const std::vector<std::string>& labels)
{
    const auto index = static_cast<std::size_t>(strength.individual - 1);
    QString label = index < labels.size() ? FromModelText(labels[index]) : QString();
    if (label.isEmpty())
        label = QStringLiteral("#%1").arg(strength.individual);
    if (strength.focal)
        return label + kFocalNote;
    return std::isnan(strength.q50) ? label + kNoSamplesNote : label;
}

// Under a row's figures, what they are (the glossary's lines).
const QString kStrengthDefinitions =
    QStringLiteral("\n\nstrength: %1\nmedian: %2\n50%: %3\n95%: %4")
        .arg(MeasureTip("strength"), MeasureTip("median"),
             MeasureTip("interval_50"), MeasureTip("interval_95"));

QString StrengthTip(const IndividualStrength& s, const QString& label)
{
    const QString head = QStringLiteral("%1, individual %2").arg(label).arg(s.individual);
    if (s.focal)
        return head + QStringLiteral(": strength fixed at 0 in every sample");
    // The percent sign in "50%:" has no digit after it, so arg leaves it alone and replaces just
    // %1 to %7. The definitions are joined on afterwards and are not searched for markers.
    return head + QStringLiteral("\nmean %1, sd %2\nmedian %3\n50%: %4 to %5\n95%: %6 to %7")
                      .arg(Exact(s.mean), Exact(s.sd), Exact(s.q50), Exact(s.q25), Exact(s.q75),
                           Exact(s.q2_5), Exact(s.q97_5)) +
           kStrengthDefinitions;
}

IntervalChartRow StrengthRow(const IndividualStrength& strength,
                             const std::vector<std::string>& labels)
{
    IntervalChartRow row;
    row.label = StrengthLabel(strength, labels);
    row.tip = StrengthTip(strength, row.label);
    // The focal strength is a constant, so there is no interval to set: the row returns early with
    // the bar ends as IntervalChartRow starts them.
    if (strength.focal) {
        row.point = 0.0;
        row.hollow = true;
        return row;
    }
    // Without draws these are not numbers and are passed on as they are; the chart is relied on to
    // draw no marks for them.
    row.point = strength.q50;
    row.low = strength.q2_5;
    row.high = strength.q97_5;
    row.innerLow = strength.q25;
    row.innerHigh = strength.q75;
    return row;
}

} // namespace

QColor StrengthMarkColour()
{
    return IntervalMarkColour();
}

// Paints on a QPixmap, so the GUI application object must exist before the call.
QIcon DrawnStrengthsIcon()
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor colour = StrengthMarkColour();
    painter.setPen(QPen(colour, 1.0));
    painter.drawLine(2, 4, 14, 4);
    painter.drawLine(1, 11, 10, 11);
    // Each block is three pixels high and centred on its line: this one covers y 3 to 5 around the
    // line at 4, the next 10 to 12 around 11.
    painter.fillRect(QRect(5, 3, 6, 3), colour);
    painter.fillRect(QRect(3, 10, 5, 3), colour);
    painter.setPen(QPen(Qt::gray, 1.0, Qt::DotLine));
    painter.drawLine(8, 0, 8, 15);
    return QIcon(pixmap);
}

// --- the window -------------------------------------------------------------

StrengthsWindow::StrengthsWindow(UserDialogs& dialogs, WorkspaceSource source, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), source_(std::move(source))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(KindName());
    NameGuideSection(*this, "strengths");

    Plot = new IntervalRowsChart;
    Plot->setFocusPolicy(Qt::ClickFocus);
    PlotArea = new QScrollArea;
    PlotArea->setWidget(Plot);
    // The area stretches the plot to the viewport and scrolls once the plot's minimum size no
    // longer fits.
    PlotArea->setWidgetResizable(true);
    PlotArea->setBackgroundRole(QPalette::Base);

    auto* buttons = new QHBoxLayout;
    const CommandButtons made = AddCommandButtons(*buttons, *this, *this);
    CopyButton = made.copy;
    PrintButton = made.print;
    SaveButton = made.save;
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(PlotArea, 1);
    ScrollWhenSmall(*this);

    setFocusPolicy(Qt::StrongFocus);
    resize(640, 480);
}

void StrengthsWindow::ShowAnalysis(const AnalysisResult& result)
{
    // Static, because store may refer to it; used when the source is empty or returns null.
    static const SampleStore kNoSamples;
    // The local pointer holds the workspace while store refers into it.
    const WorkspacePtr workspace = source_ ? source_() : nullptr;
    const SampleStore& store = workspace != nullptr ? workspace->samples : kNoSamples;
    // Beyond the report, individuals go by their full names.
    SetStrengths(ComputeStrengths(store, result), IndividualNames(result));
}

void StrengthsWindow::ShowNames(const std::vector<std::string>& names)
{
    // rows_ is passed by value, so the call works on a copy made before the member is replaced.
    SetStrengths(rows_, names);
}

void StrengthsWindow::SetStrengths(std::vector<IndividualStrength> rows,
                                  std::vector<std::string> labels)
{
    // The order must be taken before rows is moved from, and PlotContent comes last because it
    // reads all three members.
    order_ = StrengthOrder(rows);
    rows_ = std::move(rows);
    labels_ = std::move(labels);
    Plot->SetContent(PlotContent());
}

IntervalRowsContent StrengthsWindow::PlotContent() const
{
    IntervalRowsContent content;
    // The caption takes the draw count of the first row for the whole chart, and 0 when there are
    // no rows.
    const std::int64_t samples = rows_.empty() ? 0 : rows_.front().draws;
    content.caption =
        QStringLiteral("Posterior strength over %1 samples: median (dot), 50% (thick bar) and "
                       "95% (thin bar) intervals; strongest first")
            .arg(samples);
    content.axisTitle = QStringLiteral("strength d");
    // The lookup needs rows numbered 1 to n without gaps: individual 3 must be at index 2.
    for (const int individual : order_) // rows_ are in number order
        content.rows.push_back(
            StrengthRow(rows_[static_cast<std::size_t>(individual - 1)], labels_));
    return content;
}

void StrengthsWindow::CopyClick()
{
    // The table is given rows_ in number order, not in the order drawn.
    QGuiApplication::clipboard()->setText(FromModelText(StrengthsTabSeparated(rows_, labels_)));
}

void StrengthsWindow::PrintClick()
{
    PrintChart(dialogs_, this, *Plot);
}

void StrengthsWindow::SaveClick()
{
    SaveChart(dialogs_, this, QStringLiteral("Save Strengths"), windowTitle(), *Plot,
              [this] { return Csv(); });
}

QString StrengthsWindow::CommandTip(WindowCommand command) const
{
    return command == WindowCommand::Print ? QStringLiteral("Print the plot")
                                           : WindowCommands::CommandTip(command);
}

} // namespace tallymere
