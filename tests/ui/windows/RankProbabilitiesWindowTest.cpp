// The "Rank Probabilities" window: its colour scale, the order and contents
// of both maps, and Copy, Save and Print checked against tallymere-cli.

#include "windows/RankProbabilitiesWindow.h"

#include "CliRunner.h"
#include "UiTestSupport.h"
#include "analysis/Analysis.h"
#include "dialogs/UserDialogs.h"
#include "input/CodaReader.h"
#include "input/SampleStore.h"
#include "shell/Coda1.h"
#include "windows/TextChild.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

using namespace tallymere;

namespace
{

using namespace uitest;

// Filled in before main runs, so Fixture is called here while no application object exists yet.
const std::string kFile = uitest::Fixture("focal_orderings.coda").toStdString();
// Listed in the order of the individuals, so the label of individual i is at index i - 1.
const std::vector<std::string> kLabels{"a", "b", "c", "d"};

// focal_orderings.coda under the focal model with individual 2 at 0: 25
// samples, five distinct orderings (see AnalyzeCommandTest.cpp).
RankProbabilities FocalRanks()
{
    // The focal individual must stay the same as in CliOutput, which passes "--focal 2". The
    // comparisons with the command line hold because both sides analyse one file under one
    // setting.
    const SampleStore store = ReadCodaFile(kFile);
    AnalysisSettings settings;
    settings.focal = 2;
    return ComputeRankProbabilities(*Analyze(store, settings));
}

// Called with "ranks" or "pairs", one for each map. A failing run is reported with the tool's
// error text, so that the unequal tables in the test can be traced to it.
QString CliOutput(const std::string& command)
{
    const test::CliRun run = test::RunTool({command, kFile, "--focal", "2", "--format", "csv"});
    if (run.exitCode != 0)
        qWarning() << "tallymere-cli failed:" << QString::fromStdString(run.err);
    return QString::fromStdString(run.out);
}

// CIE L*a*b* of an sRGB colour, from the standard formulas (D65 white).
std::array<double, 3> Lab(const QColor& colour)
{
    // The stored channel values are not proportional to light, so this curve is undone before the
    // channels are mixed. White has 1 in each channel, which gives x, y and z of 1 and hence a
    // lightness of 116 - 16 = 100 with no colour.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(colour.redF());
    const double g = linear(colour.greenF());
    const double b = linear(colour.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // Close to zero the cube root is replaced by a straight line. Black gives f(0) = 16 / 116, so
    // its lightness comes out as exactly 16 - 16 = 0.
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// The straight-line distance between the two colours in L*a*b*, where equal distances look roughly
// equally different. Plain RGB distances would not serve to judge whether the scale's steps look
// even.
double DeltaE(const QColor& one, const QColor& other)
{
    const auto a = Lab(one);
    const auto b = Lab(other);
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// `count` random orderings of `n` individuals, each seen once.
RankProbabilities RandomRanks(int n, int count)
{
    // The seed is fixed, so each run of a test works with the same orderings and a failure can be
    // repeated.
    std::mt19937 random(99);
    std::vector<std::uint8_t> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        order[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k + 1);
    // The orderings lie end to end, n entries each, with individuals numbered from one and the
    // best-ranked first. Shuffling the last ordering again, and not a fresh one, still gives a
    // random order. The list of ones says that each was seen once, so the samples total `count`.
    std::vector<std::uint8_t> orders;
    for (int d = 0; d < count; ++d) {
        std::shuffle(order.begin(), order.end(), random);
        orders.insert(orders.end(), order.begin(), order.end());
    }
    return ComputeRankProbabilities(n, orders, std::vector<std::int32_t>(count, 1));
}

// `n` individuals in three samples: the ordering 1..n turned round by 0, 1
// and 2 places, so that each individual sits at three ranks with
// probability 1/3 each: the largest value any cell holds.
RankProbabilities TurnedRanks(int n)
{
    // For n = 4 the orderings are 1 2 3 4, then 2 3 4 1, then 3 4 1 2, so individual 1 stands at
    // ranks 1, 4 and 3. At least three individuals are needed for the three ranks to differ.
    std::vector<std::uint8_t> orders;
    for (int turn = 0; turn < 3; ++turn)
        for (int k = 0; k < n; ++k)
            orders.push_back(static_cast<std::uint8_t>((k + turn) % n + 1));
    return ComputeRankProbabilities(n, orders, std::vector<std::int32_t>(3, 1));
}

// The whole map, painted as the screen paints it.
QImage Rendered(const HeatMapView& map)
{
    // The image starts with undefined pixels and relies on PaintChart to fill the background.
    // Antialiasing is switched on because one test compares this image with a grab of the screen
    // pixel by pixel.
    QImage image(map.MapSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    map.PaintChart(painter);
    painter.end();
    return image;
}

// Ink means a pixel darker than mid-grey, so pale cell colours and faint lines do not count. The
// rectangle has to lie within the image. QRect's bottom and right belong to the rectangle, hence
// the loops include them.
bool HasInk(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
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
        // Values outside 0 to 1 take the colour of the nearer end. A NaN must not look like a
        // zero, because the pair map holds NaN on its diagonal, where no probability exists.
        QCOMPARE(HeatColour(-0.5), HeatColour(0.0));
        QCOMPARE(HeatColour(2.0), HeatColour(1.0));
        QVERIFY(HeatColour(std::nan("")) != HeatColour(0.0));
        // Equal steps of probability are equal steps of perceived colour, up
        // to the rounding to 8 bits per channel; lightness falls throughout.
        const double total = DeltaE(HeatColour(0.0), HeatColour(1.0));
        for (int k = 0; k < 10; ++k) {
            const QColor from = HeatColour(k / 10.0);
            const QColor to = HeatColour((k + 1) / 10.0);
            // Ten steps of a tenth of the total are possible just when the colours lie along a
            // straight line in L*a*b*. A curved path would be longer than the direct distance, and
            // its steps would overshoot.
            QVERIFY2(std::abs(DeltaE(from, to) - total / 10.0) < 0.6,
                     qPrintable(QStringLiteral("step %1: %2 of %3")
                                    .arg(k)
                                    .arg(DeltaE(from, to))
                                    .arg(total / 10.0)));
            QVERIFY(Lab(to)[0] < Lab(from)[0]);
        }
        // The text changes from black to white along the scale, since black would be hard to read
        // on the dark end.
        QCOMPARE(HeatTextColour(0.1), QColor(Qt::black));
        QCOMPARE(HeatTextColour(0.9), QColor(Qt::white));
    }

    // At 77 individuals no probability comes near 1: the scale stretches to
    // the largest one, so its cells take the scale's dark end, and the
    // legend says how far the scale goes.
    void colourScaleSpansTheLargestValueShown()
    {
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        // The empty list leaves the individuals without labels; this test looks at colours and at
        // the legend.
        window.SetTables(TurnedRanks(77), {});
        const HeatMapView& map = *window.RankMap;
        QCOMPARE(map.Scale().top, 1.0 / 3.0);
        const QImage image = Rendered(map);
        // The values are stored row by row with 77 to a row, so an index splits into row and
        // column by division and remainder: 155 is row 2, column 1.
        const auto& values = map.Content().values;
        const auto darkest = std::max_element(values.begin(), values.end()) - values.begin();
        const QRect cell =
            map.CellRect(static_cast<int>(darkest / 77), static_cast<int>(darkest % 77));
        // The pixel is taken one step inside the corner, which avoids both the cell's edge and the
        // number printed in its middle.
        QCOMPARE(QColor(image.pixel(cell.topLeft() + QPoint(1, 1))), QColor(8, 48, 107));
        // A zero stays white.
        const auto zero = std::find(values.begin(), values.end(), 0.0) - values.begin();
        const QRect white = map.CellRect(static_cast<int>(zero / 77), static_cast<int>(zero % 77));
        QCOMPARE(QColor(image.pixel(white.topLeft() + QPoint(1, 1))), QColor(Qt::white));

        QTemporaryDir folder;
        dialogs.fileToSave = folder.filePath(QStringLiteral("map.svg"));
        window.SaveButton->click();
        // The legend gives the end of the stretched scale, a third, rounded to two decimals.
        // Without it a reader could take the darkest blue for a certainty.
        QVERIFY(ReadAll(dialogs.fileToSave).contains("probability (0 to 0.33)"));
    }

    // Whatever the cell size, the labels drawn along the top keep apart,
    // and each rectangle holds the label's ink; upright names likewise.
    void columnLabelsNeverOverlap_data()
    {
        QTest::addColumn<bool>("pairs");
        QTest::addColumn<int>("cell");
        // The 0 stands for "leave the size as it is", so the starting layout is tested as well as
        // three fixed sizes. With two maps this makes eight cases.
        for (const int cell : {0, 20, 12, HeatMapView::kMinimumCellSize}) {
            const QByteArray size = cell == 0 ? "starting size" : QByteArray::number(cell) + " px";
            QTest::newRow("ranks, " + size) << false << cell;
            QTest::newRow("pairs, " + size) << true << cell;
        }
    }

    void columnLabelsNeverOverlap()
    {
        QFETCH(bool, pairs);
        QFETCH(int, cell);
        FakeDialogs dialogs;
        RankProbabilitiesWindow window(dialogs);
        std::vector<std::string> names;
        // Adding 100 and dropping the first digit pads the number to two places: 5 becomes 105 and
        // then "05". The names come out equally long, which makes them compete evenly for room.
        for (int k = 1; k <= 77; ++k)
            names.push_back("lizard" + std::to_string(100 + k).substr(1));
        window.SetTables(TurnedRanks(77), names);
        HeatMapView& map = pairs ? *window.PairMap : *window.RankMap;
        if (cell != 0)
            map.SetCellSize(cell);
        const QList<QRect> labels = map.ColumnLabelRects();
        QVERIFY(labels.size() >= 7); // thinned, never dropped
        const QImage image = Rendered(map);
        // Each pair of labels is compared once, since the inner loop starts after k. The ink check
        // matters as much: rectangles could be kept apart by reporting places where no label is
        // drawn.
        for (qsizetype k = 0; k < labels.size(); ++k) {
            QVERIFY2(HasInk(image, labels[k]), qPrintable(QStringLiteral("label %1").arg(k)));
            for (qsizetype other = k + 1; other < labels.size(); ++other)
                QVERIFY2(!labels[k].intersects(labels[other]),
                         qPrintable(QStringLiteral("labels %1 and %2").arg(k).arg(other)));
        }
    }

    // Scrolled to the far right at either screen size, the map still shows
    // at its left the row labels, the mean ranks and the 95% intervals as
    // they are drawn unscrolled.
    void intervalColumnStaysInView_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("individuals");
        // Two screen sizes and two numbers of individuals give four cases. The larger number makes
        // a wider and taller map, so the scroll positions differ as well.
        for (const QSize screen : {QSize(800, 600), QSize(1280, 1024)})
            for (const int individuals : {35, 80})
                QTest::addRow("%dx%d, %d individuals", screen.width(), screen.height(), individuals)
                    << screen << individuals;
    }

    void intervalColumnStaysInView()
    {
        QFETCH(QSize, screen);
        QFETCH(int, individuals);
        uitest::Program program;
        program.window->resize(screen);
        program.Show();
        // The file is loaded and analysed to have the program open the window in its usual place.
        // Its tables are then replaced by larger random ones, since four individuals would not
        // make the map scroll.
        program.Load(QString::fromStdString(kFile));
        program.window->Analyze1->trigger();
        program.window->RankProbabilities1->trigger();
        RankProbabilitiesWindow& window = *program.window->Windows().Latest<RankProbabilitiesWindow>();
        window.SetTables(RandomRanks(individuals, 500), {});
        qobject_cast<QMdiSubWindow*>(window.parentWidget())->showMaximized();
        // Lets the maximising and the layout take effect. Read any sooner, the scroll bar would
        // still have the range of the former size.
        QApplication::processEvents();

        HeatMapView& map = *window.RankMap;
        auto* area = qobject_cast<QScrollArea*>(window.Tabs->currentWidget());
        QVERIFY(area != nullptr);
        QScrollBar& across = *area->horizontalScrollBar();
        // The rest of the test proves something just when there is something to scroll, so a map
        // that fits its view is a failure here.
        QVERIFY2(across.maximum() > 0, "the map is wider than its view");
        // Step by step, as a user drags: each step moves what was drawn.
        while (across.value() < across.maximum()) {
            // The scroll bar holds a value at its maximum, so the last step may be shorter than 97
            // and the loop still ends exactly at the right edge. Events are handled after each
            // step, so that the screen is updated piece by piece and not once at the end.
            across.setValue(across.value() + 97);
            QApplication::processEvents();
        }
        QCOMPARE(map.ScrolledBy(), across.maximum());

        const QImage unscrolled = Rendered(map);
        // What the screen shows, not a fresh painting of the widget.
        QWidget& top = *area->window();
        // The grab is measured from the corner of the top-level window, so the corner of the view
        // has to be turned into that window's coordinates first.
        const QPoint corner = area->viewport()->mapTo(&top, QPoint(0, 0));
        const QImage shown = top.screen()
                                 ->grabWindow(top.winId(), corner.x(), corner.y(),
                                              area->viewport()->width(), area->viewport()->height())
                                 .toImage();
        const int frozen = map.FrozenWidth();
        QVERIFY(frozen < shown.width());
        const QRect firstCell = map.CellRect(0, 0);
        // Rows below the view are not on the screen and cannot be compared, so the range ends at
        // the view's edge or at the last row, whichever comes first.
        const int bottom = std::min(shown.height(), map.CellRect(individuals - 1, 0).bottom());
        // The area runs from 20 pixels above the first cell, which takes in part of the headings,
        // down to that limit. Counting the differing pixels, instead of stopping at the first,
        // shows how far a failure reaches.
        int differing = 0;
        for (int y = firstCell.top() - 20; y < bottom; ++y)
            for (int x = 0; x < frozen - 1; ++x)
                differing += unscrolled.pixel(x, y) != shown.pixel(x, y) ? 1 : 0;
        QCOMPARE(differing, 0);
        // The intervals' column, the last before the cells, has its text.
        QVERIFY(HasInk(shown, QRect(frozen - 60, firstCell.top(), 50, firstCell.height())));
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
            // Rows are sorted by mean rank, and individuals with equal means by their number, so
            // the order is the same each time the tables are set.
            QVERIFY(before < after || (before == after && order[k - 1] < order[k]));
        }
        const HeatMapContent& rankMap = window.RankMap->Content();
        const HeatMapContent& pairMap = window.PairMap->Content();
        for (int row = 0; row < 4; ++row) {
            // The row order holds individuals' numbers, which start at one, so the label is at i -
            // 1. Pair map columns must follow the same order as the rows, or the diagonal would
            // not be an individual against itself.
            const int i = order[static_cast<std::size_t>(row)];
            const QString label = QString::fromStdString(kLabels[static_cast<std::size_t>(i - 1)]);
            QCOMPARE(rankMap.rowLabels[row], label);
            QCOMPARE(pairMap.rowLabels[row], label);
            QCOMPARE(pairMap.columnLabels[row], label);
            QCOMPARE(rankMap.sideTexts[static_cast<std::size_t>(row)][1],
                     QStringLiteral("%1-%2").arg(ranks.RankLow(i)).arg(ranks.RankHigh(i)));
            // The columns of the rank map are the ranks 1 to 4 in their natural order and do not
            // follow the row order. Rank r is therefore column r - 1 of its row.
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
        // Columns count from zero and ranks from one, so the cell at column 1 holds rank 2. The
        // row belongs to the individual that comes first in the row order, not to individual 1.
        const QString tip = map.ToolTipAt(map.CellRect(0, 1).center());
        const double value = ranks.RankProbability(top, 2);
        // "a at rank 2: 0.24 (6 of 25 samples)": the number reads back exactly.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral(": ([-+.e0-9]+) \\((\\d+) of 25 samples\\)$"))
                .match(tip);
        QVERIFY2(match.hasMatch(), qPrintable(tip));
        const std::string number = match.captured(1).toStdString();
        // The start value of -1 cannot be a probability, so text that fails to parse leaves a
        // number that the comparison below rejects.
        double shown = -1.0;
        std::from_chars(number.data(), number.data() + number.size(), shown);
        QCOMPARE(shown, value);
        QCOMPARE(match.captured(2).toLongLong(), ranks.RankCount(top, 2));
        // The cell shows two decimals while the tip shows the value in full, along with the count
        // of samples behind it.
        QCOMPARE(map.CellText(0, 1), QString::number(value, 'f', 2));
        // A point near the map's corner lies outside the cells and has no value to show.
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
        // Copy takes the table of the tab in front, so the same button gives the pairs after this
        // change.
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
        // The dialog offers three kinds, and this test saves each of them: a CSV table, a PNG
        // image and an SVG drawing.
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
        // The filter is still set to PNG from the step before, and here it agrees with the name.
        window.SaveButton->click();
        const QImage image(dialogs.fileToSave);
        const HeatMapView& map = *window.RankMap;
        QCOMPARE(image.size(), map.MapSize());
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                const QRect cell = map.CellRect(row, column);
                const double value =
                    map.Content().values[static_cast<std::size_t>(row * 4 + column)];
                // The expected colour is worked out with the map's own scale. That scale ends at
                // the largest value shown, so the plain scale from 0 to 1 would give a paler blue
                // wherever the largest value is below 1.
                QCOMPARE(QColor(image.pixel(cell.topLeft() + QPoint(1, 1))),
                         HeatColour(value, map.Scale()));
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
        // Nothing has been set for the fake to return, which the window must treat as a cancelled
        // dialog: no file and no error message.
        window.SaveButton->click(); // cancelled
        QVERIFY(dialogs.errors.isEmpty());
        QVERIFY(QDir(folder.path()).isEmpty());
        // The folder "missing" does not exist. The three kinds of file are tried in turn, so that
        // a failure to write is reported for each of them, with the path in the message.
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
        // Print follows the tab in front, as Copy and Save do. The second tab is chosen so that
        // the caption found in the PDF proves the pair map was printed and not the first one.
        window.Tabs->setCurrentIndex(1);
        window.PrintButton->click();
        QVERIFY(dialogs.errors.isEmpty());
        const QString text = PdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("P(row above column) over 500 samples")),
                 qPrintable(text.left(300)));
        QCOMPARE(text.count(QLatin1Char('\f')), 1); // one page
        // Returning false stands for a cancelled print dialog, which must end quietly without an
        // error.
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
        // The menu titles are noted before the analyses, so that the end of the test can tell
        // whether the menus a user knows have kept their places.
        QStringList menuBefore;
        for (QAction* item : window.menuBar()->actions())
            menuBefore.append(item->text());
        QVERIFY(!window.RankProbabilities1->isEnabled());
        QVERIFY(window.CommandsToolBar->actions().contains(window.RankProbabilities1));
        // Triggering a disabled action does nothing in Qt, so the handler is called directly. That
        // way its own check for a missing analysis is tested and not just the disabled button.
        window.RankProbabilities1Click(); // before any analysis: nothing
        QCOMPARE(window.Windows().Latest<RankProbabilitiesWindow>(), nullptr);

        program.Load(QString::fromStdString(kFile));
        window.Analyze1->trigger(); // without the focal model first
        SetFocalModel(records.Settings, true);
        SetFocalIndividual(records.Settings, 2);
        // The second analysis adds the focal individual and so counts four. The title and the
        // copied table below match just this one, which shows that the window takes the latest
        // analysis and not the first.
        window.Analyze1->trigger();
        QVERIFY(window.RankProbabilities1->isEnabled());
        TTextChild* report = window.Windows().Latest<TTextChild>();
        QVERIFY(report != nullptr);
        // Taken before the window opens and compared afterwards, because the command must not add
        // lines to the text report.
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
        // Just the first entries are compared, as many as there were at the start. Menus added
        // behind them are allowed; a change to the order or wording of the earlier ones is not.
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
        // No labels were given, so the rows have to fall back on names that begin with "#".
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
        // The zoom buttons act on both maps, so a change of tab does not bring a change of size.
        QCOMPARE(window.PairMap->CellSize(), map.CellSize());
        // Far more clicks than needed to reach the smallest size. The surplus ones must leave the
        // size at kMinimumCellSize and not go below it.
        for (int k = 0; k < 30; ++k)
            window.ZoomOutButton->click();
        QCOMPARE(map.CellSize(), HeatMapView::kMinimumCellSize);
        QVERIFY(map.CellText(0, 0).isEmpty()); // too small for the text
        window.ZoomInButton->click();
        // One click adds four pixels to the smallest size, which also shows that the surplus
        // clicks on Zoom Out were not saved up.
        QCOMPARE(map.CellSize(), HeatMapView::kMinimumCellSize + 4);
    }
};

QTEST_MAIN(RankProbabilitiesWindowTest)
#include "RankProbabilitiesWindowTest.moc"
