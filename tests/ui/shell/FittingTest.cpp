// Fitting a contest table from the main window: the fit settings dialog,
// the fitted draws as the samples, a cancelled fit or a refused table that
// keeps what the user had, the convergence check named in the bar after the
// draws, "Save draws" that loads back the same, a fit with predictors
// that shows their effects, and the fit dialog's own checks: its focal list
// by name, a refused table of traits that keeps it open with every setting,
// and the list of how a table's columns are used.

#include "shell/BackgroundTask.h"
#include "dialogs/UserDialogs.h"
#include "shell/Coda1.h"
#include "dialogs/FitSettingsDialog.h"
#include "windows/LabelMaker.h"
#include "shell/ModelText.h"
#include "windows/PredictorsWindow.h"
#include "FitFixtures.h"
#include "UiTestSupport.h"
#include "fit/Effects.h"
#include "fit/EffectsFormats.h"
#include "workspace/Loading.h"
#include "workspace/SettingsState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string_view>

using namespace tallymere;
using namespace tallymere::uitest;
using tallymere::test::kContestList;
using tallymere::test::kContestListTraits;
using tallymere::test::QuickFit;

namespace
{

// The win matrix of the contests of kContestList.
constexpr std::string_view kWinMatrix = ",Aurelia,Bo,Chestnut-1,Chestnut-2\n"
                                        "Aurelia,0,3,0,0\n"
                                        "Bo,0,0,2,0\n"
                                        "Chestnut-1,0,0,0,2\n"
                                        "Chestnut-2,1,0,0,0\n";

// The four individuals of kContestList, as the dialog is given them.
ContestTable FourIndividuals()
{
    ContestTable table;
    table.names = {"Aurelia", "Bo", "Chestnut-1", "Chestnut-2"};
    table.labels = table.names;
    return table;
}

// What the dialog's controls are set to by a user who changed every one.
void ChangeEverySetting(FitSettingsDialog& dialog)
{
    dialog.Link->setCurrentIndex(1);
    dialog.PriorSd->setValue(2.25);
    dialog.Chains->setValue(3);
    dialog.Samples->setValue(1234);
    dialog.Warmup->setValue(50);
    dialog.Seed->setText(QStringLiteral("4242"));
}

void ExpectEverySettingChanged(const FitSettings& settings)
{
    QCOMPARE(settings.link, LinkFunction::Probit);
    QCOMPARE(settings.priorSd, 2.25);
    QCOMPARE(settings.chains, 3);
    QCOMPARE(settings.samples, 1234);
    QCOMPARE(settings.warmup, 50);
    QCOMPARE(settings.seed, std::uint64_t{4242});
}

// The texts of one column of a grid, top to bottom.
QStringList ColumnTexts(const QTableWidget& grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row)
        texts.append(grid.item(row, column)->text());
    return texts;
}

} // namespace

class FittingTest : public QObject
{
    Q_OBJECT
private slots:
    void contestTableIsFittedIntoTheSamples_data();
    void contestTableIsFittedIntoTheSamples();
    void cancelledFitOrRefusedTableKeepsTheSamples();
    void convergenceCheckIsShownAfterTheDrawsAndBeforeTheSettings();
    void savedDrawsLoadBackToTheSameSamples();
    void fitWithPredictorsShowsTheirEffects();
    void fitSettingsDialogGivesWhatItsControlsHold();
    void fitDialogListsTheFocalChoicesByName();
    void refusedTraitsFileKeepsTheDialogOpenWithEverySetting();
    void fitDialogListsHowItUsesEachColumnOfTraits();
    void standardDialogHandsOnTheDesignItChecked();
};

