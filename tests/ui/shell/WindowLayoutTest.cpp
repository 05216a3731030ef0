// Where the child windows go: the Window menu's tiling, children placed in
// view, the area scrolling to a child larger than itself, the contents that
// grow and shrink with their windows, and every window readable whichever
// way the windows are arranged on a small screen or a large one.

#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "windows/RankEditor.h"
#include "windows/TextChild.h"
#include "shell/Tiling.h"
#include "FitFixtures.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <utility>

using namespace tallymere;
using namespace tallymere::uitest;

// Checks window placement by driving a main window through its own menu actions and reading back
// the geometry of the child frames and their contents. Each test that needs the main window builds
// its own Program, so no child windows carry over from one to the next. Where a resize or scroll
// needs the event loop to take effect, the test polls or processes events before it measures. The
// tiling arithmetic is tested apart from any window, through TileCell. ClippedControls judges
// readability across the arrangements, and the last test gives it deliberately broken layouts, so
// that an empty fault list means something.
class WindowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void windowCommandsTileTheChildren();
    void tileCellsSplitTheSpaceEvenly_data();
    void tileCellsSplitTheSpaceEvenly();
    void areaScrollsToAnExplorerLargerThanItself();
    void newChildrenLandInsideTheVisibleArea();
    void gridAndReportGrowAndShrinkWithTheirWindows();
    void tiledSettingsWindowKeepsItsControlsApart();
    void everyWindowStaysReadableInEveryArrangement_data();
    void everyWindowStaysReadableInEveryArrangement();
    void checkFindsCutAndCoveredControls();
};

void WindowLayoutTest::windowCommandsTileTheChildren()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    QVERIFY(!window.WindowCascade1->isEnabled());

    // Loading and then creating the Analysis window gives the two children that the halves below
    // rely on.
    program.Load(Fixture("three.coda"));
    window.CreateAnalysisWindow();
    QVERIFY(window.WindowCascade1->isEnabled());
    QVERIFY(window.WindowTileHorizontal1->isEnabled());
    QVERIFY(window.WindowTileVertical1->isEnabled());
    // Child geometry is in viewport coordinates, so this rectangle, which starts at 0,0, can be
    // compared with it directly.
    const QRect area = window.MdiArea->viewport()->rect();
    const QList<QMdiSubWindow*> children = program.Children();

    window.WindowTileHorizontal1->trigger(); // one above the other
    QCOMPARE(children[0]->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    // An odd pixel goes to the second child. With a height of 501 the first takes rows 0 to 249
    // and the second 250 to 500, which is area.bottom().
    QCOMPARE(children[1]->geometry().top(), area.height() / 2);
    QCOMPARE(children[1]->geometry().bottom(), area.bottom());

    // Opening "(4) Window" while it is enabled lays them side by side.
    window.N4Window1->menuAction()->setEnabled(true);
    // Emitting the signal runs what is connected to the menu's opening without showing a popup.
    emit window.N4Window1->aboutToShow();
    QCOMPARE(children[0]->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    QCOMPARE(children[1]->geometry().left(), area.width() / 2);
    QCOMPARE(children[1]->geometry().right(), area.right());

    window.MdiArea->closeAllSubWindows();
    // Closing may finish only once the event loop runs, so the first command is polled; the second
    // can then be checked at once.
    QTRY_VERIFY(!window.WindowCascade1->isEnabled());
    QVERIFY(!window.WindowTileVertical1->isEnabled());
}

void WindowLayoutTest::tileCellsSplitTheSpaceEvenly_data()
{
    // The column names and types must match the QFETCH lines of the test that reads them.
    QTest::addColumn<QRect>("space");
    QTest::addColumn<int>("count");
    QTest::newRow("one cell") << QRect(0, 0, 7, 5) << 1;
    QTest::newRow("divides evenly") << QRect(0, 0, 600, 400) << 4;
    // Both directions leave a remainder of one: 601 is 3 * 200 + 1 and 403 is 3 * 134 + 1, so one
    // cell must be a pixel larger.
    QTest::newRow("remainder spread") << QRect(0, 0, 601, 403) << 3;
    // Cells must start from the space's own corner, 13,21, and not from 0,0. Across, 100 pixels in
    // 7 cells means two of 15 and five of 14.
    QTest::newRow("offset space") << QRect(13, 21, 100, 50) << 7;
    // Sizes can only be 0 or 1 here, so some cells are empty yet must still keep their place in
    // the sequence.
    QTest::newRow("more cells than pixels") << QRect(0, 0, 3, 2) << 5;
}

// Measured against the definition: the cells follow one another without
// gap or overlap, fill the space along the split and across it, and no two
// differ in size by more than one pixel.
void WindowLayoutTest::tileCellsSplitTheSpaceEvenly()
{
    QFETCH(QRect, space);
    QFETCH(int, count);

    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
        const bool sideBySide = along == Qt::Horizontal;
        const int length = sideBySide ? space.width() : space.height();
        // Holds where the next cell has to begin. It advances by each measured size, so a gap or
        // an overlap shows up at the first cell that is out of place.
        int nextStart = sideBySide ? space.left() : space.top();
        QList<int> sizes;
        for (int index = 0; index < count; ++index) {
            const QRect cell = TileCell(space, along, index, count);
            QCOMPARE(sideBySide ? cell.left() : cell.top(), nextStart);
            QCOMPARE(sideBySide ? cell.top() : cell.left(),
                     sideBySide ? space.top() : space.left());
            QCOMPARE(sideBySide ? cell.height() : cell.width(),
                     sideBySide ? space.height() : space.width());
            sizes.append(sideBySide ? cell.width() : cell.height());
            nextStart += sizes.last();
        }
        // The end is start plus length, one past QRect's right() or bottom(). For the offset row
        // across, that is 13 + 100 = 113, while right() is 112.
        QCOMPARE(nextStart, (sideBySide ? space.left() : space.top()) + length);
        // Dereferencing the two iterators needs a non-empty list, so every data row must have a
        // count of at least one.
        const auto [smallest, largest] = std::minmax_element(sizes.cbegin(), sizes.cend());
        QVERIFY(*largest - *smallest <= 1);
    }
}

