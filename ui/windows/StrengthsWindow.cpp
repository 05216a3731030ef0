#include "windows/StrengthsWindow.h"

#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "dialogs/UserDialogs.h"
#include "analysis/TableFormats.h"
#include "common/TextFields.h"
#include "common/TextForm.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

constexpr int kStrengthRowHeight = 22;
constexpr int kStrengthDotRadius = 4;
constexpr int kStrengthThickBar = 7;
constexpr double kStrengthThinBar = 1.5;
constexpr int kStrengthTickCount = 6;

const QString kFocalNote = QStringLiteral(" (focal, fixed at 0)");
const QString kNoSamplesNote = QStringLiteral(" (no samples)");

bool HasFigures(const IndividualStrength& row)
{
    return row.focal || !std::isnan(row.q50);
}

// The axis's ends: every 95% interval and 0, with a little room on both
// sides; a plot of nothing (or of one point) spans -1..1 around it.
std::pair<double, double> AxisRange(const std::vector<IndividualStrength>& rows)
{
    double low = 0.0;
    double high = 0.0;
    for (const IndividualStrength& row : rows) {
        for (const double value : {row.q2_5, row.q97_5, row.q50}) {
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    const double room = high > low ? 0.05 * (high - low) : 1.0;
    return {low - room, high + room};
}

QString StrengthTickText(double value, int decimals)
{
    return QString::number(std::fabs(value) < 1e-12 ? 0.0 : value, 'f', decimals);
}

QString Exact(double value)
{
    return std::isnan(value) ? QStringLiteral("-") : FromModelText(ShortestText(value));
}

} // namespace

QColor StrengthMarkColour()
{
    return {8, 48, 107}; // the maps' dark blue
}

QIcon DrawnStrengthsIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor colour = StrengthMarkColour();
    painter.setPen(QPen(colour, 1.0));
    painter.drawLine(2, 4, 14, 4);
    painter.drawLine(1, 11, 10, 11);
    painter.fillRect(QRect(5, 3, 6, 3), colour);
    painter.fillRect(QRect(3, 10, 5, 3), colour);
    painter.setPen(QPen(Qt::gray, 1.0, Qt::DotLine));
    painter.drawLine(8, 0, 8, 15);
    return QIcon(pixmap);
}

// --- the plot ---------------------------------------------------------------

StrengthPlotView::StrengthPlotView(QWidget* parent) : ChartWidget(parent) {}

void StrengthPlotView::SetRows(std::vector<IndividualStrength> rows,
                               std::vector<std::string> labels)
{
    std::vector<int> order = StrengthOrder(rows);
    rows_ = std::move(rows);
    labels_ = std::move(labels);
    order_ = std::move(order);
    std::tie(low_, high_) = AxisRange(rows_);
    setMinimumSize(ChartSize());
    updateGeometry();
    update();
}

const IndividualStrength& StrengthPlotView::RowAt(int row) const
{
    const int individual = order_[static_cast<std::size_t>(row)];
    return rows_[static_cast<std::size_t>(individual - 1)]; // rows_ are in number order
}

QString StrengthPlotView::RowLabel(int row) const
{
    const IndividualStrength& strength = RowAt(row);
    const auto index = static_cast<std::size_t>(strength.individual - 1);
    QString label = index < labels_.size() ? FromModelText(labels_[index]) : QString();
    if (label.isEmpty())
        label = QStringLiteral("#%1").arg(strength.individual);
    if (strength.focal)
        return label + kFocalNote;
    return HasFigures(strength) ? label : label + kNoSamplesNote;
}

QString StrengthPlotView::Caption() const
{
    const std::int64_t samples = rows_.empty() ? 0 : rows_.front().draws;
    return QStringLiteral("Posterior strength over %1 samples: median (dot), 50% (thick bar) and "
                          "95% (thin bar) intervals; strongest first")
        .arg(samples);
}

int StrengthPlotView::LabelWidth() const
{
    const QFontMetrics metrics(ChartFont());
    int width = 0;
    for (int row = 0; row < static_cast<int>(order_.size()); ++row)
        width = std::max(width, metrics.horizontalAdvance(RowLabel(row)));
    return width;
}

int StrengthPlotView::PlotLeft() const
{
    return kChartMargin + LabelWidth() + kChartGap;
}

int StrengthPlotView::PlotTop() const
{
    return kChartMargin + QFontMetrics(ChartFont()).height() + kChartGap;
}

double StrengthPlotView::XOf(double value) const
{
    return PlotLeft() + (value - low_) / (high_ - low_) * kPlotWidth;
}

int StrengthPlotView::RowCentre(int row) const
{
    return PlotTop() + row * kStrengthRowHeight + kStrengthRowHeight / 2;
}

QSize StrengthPlotView::ChartSize() const
{
    const QFontMetrics metrics(ChartFont());
    const int rows = static_cast<int>(order_.size());
    const int bottom =
        PlotTop() + rows * kStrengthRowHeight + kTickLength + 2 * metrics.height() + kChartGap;
    const int right =
        std::max(PlotLeft() + kPlotWidth + metrics.horizontalAdvance(QStringLiteral("-0.000")) / 2,
                 kChartMargin + metrics.horizontalAdvance(Caption()));
    return {right + kChartMargin, bottom + kChartMargin};
}

