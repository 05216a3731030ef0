#include "windows/PredictorsWindow.h"

#include "shell/ModelText.h"
#include "shell/ScrollingContent.h"
#include "dialogs/UserDialogs.h"
#include "analysis/Convergence.h"
#include "common/TextFields.h"
#include "fit/EffectsFormats.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

constexpr int kCoefficientRowHeight = 24;
constexpr int kCoefficientDotRadius = 4;
constexpr int kCoefficientBarHeight = 6;

const QString kCoefficientCaption =
    QStringLiteral("Effect on strength: mean (dot), 50% (bar) and 95% (line) "
                   "intervals, per sd of a numeric predictor");

// The axis's ends: every interval and zero, with a little room on both
// sides; a plot of nothing (or of one point) spans -1..1 around it.
std::pair<double, double> AxisRange(const std::vector<CoefficientMark>& marks)
{
    double low = 0.0;
    double high = 0.0;
    for (const CoefficientMark& mark : marks) {
        if (std::isfinite(mark.lower))
            low = std::min(low, mark.lower);
        if (std::isfinite(mark.upper))
            high = std::max(high, mark.upper);
    }
    const double room = high > low ? 0.05 * (high - low) : 1.0;
    return {low - room, high + room};
}

constexpr int kCoefficientTickCount = 5;

QString CoefficientTickText(double value)
{
    return QString::number(std::fabs(value) < 1e-12 ? 0.0 : value, 'g', 6);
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
    const QString onTheScale = QStringLiteral(", %1; %2").arg(kPerSdMeaning, kLevelMeaning);
    if (heading == "term")
        return QStringLiteral("The coefficient: a numeric trait, one level of a categorical "
                              "trait (trait=level), or sigma, the spread of the strengths the "
                              "traits leave unexplained");
    if (heading == "mean")
        return QStringLiteral("Posterior mean of the effect") + onTheScale;
    if (heading == "sd")
        return QStringLiteral("Posterior standard deviation of the effect") + onTheScale;
    if (heading == "2.5%" || heading == "97.5%")
        return QStringLiteral("%1 end of the 95% credible interval of the effect")
                   .arg(heading == "2.5%" ? QStringLiteral("Lower") : QStringLiteral("Upper")) +
               onTheScale;
    if (heading == "P(>0)")
        return QStringLiteral("Share of the draws in which the effect is above 0: the "
                              "probability that the trait goes with greater strength");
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

QColor CoefficientMarkColour()
{
    return {8, 48, 107}; // the maps' dark blue
}

QColor ZeroLineColour()
{
    return {150, 150, 150};
}

// --- the plot ---------------------------------------------------------------

CoefficientPlotView::CoefficientPlotView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoefficientPlotView::SetMarks(std::vector<CoefficientMark> marks)
{
    marks_ = std::move(marks);
    std::tie(low_, high_) = AxisRange(marks_);
    resize(ChartSize());
    updateGeometry();
    update();
}

int CoefficientPlotView::NameWidth() const
{
    const QFontMetrics metrics(PlotFont());
    int width = 0;
    for (const CoefficientMark& mark : marks_)
        width = std::max(width, metrics.horizontalAdvance(mark.term));
    return width;
}

int CoefficientPlotView::PlotLeft() const
{
    return kChartMargin + NameWidth() + kChartGap;
}

int CoefficientPlotView::PlotTop() const
{
    return kChartMargin + QFontMetrics(PlotFont()).height() + kChartGap;
}

double CoefficientPlotView::XOf(double value) const
{
    return PlotLeft() + (value - low_) / (high_ - low_) * kPlotWidth;
}

int CoefficientPlotView::RowCentre(int row) const
{
    return PlotTop() + row * kCoefficientRowHeight + kCoefficientRowHeight / 2;
}

std::vector<double> CoefficientPlotView::Ticks() const
{
    return TicksFor(low_, high_, kCoefficientTickCount).values;
}

QSize CoefficientPlotView::ChartSize() const
{
    const QFontMetrics metrics(PlotFont());
    const int rows = static_cast<int>(marks_.size());
    const int bottom =
        PlotTop() + rows * kCoefficientRowHeight + kTickLength + 2 * metrics.height() + kChartGap;
    const int right =
        std::max(PlotLeft() + kPlotWidth + metrics.horizontalAdvance(QStringLiteral("-0.000")) / 2,
                 kChartMargin + metrics.horizontalAdvance(kCoefficientCaption));
    return {right + kChartMargin, bottom + kChartMargin};
}

void CoefficientPlotView::PaintChart(QPainter& painter) const
{
    const QFont plotFont = PlotFont();
    const QFontMetrics metrics(plotFont);
    const QSize size = ChartSize();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(plotFont);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kChartMargin, kChartMargin, size.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, kCoefficientCaption);

    const int rows = static_cast<int>(marks_.size());
    const int top = PlotTop();
    const int axis = top + rows * kCoefficientRowHeight;
    painter.setPen(QPen(ZeroLineColour(), 1.0, Qt::DashLine));
    painter.drawLine(QPointF(XOf(0.0), top), QPointF(XOf(0.0), axis));

    painter.setPen(Qt::black);
    painter.drawLine(QPointF(XOf(low_), axis), QPointF(XOf(high_), axis));
    for (const double tick : Ticks()) {
        painter.drawLine(QPointF(XOf(tick), axis), QPointF(XOf(tick), axis + kTickLength));
        const QString text = CoefficientTickText(tick);
        painter.drawText(QPointF(XOf(tick) - metrics.horizontalAdvance(text) / 2.0,
                                 axis + kTickLength + metrics.ascent()),
                         text);
    }
    painter.drawText(
        QRect(PlotLeft(), axis + kTickLength + metrics.height(), kPlotWidth, metrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("effect on strength"));

    const QColor colour = CoefficientMarkColour();
    for (int row = 0; row < rows; ++row) {
        const CoefficientMark& mark = marks_[static_cast<std::size_t>(row)];
        const int y = RowCentre(row);
        painter.setPen(Qt::black);
        painter.drawText(
            QRect(kChartMargin, y - kCoefficientRowHeight / 2, NameWidth(), kCoefficientRowHeight),
            Qt::AlignRight | Qt::AlignVCenter, mark.term);
        painter.setPen(QPen(colour, 1.5));
        painter.drawLine(QPointF(XOf(mark.lower), y), QPointF(XOf(mark.upper), y));
        painter.fillRect(QRectF(QPointF(XOf(mark.lower50), y - kCoefficientBarHeight / 2.0),
                                QPointF(XOf(mark.upper50), y + kCoefficientBarHeight / 2.0)),
                         colour);
        painter.setPen(QPen(Qt::white, 1.0));
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(XOf(mark.mean), y), kCoefficientDotRadius,
                            kCoefficientDotRadius);
        painter.setBrush(Qt::NoBrush);
    }
    painter.restore();
}