void WindowLayoutTest::areaScrollsToAnExplorerLargerThanItself()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    QMdiSubWindow* frame = window.MdiArea->currentSubWindow();
    QVERIFY(frame != nullptr && qobject_cast<TRankForm*>(frame->widget()) != nullptr);
    // The tool bar's buttons set the window's least width, which may leave
    // the area as wide as the explorer: widen the explorer past it.
    const QSize view = window.MdiArea->viewport()->size();
    frame->resize(std::max(frame->width(), view.width() + 100), frame->height());
    QVERIFY2(frame->width() > view.width(), "the explorer should be wider than the area");

    QScrollBar* across = window.MdiArea->horizontalScrollBar();
    // The bar's maximum is useful only once the area has noticed the wider frame, so wait for the
    // bar before reading it.
    QTRY_VERIFY(across->isVisible());
    across->setValue(across->maximum());
    // The viewport is measured afresh, since scroll bars that have appeared can make it smaller
    // than the earlier size. With a width of 800, this line and the next accept a right edge of
    // 798 or 799.
    QTRY_VERIFY(frame->geometry().right() < window.MdiArea->viewport()->width());
    QVERIFY(frame->geometry().right() >= window.MdiArea->viewport()->width() - 2);
    across->setValue(across->minimum());
    QTRY_COMPARE(frame->geometry().left(), 0);
}

void WindowLayoutTest::newChildrenLandInsideTheVisibleArea()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.window->resize(1200, 900);
    program.Load(Fixture("three.coda"));
    for (int analysis = 0; analysis < 4; ++analysis) {
        // A Settings window in front makes each analysis open new windows,
        // each placed below and right of the last.
        window.MdiArea->setActiveSubWindow(program.Children().front());
        window.Analyze1->trigger();
    }
    const QRect view = window.MdiArea->viewport()->rect();
    for (QMdiSubWindow* frame : program.Children()) {
        // The whole frame has to fit, borders and title bar included, not just the widget inside
        // it.
        QVERIFY2(view.contains(frame->geometry()),
                 qPrintable(frame->widget()->windowTitle() + QStringLiteral(" is cut off")));
    }
}

void WindowLayoutTest::gridAndReportGrowAndShrinkWithTheirWindows()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    window.resize(1400, 1000);
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    const QList<std::pair<QWidget*, QWidget*>> windowsAndContents{
        {window.Windows().Latest<TRankForm>(), window.Windows().Latest<TRankForm>()->StringGrid1},
        {window.Windows().Latest<TTextChild>(), window.Windows().Latest<TTextChild>()->Memo1}};
    for (const auto& [child, contents] : windowsAndContents) {
        auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget());
        QVERIFY(frame != nullptr);
        const QSize before = contents->size();
        frame->showMaximized();
        QTRY_VERIFY(contents->width() > before.width() && contents->height() > before.height());
        frame->showNormal();
        // The frame must be back to normal before this, so that the 100 pixels come off its
        // restored size and not the maximized one. The contents must then end up smaller than they
        // were at the start.
        frame->resize(frame->size() - QSize(100, 100));
        QTRY_VERIFY(contents->width() < before.width() && contents->height() < before.height());
    }
}

void WindowLayoutTest::tiledSettingsWindowKeepsItsControlsApart()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.MdiArea->setActiveSubWindow(program.Children().front());
    window.Analyze1->trigger();
    QCOMPARE(program.Children().size(), 3);
    // Both tilings are applied in turn to the same windows, so the second starts from the geometry
    // the first left behind.
    for (const auto& tile : {&TForm1::TileSideBySide, &TForm1::TileOneAboveOther}) {
        (window.*tile)();
        TInputForm& settings = *window.Windows().Latest<TInputForm>();
        // Lets the layout inside the resized window settle before positions are read.
        QApplication::processEvents();
        const QRect grid = settings.StringGrid1->geometry();
        for (QWidget* control :
             {static_cast<QWidget*>(settings.Edit1), static_cast<QWidget*>(settings.FocalRadio),
              static_cast<QWidget*>(settings.WhichFocalBox)}) {
            QVERIFY2(!grid.intersects(control->geometry()),
                     qPrintable(control->metaObject()->className() +
                                QStringLiteral(" overlaps the grid")));
            // Geometry is relative to the parent widget, so the overlap test above means something
            // only if both share one parent.
            QCOMPARE(control->parentWidget(), settings.StringGrid1->parentWidget());
        }
        // The Label column keeps a usable width.
        QVERIFY(settings.StringGrid1->columnViewportPosition(1) +
                    settings.StringGrid1->columnWidth(1) / 2 <
                settings.StringGrid1->viewport()->width());
    }
}

