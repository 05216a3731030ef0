// The desktop's names and provenance: names that stick through a saved fit,
// the question before an individual without a name, the labels file and the
// flags of the Settings window, nothing overwritten without consent, the
// windows that follow the latest analysis, and a fit's own progress.

#include "shell/BackgroundTask.h"
#include "shell/Coda1.h"
#include "dialogs/FitSettingsDialog.h"
#include "windows/HierarchyWindow.h"
#include "windows/LabelMaker.h"
#include "windows/RankProbabilitiesWindow.h"
#include "FitFixtures.h"
#include "windows/StrengthsWindow.h"
#include "UiTestSupport.h"
#include "common/Labels.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <climits>
#include <string_view>

using namespace tallymere;
using namespace tallymere::uitest;
using tallymere::test::kContestList;
using tallymere::test::QuickFit;

namespace
{

// This suite's fits are smaller still.
constexpr test::QuickFitSize kNamesFit{200, 50, 11};

// Labels are numbered from one in the settings but from zero in the returned vector, so the label
// of individual k lies at index k - 1. RowsShown sets how many are read, which takes in a focal
// individual when the settings show one.
std::vector<std::string> LabelsOf(const SettingsState& settings)
{
    std::vector<std::string> labels;
    for (int k = 1; k <= settings.RowsShown; ++k)
        labels.push_back(GetLabel(settings, k));
    return labels;
}

} // namespace

// Each slot builds its own objects on the stack, so no state passes from one test to the next.
// Within a slot the fake dialogs keep adding to their lists of questions, errors and informations,
// which is why the checks compare running totals and not the messages of one step.
class NamesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void savedFitKeepsItsNamesAndFocalAndIsNeverOverwrittenUnasked();
    void anIndividualWithoutANameIsAskedAbout();
    void individualsPrintingOneLabelAreAskedAbout();
    void settingsFlagLabelsAsTheUserTypes();
    void rankProbabilitiesIsOneWindowThatFollowsTheLatestAnalysis();
    void aRenameReachesTheWindowsOfTheLatestAnalysis();
    void aFitShowsItsOwnProgress();
    void fitDialogListsShortenedNamesWithinTheScreen();
};

