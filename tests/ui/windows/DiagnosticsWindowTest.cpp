// The Diagnostics window: its table of R-hat and ESS with the failing rows
// marked, the trace and rank plots of the selected variable, how it opens
// by itself after a load whose chains fail the checks, and where else the
// warning shows (status bar, Settings, Analysis and Rank Probabilities).
#include "windows/DiagnosticsWindow.h"

#include "shell/AnalysisViews.h"
#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/TextChild.h"
#include "FitFixtures.h"
#include "UiTestSupport.h"
#include "analysis/Convergence.h"
#include "analysis/Report.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace tallymere;
using namespace tallymere::uitest;
using tallymere::test::kContestList;
using tallymere::test::kContestListTraits;
using tallymere::test::QuickFit;

namespace
{

const std::string kFormats = TALLYMERE_FORMAT_FIXTURES "/";

// A CmdStan file of `draws` rows of three individuals, each value uniform on
// [shift, shift + 1) from a fixed seed: two such chains mix well where their
// shifts agree and not at all where they are far apart. `shifts` holds each
// individual's shift.
QString WriteStanChain(const QTemporaryDir& folder, int chain, std::vector<double> shifts,
                       int draws = 500)
{
    const QString path = folder.filePath(QStringLiteral("chain%1.csv").arg(chain));
    std::ofstream file(path.toStdString());
    file << "# method = sample (Default)\nlp__,accept_stat__,d.1,d.2,d.3\n";
    std::mt19937 generator(static_cast<unsigned>(chain));
    for (int row = 0; row < draws; ++row) {
        file << "-1,0.9";
        for (const double shift : shifts)
            file << ',' << shift + static_cast<double>(generator()) / 4294967296.0;
        file << '\n';
    }
    return path;
}

// Two chains whose d.1 lies apart and whose d.2 and d.3 mix.
QStringList FailingChains(const QTemporaryDir& folder)
{
    return {WriteStanChain(folder, 1, {0, 0, 0}), WriteStanChain(folder, 2, {3, 0, 0})};
}

QStringList PassingChains(const QTemporaryDir& folder)
{
    return {WriteStanChain(folder, 1, {0, 0, 0}), WriteStanChain(folder, 2, {0, 0, 0})};
}

void LoadFiles(Program& program, const QStringList& files)
{
    program.dialogs.fileSetsToOpen = {files};
    program.window->File1->trigger();
}

QStringList TableColumn(const QTableWidget& table, int column)
{
    return GridColumn(table, column);
}

} // namespace

class DiagnosticsWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void failingLoadOpensTheWindowWithItsRowsMarked_data();
    void failingLoadOpensTheWindowWithItsRowsMarked();
    void selectedRowIsPlottedChainByChain();
    void drawsWithoutDiagnosticsSayWhyAndStillTrace();
    void warningStandsAboveTheUnchangedReportAndTheRankMaps();
    void fitRowsNameTheIndividualsAndFollowWithBetaAndSigma();
    void aRenameInTheSettingsReachesTheNameColumn();
    void millionDrawsAreDrawnAsAnEnvelopeAndSaved();
    void settingsGiveTheLabelsTheirWidthAndThePanelTheRest();
    void usableAt800x600();
};

// A load whose chains fail the limits opens the window by itself, and the
// status bar and the Settings summary say so; one whose chains pass opens
// nothing and says that all pass.
void DiagnosticsWindowTest::failingLoadOpensTheWindowWithItsRowsMarked_data()
{
    QTest::addColumn<bool>("failing");
    QTest::newRow("chains agree") << false;
    QTest::newRow("chains of d.1 apart") << true;
}

