// The "Timeline" window: its trajectories are the model's Elo ratings (and
// its CSV the command line's), the individuals and days chosen change what
// is drawn and the stability said, "Best k" puts in the model's best k, a
// sequence of forty individuals over years stays readable on a small
// screen and a large one, and the main window's command follows the data.

#include "windows/TimelineWindow.h"

#include "CliRunner.h"
#include "UiTestSupport.h"
#include "common/CalendarDate.h"
#include "common/TextFields.h"
#include "common/TextForm.h"
#include "input/ContestTable.h"
#include "shell/ChildWindows.h"
#include "shell/Coda1.h"
#include "timeline/Dynamics.h"
#include "timeline/DynamicsFormats.h"
#include "timeline/EloOptimum.h"
#include "timeline/Presence.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// Dogwood enters on the fifth day; Cedar is away from the fourth to the
// sixth, between contests.
const char kContests[] = "winner,loser,date\n"
                         "Ash,Birch,2020-01-01\n"
                         "Birch,Cedar,2020-01-02\n"
                         "Ash,Cedar,2020-01-03\n"
                         "Dogwood,Ash,2020-01-05\n"
                         "Birch,Ash,2020-01-06\n"
                         "Cedar,Birch,2020-01-07\n"
                         "Dogwood,Birch,2020-01-08\n"
                         "Cedar,Ash,2020-01-09\n";
const char kPresence[] = "individual,start,end\n"
                         "Ash,2020-01-01,2020-01-09\n"
                         "Birch,2020-01-01,2020-01-09\n"
                         "Cedar,2020-01-01,2020-01-03\n"
                         "Cedar,2020-01-07,2020-01-09\n"
                         "Dogwood,2020-01-05,2020-01-09\n";
constexpr int kCedar = 2;
constexpr int kDogwood = 3;

struct DatedSequence {
    QTemporaryDir folder;
    std::string contestsPath;
    std::string presencePath;
    std::shared_ptr<const ContestTable> table;
    Presence presence;

    DatedSequence()
    {
        contestsPath = folder.filePath(QStringLiteral("contests.csv")).toStdString();
        presencePath = folder.filePath(QStringLiteral("presence.csv")).toStdString();
        std::ofstream(contestsPath) << kContests;
        std::ofstream(presencePath) << kPresence;
        table = std::make_shared<const ContestTable>(ReadContestTable(kContests));
        presence = ReadPresence(kPresence, *table);
    }

    std::string CliTrajectories(const std::string& k) const
    {
        return test::RunTool(
                   {"elo", contestsPath, "--presence", presencePath, "--k", k, "--trajectories"})
            .out;
    }
};

// Ratings equal day by day, NaN (no rating) where the other has NaN.
bool SameRatings(const EloHistory& a, const EloHistory& b)
{
    if (a.days != b.days || a.individuals != b.individuals || a.firstDay != b.firstDay)
        return false;
    for (std::size_t k = 0; k < a.ratings.size(); ++k)
        if (!(a.ratings[k] == b.ratings[k] ||
              (std::isnan(a.ratings[k]) && std::isnan(b.ratings[k]))))
            return false;
    return true;
}

// Forty individuals over three years: a contest most days between two of
// those present, a third of them away for a stretch in the middle.
std::string LongSequence()
{
    std::string text = "winner,loser,date\n";
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    const int first = *ParseIsoDay("2018-01-01");
    for (int day = 0; day < 3 * 365; ++day) {
        const auto winner = static_cast<int>(next(40));
        const auto loser = static_cast<int>((winner + 1 + static_cast<int>(next(39))) % 40);
        text += "Individual " + std::to_string(winner + 1) + ",Individual " +
                std::to_string(loser + 1) + "," + IsoDate(first + day) + "\n";
    }
    return text;
}

// A dynamic fit of the same four over three periods of three days (the
// days of kContests): Dogwood enters in the second, Cedar is away in it.
// Two chains of 40 draws, the strengths spread about Ash > Birch > Cedar >
// Dogwood so that every rank is taken now and then.
const int kDynamicPeriods = 3;
const bool kDynamicPresent[4][kDynamicPeriods] = {
    {true, true, true}, {true, true, true}, {true, false, true}, {false, true, true}};