// The steps depend on their order: fit, first save, refused save, accepted save, load of the saved
// draws, analysis. The labels read right after the fit are kept and compared with those read back
// from the folder, so a change of naming anywhere in that round trip shows up.
void NamesWindowTest::savedFitKeepsItsNamesAndFocalAndIsNeverOverwrittenUnasked()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    // Stands in for the fit dialog: returning true accepts the settings. The 2 makes the second
    // individual, Bo, the focal one, which the checks on the Settings window and on the loaded
    // draws rely on.
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings, 2, kNamesFit);
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), kContestList));
    const std::vector<std::string> labels = LabelsOf(program.records.Settings);
    // A label holds at most eight characters. "Chestnut-1" and "Chestnut-2" cut at the eighth
    // would both read "Chestnut", so the labels keep the closing number and give up letters before
    // it: "Chestnu1" and "Chestnu2".
    QCOMPARE(labels, (std::vector<std::string>{"Aurelia", "Bo", "Chestnu1", "Chestnu2"}));
    TInputForm* settings = program.window->Windows().Latest<TInputForm>();
    // The focal individual is part of what was fitted, so the choice is locked after a fit. The
    // note and the name field say who it is. Draws from a plain file leave the same radio button
    // enabled, as the next test shows.
    QVERIFY(!settings->FocalRadio->isEnabled());
    QVERIFY(settings->FocalFixedNote->text().contains(QStringLiteral("Bo")));
    QCOMPARE(settings->FocalName->text(), QStringLiteral("Bo"));

    // The first save says what it wrote and where.
    const QString out = folder.filePath(QStringLiteral("draws"));
    program.dialogs.folderToChoose = out;
    program.window->SaveDraws1->trigger();
    // The folder "draws" has not been made by the test, so there is nothing to overwrite and the
    // first save must go ahead without a question.
    QVERIFY(program.dialogs.questions.isEmpty());
    QCOMPARE(program.dialogs.informations.size(), 1);
    QCOMPARE(program.dialogs.informations.front(),
             QStringLiteral("Wrote CODAindex.txt, CODAchain1.txt, CODAchain2.txt, "
                            "individuals.csv, fit.json in %1.")
                 .arg(out));

    // Again into the same folder: asked first; a no writes nothing.
    QVERIFY(QFile::remove(out + QStringLiteral("/CODAchain2.txt")));
    // One of the five files has just been removed, which serves two checks: the question must list
    // just the four files that would be overwritten, and the missing file shows whether a save
    // went through. Nothing has set confirmAnswer yet, so the fake answers no.
    program.window->SaveDraws1->trigger();
    QCOMPARE(program.dialogs.questions.size(), 1);
    QVERIFY(program.dialogs.questions.front().contains(
        QStringLiteral("CODAindex.txt, CODAchain1.txt, individuals.csv, fit.json")));
    QVERIFY(!QFile::exists(out + QStringLiteral("/CODAchain2.txt")));
    // Still one message, from the first save: a refused save must not report files as written.
    QCOMPARE(program.dialogs.informations.size(), 1);
    program.dialogs.confirmAnswer = true;
    program.window->SaveDraws1->trigger();
    QVERIFY(QFile::exists(out + QStringLiteral("/CODAchain2.txt")));
    QCOMPARE(program.dialogs.informations.size(), 2);

    // Loaded back, the draws keep their names, labels and focal individual.
    program.Load(out + QStringLiteral("/CODAindex.txt"));
    // Checked before the settings are read, because a refused load could leave the records of the
    // fit in place, and the comparisons below would then pass without anything having been read
    // from the folder.
    QVERIFY(program.dialogs.errors.isEmpty());
    QCOMPARE(program.records.Settings.FocalModel, true);
    QCOMPARE(program.records.Settings.FocalIndividual, 2);
    QCOMPARE(LabelsOf(program.records.Settings), labels);
    // The full name is checked as well as the label. "Chestnu1" alone cannot give back
    // "Chestnut-1", so the name must have been saved in its own right.
    QCOMPARE(GetName(program.records.Settings, 3), std::string("Chestnut-1"));
    // The window is looked up again after the load, so that the checks read the settings of the
    // loaded draws and not a window from before them.
    settings = program.window->Windows().Latest<TInputForm>();
    QVERIFY(!settings->FocalRadio->isEnabled());
    // The table counts rows from zero, so individual 4 is row 3. Column 1 holds the name and
    // column 2 the label.
    QCOMPARE(settings->StringGrid1->item(3, 1)->text(), QStringLiteral("Chestnut-2"));
    program.window->Analyze1->trigger();
    QVERIFY(program.dialogs.questions.size() == 2); // no question: the fit's own focal choice
    // Names and labels of an analysis are indexed by the individual's number, so index 4 is the
    // fourth individual, not the fifth.
    QCOMPARE(program.records.LatestAnalysis->names[4], std::string("Chestnut-2"));
    QCOMPARE(program.records.LatestAnalysis->labels[4], std::string("Chestnu2"));
}