void DiagnosticsWindowTest::failingLoadOpensTheWindowWithItsRowsMarked()
{
    QFETCH(bool, failing);
    const QTemporaryDir folder;
    Program program;
    program.Show();
    QVERIFY(!program.window->Diagnostics1->isEnabled());
    LoadFiles(program, failing ? FailingChains(folder) : PassingChains(folder));
    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    QVERIFY(program.window->Diagnostics1->isEnabled());

    const QString warning = QString::fromStdString(program.records.Workspace->convergenceWarning);
    QCOMPARE(warning.isEmpty(), !failing);
    QCOMPARE(program.window->ConvergenceStatusText(), warning);
    const TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    QCOMPARE(settings.DiagnosticsSummary->text() == warning, failing);
    QCOMPARE(settings.DiagnosticsSummary->text().startsWith(QStringLiteral("Warning:")), failing);

    DiagnosticsWindow* window = program.window->Windows().Latest<DiagnosticsWindow>();
    QCOMPARE(window != nullptr, failing);
    QCOMPARE(static_cast<int>(program.ChildrenOfKind<DiagnosticsWindow>().size()), failing ? 1 : 0);
    if (!failing) {
        // Asked for, it opens; asked again, the same window comes forward.
        program.window->Diagnostics1->trigger();
        window = program.window->Windows().Latest<DiagnosticsWindow>();
        QVERIFY(window != nullptr);
        settings.DiagnosticsButton->click();
        QCOMPARE(static_cast<int>(program.ChildrenOfKind<DiagnosticsWindow>().size()), 1);
        QCOMPARE(program.ActiveChild(), static_cast<QWidget*>(window));
    }
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("Diagnostics \u2014 chain1.csv")));
    const QTableWidget& table = *window->Table;
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(TableColumn(table, DiagnosticsWindow::kVariableColumn),
             (QStringList{"d.1", "d.2", "d.3"}));
    // A row is marked, by a ✗ and by colour, exactly when its figures fail.
    int marked = 0;
    for (int row = 0; row < 3; ++row) {
        const double rhat = table.item(row, DiagnosticsWindow::kRhatColumn)->text().toDouble();
        const double essBulk = table.item(row, DiagnosticsWindow::kBulkEssColumn)->text().toDouble();
        const bool fails = rhat > 1.01 || essBulk < 400;
        const QTableWidgetItem& mark = *table.item(row, DiagnosticsWindow::kMarkColumn);
        QCOMPARE(mark.text() == QString(DiagnosticsWindow::kFailMark), fails);
        QCOMPARE(mark.background().style() != Qt::NoBrush, fails);
        QVERIFY(!table.item(row, DiagnosticsWindow::kTailEssColumn)->text().isEmpty());
        marked += fails ? 1 : 0;
    }
    QCOMPARE(marked, failing ? 1 : 0);
    QCOMPARE(window->Summary->text(), failing ? warning : settings.DiagnosticsSummary->text());
    QCOMPARE(window->Advice->isHidden(), !failing);
    if (failing) {
        QVERIFY(window->Advice->text().startsWith(QStringLiteral("1 of 3 variables fail")));
        QCOMPARE(table.currentRow(), 0); // the failing row is shown first
    }

    // The next load, whose chains pass, clears the status bar; the open
    // window follows it.
    LoadFiles(program, PassingChains(folder));
    QCOMPARE(program.window->ConvergenceStatusText(), QString());
    QCOMPARE(window->Shown(), program.records.Workspace.get());
    QVERIFY(window->Table->item(0, DiagnosticsWindow::kMarkColumn)->text().isEmpty());
}

void DiagnosticsWindowTest::selectedRowIsPlottedChainByChain()
{
    Program program;
    program.Show();
    LoadFiles(program, {QString::fromStdString(kFormats + "stan/cmdstan-1.csv"),
                        QString::fromStdString(kFormats + "stan/cmdstan-2.csv")});
    program.window->Diagnostics1->trigger();
    DiagnosticsWindow& window = *program.window->Windows().Latest<DiagnosticsWindow>();
    QCOMPARE(window.Table->rowCount(), 3);
    QCOMPARE(window.Table->item(0, DiagnosticsWindow::kVariableColumn)->text(),
             QStringLiteral("d.1"));

    window.Table->setCurrentCell(2, DiagnosticsWindow::kVariableColumn);
    const TraceChartContent& trace = window.Trace->Content();
    QCOMPARE(trace.chainLengths, (std::vector<std::size_t>{4, 4}));
    QVERIFY(trace.caption.contains(QStringLiteral("d.3")));
    const std::span<const double> column = program.Samples().columns[2];
    for (std::size_t c = 0; c < 2; ++c) {
        QCOMPARE(trace.envelopes[c].size(), std::size_t{4});
        for (std::size_t k = 0; k < 4; ++k) {
            QCOMPARE(trace.envelopes[c][k].low, column[4 * c + k]);
            QCOMPARE(trace.envelopes[c][k].high, column[4 * c + k]);
        }
    }
    const RankPlot& ranks = window.Ranks->Plot();
    QCOMPARE(ranks.draws, std::size_t{8});
    QCOMPARE(ranks.counts.size(), std::size_t{2});
    QCOMPARE(ranks.bins, RankPlotBins(4));
}

