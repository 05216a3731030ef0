// The Edit menu's Copy: it takes the selection of whichever text box has
// the focus; without one, the Copy of the window in front.

#include "UiTestSupport.h"
#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "windows/TextChild.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>

using namespace tallymere;
using namespace tallymere::uitest;

class CopyTest : public QObject
{
    Q_OBJECT
private slots:
    void copyTakesTheSelectionOfTheFocusedTextBox();
    void copyFollowsTheFocusAcrossTextBoxes_data();
    void copyFollowsTheFocusAcrossTextBoxes();
};

void CopyTest::copyTakesTheSelectionOfTheFocusedTextBox()
{
    Program program;
    program.Show();
    QApplication::setActiveWindow(program.window.get());
    program.Load(Fixture("three.coda"));
    QLineEdit& line = *program.window->Windows().Latest<TInputForm>()->Edit1;

    line.setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &line);
    QVERIFY(!program.window->EditCopy1->isEnabled());
    line.setSelection(0, 11);
    QVERIFY(program.window->EditCopy1->isEnabled());

    QApplication::clipboard()->clear();
    program.window->EditCopy1->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Information"));

    line.deselect();
    QVERIFY(!program.window->EditCopy1->isEnabled());
}

void CopyTest::copyFollowsTheFocusAcrossTextBoxes_data()
{
    QTest::addColumn<bool>("inCellEditor");
    // The report's text box exists from the start; a label cell editor only
    // once the user starts editing the cell.
    QTest::newRow("Analysis report text") << false;
    QTest::newRow("label cell editor opened later") << true;
}

void CopyTest::copyFollowsTheFocusAcrossTextBoxes()
{
    QFETCH(bool, inCellEditor);

    Program program;
    program.Show();
    QApplication::setActiveWindow(program.window.get());
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    TTextChild& report = *program.window->CreateAnalysisWindow();
    report.ClearText();
    report.AddLine(QStringLiteral("Copied text"));
    report.AddLine(QStringLiteral("Second line"));
    QAction& copy = *program.window->EditCopy1;

    QString expected;
    if (inCellEditor) {
        program.window->MdiArea->setActiveSubWindow(program.Children().at(0));
        QTableWidget& grid = *settings.StringGrid1;
        grid.setCurrentCell(1, 1);
        grid.editItem(grid.item(1, 1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor != nullptr);
        editor->deselect(); // the editor opens with its text selected
        QVERIFY(!copy.isEnabled());
        editor->selectAll();
        expected = QStringLiteral("b");
    } else {
        report.Memo1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), report.Memo1);
        // Nothing selected: the Analysis window's own Copy, the whole report.
        QVERIFY(copy.isEnabled());
        QApplication::clipboard()->clear();
        copy.trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Copied text\nSecond line"));
        // A selection goes first.
        QTextCursor firstLine = report.Memo1->textCursor();
        firstLine.movePosition(QTextCursor::Start);
        firstLine.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        report.Memo1->setTextCursor(firstLine);
        expected = QStringLiteral("Copied text");
    }
    QVERIFY(copy.isEnabled());
    QApplication::clipboard()->clear();
    copy.trigger();
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // Another text box, with nothing selected, takes the focus.
    settings.Edit1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), settings.Edit1);
    QVERIFY(!copy.isEnabled());
    QApplication::clipboard()->clear();
    copy.trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

QTEST_MAIN(CopyTest)
#include "CopyTest.moc"