void NamesWindowTest::anIndividualWithoutANameIsAskedAbout()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm* settings = program.window->Windows().Latest<TInputForm>();
    // These draws come from a plain file and not from a fit, so the focal model is still open to
    // choice. The later part of this test needs that to add an individual.
    QVERIFY(settings->FocalRadio->isEnabled());

    // A labels file of the wrong count is refused with the reason.
    program.dialogs.filesToOpen = {WriteFile(folder, QStringLiteral("two.txt"), "Ann\nBea\n")};
    settings->LoadLabelsButton->click();
    QCOMPARE(
        program.dialogs.errors,
        QStringList{QStringLiteral("\"two.txt\" gives 2 names, but there are 3 individuals.")});
    // A refused file changes nothing: the first individual is still "a", although the file held a
    // name for it. Applying the two names that fit would leave a mixture of old and new ones.
    QCOMPARE(GetName(program.records.Settings, 1), std::string("a"));

    // Three names for three individuals, this time as a table with a heading line. The heading
    // must not count as a name, or the file would give four and be refused like the one above.
    program.dialogs.filesToOpen = {
        WriteFile(folder, QStringLiteral("names.csv"), "number,name\n1,Ann\n2,Bea\n3,Cy\n")};
    settings->LoadLabelsButton->click();
    QCOMPARE(settings->StringGrid1->item(1, 1)->text(), QStringLiteral("Bea"));

    // The focal model makes a fourth individual the names do not cover.
    settings->FocalRadioClick(TInputForm::kWithFocal);
    // The settings now cover four individuals while the loaded names cover three. The fake's
    // answer is still no, so this first attempt must stop at the question and leave LatestAnalysis
    // null.
    program.window->Analyze1->trigger();
    QCOMPARE(program.dialogs.questions.size(), 1);
    QVERIFY(program.dialogs.questions.front().contains(QStringLiteral("3 individuals")));
    QVERIFY(program.records.LatestAnalysis == nullptr);
    // The answer is the one thing that changes between the two attempts, so the analysis that
    // follows can be put down to the yes. Its count of four shows that the unnamed individual is
    // kept and not dropped.
    program.dialogs.confirmAnswer = true;
    program.window->Analyze1->trigger();
    QVERIFY(program.records.LatestAnalysis != nullptr);
    QCOMPARE(program.records.LatestAnalysis->individualCount, 4);
}

// Two individuals whose labels print alike ("Chameleo" twice) are named in
// a question before the analysis; no stops it, yes goes on.
void NamesWindowTest::individualsPrintingOneLabelAreAskedAbout()
{
    // The two names are typed and not loaded, which matters here: a typed name is cut after its
    // eighth character, while the names of a labels file are shortened so that a closing number
    // survives and would not clash in this way.
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    // StringGrid1SetEditText takes the column first and counts rows from one, so (1, 3) is the
    // name of individual 3. The table's own item() takes the row first and counts from zero, so
    // that name is item(2, 1).
    settings.StringGrid1SetEditText(1, 1, QStringLiteral("Chameleon 1"));
    settings.StringGrid1SetEditText(1, 3, QStringLiteral("Chameleon 3"));
    program.window->Analyze1->trigger();
    QCOMPARE(program.dialogs.questions.size(), 1);
    const QString question = program.dialogs.questions.front();
    QVERIFY2(question.contains(QStringLiteral("\"Chameleo\": 1 (Chameleon 1), 3 (Chameleon 3)")),
             qPrintable(question));
    // Individual 2 has a label of its own and must stay out of the question, which names just the
    // individuals that clash.
    QVERIFY(!question.contains(QStringLiteral("2 (")));
    QVERIFY(program.records.LatestAnalysis == nullptr);

    program.dialogs.confirmAnswer = true;
    program.window->Analyze1->trigger();
    // The question comes again on the second attempt, since the clash is still there and the
    // earlier no settled nothing. After the yes the analysis keeps both labels as they are; it
    // does not alter one to tell them apart.
    QCOMPARE(program.dialogs.questions.size(), 2);
    QVERIFY(program.records.LatestAnalysis != nullptr);
    QCOMPARE(program.records.LatestAnalysis->labels[1], std::string("Chameleo"));
    QCOMPARE(program.records.LatestAnalysis->labels[3], std::string("Chameleo"));

    // Labels that differ again: no question.
    settings.StringGrid1SetEditText(1, 3, QStringLiteral("Gecko"));
    // confirmAnswer is still true, so a needless question would be answered and the analysis would
    // run anyway. The count staying at two is what shows that none was asked.
    program.window->Analyze1->trigger();
    QCOMPARE(program.dialogs.questions.size(), 2);
}

