// Moving between the child windows: the "(4) Window" menu's list of open
// windows and its "Close All", Ctrl+Tab from wherever the focus is, and the
// start panel the empty window area shows.

#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "windows/RankEditor.h"
#include "shell/StartPanel.h"
#include "windows/TextChild.h"
#include "shell/Tiling.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <utility>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// The items "(4) Window" shows once opened, below its three commands.
QList<QAction*> ListedItems(const TForm1& window)
{
    return window.N4Window1->actions().mid(3);
}

QList<QAction*> WindowItems(const TForm1& window)
{
    QList<QAction*> items;
    for (QAction* item : ListedItems(window)) {
        if (!item->isSeparator() && item != window.WindowCloseAll1 &&
            item != window.WindowCloseOlder1) {
            items.append(item);
        }
    }
    return items;
}

void OpenWindowMenu(TForm1& window)
{
    emit window.N4Window1->aboutToShow();
}

} // namespace

class WindowMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void windowMenuListsTheOpenWindowsAndActivatesTheChosenOne();
    void windowItemsShowTheirTitleAsWritten();
    void closeAllClosesEveryChild();
    void ctrlTabMovesBetweenWindowsWhereverTheFocusIs();
    void startPanelShowsWhileNoWindowIsOpen();
    void startPanelButtonsOpenSamplesOrFitATable();
};

void WindowMenuTest::windowMenuListsTheOpenWindowsAndActivatesTheChosenOne()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    const QList<QMdiSubWindow*> children = program.Children();
    QCOMPARE(children.size(), 3);
    QMdiSubWindow* explorer = window.MdiArea->currentSubWindow();
    QVERIFY(qobject_cast<TRankForm*>(explorer->widget()) != nullptr);

    for (int opening = 1; opening <= 2; ++opening) {
        OpenWindowMenu(window);
        const QList<QAction*> listed = ListedItems(window);
        QVERIFY(listed.front()->isSeparator());
        QCOMPARE(listed.back(), window.WindowCloseAll1);
        const QList<QAction*> items = WindowItems(window);
        QCOMPARE(items.size(), children.size()); // rebuilt, not added to
        for (int k = 0; k < children.size(); ++k) {
            QCOMPARE(items[k]->text(),
                     QStringLiteral("&%1 %2").arg(k + 1).arg(children[k]->windowTitle()));
            QVERIFY(items[k]->isCheckable());
            QCOMPARE(items[k]->isChecked(), children[k] == window.MdiArea->currentSubWindow());
        }
        QCOMPARE(items[children.indexOf(window.MdiArea->currentSubWindow())]->isChecked(), true);
        // Choosing the first window brings it to the front.
        items[0]->trigger();
        QCOMPARE(window.MdiArea->currentSubWindow(), children[0]);
    }
    // The menu still tiles side by side as it opens.
    const QRect area = window.MdiArea->viewport()->rect();
    QCOMPARE(children[0]->geometry(), QRect(0, 0, area.width() / 3, area.height()));
}

// A digit picks each of the first nine; an ampersand in a title (a file
// named "a&b.txt") shows as itself rather than underlining the next letter.
void WindowMenuTest::windowItemsShowTheirTitleAsWritten()
{
    QMenu menu;
    for (const auto& [number, title] :
         {std::pair{1, QStringLiteral("Settings")}, std::pair{9, QStringLiteral("Analysis")},
          std::pair{10, QStringLiteral("Rank Probabilities \u2014 a&b.txt")}}) {
        QAction* item = menu.addAction(WindowListText(number, title));
        const QString shown = item->iconText(); // the caption without its mnemonic
        QCOMPARE(shown, QStringLiteral("%1 %2").arg(number).arg(title));
        QCOMPARE(QKeySequence::mnemonic(item->text()).isEmpty(), number > 9);
    }
}

void WindowMenuTest::closeAllClosesEveryChild()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    QVERIFY(!window.WindowCloseAll1->isEnabled());
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    QVERIFY(window.WindowCloseAll1->isEnabled());
    OpenWindowMenu(window);
    window.WindowCloseAll1->trigger();
    QTRY_VERIFY(program.Children().isEmpty());
    QTRY_VERIFY(!window.WindowCloseAll1->isEnabled());
    // The menu lists no window now.
    OpenWindowMenu(window);
    QVERIFY(WindowItems(window).isEmpty());
}