void FittingTest::contestTableIsFittedIntoTheSamples_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("focal");
    QTest::newRow("contest list") << QByteArray(kContestList.data()) << 0;
    QTest::newRow("win matrix, focal Bo") << QByteArray(kWinMatrix.data()) << 2;
    // Drawn contests are fitted with the draw term, which is not a strength:
    // the samples hold the strengths alone.
    QTest::newRow("contest list with draws") << QByteArray("winner,loser,count,draw\n"
                                                           "Aurelia,Bo,3,no\n"
                                                           "Bo,Chestnut-1,2,no\n"
                                                           "Chestnut-2,Aurelia,1,no\n"
                                                           "Chestnut-1,Chestnut-2,2,no\n"
                                                           "Bo,Chestnut-2,2,yes\n")
                                             << 0;
}

void FittingTest::contestTableIsFittedIntoTheSamples()
{
    QFETCH(QByteArray, table);
    QFETCH(int, focal);
    QTemporaryDir folder;
    Program program;
    program.Show();
    program.dialogs.chooseFitSettings = [focal](FitSettings& settings) {
        QuickFit(settings, focal != 0 ? Focal(focal) : std::nullopt);
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), table.toStdString()));

    // Asked once, about the table's names, with the command line's defaults.
    QCOMPARE(program.dialogs.fitQuestions.size(), 1);
    const FakeDialogs::FitQuestion& asked = program.dialogs.fitQuestions.front();
    QCOMPARE(asked.names, (std::vector<std::string>{"Aurelia", "Bo", "Chestnut-1", "Chestnut-2"}));
    QCOMPARE(asked.proposed.link, LinkFunction::Logit);
    QCOMPARE(asked.proposed.priorSd, 1.5);
    QCOMPARE(asked.proposed.chains, 4);
    QCOMPARE(asked.proposed.samples, 5000);
    QCOMPARE(asked.proposed.warmup, 1000);
    QVERIFY(!asked.proposed.focal);
    QVERIFY(program.dialogs.errors.isEmpty());

    // The store holds both chains pooled, one column per sampled individual.
    const SampleStore& samples = program.Samples();
    const int columns = focal == 0 ? 4 : 3;
    QCOMPARE(samples.ColumnsRead, columns);
    QCOMPARE(samples.SamplesPerColumn, 600);
    QCOMPARE(samples.ChainLengths, (std::vector<std::int32_t>{300, 300}));
    QVERIFY(samples.DataLoaded);
    QVERIFY(program.Fit() != nullptr);
    QVERIFY(program.window->SaveDraws1->isEnabled());
    QVERIFY(program.window->Analyze1->isEnabled());

    // The diagnostics are those of the fit's draws, by individual number.
    const std::vector<VariableDiagnostics>& diagnostics = program.records.Workspace->diagnostics;
    QCOMPARE(static_cast<int>(diagnostics.size()), columns);
    QCOMPARE(diagnostics.back().name, std::string("d[4]"));
    for (const VariableDiagnostics& variable : diagnostics) {
        QVERIFY(variable.rhat.has_value());
        QVERIFY(variable.essBulk.has_value());
    }
    // A draw term is diagnosed beside the strengths, as a regression's
    // parameters are.
    const std::vector<VariableDiagnostics>& parameters =
        program.records.Workspace->parameterDiagnostics;
    if (table.contains("draw")) {
        QCOMPARE(parameters.size(), std::size_t{1});
        QCOMPARE(parameters.front().name, std::string("nu"));
        QVERIFY(parameters.front().rhat.has_value());
    } else {
        QVERIFY(parameters.empty());
    }

    // Settings: the names in the editable column, their unique labels beside
    // them, and the focal choice made.
    const SettingsState& settings = program.records.Settings;
    QCOMPARE(settings.FocalModel, focal != 0);
    if (focal != 0) {
        QCOMPARE(settings.FocalIndividual, focal);
    }
    QCOMPARE(settings.RowsShown, 4);
    const std::vector<std::string> names = {"Aurelia", "Bo", "Chestnut-1", "Chestnut-2"};
    const std::vector<std::string> labels = {"Aurelia", "Bo", "Chestnu1", "Chestnu2"};
    TInputForm* window = program.window->Windows().Latest<TInputForm>();
    QVERIFY(window != nullptr);
    for (int k = 1; k <= 4; ++k) {
        QCOMPARE(settings.LabelTable[static_cast<std::size_t>(k)], labels[k - 1]);
        QCOMPARE(window->StringGrid1->item(k - 1, 1)->text().toStdString(), names[k - 1]);
        QCOMPARE(window->StringGrid1->item(k - 1, 2)->text().toStdString(), labels[k - 1]);
    }
    QCOMPARE(window->FocalRadioIndex(), focal != 0 ? 0 : 1);

    // The analysis takes the labels and the focal individual from there.
    program.window->Analyze1->trigger();
    const std::shared_ptr<const AnalysisResult> analysis = program.records.LatestAnalysis;
    QVERIFY(analysis != nullptr);
    QCOMPARE(analysis->individualCount, 4);
    QCOMPARE(analysis->labels[2], std::string("Bo"));
}

