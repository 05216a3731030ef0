// The window commands: every result window offers Copy, Print and Save as
// far as it can, its buttons are made from what it offers, and the main
// window's Copy and "(3) Print" reach the window in front.

#include "shell/WindowCommands.h"

#include "UiTestSupport.h"
#include "shell/Coda1.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "windows/LabelMaker.h"
#include "windows/PredictorsWindow.h"
#include "windows/RankEditor.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/StrengthsWindow.h"
#include "windows/TextChild.h"
#include "windows/TimelineWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

using Commands = QList<WindowCommand>;
// The order counts: it is compared as a list with OfferedCommands() and, as captions, with the
// buttons from left to right.
const Commands kAll{WindowCommand::Copy, WindowCommand::Print, WindowCommand::Save};

// What each kind of child window offers; the report's Settings and
// explorer offer nothing.
Commands ExpectedCommands(QWidget* window)
{
    if (qobject_cast<RankProbabilitiesWindow*>(window) || qobject_cast<StrengthsWindow*>(window) ||
        qobject_cast<HierarchyWindow*>(window) || qobject_cast<PredictorsWindow*>(window) ||
        qobject_cast<TimelineWindow*>(window))
        return kAll;
    // Diagnostics has no Copy, and the report below has no Save.
    if (qobject_cast<DiagnosticsWindow*>(window))
        return {WindowCommand::Print, WindowCommand::Save};
    if (qobject_cast<TTextChild*>(window))
        return {WindowCommand::Copy, WindowCommand::Print};
    // An empty list means that CommandsOf() must give null for the window, not an object that
    // offers nothing.
    return {};
}

// The window's own buttons that carry a command's caption, left to right.
QStringList CommandButtonCaptions(QWidget& window)
{
    QStringList captions{WindowCommandCaption(WindowCommand::Copy),
                         WindowCommandCaption(WindowCommand::Print),
                         WindowCommandCaption(WindowCommand::Save)};
    // findChildren() searches all descendants, so the captions are what separate command buttons
    // from the window's other buttons.
    QList<QPushButton*> buttons;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (captions.contains(button->text()))
            buttons.append(button);
    // findChildren() does not go by screen position, hence the sort. x() is relative to a button's
    // parent, so the order is meaningful for buttons that share one.
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    // Repeated captions are kept, so a second Copy button would make the comparison fail.
    QStringList found;
    for (QPushButton* button : buttons)
        found.append(button->text());
    return found;
}

// Needs the pdftotext program on the path; the "-" sends its text to standard output. Any failure
// gives an empty string, which cannot contain the text a caller looks for.
QString PrintedText(const QString& pdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // waitForFinished() is also false when the program could not start, and the exit code is read
    // only once it has finished. The limit is 30 seconds.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Gives the frame around the first child of that kind, or null when there is none or its parent is
// not an MDI frame.
template <typename Window> QMdiSubWindow* FrameOf(const Program& program)
{
    const QList<Window*> found = program.ChildrenOfKind<Window>();
    return found.isEmpty() ? nullptr : qobject_cast<QMdiSubWindow*>(found.front()->parentWidget());
}

} // namespace

// The tests share one Program with every window open, apart from the last, which builds its own.
// Each test that depends on the window in front activates it first, so it does not rely on the
// order of the tests.
class WindowCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyWindowOffersItsCommandsAsItsButtons();
    void printOfTheMainWindowReachesTheWindowInFront_data();
    void printOfTheMainWindowReachesTheWindowInFront();
    void copyOfTheMainWindowReachesTheWindowInFront();
    void printWaitsForAnAnalysisOrAResultWindowInFront();

private:
    // Holds the files the tests write, and is removed along with the test object.
    QTemporaryDir folder_;
    // Built in initTestCase and released in cleanupTestCase, so its windows are gone before the
    // folder is.
    std::unique_ptr<Program> program_;
};

// A check that fails here makes Qt Test skip the test functions, so they can count on every window
// being open.
void WindowCommandsTest::initTestCase()
{
    program_ = std::make_unique<Program>();
    program_->Show();
    QApplication::setActiveWindow(program_->window.get());
    OpenEveryWindow(*program_, folder_);
    QVERIFY2(program_->dialogs.errors.isEmpty(), qPrintable(program_->dialogs.errors.join('\n')));
    // Seven windows that offer commands, plus Settings and the explorer, which offer none.
    QCOMPARE(program_->Children().size(), 9);
}

void WindowCommandsTest::cleanupTestCase()
{
    program_.reset();
}

void WindowCommandsTest::everyWindowOffersItsCommandsAsItsButtons()
{
    int offering = 0;
    for (QMdiSubWindow* frame : program_->Children()) {
        QWidget* window = frame->widget();
        const Commands expected = ExpectedCommands(window);
        const WindowCommands* commands = CommandsOf(window);
        // Compared before the skip below, so a window that should offer commands but has none is
        // caught and not passed over.
        QCOMPARE(commands != nullptr, !expected.isEmpty());
        if (commands == nullptr)
            continue;
        ++offering;
        QCOMPARE(commands->OfferedCommands(), expected);
        if (qobject_cast<TTextChild*>(window) != nullptr)
            continue; // the report has no buttons: the main window's commands serve it
        QStringList captions;
        for (const WindowCommand command : expected)
            captions.append(WindowCommandCaption(command));
        QCOMPARE(CommandButtonCaptions(*window), captions);
    }
    // Keeps the loop from passing by skipping windows: five offer all three commands, Diagnostics
    // two and the report two.
    QCOMPARE(offering, 7); // the six result windows and the Analysis window
}

