// Makes the pictures of the program's windows that the README shows: runs
// the program headless on the example data and a small contest table, opens
// each window in turn and saves what it draws as a PNG.
//
//     tallymere-screenshots OUTDIR
//
// The windows are the rows of kWindows: one row opens one window (after the
// rows before it have run) and says which widget to picture. Exit status 0
// when every picture was written, 1 otherwise.

#include "UiTestSupport.h"
#include "common/CalendarDate.h"
#include "dialogs/FitSettingsDialog.h"
#include "fit/DynamicFit.h"
#include "fit/DynamicFitFiles.h"
#include "input/ContestTable.h"
#include "shell/Coda1.h"
#include "timeline/Dynamics.h"
#include "timeline/Periods.h"
#include "timeline/Presence.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "windows/LabelMaker.h"
#include "windows/PredictorsWindow.h"
#include "windows/RankEditor.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/StrengthsWindow.h"
#include "windows/TextChild.h"
#include "windows/TimelineWindow.h"
#include "windows/UserGuideWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// Where the data come from: the example colony and the command-line tests'
// contest table, with a made-up table of traits for its individuals.
struct Session {
    Program program;
    QTemporaryDir folder;
    std::unique_ptr<QWidget> ownWindow; // a window outside the main window

    TForm1& Window() { return *program.window; }
};

// The frame of `child`, resized so that the picture shows it at `size`.
QWidget* Framed(QWidget* child, QSize size)
{
    if (child == nullptr) {
        return nullptr;
    }
    if (auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget())) {
        frame->showNormal();
        frame->resize(size);
        frame->raise();
    }
    return child;
}

// A made-up group of forty over three years: each individual has a
// strength that drifts, the stronger usually wins, and a quarter of them
// join late or leave for a while.
struct MadeUpGroup {
    std::string contests = "winner,loser,date\n";
    std::string presence = "individual,start,end\n";
};

MadeUpGroup MadeUpGroupOfForty()
{
    constexpr int kGroup = 40;
    constexpr int kDays = 3 * 365;
    std::uint32_t state = 20240611;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    const int first = *ParseIsoDay("2019-03-01");
    std::vector<double> strength(kGroup);
    std::vector<int> joins(kGroup, 0);
    std::vector<int> awayFrom(kGroup, kDays);
    std::vector<int> awayTo(kGroup, kDays);
    for (int i = 0; i < kGroup; ++i) {
        strength[static_cast<std::size_t>(i)] = uniform() * 4.0;
        if (i % 8 == 3)
            joins[static_cast<std::size_t>(i)] = 100 + static_cast<int>(uniform() * 500);
        if (i % 8 == 6) {
            awayFrom[static_cast<std::size_t>(i)] = 300 + static_cast<int>(uniform() * 300);
            awayTo[static_cast<std::size_t>(i)] = awayFrom[static_cast<std::size_t>(i)] + 120;
        }
    }
    const auto name = [](int i) { return "F" + std::to_string(101 + i); };
    const auto present = [&](int i, int day) {
        const auto k = static_cast<std::size_t>(i);
        return day >= joins[k] && !(day >= awayFrom[k] && day <= awayTo[k]);
    };
    MadeUpGroup group;
    for (int day = 0; day < kDays; ++day) {
        for (double& s : strength)
            s += (uniform() - 0.5) * 0.05;
        for (int contest = 0; contest < 3; ++contest) {
            const int a = static_cast<int>(uniform() * kGroup);
            const int b = static_cast<int>(uniform() * kGroup);
            if (a == b || !present(a, day) || !present(b, day))
                continue;
            const double d =
                strength[static_cast<std::size_t>(a)] - strength[static_cast<std::size_t>(b)];
            const bool aWins = uniform() < 1.0 / (1.0 + std::exp(-2.0 * d));
            group.contests +=
                name(aWins ? a : b) + "," + name(aWins ? b : a) + "," + IsoDate(first + day) + "\n";
        }
    }
    for (int i = 0; i < kGroup; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int end = kDays - 1;
        if (awayFrom[k] < kDays) {
            group.presence += name(i) + "," + IsoDate(first + joins[k]) + "," +
                              IsoDate(first + awayFrom[k] - 1) + "\n";
            group.presence +=
                name(i) + "," + IsoDate(first + awayTo[k] + 1) + "," + IsoDate(first + end) + "\n";
        } else {
            group.presence +=
                name(i) + "," + IsoDate(first + joins[k]) + "," + IsoDate(first + end) + "\n";
        }
    }
    return group;
}