void FittingTest::cancelledFitOrRefusedTableKeepsTheSamples()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    TForm1& window = *program.window;
    const WhatTheUserHas before = LoadAndAnalyse(program, Fixture("three.coda"));
    const SampleColumns& samples = before.samples;
    const std::shared_ptr<const AnalysisResult>& analysis = before.analysis;
    const int children = before.children;

    // A warm-up no test machine finishes: the fit ends only through Cancel,
    // clicked once the fit (the next long work after this answer) shows it.
    bool sawProgress = false;
    program.dialogs.chooseFitSettings = [&](FitSettings& settings) {
        QuickFit(settings);
        settings.warmup = 2'000'000'000;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(window.LongWork->Panel()->isVisible(), 5000);
            QVERIFY(!window.File1->isEnabled());
            sawProgress = true;
            QTest::mouseClick(window.LongWork->CancelButton(), Qt::LeftButton);
        });
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), kContestList));

    QCOMPARE(program.dialogs.fitQuestions.size(), 1);
    QVERIFY(sawProgress);
    QCOMPARE(program.Samples().columns, samples);
    QCOMPARE(program.records.LatestAnalysis, analysis);
    QVERIFY(program.Fit() == nullptr);
    QCOMPARE(static_cast<int>(program.Children().size()), children);
    QVERIFY(program.dialogs.errors.isEmpty());
    QVERIFY(!window.SaveDraws1->isEnabled());
    QVERIFY(window.Analyze1->isEnabled());

    // A table the reader refuses is named with its line and reason, and is
    // never offered for a fit.
    const QString refused =
        WriteFile(folder, QStringLiteral("self.csv"), "winner,loser\nAurelia,Bo\nBo,Bo\n");
    program.Load(refused);
    QCOMPARE(program.dialogs.errors.size(), 1);
    QVERIFY2(program.dialogs.errors.front().startsWith(refused + QStringLiteral(": line 3")),
             qPrintable(program.dialogs.errors.front()));
    QCOMPARE(program.dialogs.fitQuestions.size(), 1);
    QCOMPARE(program.Samples().columns, samples);
    QCOMPARE(static_cast<int>(program.Children().size()), children);
}

// Once the draws are done the bar says what the fit does next, before the
// Settings window opens; the next fit counts its draws again.
void FittingTest::convergenceCheckIsShownAfterTheDrawsAndBeforeTheSettings()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings);
        return true;
    };
    struct Seen {
        QString step;
        QString barText;
        bool settingsOpen = false;
    };
    QList<Seen> seen;
    QObject::connect(window.LongWork, &BackgroundTask::StepShown, &window,
                     [&](const QString& step) {
                         seen.append({step, window.LongWork->ProgressBar()->format(),
                                      window.Windows().Latest<TInputForm>() != nullptr});
                     });
    const QString table = WriteFile(folder, QStringLiteral("contests.csv"), kContestList);
    program.Load(table);

    QCOMPARE(seen.size(), 1);
    const QString checking = FromModelText(std::string(kCheckingConvergenceStep));
    QCOMPARE(seen.front().step, checking);
    QCOMPARE(seen.front().barText, checking);
    QVERIFY(!seen.front().settingsOpen);
    QVERIFY(window.Windows().Latest<TInputForm>() != nullptr);
    QVERIFY(program.dialogs.errors.isEmpty());

    // The next fit starts on its draws, in the bar's own words.
    QString formatAtStart;
    const QMetaObject::Connection started =
        QObject::connect(window.LongWork, &BackgroundTask::Started, &window,
                         [&] { formatAtStart = window.LongWork->ProgressBar()->format(); });
    program.Load(table);
    QObject::disconnect(started);
    QVERIFY2(formatAtStart.contains(QStringLiteral("%v of %m draws")), qPrintable(formatAtStart));
    QCOMPARE(seen.size(), 2);
}

