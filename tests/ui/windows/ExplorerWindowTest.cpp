// The Posterior Explorer window: the grid of ranks and individuals, its
// clicks, keys and drags, and the windows that share one explorer state.

#include "windows/RankEditor.h"
#include "UiTestSupport.h"
#include "ResultBuilders.h"
#include "analysis/Analysis.h"
#include "common/Capacity.h"
#include "explorer/ExplorerState.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <utility>
#include <vector>

using namespace tallymere;
using tallymere::uitest::BodyCell;
using tallymere::uitest::CellCentre;
using tallymere::uitest::CellColour;
using tallymere::uitest::Click;
using tallymere::uitest::Column;
using tallymere::uitest::Header;
using tallymere::uitest::HeaderCell;
using tallymere::uitest::Text;

namespace
{

// Ten samples of four individuals; the most probable ordering is 1 2 3 4.
std::shared_ptr<const AnalysisResult> FourIndividuals()
{
    // Each inner list names the individuals in rank order, and the last list says how many samples
    // had that ordering. The counts add up to ten, so the first ordering has probability 4/10 and
    // {3, 1, 2, 4} has 1/10. The probabilities expected in the tests below are sums of these
    // tenths.
    return test::RankedResult(
        4, {{1, 2, 3, 4}, {1, 3, 2, 4}, {2, 1, 3, 4}, {3, 1, 2, 4}, {1, 2, 4, 3}}, {4, 2, 2, 1, 1});
}

const QStringList kFourLabels{"Aardvark", "Bluebird", "Capybara", "Dormouse"};

// Loads a window the way the analysis does after a run.
void Load(TRankForm& form, const std::shared_ptr<const AnalysisResult>& result,
          const QStringList& labels)
{
    form.SetResult(result);
    form.SetColumns(2);
    // One row more than there are individuals, because row 0 holds the headings: four individuals
    // ask for five rows.
    form.SetRows(result->individualCount + 1);
    // Individuals are numbered from 1 and the list of labels from 0, hence the shift by one.
    for (int i = 1; i <= labels.size(); ++i)
        form.SetLabel(i, labels[i - 1]);
    form.FillFromRankList();
}

// Presses on one grid position of the viewport and releases on another.
void Drag(TRankForm& form, QPoint from, QPoint to)
{
    // No move events are sent between the two, so the position of the release alone says where the
    // drag ends. Both events go to the viewport itself, which lets `to` lie outside it, as with a
    // negative y over the header.
    QWidget* viewport = form.StringGrid1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// Measures with the grid's own font, so that the expected column widths hold whatever font the
// platform supplies.
int GridTextWidth(TRankForm& form, const QString& text)
{
    return QFontMetrics(form.StringGrid1->font()).horizontalAdvance(text);
}

// Presses the keys named in `keys` on the grid, one after the other.
void PressKeys(TRankForm& form, const QString& keys)
{
    // A name has to stand in this table, since value() gives Key_unknown for any other. "Enter" is
    // the Return key, not the one on the keypad.
    static const QHash<QString, QKeyCombination> kKeys{
        {"Up", Qt::Key_Up},       {"Down", Qt::Key_Down},         {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right}, {"Space", Qt::Key_Space},       {"Enter", Qt::Key_Return},
        {"Del", Qt::Key_Delete},  {"CtrlZ", Qt::CTRL | Qt::Key_Z}};
    for (const QString& name : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QKeyCombination key = kKeys.value(name);
        QTest::keyClick(form.StringGrid1, key.key(), key.keyboardModifiers());
    }
}

// Clicks as `clicks` names them: "c:r" a grid cell, "Drop" and "Restore"
// their buttons (when enabled, as a user can).
void DoClicks(TRankForm& form, const QString& clicks)
{
    // Empty parts are skipped, so an empty string clicks nothing at all.
    for (const QString& name : clicks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QPushButton* button = name == QLatin1String("Drop")      ? form.DropButton
                              : name == QLatin1String("Restore") ? form.RestoreButton
                                                                 : nullptr;
        if (button != nullptr) {
            if (button->isEnabled())
                QTest::mouseClick(button, Qt::LeftButton);
            // A button's name has no colon, so it must not reach the split below, where cell[1]
            // would not exist.
            continue;
        }
        // The column comes first: "1:3" is the individuals cell of row 3, and "0:3" the rank cell
        // beside it.
        const QStringList cell = name.split(QLatin1Char(':'));
        Click(form, cell[0].toInt(), cell[1].toInt());
    }
}

// What a user sees of an explorer and the selection behind it.
QStringList Shown(TRankForm& form, const ExplorerState& state)
{
    // Each column is joined into one string, so a difference in the number of rows changes that
    // entry and does not shift the later ones.
    QStringList shown{Column(form, 0).join('|'), Column(form, 1).join('|'), form.PostEdit->text()};
    for (QPushButton* button : {form.CombineButton, form.SplitButton, form.DropButton})
        shown << QString::number(button->isEnabled());
    shown
        << QStringLiteral("selected %1 %2").arg(state.Grid.RowSelected).arg(state.Grid.SelectedRow);
    QString marks;
    // Goes through the whole table and not just the rows on show, so a mark left behind on a row
    // that has since gone still makes two windows differ. Marks on rows 2 and 3 read ".xx."
    // followed by dots.
    for (int row = 1; row <= kTableSize; ++row)
        marks += state.Grid.Marked[row] ? QLatin1Char('x') : QLatin1Char('.');
    shown << marks;
    return shown;
}

// Red is the rank cell of the selected row, and silver the individuals cell of a marked one.
const QColor kRed(255, 0, 0);
const QColor kSilver(192, 192, 192);

} // namespace

// Every test, and every data row, starts from a freshly loaded window over a state of its own,
// made by init() and taken down by cleanup(). The Expect helpers and ClickButton use QCOMPARE and
// QVERIFY, which on failure return from the helper alone: the test is recorded as failed, but its
// remaining lines still run.
class ExplorerWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadingShowsTheMostProbableOrderingUncoloured();
    void pressesSelectAndMarkAndPaintTheCells();
    void combineWidensTheIndividualsColumnAndSplitKeepsIt();
    void dragMovesTheGroupOnlyBetweenRankCells();
    void dropRefitsTheColumnAndRestoreKeepsItsWidth();
    void keepOnlyDropsTheOtherRowsAndNamesThem();
    void windowsShareOneStateAndRedrawAfterTheirOwnOperations();
    void eachKeyDoesWhatItsClickDoes_data();
    void eachKeyDoesWhatItsClickDoes();

private:
    void ExpectNoSelectionColours();
    void ExpectButtons(bool combine, bool split, bool drop);
    void ClickButton(QPushButton* button);

