#include "charts/Charts.h"

#include "dialogs/UserDialogs.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace tallymere
{
namespace
{

const QString kPngFilter = QStringLiteral("PNG image (*.png)");
const QString kSvgFilter = QStringLiteral("SVG drawing (*.svg)");
const QString kCsvFilter = QStringLiteral("CSV table (*.csv)");

// The kind of file to write: the name's own suffix when it is one of the
// three, else the filter the user chose (its suffix is then added).
QString FileKind(QString& path, const QString& filter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg") ||
        suffix == QLatin1String("csv"))
        return suffix;
    const QString kind = filter == kSvgFilter   ? QStringLiteral("svg")
                         : filter == kCsvFilter ? QStringLiteral("csv")
                                                : QStringLiteral("png");
    path += QLatin1Char('.') + kind;
    return kind;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

bool WriteSvg(const QString& path, const QString& title, const PaintedChart& chart)
{
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(chart.ChartSize());
    svg.setViewBox(QRect(QPoint(0, 0), chart.ChartSize()));
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    chart.PaintChart(painter);
    painter.end();
    return WriteBytes(path, buffer.data());
}

bool WritePng(const QString& path, const PaintedChart& chart)
{
    QImage image(chart.ChartSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    chart.PaintChart(painter);
    painter.end();
    return image.save(path, "PNG");
}

bool WriteChartFile(const QString& path, const QString& kind, const QString& title,
                    const PaintedChart& chart, const std::function<std::string()>& csv)
{
    if (kind == QLatin1String("csv")) {
        const std::string text = csv();
        return WriteBytes(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }
    return kind == QLatin1String("svg") ? WriteSvg(path, title, chart) : WritePng(path, chart);
}

constexpr int kCellPadding = 12;

} // namespace

QString FixedTickText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QFont PixelSizedFont(const QFont& font)
{
    QFont sized = font;
    sized.setPixelSize(QFontInfo(font).pixelSize());
    return sized;
}

void PrintChart(UserDialogs& dialogs, QWidget* parent, const PaintedChart& chart)
{
    const QSize size = chart.ChartSize();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(size.width() > size.height() ? QPageLayout::Landscape
                                                            : QPageLayout::Portrait);
    if (!dialogs.ChoosePrinter(parent, printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        dialogs.ShowError(parent, QStringLiteral("The printer did not accept the print job."));
        return;
    }
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = std::min(page.width() / size.width(), page.height() / size.height());
    painter.scale(scale, scale);
    chart.PaintChart(painter);
    painter.end();
}

void SaveChart(UserDialogs& dialogs, QWidget* parent, const QString& caption, const QString& title,
               const PaintedChart& chart, const std::function<std::string()>& csv)
{
    QString filter = kPngFilter;
    QString path =
        dialogs.ChooseFileToSave(parent, caption, {kPngFilter, kSvgFilter, kCsvFilter}, filter);
    if (path.isEmpty())
        return;
    const QString kind = FileKind(path, filter);
    if (!WriteChartFile(path, kind, title, chart, csv))
        dialogs.ShowError(parent, QStringLiteral("Could not write \"%1\".").arg(path));
}

// --- a chart on the screen -------------------------------------------------

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

double ChartWidget::FitScale() const
{
    const QSize natural = ChartSize();
    if (natural.isEmpty())
        return 1.0;
    return std::min(static_cast<double>(width()) / natural.width(),
                    static_cast<double>(height()) / natural.height());
}

QPointF ChartWidget::FitOffset() const
{
    const double scale = FitScale();
    const QSize natural = ChartSize();
    return {(width() - scale * natural.width()) / 2.0, (height() - scale * natural.height()) / 2.0};
}

QPointF ChartWidget::ChartPoint(QPoint at) const
{
    return (QPointF(at) - FitOffset()) / FitScale();
}

void ChartWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(FitOffset());
    painter.scale(FitScale(), FitScale());
    PaintChart(painter);
}

// --- a table drawn as text -------------------------------------------------

TableChart::TableChart(QWidget* parent) : ChartWidget(parent) {}

void TableChart::SetContent(TableChartContent content)
{
    content_ = std::move(content);
    updateGeometry();
    update();
}

std::vector<int> TableChart::ColumnWidths() const
{
    QFont bold = ChartFont();
    bold.setBold(true);
    const QFontMetrics metrics(bold); // bold is the wider of the two
    std::vector<int> widths;
    for (const QStringList& row : content_.rows) {
        widths.resize(std::max(widths.size(), static_cast<std::size_t>(row.size())), 0);
        for (int k = 0; k < row.size(); ++k)
            widths[static_cast<std::size_t>(k)] =
                std::max(widths[static_cast<std::size_t>(k)], metrics.horizontalAdvance(row[k]));
    }
    return widths;
}

QSize TableChart::ChartSize() const
{
    const QFontMetrics metrics(ChartFont());
    int width = metrics.horizontalAdvance(content_.caption);
    for (const QString& note : content_.notes)
        width = std::max(width, metrics.horizontalAdvance(note));
    int tableWidth = 0;
    for (const int column : ColumnWidths())
        tableWidth += column + kCellPadding;
    width = std::max(width, tableWidth);
    const int lines = 1 + static_cast<int>(content_.notes.size());
    const int rows = static_cast<int>(content_.rows.size());
    const int height = lines * metrics.height() + kChartGap + rows * (metrics.height() + 4);
    return {width + 2 * kChartMargin, height + 2 * kChartMargin};
}

void TableChart::PaintChart(QPainter& painter) const
{
    const QFont font = ChartFont();
    const QFontMetrics metrics(font);
    const QSize size = ChartSize();
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(font);
    int top = kChartMargin;
    for (const QString& line : QStringList{content_.caption} + content_.notes) {
        painter.drawText(QRect(kChartMargin, top, size.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += metrics.height();
    }
    top += kChartGap;
    const std::vector<int> widths = ColumnWidths();
    const int rowHeight = metrics.height() + 4;
    for (std::size_t r = 0; r < content_.rows.size(); ++r) {
        QFont cellFont = font;
        cellFont.setBold(r == 0);
        painter.setFont(cellFont);
        int left = kChartMargin;
        const QStringList& row = content_.rows[r];
        for (int k = 0; k < row.size(); ++k) {
            const int width = widths[static_cast<std::size_t>(k)];
            const Qt::Alignment align = k == 0 ? Qt::AlignLeft : Qt::AlignRight;
            painter.drawText(QRect(left, top, width, rowHeight), align | Qt::AlignVCenter, row[k]);
            left += width + kCellPadding;
        }
        top += rowHeight;
        if (r == 0) {
            painter.setPen(Qt::gray);
            painter.drawLine(kChartMargin, top - 1, left - kCellPadding, top - 1);
            painter.setPen(Qt::black);
        }
    }
    painter.restore();
}

QString TableChart::RowTipAt(QPoint at) const
{
    const QFontMetrics metrics(ChartFont());
    const QPointF point = ChartPoint(at);
    const int lines = 1 + static_cast<int>(content_.notes.size());
    const double top = kChartMargin + lines * metrics.height() + kChartGap;
    const int rowHeight = metrics.height() + 4;
    if (point.y() < top || point.x() < kChartMargin)
        return {};
    const auto row = static_cast<qsizetype>((point.y() - top) / rowHeight);
    if (row >= static_cast<qsizetype>(content_.rows.size()) || row >= content_.rowTips.size())
        return {};
    return content_.rowTips[row];
}

bool TableChart::event(QEvent* event)
{
    if (ShowChartToolTip(*this, event, [this](QPoint at) { return RowTipAt(at); }))
        return true;
    return ChartWidget::event(event);
}

// --- axes ------------------------------------------------------------------

AxisTicks TicksFor(double low, double high, int count)
{
    AxisTicks ticks;
    if (!(high > low) || count < 1) {
        ticks.values.push_back(low);
        return ticks;
    }
    const double rough = (high - low) / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10.0 * power;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1.0)
        ticks.values.push_back(k * step);
    return ticks;
}

bool ShowChartToolTip(QWidget& widget, QEvent* event, const std::function<QString(QPoint)>& tipAt)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tipAt(help->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, &widget);
    }
    return true;
}

} // namespace tallymere