void FittingTest::savedDrawsLoadBackToTheSameSamples()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings, 3);
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), kContestList));
    QVERIFY(program.window->SaveDraws1->isEnabled());

    // Cancelling the folder choice writes nothing.
    const QString out = folder.filePath(QStringLiteral("draws"));
    program.window->SaveDraws1->trigger();
    QVERIFY(!QFile::exists(out));

    program.dialogs.folderToChoose = out;
    program.window->SaveDraws1->trigger();
    QVERIFY(program.dialogs.errors.isEmpty());
    const std::filesystem::path index = QFile::encodeName(out).toStdString() + "/CODAindex.txt";
    const Outcome<WorkspacePtr> reloaded = LoadWorkspace({index}, {});
    QVERIFY(reloaded.Done());
    QCOMPARE((*reloaded.value)->samples.columns, program.Samples().columns);
    QCOMPARE((*reloaded.value)->samples.ChainLengths, program.Samples().ChainLengths);
    QVERIFY(QFile::exists(out + QStringLiteral("/individuals.csv")));

    // A folder that cannot be made is named in an error; loading the files
    // back from the desktop leaves nothing to save.
    program.dialogs.folderToChoose = QStringLiteral("/proc/tallymere-cannot-be-made");
    program.window->SaveDraws1->trigger();
    QCOMPARE(program.dialogs.errors.size(), 1);
    QVERIFY(program.dialogs.errors.front().contains(QStringLiteral("tallymere-cannot-be-made")));
    program.Load(out + QStringLiteral("/CODAindex.txt"));
    QVERIFY(program.Fit() == nullptr);
    QVERIFY(!program.window->SaveDraws1->isEnabled());
}

// A table of traits chosen with the fit settings: refused with its line and
// reason, leaving the samples in place; accepted, the fit regresses the
// strengths on it and the Predictors window shows the effects that
// `tallymere-cli effects` reads from the draws it saves.
void FittingTest::fitWithPredictorsShowsTheirEffects()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    const WhatTheUserHas before = LoadAndAnalyse(program, Fixture("three.coda"));
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings);
        return true;
    };
    const QString contests = WriteFile(folder, QStringLiteral("contests.csv"), kContestList);

    program.dialogs.fitPredictorsFile = WriteFile(folder, QStringLiteral("bad.csv"),
                                                  "name,mass\nAurelia,10\nBo,NA\nChestnut-1,9\n"
                                                  "Chestnut-2,14\n");
    program.Load(contests);
    QCOMPARE(program.dialogs.errors.size(), 1);
    QVERIFY2(program.dialogs.errors.front().startsWith(program.dialogs.fitPredictorsFile +
                                                       QStringLiteral(": line 3, column 2")),
             qPrintable(program.dialogs.errors.front()));
    QCOMPARE(program.Samples().columns, before.samples);
    QCOMPARE(program.records.LatestAnalysis, before.analysis);
    QVERIFY(program.window->Windows().Latest<PredictorsWindow>() == nullptr);

    program.dialogs.errors.clear();
    program.dialogs.fitPredictorsFile =
        WriteFile(folder, QStringLiteral("traits.csv"), kContestListTraits);
    program.Load(contests);
    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    QVERIFY(program.Fit() != nullptr && program.Fit()->design);
    QCOMPARE(program.Samples().ColumnsRead, 5); // Dun, without contests, is d[5]
    PredictorsWindow* effects = program.window->Windows().Latest<PredictorsWindow>();
    QVERIFY(effects != nullptr);
    QCOMPARE(effects->Effects().rows.size(), std::size_t{3}); // mass, sex=m, sigma

    program.dialogs.folderToChoose = folder.filePath(QStringLiteral("fit"));
    program.window->SaveDraws1->trigger();
    QVERIFY(program.dialogs.errors.isEmpty());
    const std::filesystem::path index =
        QFile::encodeName(program.dialogs.folderToChoose).toStdString() + "/CODAindex.txt";
    QCOMPARE(EffectsCsv(effects->Effects()), EffectsCsv(ReadFitEffects(index)));

    // One Predictors window, titled with its data: a second fit shows in the
    // same window, and a load of other data marks it as older.
    QVERIFY2(effects->windowTitle().startsWith(QStringLiteral("Predictors \u2014 ")),
             qPrintable(effects->windowTitle()));
    QVERIFY(effects->windowTitle().contains(QStringLiteral("(fit), 5 individuals")));
    program.Load(contests);
    QVERIFY(program.window->Windows().Latest<PredictorsWindow>() == effects);
    QCOMPARE(program.window->findChildren<PredictorsWindow*>().size(), 1);
    QVERIFY(!effects->windowTitle().endsWith(QStringLiteral("[older data]")));
    program.Load(QString::fromStdString(index.string()));
    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    QVERIFY2(effects->windowTitle().endsWith(QStringLiteral(" [older data]")),
             qPrintable(effects->windowTitle()));
}

