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

namespace
{

constexpr std::string_view kContestList = "winner,loser,count\n"
                                          "Aurelia,Bo,3\n"
                                          "Bo,Chestnut-1,2\n"
                                          "Chestnut-2,Aurelia,1\n"
                                          "Chestnut-1,Chestnut-2,2\n";

QString WriteFile(const QTemporaryDir& folder, const QString& name, std::string_view text)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.fileName();
}

void QuickFit(FitSettings& settings, Focal focal)
{
    settings.chains = 2;
    settings.samples = 200;
    settings.warmup = 50;
    settings.seed = 11;
    settings.focal = focal;
}

std::vector<std::string> LabelsOf(const SettingsState& settings)
{
    std::vector<std::string> labels;
    for (int k = 1; k <= settings.RowsShown; ++k)
        labels.push_back(GetLabel(settings, k));
    return labels;
}

} // namespace

class NamesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void savedFitKeepsItsNamesAndFocalAndIsNeverOverwrittenUnasked();
    void anIndividualWithoutANameIsAskedAbout();
    void settingsFlagLabelsAsTheUserTypes();
    void rankProbabilitiesIsOneWindowThatFollowsTheLatestAnalysis();
    void aFitShowsItsOwnProgress();
    void fitDialogListsShortenedNamesWithinTheScreen();
};

void NamesWindowTest::savedFitKeepsItsNamesAndFocalAndIsNeverOverwrittenUnasked()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        QuickFit(settings, 2);
        return true;
    };
    program.Load(WriteFile(folder, QStringLiteral("contests.csv"), kContestList));
    const std::vector<std::string> labels = LabelsOf(program.records.Settings);
    QCOMPARE(labels, (std::vector<std::string>{"Aurelia", "Bo", "Chestnu1", "Chestnu2"}));
    TInputForm* settings = program.window->Windows().Latest<TInputForm>();
    QVERIFY(!settings->FocalRadio->isEnabled());
    QVERIFY(settings->FocalFixedNote->text().contains(QStringLiteral("Bo")));
    QCOMPARE(settings->FocalName->text(), QStringLiteral("Bo"));

    // The first save says what it wrote and where.
    const QString out = folder.filePath(QStringLiteral("draws"));
    program.dialogs.folderToChoose = out;
    program.window->SaveDraws1->trigger();
    QVERIFY(program.dialogs.questions.isEmpty());
    QCOMPARE(program.dialogs.informations.size(), 1);
    QCOMPARE(program.dialogs.informations.front(),
             QStringLiteral("Wrote CODAindex.txt, CODAchain1.txt, CODAchain2.txt, "
                            "individuals.csv, fit.json in %1.")
                 .arg(out));

    // Again into the same folder: asked first; a no writes nothing.
    QVERIFY(QFile::remove(out + QStringLiteral("/CODAchain2.txt")));
    program.window->SaveDraws1->trigger();
    QCOMPARE(program.dialogs.questions.size(), 1);
    QVERIFY(program.dialogs.questions.front().contains(
        QStringLiteral("CODAindex.txt, CODAchain1.txt, individuals.csv, fit.json")));
    QVERIFY(!QFile::exists(out + QStringLiteral("/CODAchain2.txt")));
    QCOMPARE(program.dialogs.informations.size(), 1);
    program.dialogs.confirmAnswer = true;
    program.window->SaveDraws1->trigger();
    QVERIFY(QFile::exists(out + QStringLiteral("/CODAchain2.txt")));
    QCOMPARE(program.dialogs.informations.size(), 2);

    // Loaded back, the draws keep their names, labels and focal individual.
    program.Load(out + QStringLiteral("/CODAindex.txt"));
    QVERIFY(program.dialogs.errors.isEmpty());
    QCOMPARE(program.records.Settings.FocalModel, true);
    QCOMPARE(program.records.Settings.FocalIndividual, 2);
    QCOMPARE(LabelsOf(program.records.Settings), labels);
    QCOMPARE(GetName(program.records.Settings, 3), std::string("Chestnut-1"));
    settings = program.window->Windows().Latest<TInputForm>();
    QVERIFY(!settings->FocalRadio->isEnabled());
    QCOMPARE(settings->StringGrid1->item(3, 1)->text(), QStringLiteral("Chestnut-2"));
    program.window->Analyze1->trigger();
    QVERIFY(program.dialogs.questions.size() == 2); // no question: the fit's own focal choice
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
    QVERIFY(settings->FocalRadio->isEnabled());

    // A labels file of the wrong count is refused with the reason.
    program.dialogs.filesToOpen = {WriteFile(folder, QStringLiteral("two.txt"), "Ann\nBea\n")};
    settings->LoadLabelsButton->click();
    QCOMPARE(
        program.dialogs.errors,
        QStringList{QStringLiteral("\"two.txt\" gives 2 names, but there are 3 individuals.")});
    QCOMPARE(GetName(program.records.Settings, 1), std::string("a"));

    program.dialogs.filesToOpen = {
        WriteFile(folder, QStringLiteral("names.csv"), "number,name\n1,Ann\n2,Bea\n3,Cy\n")};
    settings->LoadLabelsButton->click();
    QCOMPARE(settings->StringGrid1->item(1, 1)->text(), QStringLiteral("Bea"));

    // The focal model makes a fourth individual the names do not cover.
    settings->FocalRadioClick(TInputForm::kWithFocal);
    program.window->Analyze1->trigger();
    QCOMPARE(program.dialogs.questions.size(), 1);
    QVERIFY(program.dialogs.questions.front().contains(QStringLiteral("3 individuals")));
    QVERIFY(program.records.LatestAnalysis == nullptr);
    program.dialogs.confirmAnswer = true;
    program.window->Analyze1->trigger();
    QVERIFY(program.records.LatestAnalysis != nullptr);
    QCOMPARE(program.records.LatestAnalysis->individualCount, 4);
}

