// The "Strengths" window: how it follows the analyses, the order of its
// rows, and Copy, Save and Print checked against tallymere-cli strengths.

#include "windows/StrengthsWindow.h"

#include "CliRunner.h"
#include "shell/Coda1.h"
#include "UiTestSupport.h"
#include "dialogs/UserDialogs.h"
#include "analysis/Analysis.h"
#include "common/TextFields.h"
#include "input/CodaReader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <numeric>
#include <random>

using namespace tallymere;

namespace
{

using namespace uitest;

// Set before main runs, so Fixture has to work without a QApplication.
const QString kFocalFile = uitest::Fixture("focal_orderings.coda");
const QString kThreeFile = uitest::Fixture("three.coda");

// What `tallymere-cli strengths FILE [--focal F] --format csv` prints.
QString CliCsv(const QString& file, int focal = 0)
{
    // Individuals count from 1, which leaves focal = 0 free to mean a run without --focal.
    std::vector<std::string> args{"strengths", file.toStdString(), "--format", "csv"};
    if (focal > 0)
        args.insert(args.end(), {"--focal", std::to_string(focal)});
    const test::CliRun run = test::RunTool(args);
    // A failed run is only reported, since QVERIFY returns no value and can't be used in a
    // function that returns a QString. The warning then explains the mismatch that the caller
    // sees.
    if (run.exitCode != 0)
        qWarning() << "tallymere-cli failed:" << QString::fromStdString(run.err);
    return QString::fromStdString(run.out);
}

// The individuals of a strengths CSV sorted by its mean column, largest
// first, equal means by number.
std::vector<int> OrderByCsvMeans(const QString& csv)
{
    // Skipping empty parts drops the piece after the last line end, and the first line left is the
    // header. Below, field 0 is the individual's number and field 2 the mean.
    QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeFirst();
    std::vector<std::pair<double, int>> means;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char(','));
        means.emplace_back(cells[2].toDouble(), cells[0].toInt());
    }
    // std::sort may put equal elements in either order, so the number has to decide ties: means of
    // 1, 2 and 1 give the order 2, 1, 3.
    std::sort(means.begin(), means.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<int> order;
    for (const auto& [mean, individual] : means)
        order.push_back(individual);
    return order;
}

// `n` individuals whose draws are normal around spread-out centres.
std::vector<IndividualStrength> RandomStrengths(int n, int draws)
{
    // A fixed seed repeats the same draws on each run with the same standard library.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(n));
    // The centres run from -0.3 to 0.3 in steps of 0.1 and repeat after seven individuals: k = 9
    // gives 0.1 * 2 - 0.3 = -0.1.
    for (int k = 0; k < n; ++k)
        for (int s = 0; s < draws; ++s)
            columns[static_cast<std::size_t>(k)].push_back(0.1 * (k % 7) - 0.3 + noise(random));
    SampleStore store;
    // The store is filled by hand instead of by the reader, so the counts below must agree with
    // the columns: n of them, each with the same number of draws.
    store.columns = SampleColumns(columns);
    store.ColumnsRead = n;
    store.SamplesPerColumn = draws;
    store.DataLoaded = true;
    return ComputeStrengths(store, *Analyze(store, {}));
}

} // namespace