Draws DynamicDraws()
{
    Draws draws;
    draws.AddChain();
    draws.AddChain();
    std::uint32_t state = 777;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < kDynamicPeriods; ++k) {
            if (!kDynamicPresent[i][k])
                continue;
            const std::size_t v =
                draws.AddVariable("d[" + std::to_string(i + 1) + "," + std::to_string(k + 1) + "]");
            for (auto& chain : draws.values)
                for (int s = 0; s < 40; ++s)
                    chain[v].push_back(1.5 - 0.5 * i + 2.0 * uniform());
        }
    return draws;
}

std::vector<Period> DynamicPeriods()
{
    const int first = *ParseIsoDay("2020-01-01");
    std::vector<Period> periods;
    for (int k = 0; k < kDynamicPeriods; ++k)
        periods.push_back({first + 3 * k, first + 3 * k + 2, IsoDate(first + 3 * k)});
    return periods;
}

std::shared_ptr<const DynamicStrengths> DynamicFitStrengths()
{
    return std::make_shared<const DynamicStrengths>(
        DynamicStrengthsOf(DynamicDraws(), {"Ash", "Birch", "Cedar", "Dogwood"}, DynamicPeriods()));
}

} // namespace

class TimelineWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void trajectoriesAreTheModelsAndTheCommandLinesCsv()
    {
        const DatedSequence sequence;
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.SetSequence(sequence.table, sequence.presence);
        QCOMPARE(window.K(), 100.0);
        QVERIFY(SameRatings(window.History(),
                            RunElo(*sequence.table, sequence.presence, EloSettings{})));
        QCOMPARE(window.Csv(), sequence.CliTrajectories("100"));

        // A presence gap is a gap in the line, and an entrant's line starts
        // on its first day.
        const TimelinePainting painting = window.Chart->Painting();
        QCOMPARE(painting.Runs(kCedar).size(), std::size_t{2});
        QCOMPARE(painting.Runs(kCedar)[0].size(), std::size_t{3});
        QCOMPARE(painting.Runs(kDogwood).size(), std::size_t{1});
        QCOMPARE(painting.Runs(kDogwood)[0].front().x(), painting.XOfDay(4));

        // Another k: the ratings and the CSV follow it.
        window.KBox->setValue(60);
        QCOMPARE(window.K(), 60.0);
        EloSettings sixty;
        sixty.k = 60;
        QVERIFY(SameRatings(window.History(), RunElo(*sequence.table, sequence.presence, sixty)));
        QCOMPARE(window.Csv(), sequence.CliTrajectories("60"));

        // Copy gives the same table tab-separated, Save its CSV.
        window.CopyClick();
        QCOMPARE(QApplication::clipboard()->text(),
                 QString::fromStdString(window.Csv()).replace(QLatin1Char(','), QLatin1Char('\t')));
        dialogs.fileToSave = sequence.folder.filePath(QStringLiteral("saved.csv"));
        window.SaveClick();
        QFile saved(dialogs.fileToSave);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().toStdString(), sequence.CliTrajectories("60"));
        // The pictures are of the chart with its legend, which names everyone.
        dialogs.fileToSave = sequence.folder.filePath(QStringLiteral("saved.png"));
        window.SaveClick();
        QCOMPARE(QImage(dialogs.fileToSave).size(), window.Chart->PaintingWithLegend().ChartSize());
        dialogs.fileToSave = sequence.folder.filePath(QStringLiteral("saved.svg"));
        window.SaveClick();
        QFile svg(dialogs.fileToSave);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QString drawing = QString::fromUtf8(svg.readAll());
        for (const char* name : {"Ash", "Birch", "Cedar", "Dogwood"})
            QVERIFY2(drawing.contains(QLatin1String(name)), name);
        QVERIFY(dialogs.errors.isEmpty());
    }

    // A presence table picked in the window: the ratings run under it, its
    // gaps drawn as gaps; a refused one is shown and changes nothing.
    void aPresenceTableChosenInTheWindowIsUsed()
    {
        const DatedSequence sequence;
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.SetSequence(sequence.table, EveryonePresent(*sequence.table));
        QCOMPARE(window.Chart->Painting().Runs(kCedar).size(), std::size_t{1});

        const QString refused = sequence.folder.filePath(QStringLiteral("refused.csv"));
        std::ofstream(refused.toStdString())
            << "individual,start,end\nNobody,2020-01-01,2020-01-09\n";
        dialogs.filesToOpen = {refused};
        window.PresenceButton->click();
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors.front().contains(QStringLiteral("Nobody")),
                 qPrintable(dialogs.errors.front()));
        QCOMPARE(window.Chart->Painting().Runs(kCedar).size(), std::size_t{1});

        dialogs.filesToOpen = {QString::fromStdString(sequence.presencePath)};
        window.PresenceButton->click();
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY(SameRatings(window.History(),
                            RunElo(*sequence.table, sequence.presence, EloSettings{})));
        QCOMPARE(window.Chart->Painting().Runs(kCedar).size(), std::size_t{2});
        QCOMPARE(window.Csv(), sequence.CliTrajectories("100"));
    }

    void choosingIndividualsAndDaysChangesWhatIsDrawnAndTheStability()
    {
        const DatedSequence sequence;
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.resize(800, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.SetSequence(sequence.table, sequence.presence);
        const EloHistory history = RunElo(*sequence.table, sequence.presence, EloSettings{});

        // The whole sequence at first: S from the second day on.
        QCOMPARE(window.From(), 0);
        QCOMPARE(window.To(), 8);
        QVERIFY(window.Stability().has_value());
        QCOMPARE(window.Stability()->weighted, StabilityOver(history, 1, 8).weighted);
        QCOMPARE(window.Stability()->unweighted, StabilityOver(history, 1, 8).unweighted);

        // An individual unticked in the list is not drawn; the others are.
        window.Individuals->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(window.Chosen(), (std::vector<bool>{true, false, true, true}));
        QVERIFY(window.Chart->Painting().Runs(1).empty());
        QVERIFY(!window.Chart->Painting().Runs(0).empty());
        window.NoneButton->click();
        QCOMPARE(window.Chosen(), (std::vector<bool>(4, false)));
        QVERIFY(window.Chart->Painting().Runs(0).empty());
        window.AllButton->click();
        window.Individuals->item(1)->setCheckState(Qt::Unchecked);

        // The date boxes choose the days: only those are drawn, and S is theirs.
        window.FromDate->setDate(QDate(2020, 1, 3));
        window.ToDate->setDate(QDate(2020, 1, 7));
        QCOMPARE(window.From(), 2);
        QCOMPARE(window.To(), 6);
        const std::vector<std::vector<QPointF>> ash = window.Chart->Painting().Runs(0);
        QCOMPARE(ash.size(), std::size_t{1});
        QCOMPARE(ash[0].size(), std::size_t{5});
        QCOMPARE(window.Stability()->weighted, StabilityOver(history, 2, 6).weighted);
        QVERIFY(window.StabilityLabel->text().contains(
            QString::fromStdString(ShortestText(StabilityOver(history, 2, 6).weighted))));
        // Cedar's gap within them; the tip over a line names whose it is,
        // and over the gap nobody's (Birch, unticked, is never named).
        QCOMPARE(window.Chart->Painting().Runs(kCedar).size(), std::size_t{2});
        {
            const TimelinePainting drawn = window.Chart->Painting();
            const double cedar = history.Rating(6, kCedar);
            const QPoint onCedar(static_cast<int>(std::lround(drawn.XOfDay(6))),
                                 static_cast<int>(std::lround(drawn.YOfRating(cedar))));
            QCOMPARE(window.Chart->TipAt(onCedar),
                     QStringLiteral("Cedar: %1 on 2020-01-07")
                         .arg(QString::fromStdString(ShortestText(cedar))));
            const QPoint inGap(
                static_cast<int>(std::lround(drawn.XOfDay(4))),
                static_cast<int>(std::lround(drawn.YOfRating(history.Rating(2, kCedar)))));
            QVERIFY(!window.Chart->TipAt(inGap).startsWith(QStringLiteral("Cedar")));
            QVERIFY(!window.Chart->TipAt(inGap).startsWith(QStringLiteral("Birch")));
        }

        // A drag across the chart chooses days, which the date boxes show.
        const TimelinePainting painting = window.Chart->Painting();
        const QPoint start(static_cast<int>(std::lround(painting.XOfDay(3))),
                           static_cast<int>(painting.PlotRect().center().y()));
        const QPoint end(static_cast<int>(std::lround(painting.XOfDay(5))), start.y());
        QTest::mousePress(window.Chart, Qt::LeftButton, {}, start);
        QTest::mouseMove(window.Chart, end);
        QTest::mouseRelease(window.Chart, Qt::LeftButton, {}, end);
        QCOMPARE(window.From(), 3);
        QCOMPARE(window.To(), 5);
        QCOMPARE(window.FromDate->date(), QDate(2020, 1, 4));
        QCOMPARE(window.ToDate->date(), QDate(2020, 1, 6));
        QCOMPARE(window.Stability()->weighted, StabilityOver(history, 3, 5).weighted);

        // The first day alone has no day before it: no S, said so.
        window.ChooseRange(0, 0);
        QVERIFY(!window.Stability().has_value());
        QVERIFY(window.StabilityLabel->text().contains(QStringLiteral("no change")));
    }

    void bestKPutsInTheModelsBestKAndShowsItsCurve()
    {
        const DatedSequence sequence;
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.SetSequence(sequence.table, sequence.presence);
        QVERIFY(window.KCurve->isHidden());
        window.BestKButton->click();
        const KOptimum expected = OptimizeK(*sequence.table, EloSettings{}, KSearch{});
        QVERIFY(window.BestK().has_value());
        QCOMPARE(window.K(), expected.best.front());
        QCOMPARE(window.BestK()->logLikelihood, expected.logLikelihood);
        QCOMPARE(window.KCurve->Optimum().curve.size(), std::size_t{491});
        QVERIFY(!window.KCurve->isHidden());
        QVERIFY(window.BestKLabel->text().contains(
            QString::fromStdString(ShortestText(expected.best.front()))));
        QCOMPARE(window.KBox->value(), expected.best.front());
        QCOMPARE(window.Csv(), sequence.CliTrajectories(ShortestText(expected.best.front())));
    }

    void fortyIndividualsOverYearsStayReadable_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
    }

    void fortyIndividualsOverYearsStayReadable()
    {
        QFETCH(QSize, screen);
        auto table = std::make_shared<const ContestTable>(ReadContestTable(LongSequence()));
        QCOMPARE(table->Individuals(), 40);
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.SetSequence(table, EveryonePresent(*table));
        window.BestKClick(); // its curve and line take room too
        window.resize(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        const QStringList faults = ClippedControls(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The list, which is the legend, scrolls rather than squeezing names.
        if (screen.height() < 700)
            QVERIFY(window.Individuals->verticalScrollBar()->maximum() > 0);
        // The chart keeps a plot of a useful size beside it.
        const QRectF plot = window.Chart->Painting().PlotRect();
        QVERIFY2(plot.width() >= 300 && plot.height() >= 200,
                 qPrintable(QStringLiteral("%1x%2").arg(plot.width()).arg(plot.height())));
        // Printed, the legend's columns leave the plot most of the page.
        const TimelinePainting printed = window.Chart->PaintingWithLegend();
        QVERIFY(printed.PlotRect().width() >= printed.ChartSize().width() / 2);
    }

    // A dynamic fit: the bands and ranks are the model's, gaps are gaps, S
    // of each step is said, Copy and Save give the bands table; a dated
    // table shown afterwards brings the Elo view back.
    void aDynamicFitShowsTheModelsBandsAndRanks()
    {
        const DatedSequence sequence;
        const std::shared_ptr<const DynamicStrengths> strengths = DynamicFitStrengths();
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.SetDynamicFit(strengths, nullptr);
        QVERIFY(window.IsDynamic());
        QVERIFY(window.Chart->isHidden());
        QVERIFY(!window.BandChart->isHidden());
        QVERIFY(window.FromDate->isHidden());
        QVERIFY(window.PresenceButton->isHidden());
        QVERIFY(window.KBox->isHidden());
        QVERIFY(!window.EloBox->isEnabled()); // no table to rate
        QCOMPARE(window.Individuals->count(), 4);
        QCOMPARE(window.Csv(), StrengthBandsCsv(BandsOverTime(*strengths), *strengths));

        // Strengths: a line through each median, broken where absent.
        const StrengthBands bands = BandsOverTime(*strengths);
        {
            const BandsPainting painting = window.BandChart->Painting();
            QCOMPARE(painting.Runs(kCedar).size(), std::size_t{2});
            QCOMPARE(painting.Runs(kDogwood).size(), std::size_t{1});
            QCOMPARE(painting.Runs(kDogwood)[0].size(), std::size_t{2});
            QCOMPARE(painting.Runs(kDogwood)[0].front().x(), painting.XOfPeriod(1));
            const std::vector<QPointF> ash = painting.Runs(0).front();
            QCOMPARE(ash.size(), std::size_t{3});
            for (int k = 0; k < kDynamicPeriods; ++k)
                QCOMPARE(ash[static_cast<std::size_t>(k)].y(),
                         painting.YOfValue(bands.At(0, k).median));
            // The axis holds every 95% band shown.
            QVERIFY(painting.ValueLow() <= bands.At(kDogwood, 1).lower95);
            QVERIFY(painting.ValueHigh() >= bands.At(0, 0).upper95);
            const QPoint onAsh(static_cast<int>(std::lround(ash[1].x())),
                               static_cast<int>(std::lround(ash[1].y())));
            QVERIFY2(window.BandChart->TipAt(onAsh).startsWith(
                         QStringLiteral("Ash in 2020-01-04: median strength")),
                     qPrintable(window.BandChart->TipAt(onAsh)));
        }
        // Ranks: the posterior mean rank, rank 1 at the top.
        window.ShowBox->setCurrentIndex(1);
        QVERIFY(window.ShowsRanks());
        {
            const BandsPainting painting = window.BandChart->Painting();
            const std::vector<QPointF> ash = painting.Runs(0).front();
            for (int k = 0; k < kDynamicPeriods; ++k)
                QCOMPARE(ash[static_cast<std::size_t>(k)].y(),
                         painting.YOfValue(bands.At(0, k).rank.mean));
            QVERIFY(painting.YOfValue(1) < painting.YOfValue(3));
            QVERIFY(bands.At(0, 0).rank.mean < bands.At(kCedar, 0).rank.mean);
        }
        // An individual unticked is not drawn.
        window.Individuals->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(window.BandChart->Painting().Runs(1).empty());

        // S of each step as the model works it out.
        const std::vector<StabilityStep> steps = StabilitySteps(*strengths);
        QCOMPARE(window.Steps().size(), std::size_t{2});
        for (std::size_t k = 0; k < steps.size(); ++k) {
            QCOMPARE(window.Steps()[k].perDraw, steps[k].perDraw);
            QVERIFY(window.StabilityLabel->text().contains(
                QString::fromStdString(FixedText(steps[k].mean, 0, 3))));
        }

        window.CopyClick();
        QCOMPARE(QApplication::clipboard()->text(),
                 QString::fromStdString(StrengthBandsTabSeparated(bands, *strengths)));
        dialogs.fileToSave = sequence.folder.filePath(QStringLiteral("bands.csv"));
        window.SaveClick();
        QFile saved(dialogs.fileToSave);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().toStdString(), StrengthBandsCsv(bands, *strengths));
        dialogs.fileToSave = sequence.folder.filePath(QStringLiteral("bands.png"));
        window.SaveClick();
        QCOMPARE(QImage(dialogs.fileToSave).size(),
                 window.BandChart->PaintingWithLegend().ChartSize());
        QVERIFY(dialogs.errors.isEmpty());

        // A dated table afterwards: the Elo trajectories again.
        window.SetSequence(sequence.table, sequence.presence);
        QVERIFY(!window.IsDynamic());
        QVERIFY(!window.Chart->isHidden());
        QVERIFY(window.BandChart->isHidden());
        QVERIFY(!window.FromDate->isHidden());
        QCOMPARE(window.Csv(), sequence.CliTrajectories("100"));
    }

    // With the fit's contests, "Elo" draws their ratings over the strengths,
    // each day within its period, and k acts on them; not over the ranks.
    void theFitsEloRatingsCanBeDrawnOverTheStrengths()
    {
        const DatedSequence sequence;
        FakeDialogs dialogs;
        TimelineWindow window(dialogs);
        window.SetDynamicFit(DynamicFitStrengths(), sequence.table);
        QVERIFY(window.EloBox->isEnabled());
        QVERIFY(!window.ShowsElo());
        QVERIFY(window.BandChart->Painting().EloRuns(0).empty());

        window.EloBox->setChecked(true);
        QVERIFY(window.ShowsElo());
        QVERIFY(!window.KBox->isHidden());
        const EloHistory everyone =
            RunElo(*sequence.table, EveryonePresent(*sequence.table), EloSettings{});
        {
            const BandsPainting painting = window.BandChart->Painting();
            QVERIFY(painting.DrawsElo());
            const std::vector<std::vector<QPointF>> ash = painting.EloRuns(0);
            QCOMPARE(ash.size(), std::size_t{1});
            QCOMPARE(ash[0].size(), std::size_t{9}); // every day of the three periods
            for (int day = 0; day < 9; ++day) {
                QCOMPARE(ash[0][static_cast<std::size_t>(day)].y(),
                         painting.YOfRating(everyone.Rating(day, 0)));
                // The middle day of a period at its centre.
                if (day % 3 == 1)
                    QCOMPARE(ash[0][static_cast<std::size_t>(day)].x(),
                             painting.XOfPeriod(day / 3));
            }
        }
        window.KBox->setValue(60);
        EloSettings sixty;
        sixty.k = 60;
        const EloHistory rerun = RunElo(*sequence.table, EveryonePresent(*sequence.table), sixty);
        QCOMPARE(window.BandChart->Painting().EloRuns(0)[0][8].y(),
                 window.BandChart->Painting().YOfRating(rerun.Rating(8, 0)));

        window.ShowRanks(true);
        QVERIFY(!window.BandChart->Painting().DrawsElo());
        QVERIFY(!window.EloBox->isEnabled());
        QVERIFY(window.KBox->isHidden());
    }

    // Loading the draws of a dynamic fit's folder offers its Timeline, which
    // shows the strengths of the folder read whole.
    void loadingADynamicFitsFolderOffersItsTimeline()
    {
        QTemporaryDir folder;
        const Draws draws = DynamicDraws();
        std::string index;
        std::string chains[2];
        int line = 1;
        for (std::size_t v = 0; v < draws.variables.size(); ++v) {
            index += draws.variables[v].name + " " + std::to_string(line) + " " +
                     std::to_string(line + 39) + "\n";
            line += 40;
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 40; ++s)
                    chains[c] += std::to_string(s + 1) + " " +
                                 ShortestText(draws.values[static_cast<std::size_t>(c)][v]
                                                          [static_cast<std::size_t>(s)]) +
                                 "\n";
        }
        const QString indexPath = WriteFile(folder, QStringLiteral("CODAindex.txt"), index.c_str());
        WriteFile(folder, QStringLiteral("CODAchain1.txt"), chains[0].c_str());
        WriteFile(folder, QStringLiteral("CODAchain2.txt"), chains[1].c_str());
        WriteFile(folder, QStringLiteral("individuals.csv"),
                  "number,name\n1,Ash\n2,Birch\n3,Cedar\n4,Dogwood\n");
        WriteFile(folder, QStringLiteral("periods.csv"),
                  "period,start,end,label\n1,2020-01-01,2020-01-03,2020-01-01\n"
                  "2,2020-01-04,2020-01-06,2020-01-04\n3,2020-01-07,2020-01-09,2020-01-07\n");
        WriteFile(folder, QStringLiteral("presence.csv"),
                  "individual,first_period,last_period\n1,1,3\n2,1,3\n3,1,3\n4,2,3\n");

        Program program;
        program.Show();
        TForm1& window = *program.window;
        program.Load(indexPath);
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        QVERIFY(window.Timeline1->isEnabled());
        window.Timeline1->trigger();
        const QList<TimelineWindow*> shown = program.ChildrenOfKind<TimelineWindow>();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.front()->IsDynamic());
        const std::shared_ptr<const DynamicStrengths> expected = DynamicFitStrengths();
        QCOMPARE(shown.front()->Csv(), StrengthBandsCsv(BandsOverTime(*expected), *expected));
        QVERIFY(!shown.front()->EloBox->isEnabled()); // no fit.json names a table
        QVERIFY(shown.front()->windowTitle().startsWith(QStringLiteral("Timeline")));
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));

        // A folder that no longer reads is said so, and the window keeps
        // what it showed.
        WriteFile(folder, QStringLiteral("periods.csv"), "period,start,end,label\n1,x,y,z\n");
        window.Timeline1->trigger();
        QCOMPARE(program.dialogs.errors.size(), 1);
        QVERIFY2(program.dialogs.errors.front().contains(QStringLiteral("periods.csv")),
                 qPrintable(program.dialogs.errors.front()));
        QCOMPARE(program.ChildrenOfKind<TimelineWindow>(), shown);
        QCOMPARE(shown.front()->Csv(), StrengthBandsCsv(BandsOverTime(*expected), *expected));
    }

    // The folder of `fit --period` names its contest table in fit.json:
    // the Timeline offers the table's Elo ratings over the strengths.
    void aFittedFoldersContestTableIsOfferedForElo()
    {
        const DatedSequence sequence;
        const std::string out = sequence.folder.filePath(QStringLiteral("fit")).toStdString();
        const test::CliRun fit =
            test::RunTool({"fit", sequence.contestsPath, "--out", out, "--period", "3", "--chains",
                           "2", "--samples", "100", "--warmup", "50", "--seed", "3"});
        QVERIFY2(fit.exitCode == 0, fit.err.c_str());

        Program program;
        program.Show();
        program.Load(QString::fromStdString(out + "/CODAindex.txt"));
        QVERIFY(program.window->Timeline1->isEnabled());
        program.window->Timeline1->trigger();
        const QList<TimelineWindow*> shown = program.ChildrenOfKind<TimelineWindow>();
        QCOMPARE(shown.size(), 1);
        TimelineWindow& window = *shown.front();
        QVERIFY(window.IsDynamic());
        QCOMPARE(window.Bands().periods, 3);
        QVERIFY(window.EloBox->isEnabled());
        QCOMPARE(window.Table().names, sequence.table->names);
        window.EloBox->setChecked(true);
        const BandsPainting painting = window.BandChart->Painting();
        QVERIFY(painting.DrawsElo());
        QCOMPARE(painting.EloRuns(0).front().size(), std::size_t{9});
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    }

    void commandFollowsTheDataAndItsWindowIsMarkedOlder()
    {
        QTemporaryDir folder;
        const QString dated = WriteFile(folder, QStringLiteral("dated.csv"), kContests);
        const QString undated = WriteFile(folder, QStringLiteral("undated.csv"),
                                          "winner,loser\nAsh,Birch\nBirch,Cedar\nAsh,Cedar\n"
                                          "Cedar,Ash\n");
        Program program;
        program.dialogs.chooseFitSettings = [](FitSettings& settings) {
            settings.chains = 2;
            settings.samples = 100;
            settings.warmup = 50;
            settings.seed = 3;
            return true;
        };
        program.Show();
        TForm1& window = *program.window;
        QVERIFY(!window.Timeline1->isEnabled());

        program.Load(undated);
        QVERIFY(program.Fit() != nullptr);
        QVERIFY(!window.Timeline1->isEnabled());

        program.Load(dated);
        QVERIFY(window.Timeline1->isEnabled());
        window.Timeline1->trigger();
        const QList<TimelineWindow*> shown = program.ChildrenOfKind<TimelineWindow>();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.front()->Table().names, program.Fit()->contests->names);
        QVERIFY(SameRatings(shown.front()->History(),
                            RunElo(*program.Fit()->contests,
                                   EveryonePresent(*program.Fit()->contests), EloSettings{})));
        QVERIFY(shown.front()->windowTitle().startsWith(QStringLiteral("Timeline")));
        QVERIFY(!shown.front()->windowTitle().endsWith(ChildWindows::OlderMark()));
        // Best k runs as the main window's long work and gives the model's.
        shown.front()->BestKButton->click();
        QCOMPARE(shown.front()->K(),
                 OptimizeK(*program.Fit()->contests, EloSettings{}, KSearch{}).best.front());

        program.Load(undated);
        QVERIFY(!window.Timeline1->isEnabled());
        QVERIFY(shown.front()->windowTitle().endsWith(ChildWindows::OlderMark()));

        // Dated data again: the command fills the same window with them.
        program.Load(dated);
        window.Timeline1->trigger();
        QCOMPARE(program.ChildrenOfKind<TimelineWindow>(), shown);
        QVERIFY(!shown.front()->windowTitle().endsWith(ChildWindows::OlderMark()));
        QCOMPARE(shown.front()->K(), 100.0); // a fresh start, not the last best k
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    }
};

QTEST_MAIN(TimelineWindowTest)
#include "TimelineWindowTest.moc"
