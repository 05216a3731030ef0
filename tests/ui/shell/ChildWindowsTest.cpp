// The child windows tell the truth: which data each shows (the " [older
// data]" mark, the Window menu and "Close Older Windows"), which window is
// in front after a load whose checks fail, windows opened over a maximized
// one, the frame and its menus on a small screen, and the registry's
// cleanup when a window cannot be filled.

#include "shell/ChildWindows.h"

#include "UiTestSupport.h"
#include "shell/Coda1.h"
#include "shell/CopyTracking.h"
#include "shell/Tiling.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/LabelMaker.h"
#include "windows/RankEditor.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/TextChild.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <new>

using namespace tallymere;
using namespace tallymere::uitest;

// Runs a check made of several QCOMPAREs and stops the test at its failure.
#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace
{

bool MarkedOlder(const QWidget& window)
{
    return window.windowTitle().endsWith(QStringLiteral(" [older data]"));
}

// The window titles "(4) Window" lists once opened, in its items' order.
QStringList ListedTitles(TForm1& window)
{
    emit window.N4Window1->aboutToShow();
    QStringList titles;
    for (QAction* item : window.N4Window1->actions().mid(3)) {
        if (!item->isSeparator() && item != window.WindowCloseAll1 &&
            item != window.WindowCloseOlder1) {
            titles.append(item->iconText().section(QLatin1Char(' '), 1));
        }
    }
    return titles;
}

// The buttons Qt shows when a bar has more than it can show.
bool OverflowShown(const QWidget& bar)
{
    for (const QToolButton* button : bar.findChildren<QToolButton*>()) {
        const QString name = button->objectName();
        if ((name == QLatin1String("qt_menubar_ext_button") ||
             name == QLatin1String("qt_toolbar_ext_button")) &&
            button->isVisible()) {
            return true;
        }
    }
    return false;
}

// A plain window for the registry's own cases.
class PlainChild : public QWidget
{
    Q_OBJECT
public:
    PlainChild() { setWindowTitle(QStringLiteral("Plain")); }
};

} // namespace

class ChildWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void titlesAndWindowMenuTellWhichWindowsShowTheCurrentData();
    void closingTheDiagnosticsOfAFailingLoadBringsBackItsSettings();
    void windowOpenedOverAMaximizedOneIsMaximizedWhole();
    void cascadeUsesTheWholeArea();
    void frameAndMenusFitASmallScreen();
    void windowThatCannotBeFilledLeavesNothingBehind();
};

// Two loads and two analyses: the first load's Settings, Analysis window and
// explorer are older; the second's, and the Rank Probabilities window that
// followed, are current.
void ChildWindowsTest::titlesAndWindowMenuTellWhichWindowsShowTheCurrentData()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    window.RankProbabilities1->trigger();
    TInputForm* firstSettings = window.Windows().Latest<TInputForm>();
    TTextChild* firstReport = window.Windows().Latest<TTextChild>();
    TRankForm* firstExplorer = window.Windows().Latest<TRankForm>();
    auto* maps = window.Windows().Latest<RankProbabilitiesWindow>();
    QVERIFY(maps != nullptr);
    for (const QWidget* child : program.Children()) {
        QVERIFY2(!MarkedOlder(*child), qPrintable(child->windowTitle()));
    }
    QVERIFY(!window.WindowCloseOlder1->isEnabled());

    // A new load: everything shown so far is of the data it replaced.
    program.Load(Fixture("focal_orderings.coda"));
    TInputForm* secondSettings = window.Windows().Latest<TInputForm>();
    QVERIFY(secondSettings != firstSettings);
    QVERIFY(!MarkedOlder(*secondSettings));
    for (const QWidget* older :
         std::initializer_list<const QWidget*>{firstSettings, firstReport, firstExplorer, maps}) {
        QVERIFY2(MarkedOlder(*older), qPrintable(older->windowTitle()));
    }
    QVERIFY(window.WindowCloseOlder1->isEnabled());

    // Its analysis: new report and explorer; the rank maps follow.
    window.MdiArea->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(secondSettings->parentWidget()));
    window.Analyze1->trigger();
    TTextChild* secondReport = window.Windows().Latest<TTextChild>();
    TRankForm* secondExplorer = window.Windows().Latest<TRankForm>();
    QVERIFY(secondReport != firstReport && secondExplorer != firstExplorer);
    const QList<const QWidget*> current{secondSettings, secondReport, secondExplorer, maps};
    const QList<const QWidget*> older{firstSettings, firstReport, firstExplorer};
    for (const QWidget* child : current) {
        QVERIFY2(!MarkedOlder(*child), qPrintable(child->windowTitle()));
    }
    for (const QWidget* child : older) {
        QVERIFY2(MarkedOlder(*child), qPrintable(child->windowTitle()));
    }
    QCOMPARE(firstSettings->windowTitle(), QStringLiteral("Settings [older data]"));
    QCOMPARE(secondSettings->windowTitle(), QStringLiteral("Settings"));

    // The Window menu lists each title as it stands.
    QStringList titles;
    for (const QMdiSubWindow* frame : program.Children()) {
        titles.append(frame->windowTitle());
    }
    QCOMPARE(ListedTitles(window), titles);
    QCOMPARE(titles.filter(QStringLiteral(" [older data]")).size(), older.size());

    window.WindowCloseOlder1->trigger();
    QTRY_COMPARE(program.Children().size(), current.size() + 1); // and the Diagnostics
    for (const QMdiSubWindow* frame : program.Children()) {
        QVERIFY2(!MarkedOlder(*frame), qPrintable(frame->windowTitle()));
    }
    QVERIFY(window.Windows().Latest<TTextChild>() == secondReport);
    QTRY_VERIFY(!window.WindowCloseOlder1->isEnabled());

    // A later analysis of the same data in a new window leaves the previous
    // report and explorer older.
    window.MdiArea->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(secondSettings->parentWidget()));
    window.Analyze1->trigger();
    QVERIFY(window.Windows().Latest<TTextChild>() != secondReport);
    QVERIFY(MarkedOlder(*secondReport));
    QVERIFY(MarkedOlder(*secondExplorer));
    QVERIFY(!MarkedOlder(*secondSettings));
    QVERIFY(!MarkedOlder(*maps));
}