void FittingTest::fitSettingsDialogGivesWhatItsControlsHold()
{
    ContestTable table;
    table.names = {"Aurelia", "Bo", "Cy"};
    FitSettings proposed;
    proposed.seed = 99;
    FakeDialogs dialogs;
    FitSettingsDialog dialog(table, proposed, dialogs);
    QCOMPARE(dialog.FocalChoice->count(), 4);
    QCOMPARE(dialog.Seed->text(), QStringLiteral("99"));

    dialog.Link->setCurrentIndex(1);
    dialog.PriorSd->setValue(2.25);
    dialog.Chains->setValue(3);
    dialog.Samples->setValue(1234);
    dialog.Warmup->setValue(0);
    dialog.FocalChoice->setCurrentIndex(3);
    dialog.Seed->setText(QStringLiteral("18446744073709551615"));
    QVERIFY(dialog.OkButton->isEnabled());
    const FitSettings chosen = dialog.Settings();
    QCOMPARE(chosen.link, LinkFunction::Probit);
    QCOMPARE(chosen.priorSd, 2.25);
    QCOMPARE(chosen.chains, 3);
    QCOMPARE(chosen.samples, 1234);
    QCOMPARE(chosen.warmup, 0);
    QVERIFY(chosen.focal == 3);
    QCOMPARE(chosen.seed, std::uint64_t{18446744073709551615ULL});

    // A seed past 64 bits, or not a number, cannot be taken.
    for (const char* bad : {"18446744073709551616", "12a", "", "-1"}) {
        dialog.Seed->setText(QString::fromLatin1(bad));
        QVERIFY2(!dialog.OkButton->isEnabled(), bad);
    }

    // "(none)" is no focal individual; a proposed one is shown chosen.
    dialog.FocalChoice->setCurrentIndex(0);
    QVERIFY(!dialog.Settings().focal);
    proposed.focal = 2;
    const FitSettingsDialog proposing(table, proposed, dialogs);
    QCOMPARE(proposing.FocalChoice->currentIndex(), 2);
    QVERIFY(proposing.PredictorsFile().isEmpty());

    // A predictors file, asked for through the dialogs: while it is chosen
    // there is no focal individual; a cancel keeps it, Clear drops it.
    FitSettingsDialog withPredictors(table, proposed, dialogs);
    QCOMPARE(withPredictors.FocalChoice->currentIndex(), 2);
    QVERIFY(!withPredictors.ClearPredictorsButton->isEnabled());
    dialogs.predictorsFilesToChoose = {QStringLiteral("/data/traits.csv"), QString()};
    withPredictors.PredictorsButton->click();
    QCOMPARE(withPredictors.PredictorsFile(), QStringLiteral("/data/traits.csv"));
    QCOMPARE(withPredictors.Predictors->text(), QStringLiteral("traits.csv"));
    QVERIFY(!withPredictors.FocalChoice->isEnabled());
    QVERIFY(!withPredictors.Settings().focal);
    withPredictors.PredictorsButton->click(); // cancelled
    QCOMPARE(withPredictors.PredictorsFile(), QStringLiteral("/data/traits.csv"));
    withPredictors.ClearPredictorsButton->click();
    QVERIFY(withPredictors.PredictorsFile().isEmpty());
    QVERIFY(withPredictors.FocalChoice->isEnabled());
    const FitSettingsDialog proposingFile(table, proposed, dialogs,
                                          QStringLiteral("/data/traits.csv"));
    QCOMPARE(proposingFile.PredictorsFile(), QStringLiteral("/data/traits.csv"));
    QCOMPARE(proposingFile.FocalChoice->currentIndex(), 0);
}

