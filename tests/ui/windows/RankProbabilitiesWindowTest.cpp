// The "Rank Probabilities" window: its colour scale, the order and contents
// of both maps, and Copy, Save and Print checked against tallymere-cli.

#include "windows/RankProbabilitiesWindow.h"

#include "CliRunner.h"
#include "shell/Coda1.h"
#include "windows/TextChild.h"
#include "UiTestSupport.h"
#include "dialogs/UserDialogs.h"
#include "analysis/Analysis.h"
#include "input/CodaReader.h"
#include "input/SampleStore.h"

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
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <charconv>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

using namespace tallymere;

namespace
{

using uitest::FakeDialogs;

const std::string kFile = uitest::Fixture("focal_orderings.coda").toStdString();
const std::vector<std::string> kLabels{"a", "b", "c", "d"};

// focal_orderings.coda under the focal model with individual 2 at 0: 25
// samples, five distinct orderings (see AnalyzeCommandTest.cpp).
RankProbabilities FocalRanks()
{
    const SampleStore store = ReadCodaFile(kFile);
    AnalysisSettings settings;
    settings.focal = 2;
    return ComputeRankProbabilities(*Analyze(store, settings));
}

QString CliOutput(const std::string& command)
{
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        RunCli({"tallymere-cli", command, kFile, "--focal", "2", "--format", "csv"}, out, err, ".");
    if (code != 0)
        qWarning() << "tallymere-cli failed:" << QString::fromStdString(err.str());
    return QString::fromStdString(out.str());
}

QString WithTabs(QString csv)
{
    return csv.replace(QLatin1Char(','), QLatin1Char('\t'));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CIE L*a*b* of an sRGB colour, from the standard formulas (D65 white).
std::array<double, 3> Lab(const QColor& colour)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(colour.redF());
    const double g = linear(colour.greenF());
    const double b = linear(colour.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double DeltaE(const QColor& one, const QColor& other)
{
    const auto a = Lab(one);
    const auto b = Lab(other);
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

std::function<bool(QPrinter&)> PrintToPdf(const QString& path)
{
    return [path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
}

QString Pdftotext(const QString& pdfPath)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// `count` random orderings of `n` individuals, each seen once.
RankProbabilities RandomRanks(int n, int count)
{
    std::mt19937 random(99);
    std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        order[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k + 1);
    std::vector<std::uint8_t> orders;
    for (int d = 0; d < count; ++d) {
        std::shuffle(order.begin(), order.end(), random);
        orders.insert(orders.end(), order.begin(), order.end());
    }
    return ComputeRankProbabilities(n, orders, std::vector<std::int32_t>(count, 1));
}

} // namespace

class RankProbabilitiesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void colourScaleRunsFromWhiteToDarkBlueInEvenSteps()
    {
        QCOMPARE(HeatColour(0.0), QColor(255, 255, 255));
        QCOMPARE(HeatColour(1.0), QColor(8, 48, 107));
        QCOMPARE(HeatColour(-0.5), HeatColour(0.0));
        QCOMPARE(HeatColour(2.0), HeatColour(1.0));
        QVERIFY(HeatColour(std::nan("")) != HeatColour(0.0));
        // Equal steps of probability are equal steps of perceived colour, up
        // to the rounding to 8 bits per channel; lightness falls throughout.
        const double total = DeltaE(HeatColour(0.0), HeatColour(1.0));
        for (int k = 0; k < 10; ++k) {
            const QColor from = HeatColour(k / 10.0);
            const QColor to = HeatColour((k + 1) / 10.0);
            QVERIFY2(std::abs(DeltaE(from, to) - total / 10.0) < 0.6,
                     qPrintable(QStringLiteral("step %1: %2 of %3")
                                    .arg(k)
                                    .arg(DeltaE(from, to))
                                    .arg(total / 10.0)));
            QVERIFY(Lab(to)[0] < Lab(from)[0]);
        }
        QCOMPARE(HeatTextColour(0.1), QColor(Qt::black));
        QCOMPARE(HeatTextColour(0.9), QColor(Qt::white));
    }

    void rowsFollowTheMeanRankOnBothMaps()
    {
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        const RankProbabilities ranks = FocalRanks();
        window.SetTables(ranks, kLabels);
        const std::vector<int>& order = window.RowOrder();
        QCOMPARE(order.size(), std::size_t{4});
        for (std::size_t k = 1; k < order.size(); ++k) {
            const double before = ranks.MeanRank(order[k - 1]);
            const double after = ranks.MeanRank(order[k]);
            QVERIFY(before < after || (before == after && order[k - 1] < order[k]));
        }
        const HeatMapContent& rankMap = window.RankMap->Content();
        const HeatMapContent& pairMap = window.PairMap->Content();
        for (int row = 0; row < 4; ++row) {
            const int i = order[static_cast<std::size_t>(row)];
            const QString label = QString::fromStdString(kLabels[static_cast<std::size_t>(i - 1)]);
            QCOMPARE(rankMap.rowLabels[row], label);
            QCOMPARE(pairMap.rowLabels[row], label);
            QCOMPARE(pairMap.columnLabels[row], label);
            QCOMPARE(rankMap.sideTexts[static_cast<std::size_t>(row)][1],
                     QStringLiteral("%1-%2").arg(ranks.RankLow(i)).arg(ranks.RankHigh(i)));
            for (int r = 1; r <= 4; ++r)
                QCOMPARE(rankMap.values[static_cast<std::size_t>(row * 4 + r - 1)],
                         ranks.RankProbability(i, r));
            for (int column = 0; column < 4; ++column) {
                const int j = order[static_cast<std::size_t>(column)];
                const double value = pairMap.values[static_cast<std::size_t>(row * 4 + column)];
                if (i == j)
                    QVERIFY(std::isnan(value));
                else
                    QCOMPARE(value, ranks.AboveProbability(i, j));
            }
        }
    }

    void hoverShowsTheExactValueAndTheCellItsRoundedValue()
    {
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        const RankProbabilities ranks = FocalRanks();
        window.SetTables(ranks, kLabels);
        const int top = window.RowOrder().front();
        const HeatMapView& map = *window.RankMap;
        const QString tip = map.ToolTipAt(map.CellRect(0, 1).center());
        const double value = ranks.RankProbability(top, 2);
        // "a at rank 2: 0.24 (6 of 25 samples)": the number reads back exactly.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral(": ([-+.e0-9]+) \\((\\d+) of 25 samples\\)$"))
                .match(tip);
        QVERIFY2(match.hasMatch(), qPrintable(tip));
        const std::string number = match.captured(1).toStdString();
        double shown = -1.0;
        std::from_chars(number.data(), number.data() + number.size(), shown);
        QCOMPARE(shown, value);
        QCOMPARE(match.captured(2).toLongLong(), ranks.RankCount(top, 2));
        QCOMPARE(map.CellText(0, 1), QString::number(value, 'f', 2));
        QVERIFY(map.ToolTipAt(QPoint(1, 1)).isEmpty());
        const HeatMapView& pairs = *window.PairMap;
        QVERIFY(pairs.ToolTipAt(pairs.CellRect(0, 0).center()).isEmpty()); // the diagonal
        QVERIFY(pairs.ToolTipAt(pairs.CellRect(0, 1).center()).contains(QStringLiteral(" above ")));
    }

    void copyGivesTheCommandLineTableWithTabs()
    {
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        window.SetTables(FocalRanks(), kLabels);
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(), WithTabs(CliOutput("ranks")));
        window.Tabs->setCurrentIndex(1);
        window.CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(), WithTabs(CliOutput("pairs")));
    }

    void saveWritesTheKindTheUserPicks()
    {
        QTemporaryDir folder;
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        window.SetTables(FocalRanks(), kLabels);

        // CSV chosen by the filter: the suffix is added.
        dialogs.fileToSave = folder.filePath(QStringLiteral("ranks"));
        dialogs.filterToChoose = QStringLiteral("CSV table (*.csv)");
        window.SaveButton->click();
        QCOMPARE(dialogs.offeredFilters.size(), 3);
        QCOMPARE(QString::fromUtf8(ReadAll(folder.filePath(QStringLiteral("ranks.csv")))),
                 CliOutput("ranks"));
        window.Tabs->setCurrentIndex(1);
        dialogs.fileToSave = folder.filePath(QStringLiteral("pairs.csv"));
        dialogs.filterToChoose = QStringLiteral("PNG image (*.png)"); // the name decides
        window.SaveButton->click();
        QCOMPARE(QString::fromUtf8(ReadAll(dialogs.fileToSave)), CliOutput("pairs"));

        // PNG: the map as drawn, cell colours on the scale.
        window.Tabs->setCurrentIndex(0);
        dialogs.fileToSave = folder.filePath(QStringLiteral("map.png"));
        window.SaveButton->click();
        const QImage image(dialogs.fileToSave);
        const HeatMapView& map = *window.RankMap;
        QCOMPARE(image.size(), map.MapSize());
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                const QRect cell = map.CellRect(row, column);
                const double value =
                    map.Content().values[static_cast<std::size_t>(row * 4 + column)];
                QCOMPARE(QColor(image.pixel(cell.topLeft() + QPoint(1, 1))), HeatColour(value));
            }

        // SVG: a drawing holding the caption and labels as text.
        dialogs.fileToSave = folder.filePath(QStringLiteral("map.svg"));
        window.SaveButton->click();
        const QByteArray svg = ReadAll(dialogs.fileToSave);
        QVERIFY(svg.startsWith("<?xml"));
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains("P(individual at rank) over 25 samples"));
        QVERIFY(dialogs.errors.isEmpty());
    }

    void saveCancelledOrRefusedWritesNothingSilentlyOrSaysSo()
    {
        QTemporaryDir folder;
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        window.SetTables(FocalRanks(), kLabels);
        window.SaveButton->click(); // cancelled
        QVERIFY(dialogs.errors.isEmpty());
        QVERIFY(QDir(folder.path()).isEmpty());
        for (const char* name : {"missing/map.csv", "missing/map.png", "missing/map.svg"}) {
            dialogs.fileToSave = folder.filePath(QString::fromLatin1(name));
            window.SaveButton->click();
        }
        QCOMPARE(dialogs.errors.size(), 3);
        QVERIFY(dialogs.errors.front().contains(QStringLiteral("missing/map.csv")));
    }

    void printFitsTheMapOnOnePage()
    {
        QTemporaryDir folder;
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        window.SetTables(RandomRanks(30, 500), {});
        const QString pdf = folder.filePath(QStringLiteral("map.pdf"));
        dialogs.choosePrinter = PrintToPdf(pdf);
        window.Tabs->setCurrentIndex(1);
        window.PrintButton->click();
        QVERIFY(dialogs.errors.isEmpty());
        const QString text = Pdftotext(pdf);
        QVERIFY2(text.contains(QStringLiteral("P(row above column) over 500 samples")),
                 qPrintable(text.left(300)));
        QCOMPARE(text.count(QLatin1Char('\f')), 1); // one page
        dialogs.choosePrinter = [](QPrinter&) { return false; };
        window.PrintButton->click(); // cancelled: nothing happens
        QVERIFY(dialogs.errors.isEmpty());
    }

    void mainWindowCommandOpensTheWindowForTheLatestAnalysis()
    {
        uitest::Program program;
        ProgramRecords& records = program.records;
        FakeDialogs& dialogs = program.dialogs;
        TForm1& window = *program.window;
        QStringList menuBefore;
        for (QAction* item : window.menuBar()->actions())
            menuBefore.append(item->text());
        QVERIFY(!window.RankProbabilities1->isEnabled());
        QVERIFY(window.CommandsToolBar->actions().contains(window.RankProbabilities1));
        window.RankProbabilities1Click(); // before any analysis: nothing
        QCOMPARE(window.Windows().Latest<RankProbabilitiesWindow>(), nullptr);

        program.Load(QString::fromStdString(kFile));
        window.Analyze1->trigger(); // without the focal model first
        SetFocalModel(records.Settings, true);
        SetFocalIndividual(records.Settings, 2);
        window.Analyze1->trigger();
        QVERIFY(window.RankProbabilities1->isEnabled());
        TTextChild* report = window.Windows().Latest<TTextChild>();
        QVERIFY(report != nullptr);
        const int reportLines = report->LineCount();

        window.RankProbabilities1->trigger();
        RankProbabilitiesWindow* maps = window.Windows().Latest<RankProbabilitiesWindow>();
        QVERIFY(maps != nullptr);
        QCOMPARE(window.MdiArea->currentSubWindow()->widget(), maps);
        QCOMPARE(maps->windowTitle(),
                 QStringLiteral("Rank Probabilities \u2014 focal_orderings.coda, 4 individuals"));
        maps->CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(), WithTabs(CliOutput("ranks")));

        QCOMPARE(report->LineCount(), reportLines);
        QStringList menuAfter;
        for (QAction* item : window.menuBar()->actions())
            menuAfter.append(item->text());
        QCOMPARE(menuAfter.mid(0, menuBefore.size()), menuBefore);
        QVERIFY(window.ResultsMenu->actions().contains(window.RankProbabilities1));
        QVERIFY(dialogs.errors.isEmpty());
    }

    void ninetyNineIndividualsScrollAndZoom()
    {
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        window.SetTables(RandomRanks(99, 2000), {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HeatMapView& map = *window.RankMap;
        QCOMPARE(map.Content().rowLabels.size(), 99);
        QCOMPARE(map.Content().rowLabels.front().startsWith(QLatin1Char('#')), true);
        // At the starting size every cell holds its value, so the map
        // scrolls.
        QVERIFY(!map.CellText(0, 0).isEmpty());
        auto* area = qobject_cast<QScrollArea*>(window.Tabs->currentWidget());
        QVERIFY(area != nullptr);
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        const int start = map.CellSize();
        window.ZoomOutButton->click();
        QVERIFY(map.CellSize() < start);
        QCOMPARE(window.PairMap->CellSize(), map.CellSize());
        for (int k = 0; k < 30; ++k)
            window.ZoomOutButton->click();
        QCOMPARE(map.CellSize(), HeatMapView::kMinimumCellSize);
        QVERIFY(map.CellText(0, 0).isEmpty()); // too small for the text
        window.ZoomInButton->click();
        QCOMPARE(map.CellSize(), HeatMapView::kMinimumCellSize + 4);
    }
};

QTEST_MAIN(RankProbabilitiesWindowTest)
#include "RankProbabilitiesWindowTest.moc"
