// The Settings window: the focal switch, labels typed, tabbed through or
// pasted into the grid, and the period chooser of a dynamic fit's draws.

#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "DynamicFolders.h"
#include "UiTestSupport.h"
#include "windows/StrengthsWindow.h"
#include "workspace/SettingsState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>

using namespace tallymere;
using namespace tallymere::uitest;

// Drives the main window as a user would and checks the Settings form on two sides: what its grid,
// spin button and boxes show, and what the settings record behind them holds. Each test builds its
// own Program, loads a fixture and takes the latest TInputForm, so that no form or record passes
// from one test to the next. The last test goes on through Analyze to the Strengths window, as
// choosing a period must also mark results of the earlier one as older.
class SettingsWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void focalSwitchShowsTheSpareRowAndSetsTheSpinRange();
    void labelLandsInTheSettingsOnEveryKeystroke();
    void tabMovesBetweenLabelCellsOnly();
    // Qt Test pairs this slot with the one below by the _data suffix, so the two must be renamed
    // together.
    void pasteFillsTheLabelsFromTheCurrentRowDown_data();
    void pasteFillsTheLabelsFromTheCurrentRowDown();
    void periodChooserAnalysesTheChosenPeriod();
};

void SettingsWindowTest::focalSwitchShowsTheSpareRowAndSetsTheSpinRange()
{
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    // A reference, not a copy: the checks after each click must read the record as it is by then.
    const SettingsState& state = program.records.Settings;
    // Without the focal model no name sits in the focal box, so that none
    // reads as focal.
    QVERIFY(!state.FocalModel);
    QVERIFY(settings.FocalName->text().isEmpty());
    QVERIFY(settings.FocalName->isHidden());

    // Turning the focal model on brings in a fourth row, labelled d, and the spin range has to
    // grow with it: 1 to 4 here, and back to 1 to 3 once the model is off.
    QTest::mouseClick(settings.FocalRadioItems[TInputForm::kWithFocal], Qt::LeftButton);
    QVERIFY(state.FocalModel);
    QCOMPARE(state.RowsShown, 4);
    QCOMPARE(GridColumn(*settings.StringGrid1, 0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(GridColumn(*settings.StringGrid1, 1), (QStringList{"a", "b", "c", "d"}));
    QVERIFY(settings.UpDown1->isVisible());
    QVERIFY(settings.FocalLabel->isVisible());
    QCOMPARE(settings.UpDown1->minimum(), 1);
    QCOMPARE(settings.UpDown1->maximum(), 4);
    QCOMPARE(settings.UpDown1->value(), 1);
    QVERIFY(settings.FocalName->isVisible());
    QCOMPARE(settings.FocalName->text(), QStringLiteral("a"));

    // The steps run 1 + 2 = 3, whose label is c, then 3 + 1 = 4, the spare row. A further step
    // must neither pass 4 nor wrap round to 1.
    settings.UpDown1->stepBy(2);
    QCOMPARE(settings.FocalName->text(), QStringLiteral("c"));
    settings.UpDown1->stepBy(1);
    QCOMPARE(state.FocalIndividual, 4);
    settings.UpDown1->stepBy(1); // beyond the last individual: stays at 4
    QCOMPARE(state.FocalIndividual, 4);

    QTest::mouseClick(settings.FocalRadioItems[TInputForm::kWithoutFocal], Qt::LeftButton);
    QVERIFY(!state.FocalModel);
    QCOMPARE(settings.StringGrid1->rowCount(), 3);
    QVERIFY(settings.UpDown1->isHidden());
    QVERIFY(settings.FocalName->isHidden());
    QVERIFY(settings.FocalName->text().isEmpty());
    QCOMPARE(settings.UpDown1->maximum(), 3);
    // The focal individual was 4 when the fourth row went, so the number has to come back into 1
    // to 3. Which of the three it becomes is left open here.
    QVERIFY(state.FocalIndividual >= 1 && state.FocalIndividual <= 3);
}

void SettingsWindowTest::labelLandsInTheSettingsOnEveryKeystroke()
{
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    QTableWidget& grid = *settings.StringGrid1;
    const SettingsState& state = program.records.Settings;

    // Column 0 holds the row numbers and must refuse editing; labels sit in column 1.
    QVERIFY(!(grid.item(1, 0)->flags() & Qt::ItemIsEditable));
    grid.setCurrentCell(1, 1);
    grid.editItem(grid.item(1, 1));
    // The table makes the cell's editor itself and gives it the focus, so the focus widget is the
    // way to reach it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    // Selecting the old label b lets the first key replace it instead of adding to it.
    editor->selectAll();

    // Checked while the editor is still open, as the label must not wait for the edit to be
    // finished. Grid row 1 is individual 2: the grid counts from 0, GetLabel from 1.
    QTest::keyClicks(editor, QStringLiteral("LON"));
    QCOMPARE(GetLabel(state, 2), std::string("LON"));
    // The text is now LONGLABEL9, ten characters, of which the settings keep the first eight,
    // LONGLABE. The cell itself goes on showing all ten.
    QTest::keyClicks(editor, QStringLiteral("GLABEL9"));
    QCOMPARE(GetLabel(state, 2), std::string("LONGLABE"));
    QTest::keyClick(editor, Qt::Key_Return);

    // Return may hand the text to the cell only once the event loop runs, so this check retries
    // while events are processed.
    QTRY_COMPARE(grid.item(1, 1)->text(), QStringLiteral("LONGLABEL9"));
    QCOMPARE(GetLabel(state, 2), std::string("LONGLABE"));
    QCOMPARE(GetLabel(state, 1), std::string("a"));
}

void SettingsWindowTest::tabMovesBetweenLabelCellsOnly()
{
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    QTableWidget& grid = *settings.StringGrid1;
    grid.setFocus();
    grid.setCurrentCell(0, 0);

    // From a number Tab goes to its label; typed text lands there, and each
    // Tab takes it on to the next label, never to a number.
    QTest::keyClick(&grid, Qt::Key_Tab);
    QCOMPARE(grid.currentColumn(), 1);
    QCOMPARE(grid.currentRow(), 0);
    for (const char* label : {"Al", "Bo", "Cy"}) {
        // Key by key: the first key on the grid opens the cell's editor.
        for (const char* key = label; *key != 0; ++key) {
            // The focus widget is looked up for each key, because the first key moves the focus
            // from the grid into the new editor.
            QTest::keyClick(QApplication::focusWidget(), *key);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(grid.currentColumn(), 1);
    }
    QCOMPARE(GetLabel(program.records.Settings, 1), std::string("Al"));
    QCOMPARE(GetLabel(program.records.Settings, 2), std::string("Bo"));
    QCOMPARE(GetLabel(program.records.Settings, 3), std::string("Cy"));
    QCOMPARE(grid.currentRow(), 2); // Tab stays on the last label

    // Going back from the label of row 2 has to skip the number cell just left of it and land on
    // the label of row 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid.currentRow(), 1);
    QCOMPARE(grid.currentColumn(), 1);
}

void SettingsWindowTest::pasteFillsTheLabelsFromTheCurrentRowDown_data()
{
    // The labels column lists the whole grid after the paste, rows it leaves alone included; the
    // fixture starts with a, b and c.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("whileEditing");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("a column from the first row") << 0 << false << "Xa\nYb\nZc\n"
                                                 << QStringList{"Xa", "Yb", "Zc"};
    // From row 1, Xa and Yb fill rows 1 and 2; Zc and Wd find no row, and none is added for them.
    QTest::newRow("past the last row is ignored")
        << 1 << false << "Xa\nYb\nZc\nWd" << QStringList{"a", "Xa", "Yb"};
    // The CR must not end up in a label, and the last line end starts no third line: otherwise c
    // would be emptied.
    QTest::newRow("lines ended by CR LF") << 0 << false << "P\r\nQ\r\n"
                                          << QStringList{"P", "Q", "c"};
    // An empty line between two others does count, unlike the end of the last line.
    QTest::newRow("an empty line empties its label")
        << 0 << false << "P\n\nR" << QStringList{"P", "", "R"};
    // The keys go to the cell's editor here, yet the lines must still spread over the rows instead
    // of landing in one cell.
    QTest::newRow("while a cell is being edited") << 1 << true << "Xa\nYb\n"
                                                  << QStringList{"a", "Xa", "Yb"};
    // Row 2 is written as -2. Row 0 has no negative, so its number cell can't be asked for this
    // way.
    QTest::newRow("from a number cell of the row") << -2 << false << "Xa\n"
                                                   << QStringList{"a", "b", "Xa"};
}

void SettingsWindowTest::pasteFillsTheLabelsFromTheCurrentRowDown()
{
    QFETCH(int, row);
    QFETCH(bool, whileEditing);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, labels);
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    QTableWidget& grid = *program.window->Windows().Latest<TInputForm>()->StringGrid1;
    grid.setFocus();
    // A negative row stands for the number cell of row -row.
    grid.setCurrentCell(std::abs(row), row < 0 ? 0 : 1);
    if (whileEditing) {
        grid.editItem(grid.currentItem());
        // Without the wait the paste could reach the grid before the editor has the focus, and the
        // case would repeat the plain one.
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr);
    }
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);

    QStringList shown;
    for (int r = 0; r < grid.rowCount(); ++r) {
        shown.append(grid.item(r, 1)->text());
        // Settings and cells are compared separately, since a cell can show more text than the
        // settings keep.
        QCOMPARE(QString::fromStdString(GetLabel(program.records.Settings, r + 1)), labels.at(r));
    }
    QCOMPARE(shown, labels);
    QVERIFY(program.dialogs.errors.isEmpty());
}

