/*
 * Prints text lines from top to bottom across pages, and wraps that in a command that asks for a
 * printer and reports failures. The command asks its callback for the lines twice, and prints what
 * the second call gave. The printing itself shows no message: it only returns whether the printer
 * took the job.
 */
#include "shell/Printing.h"

#include "dialogs/UserDialogs.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace tallymere
{
namespace
{

const QString kPrintIndent = QStringLiteral("    ");
const QString kNothingToPrintMessage =
    QStringLiteral("The Analysis window has been closed, so there is nothing to print.");
const QString kPrinterFailedMessage =
    QStringLiteral("The printer did not accept the print job; nothing more was printed.");

} // namespace

bool PrintIndentedLines(QPrinter& printer, const QStringList& lines, const QFont& font)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    // Measured and drawn at the printer's resolution, so the columns of the
    // report keep the pitch the font gives them on paper.
    painter.setFont(QFont(font, &printer));
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.lineSpacing();
    const int pageHeight = printer.height();
    bool accepted = true;
    int top = 0;
    for (const QString& line : lines) {
        // The test for top > 0 lets a line taller than the page print instead of asking for empty
        // pages. With lines of 100 on a page of 250, two fit, and the third, reaching 300, starts
        // a new page.
        if (top > 0 && top + lineHeight > pageHeight) {
            if (!printer.newPage()) {
                accepted = false;
                break;
            }
            top = 0;
        }
        // drawText places the baseline, so the ascent is added to keep the line below `top`.
        painter.drawText(0, top + metrics.ascent(), kPrintIndent + line);
        top += lineHeight;
    }
    // end() stands first so that it runs, and closes the job, even after a refused page.
    return painter.end() && accepted;
}

void PrintThroughDialog(UserDialogs& dialogs, QWidget* parent, const LinesToPrint& linesToPrint,
                        const QFont& font)
{
    if (!linesToPrint()) {
        dialogs.ShowError(parent, kNothingToPrintMessage);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!dialogs.ChoosePrinter(parent, printer)) {
        return;
    }
    const std::optional<QStringList> lines = linesToPrint();
    if (!lines) {
        dialogs.ShowError(parent, kNothingToPrintMessage);
        return;
    }
    if (!PrintIndentedLines(printer, *lines, font)) {
        dialogs.ShowError(parent, kPrinterFailedMessage);
    }
}

} // namespace tallymere