void NamesWindowTest::settingsFlagLabelsAsTheUserTypes()
{
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    // isHidden reports the label's own state, whether or not the windows around it are on screen,
    // so the check does not depend on how the window is laid out or covered.
    QVERIFY(settings.LabelNote->isHidden());
    settings.StringGrid1SetEditText(1, 1, QStringLiteral("BeatriceLong"));
    // "BeatriceLong" has twelve characters and the label keeps the first eight. The tip and the
    // note must appear at once, since the test does nothing more than type.
    QCOMPARE(settings.StringGrid1->item(0, 2)->text(), QStringLiteral("Beatrice"));
    QVERIFY(!settings.StringGrid1->item(0, 2)->toolTip().isEmpty());
    QVERIFY(!settings.LabelNote->isHidden());
    QVERIFY(settings.LabelNote->text().contains(QStringLiteral("8 characters")));
    // "Beatrice" has exactly eight characters, so it is not shortened itself. It clashes with the
    // cut form of "BeatriceLong", and the flag must therefore compare the printed labels and not
    // the names.
    settings.StringGrid1SetEditText(1, 2, QStringLiteral("Beatrice"));
    QVERIFY(settings.LabelNote->text().contains(QStringLiteral("same label")));
    QVERIFY(settings.StringGrid1->item(1, 2)->toolTip().contains(QStringLiteral("same label")));
    // Two separate reasons for the note are taken away: "Bea" ends the clash and "Ann" ends the
    // shortening. The note and the first row's tip must go once neither holds.
    settings.StringGrid1SetEditText(1, 2, QStringLiteral("Bea"));
    settings.StringGrid1SetEditText(1, 1, QStringLiteral("Ann"));
    QVERIFY(settings.LabelNote->isHidden());
    QVERIFY(settings.StringGrid1->item(0, 2)->toolTip().isEmpty());

    // Names of a labels file are shortened by the rule, which the line names.
    QTemporaryDir folder;
    program.dialogs.filesToOpen = {
        WriteFile(folder, QStringLiteral("names.txt"), "lizard009\nlizard091\nCy\n")};
    settings.LoadLabelsButton->click();
    // "lizard091" has nine characters. Cut at the eighth it would read "lizard09" and lose a
    // digit; giving up the "d" keeps the number whole as "lizar091".
    QCOMPARE(settings.StringGrid1->item(1, 2)->text(), QStringLiteral("lizar091"));
    QVERIFY2(settings.LabelNote->text().contains(QStringLiteral("lizard009 prints lizar009")),
             qPrintable(settings.LabelNote->text()));
    // The wording for typed names speaks of a plain cut and would be untrue for these labels, so
    // the note has to change with the way the label was made.
    QVERIFY(!settings.LabelNote->text().contains(QStringLiteral("first 8")));
    QVERIFY(settings.StringGrid1->item(0, 2)->toolTip().contains(QStringLiteral("number whole")));
}

void NamesWindowTest::rankProbabilitiesIsOneWindowThatFollowsTheLatestAnalysis()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    window.RankProbabilities1->trigger();
    RankProbabilitiesWindow* maps = window.Windows().Latest<RankProbabilitiesWindow>();
    QVERIFY(maps != nullptr);
    QCOMPARE(maps->windowTitle(),
             QStringLiteral("Rank Probabilities \u2014 three.coda, 3 individuals"));
    // A second trigger must bring back the window that is already open. The pointer in maps is
    // used to the end of the test and counts on that window being kept and refilled, not replaced.
    window.RankProbabilities1->trigger();
    QCOMPARE(program.ChildrenOfKind<RankProbabilitiesWindow>().size(), 1);

    window.Hierarchy1->trigger();
    QVERIFY(window.Windows().Latest<HierarchyWindow>() != nullptr);
    // A rename shows once analysed; a new load marks the window older.
    EditLabel(program.records.Settings, 1, "Queen");
    // The rename was written straight into the records and not typed into the Settings window, so
    // it is this analysis that carries "Queen" to the open map.
    window.Analyze1->trigger();
    QVERIFY(maps->RankMap->Content()
                .rowLabels.join(QLatin1Char(' '))
                .contains(QStringLiteral("Queen")));
    program.Load(Fixture("three.coda"));
    QVERIFY(maps->windowTitle().endsWith(QStringLiteral("[older data]")));
    QVERIFY(window.Windows().Latest<HierarchyWindow>()->windowTitle().endsWith(QStringLiteral("[older data]")));
    // The load alone left the windows showing the former results, hence their mark. The new
    // analysis fills the same windows again and takes the mark away; the count below confirms that
    // no second map was opened.
    window.Analyze1->trigger();
    QVERIFY(!maps->windowTitle().contains(QStringLiteral("older")));
    QVERIFY(!window.Windows().Latest<HierarchyWindow>()->windowTitle().contains(QStringLiteral("older")));
    QCOMPARE(program.ChildrenOfKind<RankProbabilitiesWindow>().size(), 1);
}