struct WindowShot {
    const char* file;
    // Opens the window and gives the widget to picture, or null.
    std::function<QWidget*(Session&)> open;
};

// A dynamic fit of the made-up group by quarters (91 days), short chains:
// enough for a picture of the bands, not for a study.
std::shared_ptr<const DynamicStrengths> QuarterlyStrengths(const MadeUpGroup& group,
                                                           const ContestTable& table)
{
    const Presence presence = ReadPresence(group.presence, table);
    const PeriodGrid grid = MakePeriods(table, ParsePeriodLength("91"));
    const PeriodPresence byPeriod = PresenceByPeriod(table, grid, &presence);
    DynamicData data;
    data.individuals = table.Individuals();
    data.periods = grid.Count();
    data.present = byPeriod.present;
    for (const SequencedContest& row : table.sequence)
        data.contests.push_back(
            {row.winner, row.loser, grid.PeriodOfDay(row.day), row.count, row.draw});
    DynamicSettings settings;
    settings.chains = 2;
    settings.samples = 400;
    settings.warmup = 200;
    settings.seed = 20240611;
    const DynamicResult fit = RunDynamicFit(data, settings);
    Draws draws;
    for (int c = 0; c < fit.StrengthColumns(); ++c) {
        const auto [individual, period] = fit.strengthOfColumn[static_cast<std::size_t>(c)];
        draws.AddVariable(DynamicVariableName(individual, period));
    }
    for (int chain = 0; chain < static_cast<int>(fit.chains.size()); ++chain) {
        std::vector<std::vector<double>>& columns = draws.AddChain();
        for (int c = 0; c < fit.StrengthColumns(); ++c)
            for (int sample = 0; sample < fit.samples; ++sample)
                columns[static_cast<std::size_t>(c)].push_back(fit.Draw(chain, c, sample));
    }
    return std::make_shared<const DynamicStrengths>(
        DynamicStrengthsOf(draws, table.names, grid.periods));
}

