// The "Hierarchy" window: on its own, the numbers it shows against
// tallymere-cli, Copy, Save and Print, the link choice, and Cancel during
// its long work; through the main window, what it is shown of a load and
// of a fit.

#include "windows/HierarchyWindow.h"

#include "CliRunner.h"
#include "ContestTables.h"
#include "FitFixtures.h"
#include "UiTestSupport.h"
#include "charts/HierarchyCharts.h"
#include "charts/ShapeChart.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "shell/BackgroundTask.h"
#include "shell/Coda1.h"
#include "workspace/Loading.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <random>

using namespace tallymere;
using namespace std::chrono_literals;

namespace
{

using namespace uitest;

// The fixture macro must expand to a string literal, because the path is built by joining adjacent
// literals at compile time.
const std::string kIndex = TALLYMERE_CLI_FIXTURES "/chains/CODAindex.txt";
const std::string kContests = TALLYMERE_CLI_FIXTURES "/contests.csv";
// These must match the order of the pages in the window's Tabs, since the tests pass them to
// setCurrentIndex. They also number the saved chart files, so chart1.svg is the posterior's.
constexpr int kMeasuresTab = 0;
constexpr int kPosteriorTab = 1;
constexpr int kPlotTab = 2;
constexpr int kShapeTab = 3;

// Five individuals, as many as the chains fixture's draws: a cycle of three
// above two, so that three orders share the least I and SI (each rotation
// of the cycle).
constexpr const char* kCycleRows = "winner,loser,count\n"
                                   "Ash,Birch,2\nBirch,Cedar,2\nCedar,Ash,2\n"
                                   "Ash,Dogwood,1\nBirch,Dogwood,1\nCedar,Dogwood,1\n"
                                   "Dogwood,Elm,1\n";

// The draws of the chains fixture (three chains of four columns) with
// individual 2 at 0, and, when asked, the contest table of contests.csv.
HierarchySubject Subject(bool withContests, LinkChoice link = {})
{
    const Outcome<WorkspacePtr> loaded = LoadWorkspace({kIndex}, {});
    // Focal 2 and the labels Ash and Birch have to agree with the arguments SteepnessCli passes.
    // The tests compare the two CSVs as whole text, so a difference in either place breaks them.
    HierarchySubject subject = HierarchySubjectOf(
        *loaded.value,
        AnalysisSettings{2, {"Ash", "Birch", "c", "d", "e"}, {"Ash", "Birch", "c", "d", "e"}});
    subject.description = QStringLiteral("the chains fixture");
    subject.link = link;
    if (withContests)
        subject.contests = std::make_shared<const ContestTable>(ReadContestTableFile(kContests));
    return subject;
}

// Runs the command-line tool and returns its standard output, the reference that the window's CSV
// is compared with.
std::string Cli(std::vector<std::string> args)
{
    const test::CliRun run = test::RunTool(std::move(args));
    // A failed run is logged with the tool's error text and its output is still returned. The test
    // goes on, and the log explains the mismatch its comparison then reports.
    if (run.exitCode != 0)
        qWarning() << "tallymere-cli failed:" << QString::fromStdString(run.err);
    return run.out;
}

// The lines of `text`.
QStringList LinesOf(const std::string& text)
{
    // Empty parts are dropped so that the newline ending the last line doesn't count as one more
    // line. Callers rely on this when they compare the size with a number of rows.
    return QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A table of contests written to a file of `folder`, and the subject of the
// chains fixture's draws with it as their contests.
std::string WriteTable(const QTemporaryDir& folder, const char* rows)
{
    // The name is fixed, so a folder holds one table at a time and a second call replaces the
    // first. The folder belongs to the caller and must outlive each use of the returned path.
    const QString path = folder.filePath(QStringLiteral("table.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rows) < 0)
        qWarning() << "cannot write" << path;
    // The file is closed, and its text flushed, when `file` goes out of scope on return. Callers
    // can therefore read the path at once.
    return path.toStdString();
}

HierarchySubject SubjectWith(ContestTable table)
{
    // Starts from the subject without contests and puts the given table in its place, so the
    // draws, names and description stay those of the fixture.
    HierarchySubject subject = Subject(false);
    subject.contests = std::make_shared<const ContestTable>(std::move(table));
    return subject;
}

// Sixty individuals with random wins each way: no proof within a fraction
// of a second.
ContestTable HardTable()
{
    // The fixed seed gives the same table on each run with one standard library. The
    // distribution's algorithm may differ between libraries, so tests should rely on the search
    // being hard, not on particular costs.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> wins(0, 2);
    std::vector<std::vector<std::int64_t>> rows(60, std::vector<std::int64_t>(60, 0));
    // The diagonal keeps its zero, as no individual meets itself. Each ordered pair gets its own 0
    // to 2 wins, so i over j and j over i are drawn independently.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (i != j)
                rows[i][j] = wins(random);
    return testing_support::TableOfWins(rows);
}

// What a shape's figure shows, as text, beside the CSV's cell.
QString ShapeCellText(const std::optional<double>& value)
{
    // A missing value becomes NA and a present one goes through ShortestText, so that the result
    // can be compared with a CSV cell character by character.
    return value ? QString::fromStdString(ShortestText(*value)) : QStringLiteral("NA");
}

// The steepness CSV for the same focal individual and names as Subject. An empty `link` leaves the
// option out, so the tool applies its own default.
std::string SteepnessCli(const std::string& link)
{
    std::vector<std::string> args{"steepness", kIndex,      "--focal",  "2",
                                  "--labels",  "Ash,Birch", "--format", "csv"};
    if (!link.empty()) {
        args.push_back("--link");
        args.push_back(link);
    }
    return Cli(args);
}

// A window over its own main window (for the progress bar and Cancel).
struct Harness {
    // The order of these members matters: the task is built on the host, and the window on the
    // dialogs and the task, so each must exist before the next.
    QMainWindow host;
    BackgroundTask task{host};
    FakeDialogs dialogs;
    // A QPointer turns null when the window is destroyed, which lets a test see that a closed
    // window is really gone. It doesn't own the window, hence the delete in the destructor.
    QPointer<HierarchyWindow> window = new HierarchyWindow(dialogs, task);

    // With no delay the progress panel appears as soon as work starts, so a timer firing shortly
    // afterwards can check that it is visible.
    Harness() { task.SetShowDelay(0ms); }
    // The window goes first, while the task and dialogs it uses are still alive. If it has already
    // been destroyed by closing, the pointer is null and the delete does nothing.
    ~Harness() { delete window.data(); }
};

} // namespace

class HierarchyWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Compares the window with the tool as whole CSV text, then checks that the charts hold the
    // same numbers as the model behind that text.
    void showsTheNumbersTheCommandLinePrints()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(Subject(true)));
        QCOMPARE(window.windowTitle(), QStringLiteral("Hierarchy: the chains fixture"));

        // The Bayesian steepness, under the default link and then the user's.
        window.Tabs->setCurrentIndex(kPosteriorTab);
        // CurrentCsv gives the table of the tab in front, so the tab has to be selected before
        // each comparison.
        QCOMPARE(window.CurrentCsv(), SteepnessCli(""));
        QVERIFY(window.LinkBox->isEnabled());
        QCOMPARE(window.LinkNote->text(), QStringLiteral("(the default for draws not from a fit)"));
        window.LinkBox->setCurrentIndex(1);
        // Qt emits activated only when a user picks an entry, not on setCurrentIndex. It is
        // emitted by hand to take the path of a real choice.
        emit window.LinkBox->activated(1);
        QCOMPARE(window.Steepness().link, LinkFunction::Probit);
        QCOMPARE(window.CurrentCsv(), SteepnessCli("probit"));
        QCOMPARE(window.LinkNote->text(), QStringLiteral("(chosen)"));

        // What the charts draw is the model's summary.
        const BayesianSteepness& steepness = window.Steepness();
        const HistogramContent& posterior = window.PosteriorChart->Content();
        QCOMPARE(posterior.mean, steepness.steepness.mean);
        QCOMPARE(posterior.low, steepness.steepness.low);
        QCOMPARE(posterior.high, steepness.steepness.high);
        // The bin counts must add up to all 63 draws, which shows that no draw fell outside the
        // histogram's range or was counted twice.
        std::int64_t drawn = 0;
        for (const std::int64_t count : posterior.histogram.counts)
            drawn += count;
        QCOMPARE(drawn, std::int64_t{63});
        QVERIFY(posterior.notes.front().contains(
            QString::fromStdString(FixedText(steepness.steepness.mean, 0, 4))));
        const SteepnessPlotContent& plot = window.PlotChart->Content();
        QCOMPARE(plot.labels.size(), 5);
        for (int r = 0; r < 5; ++r) {
            // The plot runs in rank order, while the model's means are stored by individual. The
            // individuals are numbered from 1, hence the subtraction below: if place r holds
            // individual 2, its mean is at index 1.
            const int individual =
                SteepnessPlotOf(steepness).individuals[static_cast<std::size_t>(r)];
            QCOMPARE(plot.mean[static_cast<std::size_t>(r)],
                     steepness.individuals[static_cast<std::size_t>(individual - 1)].mean);
        }
        // The line falls from the top rank to the lowest, so it has the steepness with its sign
        // turned: a mean of 0.6 is drawn with a slope of -0.6.
        QCOMPARE(plot.slope, -steepness.steepness.mean);

        // The classic measures with the randomizations and seed shown.
        window.Tabs->setCurrentIndex(kMeasuresTab);
        // The count and seed must equal those given to the tool below, as the p-values depend on
        // both.
        window.RandomizationsBox->setValue(2000);
        window.SeedEdit->setText(QStringLiteral("3"));
        window.RunTestsButton->click();
        QCOMPARE(window.CurrentCsv(), Cli({"hierarchy", kContests, "--format", "csv",
                                                   "--seed", "3", "--randomizations", "2000"}));
        const TableChartContent& table = window.MeasuresChart->Content();
        // The checks below address cells by position: column 0 is the measure's name, column 1 its
        // value and column 3 its p-value. Adding or moving a row means changing these indexes.
        QCOMPARE(table.rows.size(), std::size_t{8});
        QCOMPARE(table.rows[7][0], QStringLiteral("directional consistency (DCI)"));
        QCOMPARE(table.rows[7][1], QString::fromStdString(FixedText(*window.Dci(), 0, 4)));
        QCOMPARE(table.rows[1][0], QStringLiteral("steepness (Dij)"));
        QCOMPARE(table.rows[1][3],
                 QString::fromStdString(FixedText(*window.Measures()->steepness.dij.pValue, 0, 4)));
        QVERIFY(table.notes.last().contains(QStringLiteral("2000 randomizations, seed 3")));
        QVERIFY(h.dialogs.errors.isEmpty());
    }