void WindowLayoutTest::everyWindowStaysReadableInEveryArrangement_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("1280x1024") << QSize(1280, 1024);
}

void WindowLayoutTest::everyWindowStaysReadableInEveryArrangement()
{
    QFETCH(QSize, screen);
    // Declared before the program so that it is destroyed after it, and the folder outlasts the
    // windows.
    QTemporaryDir folder;
    Program program;
    program.window->resize(screen);
    program.Show();
    OpenEveryWindow(program, folder);
    TForm1& window = *program.window;
    // Checked before the window count, so that a window that failed to open is reported with its
    // error message and not just as a wrong number.
    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    // Settings, Analysis, Explorer, Rank Probabilities, Strengths, Hierarchy,
    // Predictors, Diagnostics and Timeline.
    QCOMPARE(program.Children().size(), 9);

    // Each window opened inside the area, whatever size it asked for.
    const QRect view = window.MdiArea->viewport()->rect();
    for (QMdiSubWindow* frame : program.Children()) {
        QVERIFY2(view.contains(frame->geometry()),
                 qPrintable(frame->windowTitle() + QStringLiteral(" is cut off")));
    }

    for (QAction* arrangement :
         {window.WindowCascade1, window.WindowTileHorizontal1, window.WindowTileVertical1}) {
        arrangement->trigger();
        QApplication::processEvents();
        // Faults from all the windows are gathered first, so one failure lists everything wrong
        // with an arrangement.
        QStringList faults;
        for (QMdiSubWindow* frame : program.Children()) {
            for (const QString& fault : ClippedControls(*frame->widget())) {
                faults << frame->windowTitle() + QStringLiteral(": ") + fault;
            }
        }
        QVERIFY2(faults.isEmpty(),
                 qPrintable(arrangement->text() + QStringLiteral(":\n") + faults.join('\n')));
    }
}

// The check itself must see the faults it is there for: a caption cut to a
// stub, controls drawn over each other, and a grid's second column out of
// sight.
void WindowLayoutTest::checkFindsCutAndCoveredControls()
{
    QWidget window;
    window.resize(400, 340);
    auto* print = new QPushButton(QStringLiteral("Print..."), &window);
    auto* save = new QPushButton(QStringLiteral("Save..."), &window);
    auto* table = new QTableWidget(3, 2, &window);
    print->setGeometry(10, 10, 120, 30);
    save->setGeometry(140, 10, 120, 30);
    table->setGeometry(10, 50, 300, 200);
    table->setColumnWidth(0, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The sound layout must give no faults; each later count of one can then be put down to the
    // single change before it. Every change is undone before the next.
    QCOMPARE(ClippedControls(window), QStringList());

    print->setGeometry(10, 10, 20, 30); // "rint.."
    QCOMPARE(ClippedControls(window).size(), 1);
    // The button now spans 10 to 209 and the other starts at 140, so 70 pixels overlap. The pair
    // counts as one fault, not two.
    print->setGeometry(10, 10, 200, 30); // over "Save..."
    QCOMPARE(ClippedControls(window).size(), 1);
    print->setGeometry(10, 10, 120, 30);
    table->setColumnWidth(0, 290); // the second column out of sight
    QCOMPARE(ClippedControls(window).size(), 1);
    table->setColumnWidth(0, 80);
    // The header would otherwise hold the column at its minimum section size, and the width of 5
    // would not take effect.
    table->horizontalHeader()->setMinimumSectionSize(0);
    table->setColumnWidth(1, 5); // a stub of a column
    QCOMPARE(ClippedControls(window).size(), 1);
    table->setColumnWidth(1, 80);

    // A wrapped line given the height of one line only.
    auto* note = new QLabel(QStringLiteral("A line long enough to wrap onto a second line"),
                            &window);
    note->setWordWrap(true);
    note->setGeometry(10, 260, 120, note->fontMetrics().height());
    // A child added after its parent was shown stays hidden until it is shown itself.
    note->show();
    QCOMPARE(ClippedControls(window).size(), 1);
    // Gives the label the height its wrapped text needs at this width, which must clear the last
    // fault.
    note->setGeometry(10, 260, 120, note->heightForWidth(120));
    const QStringList faults = ClippedControls(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// Supplies main() with a QApplication and runs the private slots, pairing each with its _data slot
// if it has one.
QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