// The checks of the second load fail, so its Diagnostics window opens over
// the new Settings window; closing it goes back to that one, not the
// Settings of the first load.
void ChildWindowsTest::closingTheDiagnosticsOfAFailingLoadBringsBackItsSettings()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    if (DiagnosticsWindow* first = window.Windows().Latest<DiagnosticsWindow>()) {
        delete first->parentWidget();
    }
    TInputForm* firstSettings = window.Windows().Latest<TInputForm>();
    window.Analyze1->trigger();
    // The first Settings window was the last one active before the load.
    window.MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(firstSettings->parentWidget()));

    program.Load(Fixture("focal_orderings.coda"));
    DiagnosticsWindow* diagnostics = window.Windows().Latest<DiagnosticsWindow>();
    QVERIFY(diagnostics != nullptr);
    QCOMPARE(program.ActiveChild(), diagnostics);
    TInputForm* newSettings = window.Windows().Latest<TInputForm>();
    QVERIFY(newSettings != firstSettings);

    diagnostics->parentWidget()->close();
    QTRY_VERIFY(window.Windows().Latest<DiagnosticsWindow>() == nullptr);
    QTRY_COMPARE(program.ActiveChild(), newSettings);
}

// Whatever opens while the window in front is maximized (a new explorer,
// the Diagnostics, Rank Probabilities) is maximized too: it covers the area
// exactly, with nothing of the others showing through.
void ChildWindowsTest::windowOpenedOverAMaximizedOneIsMaximizedWhole()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Windows().Latest<TInputForm>()->parentWidget()->showMaximized();
    const QRect area = window.MdiArea->viewport()->rect();

    // The one in front is the one maximized: each check comes as it opens.
    const auto checkFront = [&](const QWidget* opened) {
        QVERIFY(opened != nullptr);
        QCOMPARE(program.ActiveChild(), opened);
        auto* frame = qobject_cast<QMdiSubWindow*>(opened->parentWidget());
        QVERIFY2(frame->isMaximized(), qPrintable(opened->windowTitle()));
        QCOMPARE(frame->geometry(), area);
    };
    window.Analyze1->trigger();
    CHECKED(checkFront(window.Windows().Latest<TRankForm>()));
    window.RankProbabilities1->trigger();
    CHECKED(checkFront(window.Windows().Latest<RankProbabilitiesWindow>()));
    window.Diagnostics1->trigger();
    CHECKED(checkFront(window.Windows().Latest<DiagnosticsWindow>()));
    // A new Analysis window, asked for with the explorer in front.
    window.Analyze1->trigger();
    CHECKED(checkFront(window.Windows().Latest<TRankForm>()));
}

// The windows step down from the top left corner by a title bar each, and
// the last reaches the bottom right corner of the area.
void ChildWindowsTest::cascadeUsesTheWholeArea()
{
    Program program;
    program.window->resize(1000, 760);
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    window.RankProbabilities1->trigger();
    const QList<QMdiSubWindow*> children = TileableChildren(*window.MdiArea);
    QVERIFY(children.size() >= 3);
    const QRect area = window.MdiArea->viewport()->rect();

    window.WindowCascade1->trigger();
    QCOMPARE(children.front()->geometry().topLeft(), area.topLeft());
    QCOMPARE(children.back()->geometry().bottomRight(), area.bottomRight());
    for (qsizetype k = 1; k < children.size(); ++k) {
        const QPoint step =
            children[k]->geometry().topLeft() - children[k - 1]->geometry().topLeft();
        QVERIFY(step.x() > 0 && step.x() == step.y());
        QCOMPARE(children[k]->size(), children.front()->size());
    }
}

