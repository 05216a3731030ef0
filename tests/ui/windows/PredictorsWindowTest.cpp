// The "Predictors" window on its own: its table holds the numbers
// `tallymere-cli effects --format csv` prints for the same fit, Copy and
// Save give that table, and the coefficient plot draws each term's mean and
// intervals where they lie, with the line at zero.

#include "windows/PredictorsWindow.h"

#include "CliRunner.h"
#include "UiTestSupport.h"
#include "fit/Effects.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace tallymere;

namespace
{

using namespace uitest;

// A plain split is enough because the terms and figures used here hold no commas or quotes. Empty
// fields are kept, so a blank cell does not shift the columns after it.
QStringList CsvCells(const QString& line)
{
    return line.split(QLatin1Char(','));
}

// A fit with predictors, run once by the command line into a folder: a
// numeric trait, a text trait of three levels, and an individual without
// contests.
class FittedFolder
{
public:
    // Writes the two input files, runs the fit and remembers where its index file lies. Each
    // stream is a temporary that closes at the end of its own statement, so the files are complete
    // on disk before the tool reads them.
    FittedFolder()
    {
        const std::filesystem::path dir = folder_.path().toStdString();
        std::ofstream(dir / "contests.csv")
            << "winner,loser\nAsh,Birch\nAsh,Cedar\nBirch,Cedar\nCedar,Dogwood\nAsh,Dogwood\n"
               "Dogwood,Birch\nBirch,Ash\nEgret,Dogwood\nEgret,Cedar\nAsh,Egret\n";
        std::ofstream(dir / "traits.csv") << "name,mass,colour\nAsh,14,red\nBirch,12,blue\n"
                                             "Cedar,9,red\nDogwood,8,green\nEgret,11,blue\n"
                                             "Fern,10,green\n";
        // The seed is fixed, so that repeated runs of the tests work from the same draws. The
        // small numbers of samples and warm-up sweeps keep the run short; the tests compare two
        // outputs of one fit and do not judge the estimates.
        const test::CliRun fit =
            test::RunTool({"fit", (dir / "contests.csv").string(), "--covariates",
                           (dir / "traits.csv").string(), "--out", (dir / "fit").string(),
                           "--samples", "400", "--warmup", "200", "--seed", "11"});
        // A check macro in a constructor would leave just the constructor and not the test that
        // called it. The tool's own error text is therefore printed here, so that the failure that
        // follows in the test can be explained.
        if (fit.exitCode != 0)
            qWarning() << "fit failed:" << QString::fromStdString(fit.err);
        index_ = (dir / "fit" / "CODAindex.txt").string();
    }

    const std::string& Index() const { return index_; }
    // Runs the tool anew on each call, reading the saved fit and not repeating it. A test that
    // needs the text more than once keeps the result.
    QString CliCsv() const
    {
        return QString::fromStdString(test::RunTool({"effects", index_, "--format", "csv"}).out);
    }

private:
    // The folder and the fit inside it are deleted when this member is destroyed, so a
    // FittedFolder has to stay alive for as long as Index() or CliCsv() is used.
    QTemporaryDir folder_;
    std::string index_;
};

// A new QImage starts with undefined pixels, so the background has to come from PaintChart itself;
// the tests that look for white rely on that. The painter is ended before the image is returned,
// since an image should not be copied while it is being painted on.
QImage PlotImage(const IntervalRowsChart& plot)
{
    QImage image(plot.ChartSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    plot.PaintChart(painter);
    painter.end();
    return image;
}

} // namespace

class PredictorsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void tableHoldsTheNumbersTheCommandLinePrints()
    {
        const FittedFolder fitted;
        FakeDialogs dialogs;
        PredictorsWindow window(dialogs);
        window.SetEffects(ReadFitEffects(fitted.Index()));
        const QStringList lines = fitted.CliCsv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // mass, colour=blue, colour=green, sigma
        QCOMPARE(lines.size(), 5);
        // The five lines are the heading and four rows. Colour has three levels but gives two
        // rows, blue and green, since red is the level the others are compared with. Fern has no
        // contests and adds no row, because rows stand for terms and not for individuals.
        QCOMPARE(window.Table->rowCount(), 4);
        const QStringList header = CsvCells(lines.front());
        QCOMPARE(window.Table->columnCount(), header.size());
        for (int row = 0; row < 4; ++row) {
            const QStringList cells = CsvCells(lines[row + 1]);
            for (int column = 0; column < header.size(); ++column) {
                // Each cell carries the command line's text under UserRole and in its tip, and the
                // two are compared as strings, so a lost digit would show. The text on view is
                // rounded and is checked separately for the mean.
                const QTableWidgetItem* item = window.Table->item(row, column);
                QCOMPARE(item->data(Qt::UserRole).toString(), cells[column]);
                QCOMPARE(item->toolTip(), cells[column]);
            }
            // Shown rounded as the command line's text form rounds it.
            const double mean = cells[1].toDouble();
            QCOMPARE(window.Table->item(row, 1)->text(), QString::number(mean, 'f', 3));
        }
        QCOMPARE(window.Table->item(3, 0)->text(), QStringLiteral("sigma"));
        QCOMPARE(window.Table->item(1, 8)->text(), QStringLiteral("-")); // a level: no per unit
    }