// A name typed into the Settings reaches Rank Probabilities, Strengths,
// Hierarchy and, as its label, the explorer at once, while their analysis
// is of the Settings' individuals: not after another focal choice, nor once
// a load made the analysis older.
void NamesWindowTest::aRenameReachesTheWindowsOfTheLatestAnalysis()
{
    // The three result windows are opened once and held by reference. From here on no second
    // analysis is run, so whatever changes in them comes from the rename itself.
    Program program;
    program.Show();
    TForm1& window = *program.window;
    program.Load(Fixture("three.coda"));
    window.Analyze1->trigger();
    window.RankProbabilities1->trigger();
    window.Strengths1->trigger();
    window.Hierarchy1->trigger();
    HierarchyWindow& hierarchy = *window.Windows().Latest<HierarchyWindow>();
    RankProbabilitiesWindow& maps = *window.Windows().Latest<RankProbabilitiesWindow>();
    StrengthsWindow& strengths = *window.Windows().Latest<StrengthsWindow>();
    // The map's content is fetched anew on every call. A copy taken once would not show what a
    // later rename did.
    const auto rowLabels = [&maps] {
        return maps.RankMap->Content().rowLabels.join(QLatin1Char(' '));
    };
    TInputForm& settings = *window.Windows().Latest<TInputForm>();
    // The explorer's grid is addressed by column and then row. Its groups start at row 1, so the
    // loop runs from 1 up to and including GroupCount.
    const auto explorerRows = [&program] {
        const ExplorerState& explorer = program.records.Explorer;
        QStringList rows;
        for (int row = 1; row <= GroupCount(explorer); ++row)
            rows << QString::fromStdString(
                explorer.Grid.CellText[1][static_cast<std::size_t>(row)]);
        return rows.join(QLatin1Char(' '));
    };

    settings.StringGrid1SetEditText(1, 2, QStringLiteral("Queen Bea"));
    // The explorer prints the label, "Queen Be", without its blanks.
    QVERIFY2(explorerRows().contains(QStringLiteral("QueenBe")), qPrintable(explorerRows()));
    QVERIFY2(rowLabels().contains(QStringLiteral("Queen Bea")), qPrintable(rowLabels()));
    QVERIFY(QString::fromStdString(strengths.Csv()).contains(QStringLiteral("Queen Bea")));
    QVERIFY(QString::fromStdString(hierarchy.CurrentCsv()).contains(QStringLiteral("Queen Bea")));

    // The analysis shown is of three individuals and the settings now describe four, so names
    // typed here must not reach its windows. "Queen Bea" has to stay until the two agree again.
    settings.FocalRadioClick(TInputForm::kWithFocal); // four individuals now, not three
    settings.StringGrid1SetEditText(1, 2, QStringLiteral("Worker"));
    QVERIFY(rowLabels().contains(QStringLiteral("Queen Bea")));
    QVERIFY(!rowLabels().contains(QStringLiteral("Worker")));
    QVERIFY(!QString::fromStdString(hierarchy.CurrentCsv()).contains(QStringLiteral("Worker")));
    // Going back to three individuals makes the settings match the analysis again, and the name
    // typed in between is passed on without being typed a second time.
    settings.FocalRadioClick(TInputForm::kWithoutFocal);
    QVERIFY(rowLabels().contains(QStringLiteral("Worker")));

    program.Load(Fixture("three.coda"));
    window.Windows().Latest<TInputForm>()->StringGrid1SetEditText(1, 2, QStringLiteral("Drone"));
    QVERIFY(maps.windowTitle().endsWith(QStringLiteral("[older data]")));
    QVERIFY(rowLabels().contains(QStringLiteral("Worker")));
    QVERIFY(!QString::fromStdString(strengths.Csv()).contains(QStringLiteral("Drone")));
    QVERIFY(!QString::fromStdString(hierarchy.CurrentCsv()).contains(QStringLiteral("Drone")));
    QVERIFY(!explorerRows().contains(QStringLiteral("Drone")));
}