void WindowCommandsTest::printOfTheMainWindowReachesTheWindowInFront_data()
{
    // `kind` is the class name without its namespace, and `printed` is text the PDF must contain.
    // "REPORT" is only a marker, which the test replaces with the first line of the latest report.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("printed");
    QTest::newRow("Rank Probabilities") << "RankProbabilitiesWindow"
                                        << "P(individual at rank) over";
    QTest::newRow("Strengths") << "StrengthsWindow"
                               << "Posterior strength over";
    QTest::newRow("Predictors") << "PredictorsWindow"
                                << "on strength: mean (dot)";
    QTest::newRow("Diagnostics") << "DiagnosticsWindow"
                                 << "Trace of";
    QTest::newRow("Timeline") << "TimelineWindow"
                              << "2021-03-08";
    // The report's own windows print the latest report, as ever.
    QTest::newRow("Settings") << "TInputForm"
                              << "REPORT";
    QTest::newRow("explorer") << "TRankForm"
                              << "REPORT";
}

void WindowCommandsTest::printOfTheMainWindowReachesTheWindowInFront()
{
    QFETCH(QString, kind);
    QFETCH(QString, printed);
    TForm1& window = *program_->window;
    QMdiSubWindow* frame = nullptr;
    // className() includes the namespace, so the row "StrengthsWindow" matches
    // "tallymere::StrengthsWindow".
    for (QMdiSubWindow* child : program_->Children())
        if (QString::fromLatin1(child->widget()->metaObject()->className()) ==
            QStringLiteral("tallymere::") + kind)
            frame = child;
    QVERIFY(frame != nullptr);
    window.MdiArea->setActiveSubWindow(frame);
    // The report's text is known only at run time. Trimming keeps the match from depending on how
    // the PDF text renders leading blanks.
    if (printed == QLatin1String("REPORT"))
        printed = window.Windows().Latest<TTextChild>()->Lines().constFirst().trimmed();
    // Every string contains the empty one, so without this check an empty expectation would pass
    // on any output.
    QVERIFY(!printed.isEmpty());

    // Each row has a file of its own, so it cannot pass on what an earlier row printed.
    const QString pdf = folder_.filePath(kind + QStringLiteral(".pdf"));
    // The Program is shared and its count carries on from row to row, so the test checks for a
    // rise of one and not for a total.
    const int requests = program_->dialogs.printerRequests;
    // Stands in for the user's choice of printer: it directs the output to the PDF and returns
    // true to go ahead.
    program_->dialogs.choosePrinter = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    QVERIFY(window.N4Print1->isEnabled());
    window.N4Print1->trigger();
    // Put back to refusing, so that a later print in the shared Program cannot write to this row's
    // file.
    program_->dialogs.choosePrinter = [](QPrinter&) { return false; };
    QCOMPARE(program_->dialogs.printerRequests, requests + 1);
    QVERIFY2(program_->dialogs.errors.isEmpty(), qPrintable(program_->dialogs.errors.join('\n')));
    const QString text = PrintedText(pdf);
    QVERIFY2(text.contains(printed), qPrintable(text.left(300)));
}

void WindowCommandsTest::copyOfTheMainWindowReachesTheWindowInFront()
{
    TForm1& window = *program_->window;
    QAction& copy = *window.EditCopy1;
    QClipboard& clipboard = *QApplication::clipboard();

    // The Strengths window in front, nothing selected: its own table.
    QMdiSubWindow* strengths = FrameOf<StrengthsWindow>(*program_);
    window.MdiArea->setActiveSubWindow(strengths);
    // The window's own button supplies the text that the main window's Copy has to match.
    qobject_cast<StrengthsWindow*>(strengths->widget())->CopyButton->click();
    const QString table = clipboard.text();
    // Without this, two empty clipboards would count as a match.
    QVERIFY(!table.isEmpty());
    // Cleared so that a Copy that does nothing leaves the clipboard empty and fails, instead of
    // finding the button's text still there.
    clipboard.clear();
    QVERIFY(copy.isEnabled());
    copy.trigger();
    QCOMPARE(clipboard.text(), table);

    // Windows without a Copy of their own leave it off.
    for (QMdiSubWindow* frame :
         {FrameOf<DiagnosticsWindow>(*program_), FrameOf<TRankForm>(*program_)}) {
        // The two differ: Diagnostics offers commands but no Copy, while the explorer offers none
        // at all.
        window.MdiArea->setActiveSubWindow(frame);
        QVERIFY2(!copy.isEnabled(), qPrintable(frame->windowTitle()));
    }
    // And it follows the window in front back.
    window.MdiArea->setActiveSubWindow(FrameOf<PredictorsWindow>(*program_));
    QVERIFY(copy.isEnabled());
}

// Before any analysis there is no report to print, but a result window in
// front (Diagnostics, after a load) has something: "(3) Print" is on while
// it is in front.
void WindowCommandsTest::printWaitsForAnAnalysisOrAResultWindowInFront()
{
    // A fresh Program is needed, as the shared one already has a report to print.
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    QVERIFY(!window.N4Print1->isEnabled()); // the Settings window in front
    window.Diagnostics1->trigger();
    QVERIFY(window.N4Print1->isEnabled());
    // The folder is shared, so this name differs from the "DiagnosticsWindow.pdf" of the row
    // above.
    const QString pdf = folder_.filePath(QStringLiteral("diagnostics.pdf"));
    program.dialogs.choosePrinter = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    window.N4Print1->trigger();
    QVERIFY2(PrintedText(pdf).contains(QStringLiteral("Trace of")), qPrintable(PrintedText(pdf)));
    // Brings the first child window back to the front. Print must go off again, which shows that
    // its state follows the active window and does not stay on once set.
    window.MdiArea->setActiveSubWindow(program.Children().front());
    QVERIFY(!window.N4Print1->isEnabled());
}

QTEST_MAIN(WindowCommandsTest)
#include "WindowCommandsTest.moc"