    // As the report shows it: a p-value none of the R randomizations
    // reached reads "< 1/R"; one they reached stays rounded.
    void aPValueNoRandomizationReachedReadsBelowOneInR()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("linear.csv"));
        {
            // The block closes the stream, so the whole table is on disk before it is read back
            // below.
            std::ofstream table(path.toStdString());
            table << "winner,loser,count\n"; // a strict order, ten to nil in every pair
            const char* names[] = {"Ash", "Birch", "c", "d", "e"};
            // Starting j at i + 1 writes each pair once, with the earlier name as winner: 10 pairs
            // for five individuals, and no upset among them.
            for (int i = 0; i < 5; ++i)
                for (int j = i + 1; j < 5; ++j)
                    table << names[i] << ',' << names[j] << ",10\n";
        }
        HierarchySubject subject = Subject(false);
        subject.contests =
            std::make_shared<const ContestTable>(ReadContestTableFile(path.toStdString()));
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(subject));
        window.RandomizationsBox->setValue(200);
        window.SeedEdit->setText(QStringLiteral("1"));
        QVERIFY(window.RunTests());
        const HierarchyMeasures& measures = *window.Measures();
        // The model keeps the plain zero; only the table turns it into a bound. With 200
        // randomizations that bound is 1/200, shown as "< 0.005".
        QCOMPARE(measures.steepness.dij.pValue, std::optional<double>(0.0));
        // Guards the comparison with a rounded number below, which would fail for a zero. With
        // five individuals a linear result is not rare by chance: if ten pairs are each decided at
        // random, 120 of the 1024 outcomes are linear.
        QVERIFY(measures.linearityP.value_or(0.0) > 0.0);
        const TableChartContent& table = window.MeasuresChart->Content();
        QCOMPARE(table.rows[1][3], QStringLiteral("< 0.005"));
        QCOMPARE(table.rows[3][3],
                 QString::fromStdString(FixedText(*measures.linearityP, 0, 4)));
    }

    void showsTheCommandLinesIsiOrdersOneByOne()
    {
        QTemporaryDir folder;
        const std::string path = WriteTable(folder, kCycleRows);
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(SubjectWith(ReadContestTableFile(path))));
        window.Tabs->setCurrentIndex(kMeasuresTab);
        // Without randomizations the result doesn't hang on a seed, so none needs to be set here
        // or passed to the tool.
        window.RandomizationsBox->setValue(0);
        QVERIFY(window.RunTests());
        const std::string csv =
            Cli({"hierarchy", path, "--format", "csv", "--randomizations", "0"});
        QCOMPARE(window.CurrentCsv(), csv);
        QVERIFY(csv.find("\nisi_optimal_orders,3,") != std::string::npos);
        QVERIFY(csv.find("\nisi_inconsistencies,1,") != std::string::npos);
        // In the order Ash, Birch, Cedar, Dogwood, Elm the one upset is Cedar over Ash. They stand
        // two ranks apart, which gives I = 1 and SI = 2. The other two rotations of the cycle cost
        // the same.
        QCOMPARE(window.IsiSummary->text(), QStringLiteral("I = 1, SI = 2: proven optimal"));
        QCOMPARE(window.IsiCount->text(), QStringLiteral("one of 3 optimal orders"));

        // The chooser walks every order the command line lists, in its order.
        const QStringList orders = LinesOf(Cli({"hierarchy", path, "--isi-orders"}));
        QCOMPARE(orders.size(), 3);
        QVERIFY(window.IsiChooser->isEnabled());
        QCOMPARE(window.IsiChooser->maximum(), 3);
        // The chooser counts from 1 and the list from 0, so position k is compared with line k -
        // 1.
        for (int k = 1; k <= 3; ++k) {
            window.IsiChooser->setValue(k);
            QCOMPARE(window.IsiOrderText->text(), orders[k - 1]);
        }
        // Stepping back to the first order checks that the text follows the chooser in both
        // directions.
        window.IsiChooser->setValue(1);
        QCOMPARE(window.IsiOrderText->text(), orders[0]);

        // Copy holds the same rows, tab-separated.
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(), WithTabs(QString::fromStdString(csv)));
        QVERIFY(h.dialogs.errors.isEmpty());
    }

    void theShapeIsTheCommandLinesAndSavesAsItsCsv()
    {
        QTemporaryDir folder;
        const std::string path = WriteTable(folder, kCycleRows);
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(SubjectWith(ReadContestTableFile(path))));
        window.Tabs->setCurrentIndex(kShapeTab);
        const std::string csv = Cli({"shape", kIndex, "--focal", "2", "--contests", path});
        QCOMPARE(window.CurrentCsv(), csv);

        // The chart draws each figure of the CSV, rank difference by rank difference.
        const QStringList lines = LinesOf(csv);
        // A reference into the chart's content, used only before the link is changed below, as
        // that redraws the shape.
        const std::vector<ShapePoint>& points = window.ShapeView->Content().points;
        // The CSV has a heading line and the chart has none, hence one line fewer here and the k +
        // 1 in the loop.
        QCOMPARE(static_cast<qsizetype>(points.size()), lines.size() - 1);
        bool observedAny = false;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const ShapePoint& p = points[k];
            // The cells stand in the column order of the CSV; joined with commas they must equal
            // the whole line.
            const QStringList shown{QString::number(p.rankDifference), ShapeCellText(p.mean),
                                    ShapeCellText(p.q025),          ShapeCellText(p.q25),
                                    ShapeCellText(p.q75),           ShapeCellText(p.q975),
                                    ShapeCellText(p.observed.share)};
            QCOMPARE(shown.join(QLatin1Char(',')), lines[static_cast<qsizetype>(k) + 1]);
            // These are optionals: an empty one sorts below any number and equals another empty
            // one. A row whose quantiles are all NA therefore passes too.
            QVERIFY(p.q025 <= p.q25 && p.q25 <= p.q75 && p.q75 <= p.q975);
            observedAny = observedAny || p.observed.share.has_value();
        }
        // Without this the loop would also pass if every observed share were NA, and the contests'
        // part of the chart would go unchecked.
        QVERIFY(observedAny);

        // A link chosen redraws the shape under it.
        window.LinkBox->setCurrentIndex(1);
        emit window.LinkBox->activated(1);
        QCOMPARE(window.CurrentCsv(),
                 Cli({"shape", kIndex, "--focal", "2", "--contests", path, "--link", "probit"}));

        // The name has no extension. The chosen filter supplies it, so the file is looked for as
        // shape.csv.
        h.dialogs.fileToSave = folder.filePath(QStringLiteral("shape"));
        h.dialogs.filterToChoose = QStringLiteral("CSV table (*.csv)");
        window.SaveButton->click();
        QCOMPARE(ReadAll(folder.filePath(QStringLiteral("shape.csv"))).toStdString(),
                 window.CurrentCsv());
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(),
                 WithTabs(QString::fromStdString(window.CurrentCsv())));
        QVERIFY(h.dialogs.errors.isEmpty());
    }

    void aSearchOutOfTimeSaysNotProvenAndItsCancelKeepsTheWindow()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        // The limit is set before Open because opening already runs a search, and that search must
        // end unproven.
        window.IsiSecondsBox->setValue(0.2);
        QVERIFY(window.Open(SubjectWith(HardTable())));
        QVERIFY(window.Isi() && !window.Isi()->proven);
        // A copy, not a reference, so that the comparison after the cancelled search is with the
        // old result and not with whatever the window holds by then.
        const IsiOrders before = *window.Isi();
        QCOMPARE(window.IsiSummary->text(),
                 QStringLiteral("I = %1, SI = %2: not proven (no order has I below %3)")
                     .arg(before.cost.inconsistencies)
                     .arg(before.cost.strength)
                     .arg(before.inconsistencyBound));
        QCOMPARE(window.IsiCount->text(), QStringLiteral("the best order found"));
        // Without a proof there is just the best order found, so there is no list of optimal
        // orders to step through.
        QVERIFY(!window.IsiChooser->isEnabled());
        window.Tabs->setCurrentIndex(kMeasuresTab);
        const std::string csv = window.CurrentCsv();
        QVERIFY(csv.find("\nisi_proven,0,") != std::string::npos);
        const QString summary = window.IsiSummary->text();
        const QString order = window.IsiOrderText->text();

        // A search with the default limit, cancelled while it runs.
        window.IsiSecondsBox->setValue(60.0);
        bool disabledWhileRunning = false;
        // FindOrders doesn't return until the search ends, but events are handled meanwhile, so
        // this timer fires inside the call. The locals it captures by reference are still alive
        // then. The buttons' state must be read before the cancel, since they are enabled again
        // afterwards.
        QTimer::singleShot(150ms, [&] {
            disabledWhileRunning = !window.FindOrdersButton->isEnabled() &&
                                   !window.RunTestsButton->isEnabled() &&
                                   h.task.Panel()->isVisibleTo(&h.host);
            h.task.CancelButton()->click();
        });
        QVERIFY(!window.FindOrders());
        QVERIFY(disabledWhileRunning);
        // A cancelled search must leave everything as it was: the stored result, the texts shown
        // and the CSV.
        QCOMPARE(window.Isi()->cost, before.cost);
        QCOMPARE(window.Isi()->orders, before.orders);
        QCOMPARE(window.IsiSummary->text(), summary);
        QCOMPARE(window.IsiOrderText->text(), order);
        QCOMPARE(window.CurrentCsv(), csv);
        QVERIFY(window.FindOrdersButton->isEnabled());
        QVERIFY(h.dialogs.errors.isEmpty());
    }

    void aSearchCancelledOnOpeningLeavesTheRestShown()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        // Armed before Open, because the search runs inside that call and nothing after it could
        // cancel in time.
        QTimer::singleShot(150ms, [&] { h.task.CancelButton()->click(); });
        // Open still succeeds: the cancel ends only the search for orders, and the window opens
        // with its other results.
        QVERIFY(window.Open(SubjectWith(HardTable())));
        QVERIFY(!window.Isi());
        QVERIFY(window.IsiSummary->text().startsWith(QStringLiteral("Search cancelled")));
        QVERIFY(!window.IsiChooser->isEnabled());
        QCOMPARE(window.windowTitle(), QStringLiteral("Hierarchy: the chains fixture"));
        window.Tabs->setCurrentIndex(kMeasuresTab);
        const std::string csv = window.CurrentCsv();
        QVERIFY(csv.find("\ndci,") != std::string::npos);
        // With no search result the isi_ rows are left out of the CSV altogether, while the other
        // measures, such as dci above, are present.
        QCOMPARE(csv.find("isi_"), std::string::npos);
        window.Tabs->setCurrentIndex(kShapeTab);
        QVERIFY(!window.ShapeView->Content().points.empty());
        QVERIFY(window.FindOrdersButton->isEnabled());
    }

    void copyGivesEachTabsTableWithTabs()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(Subject(true)));
        window.SeedEdit->setText(QStringLiteral("8"));
        window.RandomizationsBox->setValue(500);
        // The tests are run first so that the measures table being copied includes p-values.
        QVERIFY(window.RunTests());
        for (const int tab : {kMeasuresTab, kPosteriorTab, kPlotTab, kShapeTab}) {
            window.Tabs->setCurrentIndex(tab);
            window.CopyButton->click();
            QCOMPARE(QApplication::clipboard()->text(),
                     WithTabs(QString::fromStdString(window.CurrentCsv())));
        }
        // The plot tab has no table of its own: it gives the same steepness CSV as the posterior
        // tab.
        window.Tabs->setCurrentIndex(kPlotTab);
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(),
                 WithTabs(QString::fromStdString(SteepnessCli(""))));
    }

    void saveWritesCsvPngAndSvgAndPrintFitsOnePage()
    {
        QTemporaryDir folder;
        Harness h;
        HierarchyWindow& window = *h.window;
        FakeDialogs& dialogs = h.dialogs;
        QVERIFY(window.Open(Subject(true)));
        window.Tabs->setCurrentIndex(kPosteriorTab);

        dialogs.fileToSave = folder.filePath(QStringLiteral("steepness"));
        dialogs.filterToChoose = QStringLiteral("CSV table (*.csv)");
        window.SaveButton->click();
        QCOMPARE(dialogs.offeredFilters.size(), 3);
        QCOMPARE(ReadAll(folder.filePath(QStringLiteral("steepness.csv"))).toStdString(),
                 SteepnessCli(""));

        // With no filter chosen, the extension in the file name decides the format, which the .png
        // and .svg names below rely on.
        dialogs.filterToChoose.clear();
        for (const int tab : {kMeasuresTab, kPosteriorTab, kPlotTab, kShapeTab}) {
            window.Tabs->setCurrentIndex(tab);
            dialogs.fileToSave = folder.filePath(QStringLiteral("chart%1.png").arg(tab));
            window.SaveButton->click();
            const QImage image(dialogs.fileToSave);
            // An image that could not be loaded has size 0 by 0, so this also catches a file that
            // is missing or unreadable.
            QCOMPARE(image.size(), window.CurrentChart().ChartSize());
            dialogs.fileToSave = folder.filePath(QStringLiteral("chart%1.svg").arg(tab));
            window.SaveButton->click();
            const QByteArray svg = ReadAll(dialogs.fileToSave);
            // Finding the title as plain text shows that the SVG keeps its words as text and not
            // as outlines.
            QVERIFY(svg.contains("<svg"));
            QVERIFY(svg.contains("Hierarchy: the chains fixture")); // the title
        }
        QVERIFY(ReadAll(folder.filePath(QStringLiteral("chart1.svg")))
                    .contains("Posterior of the steepness over 63 draws in 3 chains"));

        window.Tabs->setCurrentIndex(kPlotTab);
        const QString pdf = folder.filePath(QStringLiteral("plot.pdf"));
        dialogs.choosePrinter = PrintToPdf(pdf);
        window.PrintButton->click();
        const QString text = PdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Summed winning probability")), qPrintable(text));
        // The extracted text has one form feed for each page, so a count of 1 means that the chart
        // fitted on a single page.
        QCOMPARE(text.count(QLatin1Char('\f')), 1);

        // The folder "missing" is never created, so the write has to fail. Exactly one error in
        // the list also shows that none of the earlier saves reported one.
        dialogs.fileToSave = folder.filePath(QStringLiteral("missing/chart.png"));
        window.SaveButton->click();
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY(dialogs.errors.front().contains(QStringLiteral("missing/chart.png")));
    }

    void cancelDuringTheRandomizationsKeepsTheWindowUsable()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(Subject(true)));
        const std::optional<HierarchyMeasures> before = window.Measures();
        // On opening the measures are there but without p-values, as the randomizations run only
        // on request.
        QVERIFY(before && !before->steepness.dij.pValue);
        // The largest count allowed keeps the work going well past the 100 ms after which the
        // timer cancels it.
        window.RandomizationsBox->setValue(static_cast<int>(kMaxRandomizations));
        bool disabledWhileRunning = false;
        QTimer::singleShot(100ms, [&] {
            disabledWhileRunning =
                !window.RunTestsButton->isEnabled() && h.task.Panel()->isVisibleTo(&h.host);
            h.task.CancelButton()->click();
        });
        QVERIFY(!window.RunTests());
        QVERIFY(disabledWhileRunning);
        // No p-value may come from a part of the randomizations: after a cancel the measures are
        // as they were on opening.
        QVERIFY(!window.Measures()->steepness.dij.pValue);
        QVERIFY(window.TestsStatus->text().startsWith(QStringLiteral("Cancelled")));

        // Everything works as before: the buttons, and another run.
        QVERIFY(window.RunTestsButton->isEnabled());
        QVERIFY(window.LinkBox->isEnabled());
        window.Tabs->setCurrentIndex(kMeasuresTab);
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(),
                 WithTabs(QString::fromStdString(window.CurrentCsv())));
        // A short run after the cancelled one shows that the task can be started again and that
        // its result is taken over.
        window.RandomizationsBox->setValue(300);
        QVERIFY(window.RunTests());
        QVERIFY(window.Measures()->steepness.dij.pValue);
        QCOMPARE(window.Measures()->randomizations, std::int64_t{300});
        QVERIFY(h.dialogs.errors.isEmpty());
    }

    // The window is reached through h.window throughout and not through a reference, because it is
    // destroyed during the test.
    void closingWhileTheWorkRunsClosesOnceItHasStopped()
    {
        Harness h;
        QVERIFY(h.window->Open(Subject(true)));
        h.window->RandomizationsBox->setValue(static_cast<int>(kMaxRandomizations));
        h.window->show();
        // The close arrives while RunTests is still on the stack, so the window can't be destroyed
        // on the spot. The call must first return, with false.
        QTimer::singleShot(50ms, [&] { h.window->close(); });
        QVERIFY(!h.window->RunTests());
        // QTRY_VERIFY keeps handling events while it waits, which gives the pending destruction a
        // chance to happen.
        QTRY_VERIFY(h.window.isNull());
    }

    void aCancelledLinkChoiceKeepsTheLinkBefore()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(Subject(false)));
        // A subject without contests has no classic measures to show, so their tab is hidden and
        // RunTests below returns false.
        QVERIFY(!window.Tabs->isTabVisible(kMeasuresTab));
        const std::string before = window.CurrentCsv();
        h.task.SetShowDelay(0ms);
        // A timer of zero fires as soon as events are handled, that is, once ChooseLink has
        // started its work and waits for it.
        QTimer::singleShot(0, [&] { h.task.Cancel(); });
        // Puts the box where a user's pick would leave it, without emitting activated. ChooseLink
        // is then called directly so that its result can be checked, and the cancel must set the
        // box back to index 0.
        window.LinkBox->setCurrentIndex(1);
        QVERIFY(!window.ChooseLink(LinkFunction::Probit));
        QCOMPARE(window.CurrentCsv(), before);
        QCOMPARE(window.LinkBox->currentIndex(), 0);
        QVERIFY2(!window.RunTests(), "no contests, no tests");
    }

    void aFitsOwnLinkIsShownAndCannotBeChanged()
    {
        Harness h;
        HierarchyWindow& window = *h.window;
        QVERIFY(window.Open(Subject(false, {LinkFunction::Probit, LinkSource::Fit})));
        window.Tabs->setCurrentIndex(kPlotTab);
        QVERIFY(!window.LinkBox->isEnabled());
        QCOMPARE(window.LinkBox->currentText(), QStringLiteral("probit"));
        QCOMPARE(window.LinkNote->text(), QStringLiteral("(the fit's own)"));
        // The last two columns name the link and where it came from, so a row ends in
        // ",probit,fit".
        QVERIFY(window.CurrentCsv().find(",probit,fit\n") != std::string::npos);
        QVERIFY(window.PlotChart->Content().caption.contains(
            QStringLiteral("probit link (the fit's own)")));
    }

    void aBadSeedIsRefusedWithAMessage()
    {
        Harness h;
        QVERIFY(h.window->Open(Subject(true)));
        // An empty text, a negative number, a number with a letter after it, and 2^64, which is
        // one more than the largest unsigned 64-bit value, 18446744073709551615.
        for (const char* seed : {"", "-1", "12x", "18446744073709551616"}) {
            h.window->SeedEdit->setText(QString::fromLatin1(seed));
            QVERIFY(!h.window->RunTests());
        }
        // One message for each refused seed, and none repeated.
        QCOMPARE(h.dialogs.errors.size(), 4);
        QVERIFY(h.dialogs.errors.front().startsWith(QStringLiteral("The seed must be")));
    }
};