const WindowShot kWindows[] = {
    {"start.png", [](Session& s) -> QWidget* { return s.program.window.get(); }},
    {"settings.png",
     [](Session& s) -> QWidget* {
         s.program.Load(QStringLiteral(TALLYMERE_EXAMPLES "/ants-8.txt"));
         return Framed(s.Window().Windows().Latest<TInputForm>(), {760, 420});
     }},
    {"analysis.png",
     [](Session& s) -> QWidget* {
         s.Window().Analyze1->trigger();
         return Framed(s.Window().Windows().Latest<TTextChild>(), {640, 520});
     }},
    {"explorer.png",
     [](Session& s) -> QWidget* {
         return Framed(s.Window().Windows().Latest<TRankForm>(), {620, 440});
     }},
    {"rank-probabilities.png",
     [](Session& s) -> QWidget* {
         s.Window().RankProbabilities1->trigger();
         return Framed(s.Window().Windows().Latest<RankProbabilitiesWindow>(), {760, 560});
     }},
    {"hierarchy.png",
     [](Session& s) -> QWidget* {
         s.Window().Hierarchy1->trigger();
         return Framed(s.Window().Windows().Latest<HierarchyWindow>(), {760, 560});
     }},
    {"strengths.png",
     [](Session& s) -> QWidget* {
         s.Window().Strengths1->trigger();
         return Framed(s.Window().Windows().Latest<StrengthsWindow>(), {760, 420});
     }},
    {"fit-dialog.png",
     [](Session& s) -> QWidget* {
         ContestTable table;
         table.names = {"Ash", "Birch", "Cedar", "Dogwood-the-elder"};
         table.labels = {"Ash", "Birch", "Cedar", "Dogwood-"};
         FitSettings proposed;
         proposed.seed = 20240611;
         s.ownWindow = std::make_unique<FitSettingsDialog>(table, proposed, s.program.dialogs);
         s.ownWindow->show();
         return s.ownWindow.get();
     }},
    {"predictors.png",
     [](Session& s) -> QWidget* {
         const QString traits = s.folder.filePath(QStringLiteral("traits.csv"));
         std::ofstream(traits.toStdString())
             << "name,mass,sex\nAsh,14.2,f\nBirch,11.9,m\nCedar,9.4,f\nDogwood-the-elder,"
                "12.8,m\n";
         s.program.dialogs.fitPredictorsFile = traits;
         s.program.dialogs.chooseFitSettings = [](FitSettings& settings) {
             settings.seed = 20240611;
             return true;
         };
         s.program.Load(QStringLiteral(TALLYMERE_CONTESTS));
         return Framed(s.Window().Windows().Latest<PredictorsWindow>(), {720, 560});
     }},
    {"diagnostics.png",
     [](Session& s) -> QWidget* {
         s.Window().Diagnostics1->trigger();
         return Framed(s.Window().Windows().Latest<DiagnosticsWindow>(), {820, 560});
     }},
    {"hierarchy-classic.png",
     [](Session& s) -> QWidget* {
         // The fit's contest table: its classic measures beside the Bayesian tabs.
         s.Window().Hierarchy1->trigger();
         HierarchyWindow* window = s.Window().Windows().Latest<HierarchyWindow>();
         window->Tabs->setCurrentIndex(0);
         window->RandomizationsBox->setValue(10000);
         window->SeedEdit->setText(QStringLiteral("3"));
         window->RunTests();
         return Framed(window, {760, 440});
     }},
    {"timeline.png",
     [](Session& s) -> QWidget* {
         const MadeUpGroup group = MadeUpGroupOfForty();
         auto table = std::make_shared<const ContestTable>(ReadContestTable(group.contests));
         auto* window = new TimelineWindow(s.program.dialogs);
         window->SetSequence(table, ReadPresence(group.presence, *table));
         window->setAttribute(Qt::WA_DeleteOnClose, false);
         s.ownWindow.reset(window);
         window->resize(980, 620);
         window->show();
         window->BestKClick();
         return window;
     }},
    {"timeline-dynamic.png",
     [](Session& s) -> QWidget* {
         const MadeUpGroup group = MadeUpGroupOfForty();
         auto table = std::make_shared<const ContestTable>(ReadContestTable(group.contests));
         auto* window = new TimelineWindow(s.program.dialogs);
         window->SetDynamicFit(QuarterlyStrengths(group, *table), table);
         // Five animals' bands read; forty overlap into one.
         window->NoneButton->click();
         for (int row = 0; row < 5; ++row)
             window->Individuals->item(row)->setCheckState(Qt::Checked);
         window->setAttribute(Qt::WA_DeleteOnClose, false);
         s.ownWindow.reset(window);
         window->resize(980, 620);
         window->show();
         return window;
     }},
    {"user-guide.png",
     [](Session& s) -> QWidget* {
         s.Window().UserGuide1->trigger();
         return s.Window().LatestUserGuide();
     }},
};

bool Save(QWidget& widget, const QString& path)
{
    // Let the layouts and the charts settle before the picture is taken.
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    return widget.grab().save(path, "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: tallymere-screenshots OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // A font that reads the same on every machine that has it.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    Session session;
    session.program.window->resize(1100, 760);
    session.program.ShowWithoutWaiting();
    if (!QTest::qWaitForWindowExposed(session.program.window.get())) {
        std::fputs("the main window did not show\n", stderr);
        return 1;
    }
    QTest::qWait(50); // the disclaimer, answered by the fake dialogs

    int failures = 0;
    for (const WindowShot& shot : kWindows) {
        QWidget* widget = shot.open(session);
        const QString path = out.filePath(QString::fromLatin1(shot.file));
        if (widget == nullptr || !Save(*widget, path)) {
            std::fprintf(stderr, "%s: not written\n", shot.file);
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    for (const QString& error : session.program.dialogs.errors) {
        std::fprintf(stderr, "message shown: %s\n", qPrintable(error));
    }
    return failures == 0 && session.program.dialogs.errors.isEmpty() ? 0 : 1;
}