// Chains of different lengths have no diagnostics: the window says why, and
// still draws the traces.
void DiagnosticsWindowTest::drawsWithoutDiagnosticsSayWhyAndStillTrace()
{
    const QTemporaryDir folder;
    Program program;
    program.Show();
    LoadFiles(program,
              {WriteStanChain(folder, 1, {0, 0, 0}, 40), WriteStanChain(folder, 2, {0, 0, 0}, 30)});
    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    QVERIFY(program.window->Windows().Latest<DiagnosticsWindow>() == nullptr);
    program.window->Diagnostics1->trigger();
    DiagnosticsWindow& window = *program.window->Windows().Latest<DiagnosticsWindow>();
    const QString note = QString::fromStdString(program.records.Workspace->diagnosticsNote);
    QVERIFY(!note.isEmpty());
    QVERIFY(!window.Note->isHidden());
    QCOMPARE(window.Note->text(), note);
    QVERIFY(program.window->Windows().Latest<TInputForm>()->DiagnosticsSummary->text().contains(note));
    QCOMPARE(window.Table->item(0, DiagnosticsWindow::kRhatColumn)->text(), QStringLiteral("NA"));
    QCOMPARE(window.Trace->Content().chainLengths, (std::vector<std::size_t>{40, 30}));
    QCOMPARE(window.Ranks->Plot().draws, std::size_t{70});
}

// The warning is a line of its own above the Analysis window's report, which
// holds the ranking and summary as ever, and above the Rank Probabilities.
void DiagnosticsWindowTest::warningStandsAboveTheUnchangedReportAndTheRankMaps()
{
    const QTemporaryDir folder;
    Program program;
    program.Show();
    LoadFiles(program, FailingChains(folder));
    const QString warning = QString::fromStdString(program.records.Workspace->convergenceWarning);
    QVERIFY(!warning.isEmpty());
    program.window->Analyze1->trigger();
    TTextChild& report = *program.window->Windows().Latest<TTextChild>();

    const AnalysisResult& result = *program.records.LatestAnalysis;
    QStringList expected;
    for (const std::string& line : ReportLines(result, QLocale().decimalPoint().toStdString()))
        expected << QString::fromStdString(line);
    QCOMPARE(Lines(*report.Memo1), expected);

    const QLabel* line = AnalysisViews::WarningLine(report);
    QVERIFY(line != nullptr);
    QVERIFY(line->isVisible());
    QVERIFY(line->text().contains(warning));
    QVERIFY(line->geometry().bottom() < report.Memo1->geometry().top());

    program.window->RankProbabilities1->trigger();
    RankProbabilitiesWindow& maps = *program.window->Windows().Latest<RankProbabilitiesWindow>();
    const QLabel* mapsLine = AnalysisViews::WarningLine(maps);
    QVERIFY(mapsLine != nullptr && mapsLine->isVisible());
    QVERIFY(mapsLine->text().contains(warning));
    QVERIFY(mapsLine->geometry().bottom() < maps.Tabs->geometry().top());

    // An analysis of chains that pass takes the line away from the windows
    // that follow it.
    LoadFiles(program, PassingChains(folder));
    program.window->MdiArea->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(report.parentWidget()));
    program.window->Analyze1->trigger();
    QVERIFY(program.window->Windows().Latest<TTextChild>() == &report);
    QVERIFY(line->isHidden());
    QVERIFY(mapsLine->isHidden());
}

// The Name column is the Settings' names as they are now: a rename shows at
// once, in the table and in the plots' titles, and again when the window is
// opened anew; the default labels of unnamed draws are no names.
void DiagnosticsWindowTest::aRenameInTheSettingsReachesTheNameColumn()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings, Focal(2));
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), kContestList));
    program.window->Diagnostics1->trigger();
    DiagnosticsWindow* window = program.window->Windows().Latest<DiagnosticsWindow>();
    window->SelectRow(1);
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    settings.StringGrid1SetEditText(1, 3, QStringLiteral("Conker"));
    QCOMPARE(TableColumn(*window->Table, DiagnosticsWindow::kNameColumn),
             (QStringList{"Aurelia", "Conker", "Chestnut-2"}));
    QVERIFY(window->Trace->Content().caption.contains(QStringLiteral("(Conker)")));

    window->parentWidget()->close();
    QTRY_VERIFY(program.window->Windows().Latest<DiagnosticsWindow>() == nullptr);
    program.window->Diagnostics1->trigger();
    QCOMPARE(
        TableColumn(*program.window->Windows().Latest<DiagnosticsWindow>()->Table, DiagnosticsWindow::kNameColumn),
        (QStringList{"Aurelia", "Conker", "Chestnut-2"}));

    program.Load(Fixture("three.coda"));
    program.window->Diagnostics1->trigger();
    window = program.window->Windows().Latest<DiagnosticsWindow>();
    QCOMPARE(TableColumn(*window->Table, DiagnosticsWindow::kNameColumn),
             (QStringList{"", "", ""}));
    program.window->Windows().Latest<TInputForm>()->StringGrid1SetEditText(1, 2, QStringLiteral("Bea"));
    QCOMPARE(TableColumn(*window->Table, DiagnosticsWindow::kNameColumn),
             (QStringList{"", "Bea", ""}));
}