// Among many names the user looks one up by name: lizard2 before lizard10,
// and each choice still means its own individual. Without the focal model
// (while predictors are chosen) the greyed box names nobody.
void FittingTest::fitDialogListsTheFocalChoicesByName()
{
    ContestTable table;
    table.names = {"lizard10", "lizard2", "Ada", "lizard1"};
    FitSettings proposed;
    proposed.focal = 1;
    FakeDialogs dialogs;
    FitSettingsDialog dialog(table, proposed, dialogs);
    QStringList items;
    for (int k = 0; k < dialog.FocalChoice->count(); ++k)
        items.append(dialog.FocalChoice->itemText(k));
    QCOMPARE(items, (QStringList{"(none)", "Ada", "lizard1", "lizard2", "lizard10"}));
    QCOMPARE(dialog.FocalChoice->currentText(), QStringLiteral("lizard10"));
    QVERIFY(dialog.Settings().focal == 1);
    dialog.FocalChoice->setCurrentIndex(3);
    QVERIFY(dialog.Settings().focal == 2);

    QTemporaryDir folder;
    dialogs.predictorsFilesToChoose = {
        WriteFile(folder, QStringLiteral("traits.csv"),
                  "name,mass\nlizard10,3\nlizard2,4\nAda,5\nlizard1,7\n")};
    dialog.PredictorsButton->click();
    QVERIFY(!dialog.FocalChoice->isEnabled());
    QCOMPARE(dialog.FocalChoice->currentText(), QStringLiteral("(none)"));
}

// A table of traits that cannot be used is named in the dialog, with its
// line, column and reason, when it is chosen and again on OK; the dialog
// stays open with what the user set, and takes the table once it is right.
void FittingTest::refusedTraitsFileKeepsTheDialogOpenWithEverySetting()
{
    QTemporaryDir folder;
    const QString traits = WriteFile(folder, QStringLiteral("traits.csv"),
                                     "name,mass\nAurelia,10\nBo,NA\nChestnut-1,9\n"
                                     "Chestnut-2,14\n");
    FakeDialogs dialogs;
    FitSettingsDialog dialog(FourIndividuals(), FitSettings{}, dialogs);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ChangeEverySetting(dialog);
    dialogs.predictorsFilesToChoose = {traits};
    dialog.PredictorsButton->click();

    const QString reason =
        traits + QStringLiteral(": line 3, column 2 (mass): a missing value (NA)");
    QVERIFY(dialog.PredictorsRefusal->isVisible());
    QVERIFY2(dialog.PredictorsRefusal->text().contains(reason),
             qPrintable(dialog.PredictorsRefusal->text()));
    QVERIFY(!dialog.PredictorColumns->isVisible());
    QVERIFY(!dialog.Design());
    QApplication::processEvents();
    const QStringList faults = ClippedControls(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    dialog.OkButton->click();
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(dialog.PredictorsRefusal->isVisible());
    QCOMPARE(dialog.PredictorsFile(), traits);
    ExpectEverySettingChanged(dialog.Settings());

    // Put right outside the dialog, the same file is taken on OK.
    WriteFile(folder, QStringLiteral("traits.csv"),
              "name,mass\nAurelia,10\nBo,12\nChestnut-1,9\nChestnut-2,14\n");
    dialog.OkButton->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.PredictorsRefusal->isVisibleTo(&dialog));
    QVERIFY(dialog.Design().has_value());
    QCOMPARE(dialog.Design()->terms.size(), std::size_t{1});
    ExpectEverySettingChanged(dialog.Settings());
}

