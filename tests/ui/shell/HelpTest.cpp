// Help where the user needs it: the fit dialog's line under each option,
// the User Guide built from the README, and the pointer to Rank
// Probabilities under a report of many individuals.

#include "shell/Coda1.h"
#include "dialogs/FitSettingsDialog.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/TextChild.h"
#include "UiTestSupport.h"
#include "windows/UserGuideWindow.h"
#include "analysis/Report.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <cmath>
#include <fstream>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// A CODA output file of `individuals` columns, 6 samples each, whose values
// give varied orderings.
QString WriteCoda(const QTemporaryDir& folder, int individuals)
{
    const QString path = folder.filePath(QStringLiteral("d%1.coda").arg(individuals));
    std::ofstream file(path.toStdString());
    for (int column = 1; column <= individuals; ++column) {
        for (int sample = 1; sample <= 6; ++sample) {
            file << sample << '\t' << std::sin(column * 1.7 + sample * 0.9) * column << '\n';
        }
    }
    return path;
}

// The headings of a Markdown text: its lines that start with '#', without
// the marks.
QStringList MarkdownHeadings(const QString& markdown)
{
    QStringList headings;
    bool inCode = false;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("```"))) {
            inCode = !inCode;
        }
        if (!inCode && line.startsWith(QLatin1Char('#'))) {
            QString heading = line;
            heading.remove(0, heading.indexOf(QLatin1Char(' ')) + 1);
            headings.append(heading.remove(QLatin1Char('`')).trimmed());
        }
    }
    return headings;
}

} // namespace

class HelpTest : public QObject
{
    Q_OBJECT
private slots:
    void fitDialogExplainsEachOption();
    void userGuideShowsTheReadme();
    void manyIndividualsPointToRankProbabilities_data();
    void manyIndividualsPointToRankProbabilities();
};

void HelpTest::fitDialogExplainsEachOption()
{
    ContestTable table;
    table.names = {"Aurelia", "Bo", "Cy"};
    FakeDialogs dialogs;
    FitSettingsDialog dialog(table, FitSettings{}, dialogs);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QList<QWidget*> options{
        dialog.Link,   dialog.PriorSd, dialog.Chains,      dialog.Samples,
        dialog.Warmup, dialog.Seed,    dialog.FocalChoice, dialog.Predictors->parentWidget()};
    QSet<QString> texts;
    for (QWidget* option : options) {
        const QLabel* explanation = dialog.Explanations.value(option);
        QVERIFY2(explanation != nullptr, option->metaObject()->className());
        QVERIFY(explanation->isVisible());
        QVERIFY(explanation->text().size() > 30);
        texts.insert(explanation->text());
        // Right under its option, in the same column.
        const QRect field = option->geometry();
        const QRect line = explanation->geometry();
        QVERIFY(line.top() >= field.bottom());
        QVERIFY(line.top() - field.bottom() < 12);
        QCOMPARE(line.left(), field.left());
    }
    QCOMPARE(texts.size(), options.size());
    // The link names its two models; the focal line says what "(none)" does.
    QVERIFY(dialog.Explanations.value(dialog.Link)->text().contains(QStringLiteral("Bradley")));
    QVERIFY(
        dialog.Explanations.value(dialog.FocalChoice)->text().contains(QStringLiteral("(none)")));
    const QStringList faults = ClippedControls(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// Every heading of the README is a heading in the guide, its words and its
// code read as text, with no network: the guide is the README built in.
void HelpTest::userGuideShowsTheReadme()
{
    QFile readme(QStringLiteral(TALLYMERE_README));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(readme.readAll());

    Program program;
    program.Show();
    program.window->UserGuide1->trigger();
    UserGuideWindow* guide = program.window->LatestUserGuide();
    QVERIFY(guide != nullptr);
    QTRY_VERIFY(guide->isVisible());
    // Asked again, the same window comes to the front.
    program.window->UserGuide1->trigger();
    QCOMPARE(program.window->LatestUserGuide(), guide);

    const QTextDocument& document = *guide->Browser->document();
    QStringList headings;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            headings.append(block.text().trimmed());
        }
    }
    QCOMPARE(headings, MarkdownHeadings(markdown));
    const QString text = document.toPlainText();
    QVERIFY(text.contains(QStringLiteral("Tallymere ranks animals from the output")));
    QVERIFY(text.contains(QStringLiteral("scripts/run.sh")));
    QVERIFY(!text.contains(QStringLiteral("## ")));

    // Every picture the README shows is built in beside it.
    QStringList pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) {
                pictures.append(format.toImageFormat().name());
            }
        }
    }
    QCOMPARE(pictures.size(), markdown.count(QStringLiteral("](docs/screenshots/")));
    for (const QString& picture : pictures) {
        const QVariant loaded = guide->Browser->loadResource(
            QTextDocument::ImageResource, guide->Browser->source().resolved(QUrl(picture)));
        QVERIFY2(!loaded.toByteArray().isEmpty() || !loaded.value<QImage>().isNull(),
                 qPrintable(picture));
    }
}

void HelpTest::manyIndividualsPointToRankProbabilities_data()
{
    QTest::addColumn<int>("individuals");
    QTest::addColumn<bool>("pointed");
    QTest::newRow("19") << 19 << false;
    QTest::newRow("20") << 20 << true;
}

// The line sits under the report, never in it: the report's text (what
// Copy and "(3) Print" take) is the report the analysis writes, line for
// line.
void HelpTest::manyIndividualsPointToRankProbabilities()
{
    QFETCH(int, individuals);
    QFETCH(bool, pointed);
    QTemporaryDir folder;
    Program program;
    program.Show();
    program.Load(WriteCoda(folder, individuals));
    program.window->Analyze1->trigger();
    TTextChild& report = *program.window->Windows().Latest<TTextChild>();
    QCOMPARE(report.ManyIndividualsNote->isVisible(), pointed);

    const AnalysisResult& result = *program.records.LatestAnalysis;
    QCOMPARE(result.individualCount, individuals);
    QStringList written;
    for (const auto& lines :
         {RankingLines(result, QLocale().decimalPoint().toStdString()), SummaryLines(result)}) {
        for (const std::string& line : lines) {
            written.append(QString::fromStdString(line));
        }
    }
    QCOMPARE(report.Lines(), written);
    QCOMPARE(report.Memo1->toPlainText(), written.join(QLatin1Char('\n')));

    if (pointed) {
        QVERIFY(report.ManyIndividualsNote->text().contains(QStringLiteral("Rank Probabilities")));
        QVERIFY(program.window->Windows().Latest<RankProbabilitiesWindow>() == nullptr);
        emit report.ManyIndividualsNote->linkActivated(QStringLiteral("#rank-probabilities"));
        QVERIFY(program.window->Windows().Latest<RankProbabilitiesWindow>() != nullptr);
    }
}

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
