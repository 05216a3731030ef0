// The Analysis window: the lines it keeps, and printing them, lined up in
// its fixed-pitch font, even when the window closes on the way.

#include "shell/Coda1.h"
#include "windows/TextChild.h"
#include "UiTestSupport.h"
#include "dialogs/UserDialogs.h"

#include <QFile>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// The non-blank lines of the text, without their leading blanks: the text
// layout of pdftotext places the leftmost text of a page at column 0.
QStringList PrintedLines(const QString& layoutText)
{
    QStringList lines;
    for (const QString& line : layoutText.split(QLatin1Char('\n'))) {
        const QString text = QString(line).remove(QLatin1Char('\f')).trimmed();
        if (!text.isEmpty()) {
            lines.append(text);
        }
    }
    return lines;
}

// Left edges, in points from the edge of the paper, of the words of a PDF.
QList<double> WordLeftEdges(const QString& boxes)
{
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\""));
    QList<double> edges;
    for (const QRegularExpressionMatch& match : word.globalMatch(boxes)) {
        edges.append(match.captured(1).toDouble());
    }
    return edges;
}

// Where a line written behind four blanks starts on the paper, in points.
struct PrintGeometry {
    double textLeft = 0; // left edge of the printable area
    double indent = 0;   // four blanks in the report's font
};

// A word of a PDF as pdftotext -bbox gives it, in points.
struct PrintedWord {
    QString text;
    double left = 0;
    double right = 0;
};

QList<PrintedWord> PrintedWords(const QString& boxes)
{
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)<"));
    QList<PrintedWord> words;
    for (const QRegularExpressionMatch& match : word.globalMatch(boxes)) {
        words.append(
            {match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
    return words;
}

// PrintToPdf that also notes where the printer puts the text.
std::function<bool(QPrinter&)> PrintToPdf(const QString& path, PrintGeometry* geometry)
{
    return [path, geometry](QPrinter& printer) {
        uitest::PrintToPdf(path)(printer);
        geometry->textLeft = printer.pageLayout().paintRect(QPageLayout::Point).left();
        const QFontMetricsF metrics(ReportFont(), &printer);
        geometry->indent =
            metrics.horizontalAdvance(QStringLiteral("    ")) * 72.0 / printer.resolution();
        return true;
    };
}

} // namespace

class AnalysisWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void analysisWindowKeepsItsLines();
    void printWritesEveryLineIndentedByFourBlanks();
    void printLinesUpTheReportInTheAnalysisWindowsFixedPitchFont();
    void printAfterTheAnalysisWindowClosedPrintsNothing();
    void printWhileTheAnalysisWindowClosesPrintsNothing();
};