// Checks the Strengths window against the output of the command line tool, so that both programs
// have to give the same figures in the same text form. Some tests go through the main window,
// where loading, analysing and the Strengths command decide what the window shows and whether its
// title is marked older. Others build a StrengthsWindow directly and hand it strengths, which
// gives them full control of labels, ties and the number of rows. Copy, Save and Print are read
// back from the clipboard, the files and a PDF, with FakeDialogs standing in for the user's
// choices.
class StrengthsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheLatestAnalysisAndFollowsTheNext()
    {
        uitest::Program program;
        TForm1& window = *program.window;
        QVERIFY(window.ResultsMenu->actions().contains(window.Strengths1));
        QVERIFY(window.CommandsToolBar->actions().contains(window.Strengths1));
        QVERIFY(!window.Strengths1->isEnabled());
        // The handler is called directly, past the disabled action, so it must itself cope with
        // having no analysis.
        window.Strengths1Click(); // before any analysis: nothing
        QCOMPARE(window.Windows().Latest<StrengthsWindow>(), nullptr);

        program.Load(kFocalFile);
        window.Analyze1->trigger();
        QVERIFY(window.Strengths1->isEnabled());
        window.Strengths1->trigger();
        StrengthsWindow* strengths = window.Windows().Latest<StrengthsWindow>();
        QVERIFY(strengths != nullptr);
        QCOMPARE(window.MdiArea->currentSubWindow()->widget(), strengths);
        QCOMPARE(strengths->windowTitle(),
                 QStringLiteral("Strengths \u2014 focal_orderings.coda, 3 individuals"));
        // The texts are compared whole, so a change to the digits, columns or line ends of one
        // program has to be made in the other too.
        QCOMPARE(QString::fromStdString(strengths->Csv()), CliCsv(kFocalFile));

        // A second analysis, under the focal model: the same window follows.
        SetFocalModel(program.records.Settings, true);
        SetFocalIndividual(program.records.Settings, 2);
        // Strengths is not asked for again: the open window has to take up the new analysis by
        // itself. The focal individual joins the three of the file, which makes four in the title.
        window.Analyze1->trigger();
        QCOMPARE(window.Windows().Latest<StrengthsWindow>(), strengths);
        QCOMPARE(strengths->windowTitle(),
                 QStringLiteral("Strengths \u2014 focal_orderings.coda, 4 individuals"));
        QCOMPARE(QString::fromStdString(strengths->Csv()), CliCsv(kFocalFile, 2));
        // Rows() is in order of number, so index 1 is individual 2. The drawing order is kept
        // apart, in RowOrder().
        QVERIFY(strengths->Rows()[1].focal);

        // Other data loaded: the window keeps its analysis, marked older;
        // asking again brings the same window forward, still on its draws.
        program.Load(kThreeFile);
        QVERIFY(strengths->windowTitle().endsWith(QStringLiteral(" [older data]")));
        window.Strengths1->trigger();
        QCOMPARE(program.ChildrenOfKind<StrengthsWindow>().size(), 1);
        QCOMPARE(window.MdiArea->currentSubWindow()->widget(), strengths);
        QCOMPARE(QString::fromStdString(strengths->Csv()), CliCsv(kFocalFile, 2));

        // Its next analysis is of the new data.
        SetFocalModel(program.records.Settings, false);
        // The focal model was turned off first, so that the tool's run without --focal is the
        // matching one.
        window.Analyze1->trigger();
        QCOMPARE(strengths->windowTitle(),
                 QStringLiteral("Strengths \u2014 three.coda, 3 individuals"));
        QCOMPARE(QString::fromStdString(strengths->Csv()), CliCsv(kThreeFile));
        QVERIFY(program.dialogs.errors.isEmpty());
    }

    // A window opened after a later load (before its analysis) shows the
    // analysed draws, not the loaded ones.
    void openedAfterALoadShowsTheAnalysedDraws()
    {
        uitest::Program program;
        program.Load(kFocalFile);
        program.window->Analyze1->trigger();
        program.Load(kThreeFile);
        program.window->Strengths1->trigger();
        StrengthsWindow* strengths = program.window->Windows().Latest<StrengthsWindow>();
        QVERIFY(strengths != nullptr);
        // Both fixtures have three individuals, so a count could not tell which draws are shown;
        // the CSV can.
        QCOMPARE(QString::fromStdString(strengths->Csv()), CliCsv(kFocalFile));
    }

    void rowsAreDrawnStrongestFirstWithTheFocalIndividualMarked()
    {
        FakeDialogs dialogs;
        const SampleStore store = ReadCodaFile(kFocalFile.toStdString());
        AnalysisSettings settings;
        settings.focal = 2;
        const auto result = Analyze(store, settings);
        StrengthsWindow window(dialogs, {});
        // The fourth label is left empty on purpose, to bring out the number shown in place of a
        // missing name.
        window.SetStrengths(ComputeStrengths(store, *result), {"a", "b", "c", ""});
        QCOMPARE(window.RowOrder(), OrderByCsvMeans(CliCsv(kFocalFile, 2)));
        const IntervalRowsChart& plot = *window.Plot;
        for (int row = 0; row < 4; ++row) {
            // RowOrder() gives an individual's number for each row from the top, while the plot's
            // Rows() are already in drawing order; the loop checks that the two agree.
            const int individual = window.RowOrder()[static_cast<std::size_t>(row)];
            const QString label = plot.Rows()[static_cast<std::size_t>(row)].label;
            QCOMPARE(label.endsWith(QStringLiteral("(focal, fixed at 0)")), individual == 2);
            if (individual == 4)
                QVERIFY(label.startsWith(QStringLiteral("#4"))); // no label: its number
        }

        // The tip of a row gives its exact figures.
        const int top = window.RowOrder().front();
        // Numbers count from 1 and Rows() from 0, hence top - 1.
        const IndividualStrength& strongest = window.Rows()[static_cast<std::size_t>(top - 1)];
        // The window is made larger than the chart and waited for, so that the plot has its final
        // size before points are converted between widget and chart.
        window.resize(plot.ChartSize() + QSize(60, 80));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The plot's widget point of a chart point: the fit's scale and offset.
        const QPointF origin = plot.ChartPoint(QPoint(0, 0));
        // ChartPoint goes from widget to chart, and the tip needs the way back: (chart - origin) /
        // perPixel. With an origin of -10 and 2 chart units per pixel, chart x 90 lies at widget x
        // (90 + 10) / 2 = 50. The one scale serves x and y alike.
        const double perPixel = (plot.ChartPoint(QPoint(100, 0)).x() - origin.x()) / 100.0;
        const QPointF chartPoint(plot.XOf(strongest.q50), plot.RowCentre(0));
        const QString tip = plot.ToolTipAt(((chartPoint - origin) / perPixel).toPoint());
        QVERIFY2(tip.contains(QStringLiteral("individual %1").arg(top)), qPrintable(tip));
        // The comma after the number closes it: a looked-for mean of 0.5 would otherwise also be
        // found in 0.51.
        QVERIFY2(tip.contains(QStringLiteral("mean %1,")
                                  .arg(QString::fromStdString(ShortestText(strongest.mean)))),
                 qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("95%: %1 to %2")
                                  .arg(QString::fromStdString(ShortestText(strongest.q2_5)),
                                       QString::fromStdString(ShortestText(strongest.q97_5)))),
                 qPrintable(tip));
        // A point in the corner lies on no row and must give an empty tip, not that of the nearest
        // row.
        QVERIFY(plot.ToolTipAt(QPoint(1, 1)).isEmpty());

        // Equal means go by number.
        std::vector<IndividualStrength> tied(3);
        // The means are 1, 2 and 1: individual 2 leads, and 1 and 3 tie. The same window is given
        // the new strengths, so its old order must be replaced too.
        for (int k = 0; k < 3; ++k) {
            tied[static_cast<std::size_t>(k)].individual = k + 1;
            tied[static_cast<std::size_t>(k)].mean = k == 1 ? 2.0 : 1.0;
        }
        window.SetStrengths(tied, {});
        QCOMPARE(window.RowOrder(), (std::vector<int>{2, 1, 3}));
    }

    void copyPutsTheFullPrecisionTableOnTheClipboard()
    {
        uitest::Program program;
        program.Show();
        program.Load(kFocalFile);
        SetFocalModel(program.records.Settings, true);
        SetFocalIndividual(program.records.Settings, 2);
        program.window->Analyze1->trigger();
        program.window->Strengths1->trigger();
        StrengthsWindow& window = *program.window->Windows().Latest<StrengthsWindow>();
        const QString expected = WithTabs(CliCsv(kFocalFile, 2));

        // Emptied first, so that text left by an earlier copy can't pass for this one.
        QApplication::clipboard()->clear();
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(), expected);

        // Ctrl+C in the window copies the table, even while the main
        // window's Copy command (which copies selected text) is enabled.
        QApplication::clipboard()->clear();
        // With both commands enabled, two could claim Ctrl+C, and Qt runs neither of two shortcuts
        // it finds ambiguous. The window therefore has to settle the key for itself.
        program.window->EditCopy1->setEnabled(true);
        program.window->MdiArea->setActiveSubWindow(
            qobject_cast<QMdiSubWindow*>(window.parentWidget()));
        // The key must start from inside the window, and the focus may arrive only after some
        // events, hence the wait before it is pressed.
        window.Plot->setFocus();
        QTRY_VERIFY(window.Plot->hasFocus());
        QTest::keyClick(window.Plot, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void saveWritesTheCsvOrTheDrawing()
    {
        QTemporaryDir folder;
        FakeDialogs dialogs;
        const SampleStore store = ReadCodaFile(kFocalFile.toStdString());
        AnalysisSettings settings;
        settings.focal = 2;
        StrengthsWindow window(dialogs, {});
        window.SetStrengths(ComputeStrengths(store, *Analyze(store, settings)),
                            {"a", "b", "c", "d"});

        // The name has no extension: the chosen CSV filter has to supply it, and the file is then
        // looked for as strengths.csv.
        dialogs.fileToSave = folder.filePath(QStringLiteral("strengths"));
        dialogs.filterToChoose = QStringLiteral("CSV table (*.csv)");
        window.SaveButton->click();
        QCOMPARE(QString::fromUtf8(ReadAll(folder.filePath(QStringLiteral("strengths.csv")))),
                 CliCsv(kFocalFile, 2));

        // With no filter chosen, the extension of the name decides the format: first png, then
        // svg.
        dialogs.filterToChoose.clear();
        dialogs.fileToSave = folder.filePath(QStringLiteral("plot.png"));
        window.SaveButton->click();
        const QImage image(dialogs.fileToSave);
        // The window was never shown, so the image must take its size from the chart and not from
        // the screen.
        QCOMPARE(image.size(), window.Plot->ChartSize());
        // The median's dot of the top row is drawn in the plot's colour.
        const IntervalRowsChart& plot = *window.Plot;
        const int top = window.RowOrder().front();
        const double median = window.Rows()[static_cast<std::size_t>(top - 1)].q50;
        // The image has one pixel for each chart unit, as the size check showed, so XOf and
        // RowCentre can be used as pixel positions without conversion.
        QCOMPARE(QColor(image.pixel(static_cast<int>(plot.XOf(median)), plot.RowCentre(0))),
                 StrengthMarkColour());

        dialogs.fileToSave = folder.filePath(QStringLiteral("plot.svg"));
        window.SaveButton->click();
        const QByteArray svg = ReadAll(dialogs.fileToSave);
        QVERIFY(svg.contains("<svg"));
        // Looking for the words also makes sure that the drawing keeps its text as text, not as
        // outlines.
        QVERIFY(svg.contains("Posterior strength over 25 samples"));
        QVERIFY(svg.contains("(focal, fixed at 0)"));
        QVERIFY(dialogs.errors.isEmpty());
    }

    void printPutsThePlotOnOnePage()
    {
        QTemporaryDir folder;
        FakeDialogs dialogs;
        StrengthsWindow window(dialogs, {});
        // Thirty-five rows make a tall chart, which has to be fitted to the page and not run on to
        // a second.
        window.SetStrengths(RandomStrengths(35, 200), {});
        const QString pdf = folder.filePath(QStringLiteral("plot.pdf"));
        dialogs.choosePrinter = PrintToPdf(pdf);
        window.PrintButton->click();
        QVERIFY(dialogs.errors.isEmpty());
        const QString text = PdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Posterior strength over 200 samples")),
                 qPrintable(text.left(300)));
        // The extracted text has one form feed for each page, so a plot that ran over would give
        // two.
        QCOMPARE(text.count(QLatin1Char('\f')), 1); // one page
    }

    // At 800x600 the buttons keep their full size, and the plot of many
    // individuals scrolls rather than shrinking its text.
    void usableAtEightHundredBySixHundred()
    {
        uitest::Program program;
        program.window->resize(800, 600);
        program.Show();
        program.Load(kFocalFile);
        program.window->Analyze1->trigger();
        program.window->Strengths1->trigger();
        StrengthsWindow& window = *program.window->Windows().Latest<StrengthsWindow>();
        // The strengths are handed straight to the window, past the analysis, as the fixture has
        // too few individuals to need scrolling.
        window.SetStrengths(RandomStrengths(35, 200), {});
        auto* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget());
        QVERIFY(frame != nullptr);
        // A subwindow's geometry is relative to the viewport of the MDI area, so the viewport's
        // own rectangle is the one to compare it with.
        const QRect area = program.window->MdiArea->viewport()->rect();
        QVERIFY2(area.contains(frame->geometry()), "the window opens inside the visible area");
        // Pending layout events are worked off first, or the sizes read below could be those from
        // before the new rows.
        QApplication::processEvents();
        for (QPushButton* button : {window.CopyButton, window.PrintButton, window.SaveButton}) {
            QVERIFY(button->isVisible());
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        QVERIFY(!window.CopyButton->geometry().intersects(window.PrintButton->geometry()));
        QVERIFY(!window.PrintButton->geometry().intersects(window.SaveButton->geometry()));
        QVERIFY(window.PlotArea->viewport()->height() > 100);
        // A maximum above 0 means that the plot is taller than the space it is seen through.
        QVERIFY(window.PlotArea->verticalScrollBar()->maximum() > 0);
        // The plot keeps the chart's full height, which shows that the rows were not squeezed to
        // fit.
        QCOMPARE(window.Plot->size().height(), window.Plot->ChartSize().height());
    }
};

QTEST_MAIN(StrengthsWindowTest)
#include "StrengthsWindowTest.moc"