void SettingsWindowTest::periodChooserAnalysesTheChosenPeriod()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    // Draws that are not a dynamic fit's have no periods to choose.
    program.Load(Fixture("three.coda"));
    QVERIFY(window.Windows().Latest<TInputForm>()->PeriodBox->isHidden());

    const test::DynamicFixture fixture;
    test::TempFolder folder;
    program.Load(QString::fromStdString(test::WriteDynamicFolder(folder, fixture).string()));
    TInputForm& settings = *window.Windows().Latest<TInputForm>();
    QVERIFY(settings.PeriodBox->isVisible());
    QStringList labels;
    for (int k = 0; k < settings.PeriodChooser->count(); ++k) {
        labels << settings.PeriodChooser->itemText(k);
    }
    QCOMPARE(labels, (QStringList{"2024-01", "2024-02", "2024-03", "2024-04"}));
    // The load takes the last period.
    QCOMPARE(settings.PeriodChooser->currentIndex(), 3);
    QCOMPARE(GridColumn(*settings.StringGrid1, 1), (QStringList{"Alder", "Birch", "Cedar", "Elm"}));
    window.Analyze1->trigger();
    window.Strengths1->trigger();
    StrengthsWindow* strengths = window.Windows().Latest<StrengthsWindow>();
    QVERIFY(strengths != nullptr);
    QCOMPARE(strengths->windowTitle(),
             QStringLiteral("Strengths \u2014 CODAindex.txt in 2024-04, 4 individuals"));

    // Birch's gap: 2024-03 has Alder, Cedar and Elm, whose names the
    // Settings now hold; the next analysis is theirs in that period.
    settings.ChoosePeriod(2);
    const Workspace& sliced = *program.records.Workspace;
    QVERIFY(sliced.dynamic.has_value());
    QCOMPARE(sliced.dynamic->period, 2);
    // The rows close up over the gap: Cedar moves from row 3 to row 2, so a row number doesn't
    // stand for the same individual in every period.
    QCOMPARE(program.records.Settings.RowsShown, 3);
    QCOMPARE(GridColumn(*settings.StringGrid1, 1), (QStringList{"Alder", "Cedar", "Elm"}));
    QCOMPARE(settings.PeriodChooser->currentIndex(), 2);
    QVERIFY(settings.Edit1->text().contains(QStringLiteral("2024-03")));
    QVERIFY(!settings.windowTitle().contains(QStringLiteral("[older data]")));
    // Until it runs, the windows of the earlier period's analysis are older.
    QVERIFY(strengths->windowTitle().endsWith(QStringLiteral(" [older data]")));

    window.Analyze1->trigger();
    QCOMPARE(program.records.LatestAnalysis->individualCount, 3);
    // The same window is updated in place, not replaced by a second one.
    QCOMPARE(window.Windows().Latest<StrengthsWindow>(), strengths);
    QCOMPARE(strengths->windowTitle(),
             QStringLiteral("Strengths \u2014 CODAindex.txt in 2024-03, 3 individuals"));
    const QString csv = QString::fromStdString(strengths->Csv());
    QVERIFY(csv.contains(QStringLiteral("Cedar")));
    QVERIFY(!csv.contains(QStringLiteral("Birch")));
    QVERIFY(!csv.contains(QStringLiteral("Damson")));
}

QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