// The grids take Tab for themselves; Ctrl+Tab still moves between the
// windows, forward through them in the order they opened and round again,
// Ctrl+Shift+Tab back.
void WindowMenuTest::ctrlTabMovesBetweenWindowsWhereverTheFocusIs()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    const QList<QMdiSubWindow*> children = program.Children(); // settings, analysis, explorer
    QCOMPARE(children.size(), 3);

    TRankForm& explorer = *window.Windows().Latest<TRankForm>();
    window.MdiArea->setActiveSubWindow(children[2]);
    explorer.StringGrid1->setFocus();
    QTRY_VERIFY(explorer.StringGrid1->hasFocus());
    QTest::keyClick(explorer.StringGrid1, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(window.MdiArea->currentSubWindow(), children[0]);

    TInputForm& settings = *window.Windows().Latest<TInputForm>();
    settings.StringGrid1->setFocus();
    QTRY_VERIFY(settings.StringGrid1->hasFocus());
    QTest::keyClick(settings.StringGrid1, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(window.MdiArea->currentSubWindow(), children[1]);

    QWidget* report = window.Windows().Latest<TTextChild>()->Memo1;
    report->setFocus();
    QTRY_VERIFY(report->hasFocus());
    QTest::keyClick(report, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.MdiArea->currentSubWindow(), children[0]);
}

void WindowMenuTest::startPanelShowsWhileNoWindowIsOpen()
{
    Program program;
    program.window->resize(900, 700);
    program.Show();
    TForm1& window = *program.window;
    StartPanel* panel = window.ShownStartPanel();
    QVERIFY(panel != nullptr);
    QTRY_VERIFY(panel->isVisible());
    // In the middle of the window area, and whole.
    const QRect area = window.MdiArea->rect();
    QVERIFY(area.contains(panel->geometry()));
    QVERIFY(qAbs(panel->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(panel->geometry().center().y() - area.center().y()) <= 1);
    const QStringList faults = ClippedControls(*panel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    program.Load(Fixture("three.coda"));
    QVERIFY(!panel->isVisible());
    window.MdiArea->closeAllSubWindows();
    QTRY_VERIFY(panel->isVisible());
}

// Both buttons go the way "(1) Load Coda File" goes: sample files open the
// Settings window, a contest table asks for the fit's settings first.
void WindowMenuTest::startPanelButtonsOpenSamplesOrFitATable()
{
    QTemporaryDir folder;
    const QString contests = WriteFile(folder, QStringLiteral("contests.csv"),
                                       "winner,loser\nAsh,Birch\nBirch,Cedar\nAsh,Cedar\n");

    Program program;
    program.Show();
    TForm1& window = *program.window;
    StartPanel& panel = *window.ShownStartPanel();
    program.dialogs.filesToOpen = {Fixture("three.coda")};
    QTest::mouseClick(panel.OpenSamplesButton, Qt::LeftButton);
    QVERIFY(window.Windows().Latest<TInputForm>() != nullptr);
    QCOMPARE(program.Samples().ColumnsRead, 3);
    QVERIFY(program.dialogs.fitQuestions.isEmpty());

    window.MdiArea->closeAllSubWindows();
    QTRY_VERIFY(panel.isVisible());
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        settings.chains = 1;
        settings.samples = 100;
        settings.warmup = 50;
        return true;
    };
    program.dialogs.filesToOpen = {contests};
    QTest::mouseClick(panel.FitTableButton, Qt::LeftButton);
    QCOMPARE(program.dialogs.fitQuestions.size(), 1);
    QCOMPARE(program.dialogs.fitQuestions.front().names,
             (std::vector<std::string>{"Ash", "Birch", "Cedar"}));
    QVERIFY(program.Fit() != nullptr);
    QVERIFY(!panel.isVisible());
}

QTEST_MAIN(WindowMenuTest)
#include "WindowMenuTest.moc"