    // Declared before form_, which is built on a reference to it, so that the state also outlives
    // the window when the members are destroyed.
    std::unique_ptr<ExplorerState> state_;
    // Kept so that a test can load a second window with the same analysis.
    std::shared_ptr<const AnalysisResult> list_;
    // The window has WA_DeleteOnClose set, yet is owned here. A test must not close it, or Qt
    // would delete it as well.
    std::unique_ptr<TRankForm> form_;
};

void ExplorerWindowTest::init()
{
    state_ = std::make_unique<ExplorerState>();
    list_ = FourIndividuals();
    form_ = std::make_unique<TRankForm>(*state_);
    Load(*form_, list_, kFourLabels);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void ExplorerWindowTest::cleanup()
{
    // The window goes first because it refers to the state.
    form_.reset();
    state_.reset();
}

void ExplorerWindowTest::ExpectNoSelectionColours()
{
    const QColor window = form_->StringGrid1->palette().color(QPalette::Base);
    for (int row = 1; row <= form_->StringGrid1->model()->rowCount(); ++row) {
        QCOMPARE(CellColour(*form_, 0, row), window);
        QCOMPARE(CellColour(*form_, 1, row), window);
    }
}

// Restore takes no argument because it is expected to be enabled at every call, even just after
// loading, when nothing has been combined or dropped.
void ExplorerWindowTest::ExpectButtons(bool combine, bool split, bool drop)
{
    QCOMPARE(form_->CombineButton->isEnabled(), combine);
    QCOMPARE(form_->SplitButton->isEnabled(), split);
    QCOMPARE(form_->DropButton->isEnabled(), drop);
    QVERIFY(form_->RestoreButton->isEnabled());
}

void ExplorerWindowTest::ClickButton(QPushButton* button)
{
    // On a disabled button this returns before the click, so the failure is reported here and not
    // as a puzzling grid later on.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void ExplorerWindowTest::loadingShowsTheMostProbableOrderingUncoloured()
{
    TRankForm& form = *form_;
    QCOMPARE(form.windowTitle(), QString("Posterior Explorer"));
    QVERIFY(form.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(form.Label1->text(), QString("Posterior Probability"));
    QCOMPARE(form.CombineButton->text(), QString("Combine"));
    QCOMPARE(form.SplitButton->text(), QString("Split"));
    QCOMPARE(form.DropButton->text(), QString("Drop"));
    QCOMPARE(form.RestoreButton->text(), QString("Restore"));
    QVERIFY(form.PostEdit->isReadOnly());

    QCOMPARE(Text(form, 0, 0), QString("Ranks"));
    QCOMPARE(Text(form, 1, 0), QString("Individuals"));
    QCOMPARE(Column(form, 0), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(Column(form, 1), kFourLabels);
    QCOMPARE(form.PostEdit->text(), QString("0.400000"));
    QCOMPARE(BodyCell(form, 0, 1).height(), 24);

    ExpectNoSelectionColours();
    ExpectButtons(false, false, false);
    // The heading with a trailing space sets the least width. The four labels are narrower than
    // that, so they do not widen the column.
    QCOMPARE(form.ColumnWidth(1), GridTextWidth(form, "Individuals "));
    QCOMPARE(BodyCell(form, 1, 1).width(), form.ColumnWidth(1));
    QCOMPARE(form.ColumnWidth(0), 80);
}

void ExplorerWindowTest::pressesSelectAndMarkAndPaintTheCells()
{
    TRankForm& form = *form_;
    const QColor window = form.StringGrid1->palette().color(QPalette::Base);
    const QColor buttonFace = Header(form)->palette().color(QPalette::Button);

    Click(form, 0, 2);
    QCOMPARE(CellColour(form, 0, 2), kRed);
    for (const int other : {1, 3, 4})
        QCOMPARE(CellColour(form, 0, other), window);
    // A selection alone enables Drop. Combine also needs a marked row, which the next press
    // supplies.
    ExpectButtons(false, false, true);

    Click(form, 1, 3);
    QCOMPARE(CellColour(form, 1, 3), kSilver);
    QCOMPARE(CellColour(form, 1, 2), window);
    ExpectButtons(true, false, true);
    QCOMPARE(CellColour(form, 0, 0), buttonFace);
    QCOMPARE(CellColour(form, 1, 0), buttonFace);

    // A press below the last row is over no cell at all.
    const QRect lastRow = BodyCell(form, 0, 4);
    QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {},
                      QPoint(lastRow.center().x(), lastRow.bottom() + 30));
    QCOMPARE(CellColour(form, 0, 2), kRed);
    QCOMPARE(CellColour(form, 1, 3), kSilver);
    ExpectButtons(true, false, true);

    // Any mouse button presses: the right one on the selected rank cell
    // clears the selection and the marks.
    Click(form, 0, 2, Qt::RightButton);
    ExpectNoSelectionColours();
    ExpectButtons(false, false, false);
    QCOMPARE(form.PostEdit->text(), QString("0.400000"));

    // Presses on the header row never select or mark it.
    Click(form, 0, 1);
    // Row 1 is selected first because a row can be marked only while another is selected; without
    // it the press on the individuals heading could not show anything.
    Click(form, 0, 0);
    Click(form, 1, 0);
    QCOMPARE(CellColour(form, 0, 0), buttonFace);
    QCOMPARE(CellColour(form, 1, 0), buttonFace);
    QCOMPARE(form.CombineButton->isEnabled(), false);
}

void ExplorerWindowTest::combineWidensTheIndividualsColumnAndSplitKeepsIt()
{
    TRankForm& form = *form_;
    // The rank cell selects row 1 and the individuals cells mark rows 2 and 3, so Combine joins
    // all three into the group "1,2,3".
    Click(form, 0, 1);
    Click(form, 1, 2);
    Click(form, 1, 3);
    ClickButton(form.CombineButton);

    const QString joined = "Aardvark,Bluebird,Capybara";
    QCOMPARE(Column(form, 0), QStringList({"1,2,3", "4"}));
    QCOMPARE(Column(form, 1), QStringList({joined, "Dormouse"}));
    // Orderings with 4 last: 0.4 + 0.2 + 0.2 + 0.1.
    QCOMPARE(form.PostEdit->text(), QString("0.900000"));
    QCOMPARE(form.ColumnWidth(1), GridTextWidth(form, joined));
    QVERIFY(form.ColumnWidth(1) > GridTextWidth(form, "Individuals "));
    // Focus goes back to the grid after a button press, so the keys go on working there.
    QCOMPARE(form.focusWidget(), form.StringGrid1);
    ExpectNoSelectionColours();
    ExpectButtons(false, false, false);

    Click(form, 0, 1);
    ExpectButtons(false, true, true);
    // Unlike Combine, Split leaves row 1 selected, and with it the same buttons enabled as before
    // the press. The column keeps the width it took for the joined label.
    ClickButton(form.SplitButton);
    QCOMPARE(Column(form, 0), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(Column(form, 1), kFourLabels);
    QCOMPARE(form.PostEdit->text(), QString("0.400000"));
    QCOMPARE(form.ColumnWidth(1), GridTextWidth(form, joined));
    QCOMPARE(CellColour(form, 0, 1), kRed);
    ExpectButtons(false, true, true);
}

void ExplorerWindowTest::dragMovesTheGroupOnlyBetweenRankCells()
{
    TRankForm& form = *form_;
    // Capybara moves from rank 3 to rank 1 and the two above it shift down, while the ranks still
    // read 1 to 4 by position. The new ordering 3 1 2 4 was seen in one sample of ten, hence 0.1.
    Drag(form, BodyCell(form, 0, 3).center(), BodyCell(form, 0, 1).center());
    QCOMPARE(Column(form, 1), QStringList({"Capybara", "Aardvark", "Bluebird", "Dormouse"}));
    QCOMPARE(Column(form, 0), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(form.PostEdit->text(), QString("0.100000"));
    ExpectNoSelectionColours();

    // Releases over the header, below the rows and over an individuals cell
    // leave the rows where they are; the press still selects.
    const QRect header = HeaderCell(form, 0);
    // The header has a viewport of its own, so its centre is converted through global coordinates.
    // The check on y makes sure that the point really lies above the body.
    const QPoint overHeader = form.StringGrid1->viewport()->mapFromGlobal(
        Header(form)->viewport()->mapToGlobal(header.center()));
    QVERIFY(overHeader.y() < 0);
    // The three drags each press a different row, since a second press on the selected rank cell
    // would clear the selection. The last one starts on row 4, which is therefore the red one.
    Drag(form, BodyCell(form, 0, 2).center(), overHeader);
    const QRect lastRow = BodyCell(form, 0, 4);
    Drag(form, BodyCell(form, 0, 3).center(), QPoint(lastRow.center().x(), lastRow.bottom() + 30));
    Drag(form, BodyCell(form, 0, 4).center(), BodyCell(form, 1, 1).center());
    QCOMPARE(Column(form, 1), QStringList({"Capybara", "Aardvark", "Bluebird", "Dormouse"}));
    QCOMPARE(CellColour(form, 0, 4), kRed);
    QCOMPARE(form.PostEdit->text(), QString("0.100000"));
}

void ExplorerWindowTest::dropRefitsTheColumnAndRestoreKeepsItsWidth()
{
    TRankForm& form = *form_;
    Click(form, 0, 1);
    Click(form, 1, 2);
    Click(form, 1, 3);
    ClickButton(form.CombineButton);
    const int wide = GridTextWidth(form, "Aardvark,Bluebird,Capybara");
    QCOMPARE(form.ColumnWidth(1), wide);

    // Restore undoes a Combine as well as a Drop, but leaves the column as wide as the joined
    // label made it.
    ClickButton(form.RestoreButton);
    QCOMPARE(Column(form, 1), kFourLabels);
    QCOMPARE(form.PostEdit->text(), QString("0.400000"));
    QCOMPARE(form.ColumnWidth(1), wide);

    Click(form, 0, 2);
    ClickButton(form.DropButton);
    QCOMPARE(Column(form, 0), QStringList({"1", "2", "3"}));
    QCOMPARE(Column(form, 1), QStringList({"Aardvark", "Capybara", "Dormouse"}));
    // Without Bluebird, 1 3 4 in order: 0.4 + 0.2 + 0.2.
    QCOMPARE(form.PostEdit->text(), QString("0.800000"));
    // Drop fits the column anew to the labels that are left, which brings it back to the width of
    // the heading.
    QCOMPARE(form.ColumnWidth(1), GridTextWidth(form, "Individuals "));
    QCOMPARE(form.focusWidget(), form.StringGrid1);
    ExpectNoSelectionColours();
    ExpectButtons(false, false, false);

    ClickButton(form.RestoreButton);
    QCOMPARE(Column(form, 0), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(Column(form, 1), kFourLabels);
    QCOMPARE(form.PostEdit->text(), QString("0.400000"));
    QCOMPARE(form.ColumnWidth(1), GridTextWidth(form, "Individuals "));
}

void ExplorerWindowTest::keepOnlyDropsTheOtherRowsAndNamesThem()
{
    TRankForm& form = *form_;
    QVERIFY(!form.KeepButton->isEnabled());
    QCOMPARE(form.DroppedLabel->text(), QString());
    Click(form, 0, 3); // select Capybara
    QVERIFY(form.KeepButton->isEnabled());
    Click(form, 1, 1); // mark Aardvark
    // Keeps the selected row together with the marked ones, in their grid order and ranked anew
    // from 1.
    ClickButton(form.KeepButton);
    QCOMPARE(Column(form, 0), QStringList({"1", "2"}));
    QCOMPARE(Column(form, 1), QStringList({"Aardvark", "Capybara"}));
    // Aardvark before Capybara in 1 2 3 4, 1 3 2 4, 2 1 3 4, 1 2 4 3: 0.9.
    QCOMPARE(form.PostEdit->text(), QString("0.900000"));
    QCOMPARE(form.DroppedLabel->text(), QString("Dropped: Bluebird, Dormouse"));
    QVERIFY(!form.KeepButton->isEnabled());
    ExpectButtons(false, false, false);
    QCOMPARE(form.focusWidget(), form.StringGrid1);

    ClickButton(form.RestoreButton);
    QCOMPARE(form.DroppedLabel->text(), QString());
    QCOMPARE(Column(form, 1), kFourLabels);
}

void ExplorerWindowTest::windowsShareOneStateAndRedrawAfterTheirOwnOperations()
{
    TRankForm& older = *form_;
    // Three of the four samples have the ordering 3 1 2, hence 0.75. Individual 3 is Xerus, so
    // that label comes first.
    const auto later = test::RankedResult(3, {{3, 1, 2}, {1, 3, 2}}, {3, 1});
    // Shares state_ with the older window, so loading it replaces the analysis there. It is
    // destroyed at the end of this test, before cleanup() deletes the state.
    auto newer = std::make_unique<TRankForm>(*state_);
    Load(*newer, later, {"Zoë", "Yak", "Xerus"});
    newer->show();
    QVERIFY(QTest::qWaitForWindowExposed(newer.get()));
    QCOMPARE(Column(*newer, 1), QStringList({"Xerus", "Zoë", "Yak"}));
    QCOMPARE(newer->PostEdit->text(), QString("0.750000"));

    // The older window still shows its own analysis until it is used.
    QCOMPARE(Column(older, 1), kFourLabels);
    QCOMPARE(older.PostEdit->text(), QString("0.400000"));

    // The press acts on the shared state, which now holds the later analysis, so the older window
    // redraws with three individuals. The newer one shows the selection too, though nobody clicked
    // in it.
    Click(older, 0, 1);
    QCOMPARE(Column(older, 1), QStringList({"Xerus", "Zoë", "Yak"}));
    QCOMPARE(older.PostEdit->text(), QString("0.750000"));
    QCOMPARE(CellColour(older, 0, 1), kRed);
    QCOMPARE(CellColour(*newer, 0, 1), kRed);
}

void ExplorerWindowTest::eachKeyDoesWhatItsClickDoes_data()
{
    // The focus cell starts on the first row's rank cell.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("clicks");
    QTest::newRow("Enter selects the focus row") << "Down Down Enter"
                                                 << "0:3";
    QTest::newRow("Enter again clears the selection") << "Down Enter Enter"
                                                      << "0:2 0:2";
    QTest::newRow("Enter on another row moves the selection") << "Enter Down Enter"
                                                              << "0:1 0:2";
    // Rows 2 and 3 are marked, then Up returns to row 2 and unmarks it, which leaves only row 3
    // marked.
    QTest::newRow("Space marks and unmarks rows") << "Enter Down Space Down Space Up Space"
                                                  << "0:1 1:2 1:3 1:2";
    QTest::newRow("Space without a selection marks nothing") << "Down Space"
                                                             << "1:2";
    // Enter is pressed in the individuals column and still selects, like a click on 0:2; Space is
    // pressed in the rank column and still marks, like a click on 1:3.
    QTest::newRow("the focus column does not change what a key does")
        << "Right Down Enter Left Down Space"
        << "0:2 1:3";
    QTest::newRow("arrows stop at the last row") << "Down Down Down Down Down Enter"
                                                 << "0:4";
    QTest::newRow("Delete drops the selected row") << "Down Enter Del"
                                                   << "0:2 Drop";
    QTest::newRow("Delete without a selection does nothing") << "Del"
                                                             << "";
    // The second Enter needs no arrow key: after a drop the focus is on row 1 again. One Ctrl+Z
    // answers to one press of Restore after both drops.
    QTest::newRow("Ctrl+Z restores what was dropped") << "Enter Del Enter Del CtrlZ"
                                                      << "0:1 Drop 0:1 Drop Restore";
}

void ExplorerWindowTest::eachKeyDoesWhatItsClickDoes()
{
    QFETCH(QString, keys);
    QFETCH(QString, clicks);
    // A state apart from state_, so that the clicks cannot touch the window that gets the keys. It
    // is declared before its window, which refers to it.
    ExplorerState clickedState;
    TRankForm clicked(clickedState);
    Load(clicked, list_, kFourLabels);
    clicked.show();
    QVERIFY(QTest::qWaitForWindowExposed(&clicked));

    // The clicked window was shown last and may have become the active one, so the window for the
    // keys is brought back first.
    form_->activateWindow();
    form_->StringGrid1->setFocus();
    PressKeys(*form_, keys);
    DoClicks(clicked, clicks);
    QCOMPARE(Shown(*form_, *state_), Shown(clicked, clickedState));
}

QTEST_MAIN(ExplorerWindowTest)
#include "ExplorerWindowTest.moc"