    void plotDrawsEachTermWhereItsFiguresLie()
    {
        const FittedFolder fitted;
        FakeDialogs dialogs;
        PredictorsWindow window(dialogs);
        const EffectsTable effects = ReadFitEffects(fitted.Index());
        window.SetEffects(effects);
        const IntervalRowsChart& plot = *window.Plot;
        // Sigma is a spread and not an effect, so it has a row in the table but none in the plot.
        // The plot's rows thus match the first three rows of the effects, which lets the loop
        // below use one index for both.
        QCOMPARE(plot.Rows().size(), std::size_t{3}); // the coefficients, not sigma
        QVERIFY(plot.AxisLow() < 0.0 && plot.AxisHigh() > 0.0);
        const QImage image = PlotImage(plot);
        QCOMPARE(image.size(), plot.ChartSize());
        for (int row = 0; row < 3; ++row) {
            const EffectRow& figures = effects.rows[static_cast<std::size_t>(row)];
            const IntervalChartRow& mark = plot.Rows()[static_cast<std::size_t>(row)];
            QCOMPARE(mark.label, QString::fromStdString(figures.term));
            QCOMPARE(mark.point, figures.mean);
            QVERIFY(plot.AxisLow() <= figures.lower && figures.upper <= plot.AxisHigh());
            // The positions must run in the order lower 95%, lower 50%, mean, upper 50%, upper
            // 95%. Equality is allowed, as narrow intervals may meet.
            QVERIFY(plot.XOf(figures.lower) <= plot.XOf(figures.lower50));
            QVERIFY(plot.XOf(figures.lower50) <= plot.XOf(figures.mean));
            QVERIFY(plot.XOf(figures.mean) <= plot.XOf(figures.upper50));
            QVERIFY(plot.XOf(figures.upper50) <= plot.XOf(figures.upper));
            // The dot at the mean and the thin line near the 95% ends.
            const int y = plot.RowCentre(row);
            QCOMPARE(image.pixelColor(static_cast<int>(std::lround(plot.XOf(figures.mean))), y),
                     IntervalMarkColour());
            // Stepping to the next whole pixel and one beyond lands inside the line, clear of a
            // blended edge. With an end at 120.3 this reads pixel 122, while the check for white
            // below reads 117, safely outside.
            const int nearLower = static_cast<int>(std::ceil(plot.XOf(figures.lower))) + 1;
            QVERIFY(image.pixelColor(nearLower, y) != QColor(Qt::white));
            QCOMPARE(image.pixelColor(static_cast<int>(plot.XOf(figures.lower)) - 3, y),
                     QColor(Qt::white));
        }
        // The dashed line at zero, seen between the first two rows' marks.
        const int zero = static_cast<int>(std::lround(plot.XOf(0.0)));
        // Counts coloured pixels over 13 rows of the image, from 6 to 18 below the first row's
        // centre, where that row's marks should no longer reach. The line is dashed, so gaps are
        // expected and six pixels are enough.
        int drawn = 0;
        for (int y = plot.RowCentre(0) + 6; y <= plot.RowCentre(0) + 18; ++y)
            drawn += image.pixelColor(zero, y) != QColor(Qt::white) ? 1 : 0;
        QVERIFY2(drawn >= 6, qPrintable(QString::number(drawn)));
        // Round ticks inside the axis, zero among them.
        const std::vector<double> ticks = plot.Ticks();
        QVERIFY(ticks.size() >= 3);
        // A tick worked out in floating point may miss zero by a tiny amount, so it is accepted
        // within 1e-12 and not compared exactly.
        QVERIFY(
            std::any_of(ticks.begin(), ticks.end(), [](double t) { return std::fabs(t) < 1e-12; }));
        for (const double tick : ticks)
            QVERIFY(tick >= plot.AxisLow() && tick <= plot.AxisHigh());
    }

    void copyAndSaveGiveTheCommandLineTable()
    {
        const FittedFolder fitted;
        QTemporaryDir folder;
        FakeDialogs dialogs;
        PredictorsWindow window(dialogs);
        window.SetEffects(ReadFitEffects(fitted.Index()));
        const QString csv = fitted.CliCsv();

        window.CopyButton->click();
        // Exchanging commas for tabs gives the expected clipboard text because none of the cells
        // contains a comma.
        QCOMPARE(QApplication::clipboard()->text(),
                 QString(csv).replace(QLatin1Char(','), QLatin1Char('\t')));

        // The name is given without a suffix, so the chosen filter decides the kind and ".csv"
        // must be added to it. The check reads effects.csv for that reason.
        dialogs.fileToSave = folder.filePath(QStringLiteral("effects"));
        dialogs.filterToChoose = QStringLiteral("CSV table (*.csv)");
        window.SaveButton->click();
        QCOMPARE(QString::fromUtf8(ReadAll(folder.filePath(QStringLiteral("effects.csv")))), csv);

        // With no filter chosen, the suffix of the name has to decide. The picture and the drawing
        // below are saved in that way.
        dialogs.filterToChoose.clear();
        dialogs.fileToSave = folder.filePath(QStringLiteral("plot.png"));
        window.SaveButton->click();
        // The picture read back is brought to the pixel format PlotImage uses before the two are
        // compared, so that a difference means different pixels and not a different way of storing
        // them.
        QCOMPARE(QImage(dialogs.fileToSave).convertToFormat(QImage::Format_RGB32),
                 PlotImage(*window.Plot));

        dialogs.fileToSave = folder.filePath(QStringLiteral("plot.svg"));
        window.SaveButton->click();
        const QByteArray svg = ReadAll(dialogs.fileToSave);
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains("<title>Predictors</title>"));