// At 800x600 (the offscreen screen) the frame opens inside the screen, can
// be no wider than it, and shows every menu and tool bar button: nothing
// behind an overflow button.
void ChildWindowsTest::frameAndMenusFitASmallScreen()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    const QRect screen = window.screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(800, 600));
    QVERIFY2(screen.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                .arg(window.x())
                                                                .arg(window.y())
                                                                .arg(window.width())
                                                                .arg(window.height())));
    QVERIFY(window.minimumSizeHint().width() <= screen.width());

    QStringList captions;
    for (const QAction* item : window.menuBar()->actions()) {
        captions.append(item->text());
    }
    QCOMPARE(captions,
             (QStringList{QStringLiteral("(&1) Load Coda File"), QStringLiteral("(&2) Analyze"),
                          QStringLiteral("(&3) Print"), QStringLiteral("(&4) Window"),
                          QStringLiteral("(&5) Help"), QStringLiteral("User &Guide"),
                          QStringLiteral("&Results"), QStringLiteral("&Export")}));
    // A bar item with an icon would show it in place of its caption.
    for (const QAction* item : window.menuBar()->actions()) {
        QVERIFY2(item->icon().isNull(), qPrintable(item->text()));
    }
    QCOMPARE(window.ResultsMenu->actions(),
             (QList<QAction*>{window.RankProbabilities1, window.Strengths1, window.Hierarchy1,
                              window.Diagnostics1, window.Predictors1, window.Timeline1}));
    QCOMPARE(window.ExportMenu->actions(),
             (QList<QAction*>{window.SaveDraws1, window.ExportReport1}));

    for (const int width : {screen.width(), 1280}) {
        window.resize(width, 600);
        QTRY_COMPARE(window.width(), width);
        QVERIFY(!OverflowShown(*window.menuBar()));
        for (const QAction* item : window.menuBar()->actions()) {
            QVERIFY2(window.menuBar()->rect().contains(
                         window.menuBar()->actionGeometry(const_cast<QAction*>(item))),
                     qPrintable(item->text()));
        }
        for (QToolBar* bar : {window.ToolBar1, window.CommandsToolBar}) {
            QVERIFY(!OverflowShown(*bar));
            for (QAction* item : bar->actions()) {
                if (item->isSeparator() || !item->isVisible()) {
                    continue; // the delay notice shows only during a load
                }
                QWidget* button = bar->widgetForAction(item);
                QVERIFY2(button != nullptr && button->isVisible(), qPrintable(item->text()));
                QVERIFY(!item->toolTip().isEmpty());
                QVERIFY(!item->icon().isNull());
            }
        }
    }
    // Every command after the numbered ones has its button.
    for (QAction* command :
         {window.RankProbabilities1, window.Strengths1, window.Hierarchy1, window.Diagnostics1,
          window.Predictors1, window.SaveDraws1, window.ExportReport1, window.UserGuideTool1}) {
        QVERIFY2(window.CommandsToolBar->actions().contains(command), qPrintable(command->text()));
    }
}

// A window whose filling runs out of memory is not left half made in the
// area; one reused keeps what it showed and, that being older, says so.
void ChildWindowsTest::windowThatCannotBeFilledLeavesNothingBehind()
{
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    QAction copy;
    CopyTracker tracker(copy, nullptr);
    ChildWindows windows(area, tracker, nullptr);
    QStringList reported;
    windows.report = [&reported](const std::vector<std::string>& messages) {
        for (const std::string& message : messages) {
            reported.append(QString::fromStdString(message));
        }
    };
    const auto make = [] { return new PlainChild; };
    const auto runsOut = [](PlainChild&) -> bool { throw std::bad_alloc(); };
    const auto fills = [](PlainChild&) { return true; };

    const ShownData first = windows.BeginLoad();
    QCOMPARE(windows.ShowOrRaise<PlainChild>(first, make, runsOut, "no memory"), nullptr);
    QVERIFY(area.subWindowList().isEmpty());
    QCOMPARE(reported, QStringList{QStringLiteral("no memory")});

    PlainChild* shown = windows.ShowOrRaise<PlainChild>(first, make, fills, "no memory");
    QVERIFY(shown != nullptr);
    QCOMPARE(area.subWindowList().size(), 1);
    QVERIFY(!windows.IsOlder(*shown));

    const ShownData second = windows.BeginLoad();
    QCOMPARE(windows.ShowOrRaise<PlainChild>(second, make, runsOut, "no memory"), nullptr);
    windows.MarkOlderWindows();
    QCOMPARE(area.subWindowList().size(), 1);
    QVERIFY(windows.IsOlder(*shown));
    QCOMPARE(shown->windowTitle(), QStringLiteral("Plain [older data]"));

    QCOMPARE(windows.ShowOrRaise<PlainChild>(second, make, fills, "no memory"), shown);
    QVERIFY(!windows.IsOlder(*shown));
    QCOMPARE(shown->windowTitle(), QStringLiteral("Plain"));
    QCOMPARE(reported.size(), 2);
}

// On a screen of 800x600, the smallest the program is meant for.
int main(int argc, char** argv)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 600,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    ChildWindowsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "ChildWindowsTest.moc"