void StrengthPlotView::PaintAxis(QPainter& painter, int axisY) const
{
    const QFontMetrics metrics(painter.font());
    painter.setPen(QPen(Qt::gray, 1.0, Qt::DashLine));
    painter.drawLine(QPointF(XOf(0.0), PlotTop()), QPointF(XOf(0.0), axisY));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(XOf(low_), axisY), QPointF(XOf(high_), axisY));
    const AxisTicks ticks = TicksFor(low_, high_, kStrengthTickCount);
    for (const double tick : ticks.values) {
        painter.drawLine(QPointF(XOf(tick), axisY), QPointF(XOf(tick), axisY + kTickLength));
        const QString text = StrengthTickText(tick, ticks.decimals);
        painter.drawText(QPointF(XOf(tick) - metrics.horizontalAdvance(text) / 2.0,
                                 axisY + kTickLength + metrics.ascent()),
                         text);
    }
    painter.drawText(
        QRect(PlotLeft(), axisY + kTickLength + metrics.height(), kPlotWidth, metrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("strength d"));
}

void StrengthPlotView::PaintRow(QPainter& painter, int row) const
{
    const IndividualStrength& strength = RowAt(row);
    const int y = RowCentre(row);
    painter.setPen(Qt::black);
    painter.drawText(
        QRect(kChartMargin, y - kStrengthRowHeight / 2, LabelWidth(), kStrengthRowHeight),
        Qt::AlignRight | Qt::AlignVCenter, RowLabel(row));
    const QColor colour = StrengthMarkColour();
    if (strength.focal) {
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(XOf(0.0), y), kStrengthDotRadius + 1, kStrengthDotRadius + 1);
        painter.setBrush(Qt::NoBrush);
        return;
    }
    if (!HasFigures(strength))
        return;
    painter.setPen(QPen(colour, kStrengthThinBar));
    painter.drawLine(QPointF(XOf(strength.q2_5), y), QPointF(XOf(strength.q97_5), y));
    painter.fillRect(QRectF(QPointF(XOf(strength.q25), y - kStrengthThickBar / 2.0),
                            QPointF(XOf(strength.q75), y + kStrengthThickBar / 2.0)),
                     colour);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(XOf(strength.q50), y), kStrengthDotRadius, kStrengthDotRadius);
    painter.setBrush(Qt::NoBrush);
}

void StrengthPlotView::PaintChart(QPainter& painter) const
{
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    const QSize size = ChartSize();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kChartMargin, kChartMargin, size.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, Caption());
    const int rows = static_cast<int>(order_.size());
    PaintAxis(painter, PlotTop() + rows * kStrengthRowHeight);
    for (int row = 0; row < rows; ++row)
        PaintRow(painter, row);
    painter.restore();
}

QString StrengthPlotView::ToolTipAt(QPoint at) const
{
    const QPointF point = ChartPoint(at);
    const double offset = point.y() - PlotTop();
    if (offset < 0 || point.x() < kChartMargin || point.x() > ChartSize().width())
        return {};
    const int row = static_cast<int>(offset / kStrengthRowHeight);
    if (row >= static_cast<int>(order_.size()))
        return {};
    const IndividualStrength& s = RowAt(row);
    const QString head = QStringLiteral("%1, individual %2").arg(RowLabel(row)).arg(s.individual);
    if (s.focal)
        return head + QStringLiteral(": strength fixed at 0 in every sample");
    return head + QStringLiteral("\nmean %1, sd %2\nmedian %3\n50%: %4 to %5\n95%: %6 to %7")
                      .arg(Exact(s.mean), Exact(s.sd), Exact(s.q50), Exact(s.q25), Exact(s.q75),
                           Exact(s.q2_5), Exact(s.q97_5));
}

bool StrengthPlotView::event(QEvent* event)
{
    return ShowChartToolTip(*this, event, [this](QPoint at) { return ToolTipAt(at); }) ||
           ChartWidget::event(event);
}

// --- the window -------------------------------------------------------------

StrengthsWindow::StrengthsWindow(UserDialogs& dialogs, WorkspaceSource source, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), source_(std::move(source))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(KindName());

    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    PrintButton = new QPushButton(QStringLiteral("Print..."), this);
    SaveButton = new QPushButton(QStringLiteral("Save..."), this);
    CopyButton->setToolTip(QStringLiteral("Copy the table as tab-separated text (Ctrl+C)"));
    PrintButton->setToolTip(QStringLiteral("Print the plot"));
    SaveButton->setToolTip(QStringLiteral("Save the plot (PNG, SVG) or the table (CSV)"));

    Plot = new StrengthPlotView;
    Plot->setFocusPolicy(Qt::ClickFocus);
    PlotArea = new QScrollArea;
    PlotArea->setWidget(Plot);
    PlotArea->setWidgetResizable(true);
    PlotArea->setBackgroundRole(QPalette::Base);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {CopyButton, PrintButton, SaveButton})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(PlotArea, 1);
    ScrollWhenSmall(*this);

    connect(CopyButton, &QPushButton::clicked, this, &StrengthsWindow::CopyClick);
    connect(PrintButton, &QPushButton::clicked, this, &StrengthsWindow::PrintClick);
    connect(SaveButton, &QPushButton::clicked, this, &StrengthsWindow::SaveClick);
    setFocusPolicy(Qt::StrongFocus);
    resize(640, 480);
}

void StrengthsWindow::ShowAnalysis(const AnalysisResult& result)
{
    static const SampleStore kNoSamples;
    const WorkspacePtr workspace = source_ ? source_() : nullptr;
    const SampleStore& store = workspace != nullptr ? workspace->samples : kNoSamples;
    // Beyond the report, individuals go by their full names.
    SetStrengths(ComputeStrengths(store, result), IndividualNames(result));
}

void StrengthsWindow::ShowNames(const std::vector<std::string>& names)
{
    SetStrengths(rows_, names);
}

void StrengthsWindow::SetStrengths(std::vector<IndividualStrength> rows,
                                  std::vector<std::string> labels)
{
    Plot->SetRows(rows, labels);
    rows_ = std::move(rows);
    labels_ = std::move(labels);
}

void StrengthsWindow::CopyClick()
{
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

bool StrengthsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void StrengthsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopyClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tallymere