// Through the main window: the one Hierarchy window on the current
// workspace, the classic measures only for a fit, whose link it keeps.
class HierarchyDesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void opensOnALoadAndIsReusedForAFit()
    {
        uitest::Program program;
        program.Show();
        // The action is available only once something has been loaded.
        QVERIFY(!program.window->Hierarchy1->isEnabled());
        program.Load(QString::fromStdString(kIndex));
        QVERIFY(program.window->Hierarchy1->isEnabled());
        program.window->Hierarchy1->trigger();
        HierarchyWindow* window = program.window->Windows().Latest<HierarchyWindow>();
        QVERIFY(window != nullptr);
        QVERIFY(!window->HasContests());
        QCOMPARE(window->SteepnessLinkSource(), LinkSource::Default);
        QCOMPARE(window->windowTitle(), QStringLiteral("Hierarchy: CODAindex.txt"));
        QCOMPARE(window->CurrentCsv(), Cli({"steepness", kIndex, "--format", "csv"}));

        // Stands in for the user's answers in the fit settings dialog, and must be set before the
        // contests are loaded. The probit link chosen here is what the window must show as the
        // fit's own.
        program.dialogs.chooseFitSettings = [](FitSettings& settings) {
            test::QuickFit(settings, std::nullopt, {200, 100, 5});
            settings.link = LinkFunction::Probit;
            return true;
        };
        program.Load(QString::fromStdString(kContests));
        QVERIFY(program.Fit() != nullptr);
        program.window->Hierarchy1->trigger();
        // Comparing the pointers shows that the window was given the new subject, and the count
        // below that no second one was opened beside it.
        QCOMPARE(program.window->Windows().Latest<HierarchyWindow>(), window); // the same window, reused
        QCOMPARE(program.ChildrenOfKind<HierarchyWindow>().size(), 1);
        QVERIFY(window->HasContests());
        QCOMPARE(window->SteepnessLinkSource(), LinkSource::Fit);
        QCOMPARE(window->Steepness().link, LinkFunction::Probit);
        QVERIFY(!window->LinkBox->isEnabled());
        QCOMPARE(window->windowTitle(), QStringLiteral("Hierarchy: the fit of contests.csv"));
        QCOMPARE(window->Steepness().perDraw.size(), std::size_t{400});
        // A fit's shape sets the posterior beside the shares of its own contests.
        const std::vector<ShapePoint>& shape = window->Shape().points;
        // The size is checked first because all_of is true for an empty list.
        QCOMPARE(shape.size(), std::size_t{3});
        QVERIFY(std::all_of(shape.begin(), shape.end(), [](const ShapePoint& p) {
            return p.mean.has_value() && p.observed.contests > 0;
        }));
        window->Tabs->setCurrentIndex(kMeasuresTab);
        window->RandomizationsBox->setValue(0);
        QVERIFY(window->RunTests());
        QCOMPARE(window->CurrentCsv(),
                 Cli({"hierarchy", kContests, "--format", "csv", "--randomizations", "0"}));
        QVERIFY(program.dialogs.errors.isEmpty());
    }
};

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget is created, and the tests create their
    // windows inside qExec.
    QApplication app(argc, argv);
    HierarchyWindowTest window;
    HierarchyDesktopTest desktop;
    // The single | runs both classes even if the first has failures, where || would stop there.
    // The result is zero only if both pass; otherwise it isn't a count, as 1 and 3 failures give
    // 3.
    return QTest::qExec(&window, argc, argv) | QTest::qExec(&desktop, argc, argv);
}
#include "HierarchyWindowTest.moc"