// Once a table of traits is chosen the dialog lists its columns and how
// the fit uses them; Clear takes the list away.
void FittingTest::fitDialogListsHowItUsesEachColumnOfTraits()
{
    QTemporaryDir folder;
    FakeDialogs dialogs;
    dialogs.predictorsFilesToChoose = {
        WriteFile(folder, QStringLiteral("traits.csv"),
                  "name,mass,sex\nAurelia,10,f\nBo,12,m\nChestnut-1,9,f\nChestnut-2,14,m\n"
                  "Dun,11,f\n")};
    FitSettingsDialog dialog(FourIndividuals(), FitSettings{}, dialogs);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.PredictorColumns->isVisible());
    dialog.PredictorsButton->click();

    const QTableWidget& columns = *dialog.PredictorColumns;
    QVERIFY(columns.isVisible());
    QVERIFY(!dialog.PredictorsRefusal->isVisible());
    QCOMPARE(ColumnTexts(columns, 0), (QStringList{"name", "mass", "sex"}));
    QCOMPARE(ColumnTexts(columns, 1), (QStringList{"ignored", "numeric", "categorical"}));
    const QStringList how = ColumnTexts(columns, 2);
    QVERIFY2(how[0].contains(QStringLiteral("names the individuals")), qPrintable(how[0]));
    // mass over all five rows: mean 11.2, sd sqrt(14.8 / 4) = 1.924
    QVERIFY2(how[1].contains(QStringLiteral("mean 11.2 ")) &&
                 how[1].contains(QStringLiteral("sd 1.924")),
             qPrintable(how[1]));
    QVERIFY2(how[2].contains(QStringLiteral("reference level f")) &&
                 how[2].contains(QStringLiteral("for m")),
             qPrintable(how[2]));
    QVERIFY2(dialog.PredictorColumnsCaption->text().contains(
                 QStringLiteral("1 individual has traits but no contests")),
             qPrintable(dialog.PredictorColumnsCaption->text()));
    // The dialog has grown to hold the list: no setting is squeezed.
    QApplication::processEvents();
    const QStringList faults = ClippedControls(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    dialog.ClearPredictorsButton->click();
    QVERIFY(!dialog.PredictorColumns->isVisible());
    QVERIFY(!dialog.Design());
}

// The real dialogs hand on the design their dialog checked, which the fit
// then codes instead of reading the file again.
void FittingTest::standardDialogHandsOnTheDesignItChecked()
{
    QTemporaryDir folder;
    QString traits = WriteFile(folder, QStringLiteral("traits.csv"),
                               "name,mass\nAurelia,10\nBo,12\nChestnut-1,9\nChestnut-2,14\n");
    FitSettings settings;
    std::optional<PredictorDesign> design;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<FitSettingsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        dialog->OkButton->click();
    });
    StandardDialogs real;
    QVERIFY(real.ChooseFitSettings(nullptr, FourIndividuals(), settings, traits, design));
    QVERIFY(design.has_value());
    QCOMPARE(design->names, FourIndividuals().names);
    QCOMPARE(design->terms.front().column, std::string("mass"));
}

QTEST_MAIN(FittingTest)
#include "FittingTest.moc"