void NamesWindowTest::settingsFlagLabelsAsTheUserTypes()
{
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    TInputForm& settings = *program.window->Windows().Latest<TInputForm>();
    QVERIFY(settings.LabelNote->isHidden());
    settings.StringGrid1SetEditText(1, 1, QStringLiteral("BeatriceLong"));
    QCOMPARE(settings.StringGrid1->item(0, 2)->text(), QStringLiteral("Beatrice"));
    QVERIFY(!settings.StringGrid1->item(0, 2)->toolTip().isEmpty());
    QVERIFY(!settings.LabelNote->isHidden());
    QVERIFY(settings.LabelNote->text().contains(QStringLiteral("8 characters")));
    settings.StringGrid1SetEditText(1, 2, QStringLiteral("Beatrice"));
    QVERIFY(settings.LabelNote->text().contains(QStringLiteral("same label")));
    QVERIFY(settings.StringGrid1->item(1, 2)->toolTip().contains(QStringLiteral("same label")));
    settings.StringGrid1SetEditText(1, 2, QStringLiteral("Bea"));
    settings.StringGrid1SetEditText(1, 1, QStringLiteral("Ann"));
    QVERIFY(settings.LabelNote->isHidden());
    QVERIFY(settings.StringGrid1->item(0, 2)->toolTip().isEmpty());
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
    window.RankProbabilities1->trigger();
    QCOMPARE(program.ChildrenOfKind<RankProbabilitiesWindow>().size(), 1);

    window.Hierarchy1->trigger();
    QVERIFY(window.Windows().Latest<HierarchyWindow>() != nullptr);
    // A rename shows once analysed; a new load marks the window older.
    EditLabel(program.records.Settings, 1, "Queen");
    window.Analyze1->trigger();
    QVERIFY(maps->RankMap->Content()
                .rowLabels.join(QLatin1Char(' '))
                .contains(QStringLiteral("Queen")));
    program.Load(Fixture("three.coda"));
    QVERIFY(maps->windowTitle().endsWith(QStringLiteral("[older data]")));
    QVERIFY(window.Windows().Latest<HierarchyWindow>()->windowTitle().endsWith(QStringLiteral("[older data]")));
    window.Analyze1->trigger();
    QVERIFY(!maps->windowTitle().contains(QStringLiteral("older")));
    QVERIFY(!window.Windows().Latest<HierarchyWindow>()->windowTitle().contains(QStringLiteral("older")));
    QCOMPARE(program.ChildrenOfKind<RankProbabilitiesWindow>().size(), 1);
}

void NamesWindowTest::aFitShowsItsOwnProgress()
{
    QTemporaryDir folder;
    Program program;
    program.Show();
    TForm1& window = *program.window;
    QString notice;
    QString format;
    int maximum = 0;
    program.dialogs.chooseFitSettings = [&](FitSettings& settings) {
        QuickFit(settings, std::nullopt);
        settings.warmup = 2'000'000'000;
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
    QCOMPARE(maximum, INT_MAX); // 2 x (2,000,000,000 + 200) sweeps, as many as the bar holds
    // A load keeps its own notice and a bar in percent.
    QCOMPARE(window.DelayNoticeShownText(), TForm1::DelayNoticeText());
    program.Load(Fixture("three.coda"));
    QCOMPARE(window.LongWork->ProgressBar()->format(), QStringLiteral("%p%"));
}

void NamesWindowTest::fitDialogListsShortenedNamesWithinTheScreen()
{
    ContestTable table;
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
    QVERIFY2(dialog.sizeHint().height() < 700,
             qPrintable(QString::number(dialog.sizeHint().height())));
    QCOMPARE(dialog.FocalChoice->itemText(3), QStringLiteral("lizard007"));
}

QTEST_MAIN(NamesWindowTest)
#include "NamesWindowTest.moc"