        dialogs.fileToSave = folder.filePath(QStringLiteral("missing/plot.png"));
        window.SaveButton->click();
        // The folder "missing" does not exist, so the file cannot be written. A total of one error
        // also shows that the three saves before it reported none.
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY(dialogs.errors.front().contains(QStringLiteral("missing/plot.png")));
    }

    void printPutsThePlotOnOnePage()
    {
        const FittedFolder fitted;
        QTemporaryDir folder;
        FakeDialogs dialogs;
        PredictorsWindow window(dialogs);
        window.SetEffects(ReadFitEffects(fitted.Index()));
        const QString pdf = folder.filePath(QStringLiteral("plot.pdf"));
        // Takes the place of the print dialog and sends the output to a file, whose text can then
        // be searched without a real printer.
        dialogs.choosePrinter = PrintToPdf(pdf);
        window.PrintButton->click();
        QVERIFY(dialogs.errors.isEmpty());
        const QString text = PdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("colour=green")), qPrintable(text.left(300)));
        // The extracted text carries one form feed for each page, so a single one means that the
        // plot was not spread over two pages.
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
    }

    // Every heading has a tip; those on the per-sd scale say what one sd is
    // and what a level's effect is against, "per unit" names the unit; the
    // line under the table says both.
    void tableExplainsItsColumns()
    {
        // Built by hand, because this test is about headings and notes and needs no fit. The empty
        // last value stands for "no per unit figure", as for the level sex=m and for sigma; mass
        // is the row that has one.
        EffectsTable effects;
        effects.rows = {{"mass", 0.8, 0.3, 0.2, 1.4, 0.5, 1.0, 0.99, 812.0, 1.001, 0.4},
                        {"sex=m", -0.2, 0.4, -1.0, 0.6, -0.5, 0.1, 0.3, 640.0, 1.002, {}},
                        {"sigma", 0.9, 0.2, 0.6, 1.3, 0.8, 1.0, 1.0, 500.0, 1.004, {}}};
        effects.draws = 800;
        effects.chains = 2;
        FakeDialogs dialogs;
        PredictorsWindow window(dialogs);
        window.SetEffects(effects);
        // The window must be on screen before the checks on visibility and geometry below, since
        // the layout gives the label and the table their final places when it is shown.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QHash<QString, QString> tips;
        for (int c = 0; c < window.Table->columnCount(); ++c) {
            const QTableWidgetItem* heading = window.Table->horizontalHeaderItem(c);
            // A tip of more than 20 characters cannot be the heading merely repeated.
            QVERIFY2(heading->toolTip().size() > 20, qPrintable(heading->text()));
            tips.insert(heading->text(), heading->toolTip());
        }
        const QString perSd = QStringLiteral("one standard deviation of the trait in the data");
        const QString level = QStringLiteral("difference from its reference level");
        for (const char* heading : {"mean", "sd", "2.5%", "97.5%"}) {
            QVERIFY2(tips.value(QLatin1String(heading)).contains(perSd), heading);
            QVERIFY2(tips.value(QLatin1String(heading)).contains(level), heading);
        }
        QVERIFY(tips.value(QStringLiteral("per unit"))
                    .contains(QStringLiteral("one unit of the trait")));
        QVERIFY(tips.value(QStringLiteral("R-hat")).contains(QStringLiteral("1.01")));
        QVERIFY(tips.value(QStringLiteral("bulk-ESS")).contains(QStringLiteral("400")));

        const QLabel& note = *window.TableNote;
        QVERIFY(note.isVisible());
        for (const QString& part : {perSd, level, QStringLiteral("one unit of the trait")})
            QVERIFY2(note.text().contains(part), qPrintable(part));
        // Right under the table, whole.
        const QRect table = window.Table->geometry();
        // Together the two checks hold the gap between 0 and 11 pixels: the note neither covers
        // the table nor drifts away from it.
        QVERIFY(note.geometry().top() >= table.bottom());
        QVERIFY(note.geometry().top() - table.bottom() < 12);
        // The note wraps, so the height it needs depends on its width. Anything less than
        // heightForWidth would cut off its last lines.
        QVERIFY(note.height() >= note.heightForWidth(note.width()));
    }
};

QTEST_MAIN(PredictorsWindowTest)
#include "PredictorsWindowTest.moc"