// After a fit the rows name their individuals (not the focal one, which has
// no draws); after a fit with predictors beta and sigma follow, each with
// its trace from the fit's own draws.
void DiagnosticsWindowTest::fitRowsNameTheIndividualsAndFollowWithBetaAndSigma()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    const QString contests = WriteFile(folder, QStringLiteral("contests.csv"), kContestList);

    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings, Focal(2));
        return true;
    };
    program.Load(contests);
    program.window->Diagnostics1->trigger();
    DiagnosticsWindow* window = program.window->Windows().Latest<DiagnosticsWindow>();
    QCOMPARE(window->Table->rowCount(), program.Samples().ColumnsRead);
    QCOMPARE(TableColumn(*window->Table, DiagnosticsWindow::kNameColumn),
             (QStringList{"Aurelia", "Chestnut-1", "Chestnut-2"}));

    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings);
        return true;
    };
    program.dialogs.fitPredictorsFile =
        WriteFile(folder, QStringLiteral("traits.csv"), kContestListTraits);
    program.Load(contests);
    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    program.window->Diagnostics1->trigger();
    QCOMPARE(program.window->Windows().Latest<DiagnosticsWindow>(), window);
    const QTableWidget& table = *window->Table;
    QCOMPARE(table.rowCount(), 8);
    QCOMPARE(TableColumn(table, DiagnosticsWindow::kVariableColumn),
             (QStringList{"d[1]", "d[2]", "d[3]", "d[4]", "d[5]", "beta[1]", "beta[2]", "sigma"}));
    QCOMPARE(
        TableColumn(table, DiagnosticsWindow::kNameColumn),
        (QStringList{"Aurelia", "Bo", "Chestnut-1", "Chestnut-2", "Dun", "mass", "sex=m", ""}));
    const std::vector<VariableDiagnostics>& parameters =
        program.records.Workspace->parameterDiagnostics;
    QCOMPARE(parameters.size(), std::size_t{3});
    for (int k = 0; k < 3; ++k) {
        const VariableDiagnostics& figures = parameters[static_cast<std::size_t>(k)];
        QCOMPARE(table.item(5 + k, DiagnosticsWindow::kRhatColumn)->text(),
                 QString::number(*figures.rhat, 'f', 3));
        QCOMPARE(table.item(5 + k, DiagnosticsWindow::kMarkColumn)->text().isEmpty(),
                 !MixesPoorly(figures));
    }

    window->SelectRow(7);
    const FitResult& fit = program.Fit()->result;
    const TraceChartContent& trace = window->Trace->Content();
    QCOMPARE(trace.chainLengths, (std::vector<std::size_t>{300, 300}));
    for (std::size_t c = 0; c < 2; ++c)
        for (int s : {0, 150, 299})
            QCOMPARE(trace.envelopes[c][static_cast<std::size_t>(s)].low,
                     fit.Draw(static_cast<int>(c), fit.SigmaColumn(), s));
    QVERIFY(trace.caption.contains(QStringLiteral("sigma")));
}