void NamesWindowTest::aFitShowsItsOwnProgress()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    TForm1& window = *program.window;
    // These are filled while the fit is running and compared after Load has returned, when the
    // progress panel no longer shows the fit's figures.
    QString notice;
    QString format;
    int maximum = 0;
    program.dialogs.chooseFitSettings = [&](FitSettings& settings) {
        QuickFit(settings, std::nullopt, kNamesFit);
        // So long a warm-up cannot finish during the test. The fit ends because the timer's
        // callback clicks Cancel, and the progress panel is sure to be seen before that.
        settings.warmup = 2'000'000'000;
        // A timer of zero fires when control is next back in an event loop, which is after this
        // function has returned and let the fit begin. The callback then waits up to five seconds
        // for the panel, reads it and clicks Cancel.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(window.LongWork->Panel()->isVisible(), 5000);
            notice = window.DelayNoticeShownText();
            format = window.LongWork->ProgressBar()->format();
            maximum = window.LongWork->ProgressBar()->maximum();
            QTest::mouseClick(window.LongWork->CancelButton(), Qt::LeftButton);
        });
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), kContestList));
    QVERIFY2(notice.contains(QStringLiteral("Fitting")), qPrintable(notice));
    QVERIFY(format.contains(QStringLiteral("%v of %m draws")));
    // The total is 4,000,000,400, while the bar's maximum is an int and ends at 2,147,483,647. It
    // must be held at that limit, since a plain conversion would wrap round to some other number.
    QCOMPARE(maximum, INT_MAX); // 2 x (2,000,000,000 + 200) sweeps, as many as the bar holds
    // A load keeps its own notice and a bar in percent.
    QCOMPARE(window.DelayNoticeShownText(), TForm1::DelayNoticeText());
    program.Load(Fixture("three.coda"));
    // "%p%" is the progress bar's usual format. One bar serves both kinds of work, so the fit's
    // own format must not linger after it.
    QCOMPARE(window.LongWork->ProgressBar()->format(), QStringLiteral("%p%"));
}

void NamesWindowTest::fitDialogListsShortenedNamesWithinTheScreen()
{
    ContestTable table;
    // Builds 80 names with the odd numbers 3 to 161, padded to three digits: lizard003, lizard011,
    // lizard101. The equal length makes each one a character too long for a label.
    for (int k = 3; k <= 162; k += 2)
        table.names.push_back("lizard" +
                              std::string(k < 10    ? "00"
                                          : k < 100 ? "0"
                                                    : "") +
                              std::to_string(k));
    table.labels = UniqueLabels(table.names);
    FakeDialogs dialogs;
    FitSettingsDialog dialog(table, FitSettings{}, dialogs);
    // Every name has 9 characters, so every one is printed shorter.
    QCOMPARE(dialog.ShortenedNames->count(), static_cast<int>(table.names.size()));
    QCOMPARE(dialog.ShortenedNames->item(0)->text(), QStringLiteral("lizard003  \u2192  lizar003"));
    // Eighty shortened names shown in full would make the dialog taller than many screens, so the
    // list has to scroll inside a bounded height.
    QVERIFY2(dialog.sizeHint().height() < 700,
             qPrintable(QString::number(dialog.sizeHint().height())));
    // Entry 3 is the third name, lizard007, after 003 and 005, so one entry stands ahead of the
    // names in this list. The choice shows full names and not the shortened labels.
    QCOMPARE(dialog.FocalChoice->itemText(3), QStringLiteral("lizard007"));
}

// QTEST_MAIN supplies main and the application object. The class is declared in a source file, so
// the generated .moc file has to be included after it; without that the Q_OBJECT members would be
// undefined at link time.
QTEST_MAIN(NamesWindowTest)
#include "NamesWindowTest.moc"