void AnalysisWindowTest::analysisWindowKeepsItsLines()
{
    TTextChild text;
    QCOMPARE(text.windowTitle(), QStringLiteral("Analysis"));
    // Fixed pitch: the report's columns line up only if every letter is as wide.
    const QFontMetrics metrics(text.Memo1->font());
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiii")),
             metrics.horizontalAdvance(QStringLiteral("WWWW")));
    QCOMPARE(text.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(text.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(text.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(text.LineCount(), 1);
    QCOMPARE(text.GetLine(0), QStringLiteral("Memo1"));

    text.ClearText();
    QCOMPARE(text.LineCount(), 0);
    text.AddLine(QString());
    text.AddLine(QStringLiteral("  1   0.500"));
    QCOMPARE(text.LineCount(), 2);
    QCOMPARE(text.GetLine(0), QString());
    QCOMPARE(text.GetLine(1), QStringLiteral("  1   0.500"));
    QCOMPARE(text.GetLine(2), QString());

    // The window's text is what gets printed, lines the user typed included.
    text.Memo1->appendPlainText(QStringLiteral("typed by the user"));
    QCOMPARE(text.LineCount(), 3);
    QCOMPARE(text.Lines(), (QStringList{QString(), QStringLiteral("  1   0.500"),
                                        QStringLiteral("typed by the user")}));
    text.ClearText();
    QVERIFY(text.Lines().isEmpty());
}

void AnalysisWindowTest::printWritesEveryLineIndentedByFourBlanks()
{
    Program program;
    program.Show();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pdf = folder.filePath(QStringLiteral("analysis.pdf"));
    PrintGeometry geometry;
    program.dialogs.choosePrinter = PrintToPdf(pdf, &geometry);

    TTextChild& text = *program.window->CreateAnalysisWindow();
    text.ClearText();
    QStringList written;
    for (int line = 1; line <= 150; ++line) {
        written.append(QStringLiteral("Line%1").arg(line, 3, 10, QLatin1Char('0')));
        text.AddLine(written.last());
    }

    program.window->N4Print1Click();

    QCOMPARE(program.dialogs.printerRequests, 1);
    QVERIFY(program.dialogs.errors.isEmpty());
    const QString printed = PdfText(pdf, {QStringLiteral("-layout")});
    QVERIFY2(printed.count(QLatin1Char('\f')) >= 2, "150 lines need more than one page");
    QCOMPARE(PrintedLines(printed), written);

    // Every line starts four blanks into the printable area.
    QVERIFY(geometry.indent > 0);
    const QList<double> edges = WordLeftEdges(PdfText(pdf, {QStringLiteral("-bbox")}));
    QCOMPARE(edges.size(), written.size());
    for (double edge : edges) {
        QVERIFY2(qAbs(edge - (geometry.textLeft + geometry.indent)) < 0.5,
                 qPrintable(QStringLiteral("a line starts at %1 pt").arg(edge)));
    }
}

void AnalysisWindowTest::printLinesUpTheReportInTheAnalysisWindowsFixedPitchFont()
{
    Program program;
    program.Show();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("analysis.pdf"));
    PrintGeometry geometry;
    program.dialogs.choosePrinter = PrintToPdf(pdf, &geometry);

    // Words of eight characters, the narrowest and the widest of a
    // proportional font among them, each starting at a multiple of 9.
    const QStringList written{QStringLiteral("iiiiiiii MMMMMMMM 0.111111"),
                              QStringLiteral("WWWWWWWW llllllll 1.000000"),
                              QStringLiteral("12345678 ........ ,,,,,,,,")};
    TTextChild& text = *program.window->CreateAnalysisWindow();
    QCOMPARE(text.Memo1->font(), ReportFont());
    text.ClearText();
    for (const QString& line : written) {
        text.AddLine(line);
    }
    program.window->N4Print1Click();
    QVERIFY(program.dialogs.errors.isEmpty());

    const QList<PrintedWord> words = PrintedWords(PdfText(pdf, {QStringLiteral("-bbox")}));
    QCOMPARE(words.size(), 9);
    const double pitch = (words[0].right - words[0].left) / 8;
    QVERIFY(pitch > 0);
    for (int w = 0; w < words.size(); ++w) {
        const PrintedWord& word = words[w];
        const double expectedLeft = geometry.textLeft + geometry.indent + (w % 3) * 9 * pitch;
        QVERIFY2(qAbs(word.right - word.left - 8 * pitch) < 0.2,
                 qPrintable(word.text + QStringLiteral(" has another width")));
        QVERIFY2(qAbs(word.left - expectedLeft) < 0.5,
                 qPrintable(word.text + QStringLiteral(" is out of its column")));
    }
    // Four blanks are four of the same advances.
    QVERIFY(qAbs(geometry.indent - 4 * pitch) < 0.2);
}

void AnalysisWindowTest::printAfterTheAnalysisWindowClosedPrintsNothing()
{
    Program program;
    program.Show();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("analysis.pdf"));
    program.dialogs.choosePrinter = PrintToPdf(pdf);

    QPointer<TTextChild> text = program.window->CreateAnalysisWindow();
    program.Children().constFirst()->close();
    QTRY_VERIFY(text.isNull());

    program.window->N4Print1Click();

    QCOMPARE(program.dialogs.errors,
             QStringList{QStringLiteral(
                 "The Analysis window has been closed, so there is nothing to print.")});
    QCOMPARE(program.dialogs.printerRequests, 0);
    QVERIFY(!QFile::exists(pdf));
}

void AnalysisWindowTest::printWhileTheAnalysisWindowClosesPrintsNothing()
{
    Program program;
    program.Show();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("analysis.pdf"));
    QPointer<TTextChild> text = program.window->CreateAnalysisWindow();
    // The window goes while the user is still in the printer dialog.
    program.dialogs.choosePrinter = [&](QPrinter& printer) {
        delete text.data();
        return PrintToPdf(pdf)(printer);
    };

    program.window->N4Print1Click();

    QCOMPARE(program.dialogs.printerRequests, 1);
    QCOMPARE(program.dialogs.errors,
             QStringList{QStringLiteral(
                 "The Analysis window has been closed, so there is nothing to print.")});
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(AnalysisWindowTest)
#include "AnalysisWindowTest.moc"
