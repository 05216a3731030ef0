// Analysis as the user runs it, end to end: load a file through the file
// dialog, set labels and the focal model in the Settings window, run
// "(2) Analyze" from the menu bar, read the report and work in the Posterior
// Explorer with the mouse; and which windows the next analysis reuses.

#include "Cli.h"
#include "CliRunner.h"
#include "shell/Coda1.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/LabelMaker.h"
#include "ModelFixtures.h"
#include "windows/RankEditor.h"
#include "windows/TextChild.h"
#include "UiTestSupport.h"
#include "explorer/ExplorerState.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tallymere;
using uitest::BodyCell;
using uitest::CellColour;
using uitest::Click;
using uitest::Column;
using uitest::Fixture;
using uitest::Header;

// Stops the calling test when a helper's check has failed.
#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace
{

// focal_orderings.coda: three columns of 25 samples. Under the focal model
// with individual 2 as the focal one (strength 0 in every sample), columns
// 1, 2 and 3 belong to individuals 1, 3 and 4. The file holds five kinds of
// sample (values of individuals 1, 3, 4; the ordering they give, strongest
// first; how often; the sample where it first appears):
//
//   O1   1.0   -0.5   -1.0    1 2 3 4   10 times   first in sample 1
//   O2  -0.25  -0.5   -1.5    2 1 3 4    6 times   first in sample 2
//   O3   1.5    0.5   -0.75   1 3 2 4    6 times   first in sample 3
//   O4   0.75  -1.25  -0.5    1 2 4 3    2 times   first in sample 5
//   O5  -2.0    0.5    1.0    4 3 2 1    1 time    first in sample 9
//
// The report lists them by count, and of the two with 6 the one first seen
// later (O3) first: O1 10/25 = 0.40, O3 0.24, O2 0.24, O4 0.08, O5 0.04,
// cumulative 0.40, 0.64, 0.88, 0.96, 1.00. Three cumulative values stay
// below 0.95, so the credible set holds 4 orderings.
//
// Without the focal model the columns are individuals 1, 2, 3: O1, O2 and
// O3 all give 1 2 3 (22 samples, 0.88), O4 gives 1 3 2 (0.08), O5 3 2 1
// (0.04); cumulative 0.88, 0.96, 1.00, a credible set of 2.
const char* const kOrderingsFile = "focal_orderings.coda";

const QString kRule = QString::fromStdString(test::kReportRule);

QStringList ReportHeader()
{
    QStringList header;
    for (const std::string& line : test::ReportHeader()) {
        header.append(QString::fromStdString(line));
    }
    return header;
}

// The focal analysis with labels a, b, Cy, d in a locale that writes a
// decimal comma: only the cumulative column takes the comma.
QStringList FocalReportWithDecimalComma()
{
    return ReportHeader() + QStringList{"  a b Cy d   0.4000   0,4000",
                                        "  a Cy b d   0.2400   0,6400",
                                        "  b a Cy d   0.2400   0,8800",
                                        "  a b d Cy   0.0800   0,9600",
                                        "  d Cy b a   0.0400   1,0000",
                                        " ",
                                        "# orderings in 95% credibility set = 4",
                                        "There are 4 individuals.",
                                        "The focal individual is # 2",
                                        "25 estimates for each of 3 other individuals read.",
                                        " ",
                                        kRule,
                                        " "};
}

// The table lines and the credible-set line of the analysis without the
// focal model, with the labels of individuals 1, 2, 3.
QStringList PlainReportTable(const QString& a, const QString& b, const QString& c)
{
    const QString line = QStringLiteral("  %1 %2 %3   %4   %5");
    return ReportHeader() + QStringList{line.arg(a, b, c, "0.8800", "0.8800"),
                                        line.arg(a, c, b, "0.0800", "0.9600"),
                                        line.arg(c, b, a, "0.0400", "1.0000"), " ",
                                        "# orderings in 95% credibility set = 2"};
}

QStringList PlainReport(const QString& a = "a", const QString& b = "b", const QString& c = "c")
{
    return PlainReportTable(a, b, c) + QStringList{"There are 3 individuals.", " ", kRule, " "};
}

// A shown, active main window over its own records, its commands clicked
// in the menu bar as the user clicks them.
struct Program : uitest::Program {
    Program()
    {
        Show();
        QApplication::setActiveWindow(window.get());
    }

    void Load(const QString& path)
    {
        dialogs.filesToOpen.append(path);
        ClickMenu(window->File1);
    }

    void Analyze() { ClickMenu(window->Analyze1); }

    void ClickMenu(QAction* item)
    {
        QMenuBar* bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
    }
};

// The user clicks into the report text, which brings its window to the front.
void ClickInto(Program& program, TTextChild& text)
{
    QTest::mouseClick(text.Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(program.ActiveChild(), &text);
}

// Types a label into the Settings grid through its cell editor.
void TypeLabel(TInputForm& settings, int individual, const QString& text)
{
    QTableWidget& grid = *settings.StringGrid1;
    const int row = individual - 1;
    grid.setCurrentCell(row, 1);
    grid.editItem(grid.item(row, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(grid.item(row, 1)->text(), text);
}

QStringList Lines(const TTextChild& text)
{
    QStringList lines;
    for (int i = 0; i < text.LineCount(); ++i) {
        lines.append(text.GetLine(i));
    }
    return lines;
}

// Drags a rank cell onto another, through the moves between.
void Drag(TRankForm& form, int fromRow, int toRow)
{
    QWidget* viewport = form.StringGrid1->viewport();
    const QPoint from = BodyCell(form, 0, fromRow).center();
    const QPoint to = BodyCell(form, 0, toRow).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

void ClickButton(QPushButton* button)
{
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

int TextWidth(TRankForm& form, const QString& text)
{
    return QFontMetrics(form.StringGrid1->font()).horizontalAdvance(text);
}

// What the explorer shows after a step.
struct ExplorerView {
    QStringList ranks;
    QStringList members;
    QString posterior;
    bool combine = false;
    bool split = false;
    bool drop = false;
    int redRow = 0;             // 0: no rank cell is red
    std::set<int> silverRows{}; // marked individuals cells
};

void ExpectView(TRankForm& form, const ExplorerView& view)
{
    QCOMPARE(Column(form, 0), view.ranks);
    QCOMPARE(Column(form, 1), view.members);
    QCOMPARE(form.PostEdit->text(), view.posterior);
    QCOMPARE(form.CombineButton->isEnabled(), view.combine);
    QCOMPARE(form.SplitButton->isEnabled(), view.split);
    QCOMPARE(form.DropButton->isEnabled(), view.drop);
    QVERIFY(form.RestoreButton->isEnabled());

    const QColor window = form.StringGrid1->palette().color(QPalette::Base);
    const QColor buttonFace = Header(form)->palette().color(QPalette::Button);
    for (int row = 1; row <= view.ranks.size(); ++row) {
        QCOMPARE(CellColour(form, 0, row), row == view.redRow ? QColor(255, 0, 0) : window);
        QCOMPARE(CellColour(form, 1, row),
                 view.silverRows.count(row) > 0 ? QColor(192, 192, 192) : window);
    }
    QCOMPARE(CellColour(form, 0, 0), buttonFace);
    QCOMPARE(CellColour(form, 1, 0), buttonFace);
}

// What `tallymere-cli posterior` says of the partial order whose groups are
// the explorer's rows, top to bottom, on the focal analysis of the file.
QString CliPosterior(const QStringList& rows)
{
    const test::CliRun run = test::RunTool({"posterior", Fixture(kOrderingsFile).toStdString(),
                                            "--focal", "2", "--labels", "a,b,Cy,d", "--order",
                                            rows.join(QStringLiteral(" > ")).toStdString()});
    if (run.exitCode != 0) {
        return QStringLiteral("exit %1: %2").arg(run.exitCode).arg(QString::fromStdString(run.err));
    }
    return QString::fromStdString(run.out).trimmed();
}

} // namespace

class AnalyzeCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void analysisReportsAndExploresAsTheUserWorks();
    void analyzeDoesNothingBeforeALoad();
    void twoAnalysesInARowOpenNewWindowsWithTheNewSettings();
    void analysisWindowInFrontTakesTheNextReport();
    void closedAnalysisWindowIsNeverReused();
    void cancelledLoadLeavesTheLastFileToAnalyse();
    void activeExplorerIsReloadedWithTheNewRankList();
};

void AnalyzeCommandTest::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void AnalyzeCommandTest::analysisReportsAndExploresAsTheUserWorks()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Program program;
    TForm1& window = *program.window;
    // Room for the explorer at its own size.
    window.resize(1024, 768);
    program.Load(Fixture(kOrderingsFile));
    // The fixture's one short chain fails the convergence checks, so the
    // Diagnostics window opens by itself; the windows counted here are the
    // Settings and those the analysis opens.
    QVERIFY(window.Windows().Latest<DiagnosticsWindow>() != nullptr);
    delete window.Windows().Latest<DiagnosticsWindow>()->parentWidget();
    TInputForm& settings = *window.Windows().Latest<TInputForm>();

    QTest::mouseClick(settings.FocalRadioItems[TInputForm::kWithFocal], Qt::LeftButton);
    QTest::keyClick(settings.UpDown1, Qt::Key_Up);
    QCOMPARE(GetFocalIndividual(program.records.Settings), 2);
    CHECKED(TypeLabel(settings, 3, QStringLiteral("Cy")));

    // The new windows come to the front while the analysis runs.
    QList<Qt::CursorShape> cursorsWhileRunning;
    const QMetaObject::Connection watch =
        connect(window.MdiArea, &QMdiArea::subWindowActivated, this, [&cursorsWhileRunning] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorsWhileRunning.append(cursor == nullptr ? Qt::ArrowCursor : cursor->shape());
        });
    program.Analyze();
    disconnect(watch);

    TTextChild* report = window.Windows().Latest<TTextChild>();
    QVERIFY(report != nullptr);
    QCOMPARE(Lines(*report), FocalReportWithDecimalComma());
    QVERIFY(window.N4Print1->isEnabled());
    QVERIFY(window.N4Window1->menuAction()->isEnabled());
    QCOMPARE(cursorsWhileRunning, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(program.dialogs.errors.isEmpty());

    TRankForm* explorer = window.Windows().Latest<TRankForm>();
    QVERIFY(explorer != nullptr);
    QCOMPARE(program.ActiveChild(), explorer);
    QCOMPARE(program.Children().size(), 3);
    TRankForm& form = *explorer;
    QCOMPARE(form.windowTitle(), QStringLiteral("Posterior Explorer"));
    QCOMPARE(form.size(), QSize(750, 483));
    QCOMPARE(form.ColumnWidth(1), TextWidth(form, "Individuals "));
    // The most probable ordering, O1, one individual per rank.
    CHECKED(ExpectView(form, {{"1", "2", "3", "4"}, {"a", "b", "Cy", "d"}, "0.400000"}));
    QCOMPARE(form.PostEdit->text(), CliPosterior({"a", "b", "Cy", "d"}));

    Click(form, 0, 2);
    CHECKED(ExpectView(
        form, {{"1", "2", "3", "4"}, {"a", "b", "Cy", "d"}, "0.400000", false, false, true, 2}));

    Click(form, 1, 3);
    CHECKED(ExpectView(
        form,
        {{"1", "2", "3", "4"}, {"a", "b", "Cy", "d"}, "0.400000", true, false, true, 2, {3}}));

    // a | b,Cy | d: O1 and O3 fit, 0.40 + 0.24.
    ClickButton(form.CombineButton);
    CHECKED(ExpectView(form, {{"1", "2,3", "4"}, {"a", "b,Cy", "d"}, "0.640000"}));
    QCOMPARE(form.PostEdit->text(), CliPosterior({"a", "b,Cy", "d"}));
    QCOMPARE(form.ColumnWidth(1), TextWidth(form, "Individuals "));
    QCOMPARE(form.focusWidget(), form.StringGrid1);

    Click(form, 0, 2);
    CHECKED(ExpectView(form,
                       {{"1", "2,3", "4"}, {"a", "b,Cy", "d"}, "0.640000", false, true, true, 2}));

    // Split keeps the selection and the buttons.
    ClickButton(form.SplitButton);
    CHECKED(ExpectView(
        form, {{"1", "2", "3", "4"}, {"a", "b", "Cy", "d"}, "0.400000", false, true, true, 2}));

    // b dropped: a Cy d is what O1, O3 and O2 leave, 0.40 + 0.24 + 0.24.
    ClickButton(form.DropButton);
    CHECKED(ExpectView(form, {{"1", "2", "3"}, {"a", "Cy", "d"}, "0.880000"}));
    QCOMPARE(form.PostEdit->text(), CliPosterior({"a", "Cy", "d"}));
    QCOMPARE(form.focusWidget(), form.StringGrid1);

    // d dragged above Cy: a d Cy is what O4 leaves, 0.08.
    Drag(form, 3, 2);
    CHECKED(ExpectView(form, {{"1", "2", "3"}, {"a", "d", "Cy"}, "0.080000"}));
    QCOMPARE(form.PostEdit->text(), CliPosterior({"a", "d", "Cy"}));

    ClickButton(form.RestoreButton);
    CHECKED(ExpectView(form, {{"1", "2", "3", "4"}, {"a", "b", "Cy", "d"}, "0.400000"}));

    // The report stays as the analysis wrote it.
    QCOMPARE(Lines(*report), FocalReportWithDecimalComma());
}

void AnalyzeCommandTest::analyzeDoesNothingBeforeALoad()
{
    Program program;
    QVERIFY(!program.window->Analyze1->isEnabled());
    program.window->Analyze1Click();
    QVERIFY(program.Children().isEmpty());
    QVERIFY(!program.window->N4Print1->isEnabled());
    QVERIFY(!program.window->N4Window1->menuAction()->isEnabled());
}

void AnalyzeCommandTest::twoAnalysesInARowOpenNewWindowsWithTheNewSettings()
{
    Program program;
    TForm1& window = *program.window;
    program.Load(Fixture(kOrderingsFile));
    TInputForm& settings = *window.Windows().Latest<TInputForm>();
    QTest::mouseClick(settings.FocalRadioItems[TInputForm::kWithFocal], Qt::LeftButton);
    program.Analyze();
    QPointer<TTextChild> firstReport = window.Windows().Latest<TTextChild>();
    QPointer<TRankForm> firstExplorer = window.Windows().Latest<TRankForm>();
    QVERIFY(firstReport && firstExplorer);
    const QStringList focalReport = Lines(*firstReport);
    QCOMPARE(focalReport.at(12), QStringLiteral("There are 4 individuals."));
    QCOMPARE(focalReport.at(13), QStringLiteral("The focal individual is # 1"));

    // Settings changed after an analysis reach only the next one; the
    // second analysis maps individual k to column k again.
    QTest::mouseClick(settings.FocalRadioItems[TInputForm::kWithoutFocal], Qt::LeftButton);
    CHECKED(TypeLabel(settings, 2, QStringLiteral("Bee")));
    QCOMPARE(program.ActiveChild(), &settings);
    program.Analyze();

    TTextChild* secondReport = window.Windows().Latest<TTextChild>();
    TRankForm* secondExplorer = window.Windows().Latest<TRankForm>();
    QVERIFY(secondReport != firstReport && secondExplorer != firstExplorer);
    QCOMPARE(Lines(*secondReport), PlainReport("a", "Bee", "c"));
    QCOMPARE(Lines(*firstReport), focalReport);
    QCOMPARE(program.ChildrenOfKind<TTextChild>().size(), 2);
    QCOMPARE(program.ChildrenOfKind<TRankForm>().size(), 2);
    QCOMPARE(program.ActiveChild(), secondExplorer);
    QCOMPARE(Column(*secondExplorer, 1), (QStringList{"a", "Bee", "c"}));
    QCOMPARE(secondExplorer->PostEdit->text(), QStringLiteral("0.880000"));
    // The older explorer shows its own analysis until the user works in it.
    QCOMPARE(Column(*firstExplorer, 1), (QStringList{"b", "a", "c", "d"}));

    // Nothing touched since: the explorer is in front, so a third analysis
    // opens a third pair of windows.
    program.Analyze();
    QCOMPARE(program.ChildrenOfKind<TTextChild>().size(), 3);
    QCOMPARE(program.ChildrenOfKind<TRankForm>().size(), 3);
    QCOMPARE(Lines(*window.Windows().Latest<TTextChild>()), PlainReport("a", "Bee", "c"));
    QCOMPARE(Lines(*secondReport), PlainReport("a", "Bee", "c"));
}

void AnalyzeCommandTest::analysisWindowInFrontTakesTheNextReport()
{
    Program program;
    TForm1& window = *program.window;
    program.Load(Fixture(kOrderingsFile));
    program.Analyze();
    TTextChild& report = *window.Windows().Latest<TTextChild>();
    TRankForm* firstExplorer = window.Windows().Latest<TRankForm>();

    CHECKED(ClickInto(program, report));
    program.Analyze();

    QCOMPARE(window.Windows().Latest<TTextChild>(), &report);
    QCOMPARE(Lines(report), PlainReport() + PlainReport());
    QCOMPARE(program.ChildrenOfKind<TTextChild>().size(), 1);
    QCOMPARE(program.ChildrenOfKind<TRankForm>().size(), 2);
    QVERIFY(window.Windows().Latest<TRankForm>() != firstExplorer);
    QCOMPARE(program.ActiveChild(), window.Windows().Latest<TRankForm>());
}

void AnalyzeCommandTest::closedAnalysisWindowIsNeverReused()
{
    Program program;
    TForm1& window = *program.window;
    program.Load(Fixture(kOrderingsFile));
    program.Analyze();
    QPointer<TTextChild> first = window.Windows().Latest<TTextChild>();
    CHECKED(ClickInto(program, *first));

    first->parentWidget()->close();
    QTRY_VERIFY(first.isNull());
    QVERIFY(window.Windows().Latest<TTextChild>() == nullptr);
    program.Analyze();

    TTextChild* second = window.Windows().Latest<TTextChild>();
    QVERIFY(second != nullptr);
    QCOMPARE(Lines(*second), PlainReport());
    QCOMPARE(program.ChildrenOfKind<TTextChild>().size(), 1);
    QCOMPARE(program.ChildrenOfKind<TRankForm>().size(), 2);
    QVERIFY(program.dialogs.errors.isEmpty());
}

void AnalyzeCommandTest::cancelledLoadLeavesTheLastFileToAnalyse()
{
    Program program;
    TForm1& window = *program.window;
    program.Load(Fixture(kOrderingsFile));
    program.Analyze();

    program.Load(QString()); // the user cancels the file dialog
    QVERIFY(window.Analyze1->isEnabled());
    program.Analyze();

    QCOMPARE(program.ChildrenOfKind<TTextChild>().size(), 2);
    QCOMPARE(Lines(*window.Windows().Latest<TTextChild>()), PlainReport());
    QCOMPARE(window.Windows().Latest<TRankForm>()->PostEdit->text(), QStringLiteral("0.880000"));
    QVERIFY(program.dialogs.errors.isEmpty());
}

// Only a direct call reaches this case: "(2) Analyze" puts an Analysis window
// in front before it looks at the explorer.
void AnalyzeCommandTest::activeExplorerIsReloadedWithTheNewRankList()
{
    Program program;
    TForm1& window = *program.window;
    program.Load(Fixture(kOrderingsFile));
    program.Analyze();
    TRankForm& explorer = *window.Windows().Latest<TRankForm>();
    Click(explorer, 0, 1);
    Click(explorer, 1, 2);
    ClickButton(explorer.CombineButton);
    Click(explorer, 0, 2);
    QCOMPARE(Column(explorer, 1), (QStringList{"a,b", "c"}));

    // three.coda: one sample each of the orderings 2 1 3, 3 1 2 and 2 3 1,
    // so the last one seen, 2 3 1, comes first.
    program.Load(Fixture("three.coda"));
    window.MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(explorer.parentWidget()));
    const qsizetype childrenBefore = program.Children().size();
    TTextChild& report = *window.Windows().Latest<TTextChild>();
    const QStringList reportBefore = Lines(report);

    window.AnalyzeInto(report);

    QCOMPARE(window.Windows().Latest<TRankForm>(), &explorer);
    QCOMPARE(program.Children().size(), childrenBefore);
    QCOMPARE(program.records.Explorer.Result, program.records.LatestAnalysis);
    CHECKED(ExpectView(explorer, {{"1", "2", "3"}, {"b", "c", "a"}, "0.333333"}));
    QCOMPARE(explorer.ColumnWidth(1), TextWidth(explorer, "Individuals "));
    QCOMPARE(Lines(report).size(), reportBefore.size() + 5 + 3 + 2);
    QCOMPARE(Lines(report).mid(reportBefore.size() + 5, 3),
             (QStringList{"  b c a   0.3333   0.3333", "  c a b   0.3333   0.6667",
                          "  b a c   0.3333   1.0000"}));
}

QTEST_MAIN(AnalyzeCommandTest)
#include "AnalyzeCommandTest.moc"