// A million draws per chain: at most kTracePointsPerChain points each, the
// rank plot over all of them, and Save and Print take the drawing.
void DiagnosticsWindowTest::millionDrawsAreDrawnAsAnEnvelopeAndSaved()
{
    constexpr std::size_t kDraws = 1'000'000;
    std::vector<double> pooled(2 * kDraws);
    std::mt19937 random(5);
    std::normal_distribution<double> normal;
    for (double& draw : pooled)
        draw = normal(random);
    auto workspace = std::make_shared<Workspace>();
    workspace->samples.columns = SampleColumns(std::vector<std::vector<double>>{pooled});
    workspace->samples.ChainLengths = {static_cast<std::int32_t>(kDraws),
                                       static_cast<std::int32_t>(kDraws)};
    workspace->samples.ColumnsRead = 1;
    workspace->variables = {"d[1]"};
    workspace->diagnostics = {{"d[1]", 1.0, 1e6, 1e6}};
    workspace->diagnosed = true;

    FakeDialogs dialogs;
    DiagnosticsWindow window(dialogs);
    window.ShowWorkspace(workspace);
    const TraceChartContent& trace = window.Trace->Content();
    QCOMPARE(trace.chainLengths, (std::vector<std::size_t>{kDraws, kDraws}));
    for (const auto& envelope : trace.envelopes)
        QCOMPARE(envelope.size(), kTracePointsPerChain);
    QCOMPARE(window.Ranks->Plot().draws, 2 * kDraws);
    QCOMPARE(window.Ranks->Plot().bins, 20);

    const QTemporaryDir folder;
    for (const char* name : {"plots.png", "plots.svg", "table.csv"}) {
        dialogs.fileToSave = folder.filePath(QLatin1String(name));
        window.SaveButton->click();
        QFile saved(dialogs.fileToSave);
        QVERIFY2(saved.open(QIODevice::ReadOnly), name);
        QVERIFY(saved.size() > 0);
        if (dialogs.fileToSave.endsWith(QLatin1String("csv")))
            QCOMPARE(saved.readAll().toStdString(), DiagnosticsCsv(workspace->diagnostics));
    }
    window.PrintButton->click();
    QCOMPARE(dialogs.printerRequests, 1);
    QVERIFY(dialogs.errors.isEmpty());
}

// The label grid is as wide as its columns, and the panel beside it, with
// the diagnostics' summary, takes the rest of the window.
void DiagnosticsWindowTest::settingsGiveTheLabelsTheirWidthAndThePanelTheRest()
{
    const QTemporaryDir folder;
    Program program;
    program.Show();
    program.window->resize(1280, 1024);
    LoadFiles(program, PassingChains(folder));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    QApplication::processEvents();
    QTableWidget& grid = *settings.StringGrid1;
    int columns = 0;
    for (int column = 0; column < grid.columnCount(); ++column)
        columns += grid.columnWidth(column);
    const int chrome = 2 * grid.frameWidth() + grid.verticalScrollBar()->sizeHint().width();
    QCOMPARE(grid.width(), std::max(columns + chrome, 200));
    // The Settings window was 249 pixels wide on the right before.
    QVERIFY2(settings.Edit1->width() > 249 && settings.DiagnosticsSummary->width() > 249,
             qPrintable(QString::number(settings.DiagnosticsSummary->width())));
    QVERIFY(settings.DiagnosticsSummary->width() > grid.width());
    QVERIFY(settings.DiagnosticsSummary->mapTo(&settings, QPoint(0, 0)).x() >=
            grid.mapTo(&settings, QPoint(grid.width(), 0)).x());
    QVERIFY(settings.DiagnosticsSummary->text().startsWith(QStringLiteral("Diagnostics: ")));
}

// At 800x600 the window opened after a failing load lies inside the frame
// and shows its table, plots and buttons side by side, none cut to a stub.
void DiagnosticsWindowTest::usableAt800x600()
{
    const QTemporaryDir folder;
    Program program;
    program.Show();
    program.window->resize(800, 600);
    LoadFiles(program, FailingChains(folder));
    DiagnosticsWindow& window = *program.window->Windows().Latest<DiagnosticsWindow>();
    QApplication::processEvents();
    const QWidget& frame = *window.parentWidget();
    const QRect view = program.window->MdiArea->viewport()->rect();
    QVERIFY2(view.contains(frame.geometry()),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    for (QPushButton* button : {window.PrintButton, window.SaveButton})
        QVERIFY(button->width() >= button->sizeHint().width());
    QVERIFY(window.Table->isVisible() && window.Trace->isVisible() && window.Ranks->isVisible());
    const QRect table = window.Table->geometry();
    const QRect plots = window.Trace->parentWidget()->geometry();
    QVERIFY(!table.intersects(plots));
    // Every figure of the table in view, not cut off at its edge.
    const QHeaderView& header = *window.Table->horizontalHeader();
    QVERIFY(header.sectionViewportPosition(DiagnosticsWindow::kTailEssColumn) +
                header.sectionSize(DiagnosticsWindow::kTailEssColumn) <=
            window.Table->viewport()->width());
    QVERIFY(window.Trace->height() >= 100 && window.Ranks->height() >= 80);
    QVERIFY(!window.Summary->text().isEmpty() && window.Summary->isVisible());
}

QTEST_MAIN(DiagnosticsWindowTest)
#include "DiagnosticsWindowTest.moc"