void CoefficientPlotView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PaintChart(painter);
}

// --- the window -------------------------------------------------------------

PredictorsWindow::PredictorsWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Predictors"));

    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    PrintButton = new QPushButton(QStringLiteral("Print..."), this);
    SaveButton = new QPushButton(QStringLiteral("Save..."), this);
    CopyButton->setToolTip(QStringLiteral("Copy the table as tab-separated text"));
    PrintButton->setToolTip(QStringLiteral("Print the coefficient plot"));
    SaveButton->setToolTip(QStringLiteral("Save the plot (PNG, SVG) or the table (CSV)"));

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
    Plot = new CoefficientPlotView;
    auto* plotArea = new QScrollArea;
    plotArea->setWidget(Plot);
    plotArea->setWidgetResizable(false);
    plotArea->setBackgroundRole(QPalette::Base);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(tablePart);
    splitter_->addWidget(plotArea);
    splitter_->setStretchFactor(1, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {CopyButton, PrintButton, SaveButton})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter_);
    ScrollWhenSmall(*this);

    connect(CopyButton, &QPushButton::clicked, this, &PredictorsWindow::CopyClick);
    connect(PrintButton, &QPushButton::clicked, this, &PredictorsWindow::PrintClick);
    connect(SaveButton, &QPushButton::clicked, this, &PredictorsWindow::SaveClick);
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
            Table->setItem(static_cast<int>(r) - 1, c, item);
        }
    Table->resizeColumnsToContents();

    std::vector<CoefficientMark> marks;
    for (std::size_t k = 0; k + 1 < effects_.rows.size(); ++k) { // sigma is no coefficient
        const EffectRow& row = effects_.rows[k];
        marks.push_back(
            {FromModelText(row.term), row.mean, row.lower, row.upper, row.lower50, row.upper50});
    }
    Plot->SetMarks(std::move(marks));
    ShareHeight();
}

void PredictorsWindow::ShareHeight()
{
    int tableHeight = Table->horizontalHeader()->height() + 2 * Table->frameWidth() + 2 +
                      TableNote->heightForWidth(std::max(splitter_->width(), width())) +
                      splitter_->handleWidth();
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

} // namespace tallymere
