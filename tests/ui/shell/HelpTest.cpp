// Help where the user needs it: the fit dialog's line under each option,
// the User Guide (its tasks, find and F1), and the pointer to Rank
// Probabilities under a report of many individuals.

#include "shell/Coda1.h"
#include "dialogs/FitSettingsDialog.h"
#include "windows/RankProbabilitiesWindow.h"
#include "windows/TextChild.h"
#include "UiTestSupport.h"
#include "windows/UserGuideWindow.h"
#include "windows/DiagnosticsWindow.h"
#include "windows/HierarchyWindow.h"
#include "windows/PredictorsWindow.h"
#include "windows/StrengthsWindow.h"
#include "charts/Charts.h"
#include "charts/IntervalRowsChart.h"
#include "charts/HierarchyCharts.h"
#include "common/MeasureGlossary.h"
#include "hierarchy/HierarchyMeasures.h"
#include <QTableWidget>
#include <QTabWidget>
#include "analysis/Report.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWindow>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPushButton>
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
#include <algorithm>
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

} // namespace

class HelpTest : public QObject
{
    Q_OBJECT
private slots:
    void fitDialogExplainsEachOption();
    void userGuideHoldsEveryTaskInOrder();
    void findInGuideFindsAndMoves();
    void f1OpensTheSectionOfTheWindowInFront();
    void everyMeasureShownSaysWhatItIs();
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

// The guide window as F1 or "User Guide" opens it.
UserGuideWindow& OpenGuide(Program& program)
{
    program.window->UserGuide1->trigger();
    UserGuideWindow* guide = program.window->LatestUserGuide();
    Q_ASSERT(guide != nullptr);
    return *guide;
}

// The block of the text cursor, where ShowSection leaves a heading.
QString CursorHeading(const UserGuideWindow& guide)
{
    const QTextBlock block = guide.Browser->textCursor().block();
    return block.blockFormat().headingLevel() > 0 ? block.text().trimmed() : QString();
}

// Each task of the guide, in the order a user meets them, then the glossary.
const QStringList kGuideSections{
    QStringLiteral("Open a sampler's output"),
    QStringLiteral("Fit a contest table"),
    QStringLiteral("Name the individuals"),
    QStringLiteral("Read the analysis and the 95% credible set"),
    QStringLiteral("Explore partial orders"),
    QStringLiteral("Rank and pairwise probabilities"),
    QStringLiteral("Strengths"),
    QStringLiteral("Steepness and linearity"),
    QStringLiteral("Predictors"),
    QStringLiteral("Check convergence"),
    QStringLiteral("The report"),
    QStringLiteral("Dated sequences and Elo ratings"),
    QStringLiteral("Strengths that change over time"),
    QStringLiteral("Glossary"),
};

// Every task's section in order, in the text and in the contents list; the
// guide is for users, not the README's build notes; every link inside it
// reaches a heading, and every picture it shows is built in.
void HelpTest::userGuideHoldsEveryTaskInOrder()
{
    QFile source(QStringLiteral(TALLYMERE_GUIDE));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(source.readAll());

    Program program;
    program.Show();
    UserGuideWindow& guide = OpenGuide(program);
    QTRY_VERIFY(guide.isVisible());
    program.window->UserGuide1->trigger();
    // asked again, the same window
    QCOMPARE(program.window->LatestUserGuide(), &guide);

    const QTextDocument& document = *guide.Browser->document();
    QStringList sections;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2) {
            sections.append(block.text().trimmed());
        }
    }
    QCOMPARE(sections, kGuideSections);
    QStringList listed;
    for (int k = 0; k < guide.Contents->topLevelItemCount(); ++k) {
        listed.append(guide.Contents->topLevelItem(k)->text(0));
    }
    QCOMPARE(listed, kGuideSections);
    // the classic/Bayesian part
    QVERIFY(guide.Contents->topLevelItem(7)->childCount() > 0);

    const QString text = document.toPlainText();
    QVERIFY(text.contains(QStringLiteral("never met")));
    for (const char* developerOnly : {"scripts/run.sh", "CMake", "sanitizer", "cpack"}) {
        QVERIFY2(!text.contains(QLatin1String(developerOnly), Qt::CaseInsensitive), developerOnly);
    }

    // Links to sections: each reaches its heading.
    const QRegularExpression sectionLink(QStringLiteral("\\]\\(#([^)]+)\\)"));
    int links = 0;
    for (const QRegularExpressionMatch& link : sectionLink.globalMatch(markdown)) {
        ++links;
        QVERIFY2(guide.ShowSection(link.captured(1)), qPrintable(link.captured(1)));
    }
    QVERIFY(links >= kGuideSections.size());
    QVERIFY(!guide.ShowSection(QStringLiteral("no-such-section")));

    // Pictures: as many as the text shows, each loading from the resources.
    QStringList pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) {
                pictures.append(format.toImageFormat().name());
            }
        }
    }
    QCOMPARE(pictures.size(), markdown.count(QStringLiteral("](../screenshots/")));
    for (const QString& picture : pictures) {
        const QVariant loaded = guide.Browser->loadResource(
            QTextDocument::ImageResource, guide.Browser->source().resolved(QUrl(picture)));
        QVERIFY2(!loaded.toByteArray().isEmpty() || !loaded.value<QImage>().isNull(),
                 qPrintable(picture));
    }
}

// Find selects each match in turn, goes round the end, comes back with
// Previous, and says so when the guide lacks the text.
void HelpTest::findInGuideFindsAndMoves()
{
    Program program;
    program.Show();
    UserGuideWindow& guide = OpenGuide(program);
    QTRY_VERIFY(guide.isVisible());
    QTest::keyClick(&guide, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(guide.FindBox->hasFocus());

    const QString plain = guide.Browser->document()->toPlainText();
    const auto matches = plain.count(QStringLiteral("steepness"), Qt::CaseInsensitive);
    QVERIFY(matches >= 3);
    QTest::keyClicks(guide.FindBox, QStringLiteral("Steepness"));
    QList<int> seen;
    for (qsizetype k = 0; k < matches; ++k) {
        if (k == 0) {
            QTest::keyClick(guide.FindBox, Qt::Key_Return);
        } else {
            QVERIFY(guide.FindNext());
        }
        const QTextCursor at = guide.Browser->textCursor();
        QCOMPARE(at.selectedText().toLower(), QStringLiteral("steepness"));
        seen.append(at.selectionStart());
    }
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(QSet<int>(seen.begin(), seen.end()).size(), matches);
    QVERIFY(guide.FindNext());
    // round the end
    QCOMPARE(guide.Browser->textCursor().selectionStart(), seen.front());
    QVERIFY(guide.FindPrevious());
    // back round
    QCOMPARE(guide.Browser->textCursor().selectionStart(), seen.back());
    QVERIFY(guide.FindPrevious());
    QCOMPARE(guide.Browser->textCursor().selectionStart(), seen[seen.size() - 2]);
    QVERIFY(guide.FindStatus->text().isEmpty());

    guide.FindBox->setText(QStringLiteral("zebra finch of the moon"));
    QVERIFY(!guide.FindNext());
    QCOMPARE(guide.FindStatus->text(), QStringLiteral("Not found"));
    QCOMPARE(guide.Browser->textCursor().selectionStart(), seen[seen.size() - 2]);
}

// F1 in the main window opens the guide at the section of the window in
// front, for every kind of child window; with none in front, at the start.
void HelpTest::f1OpensTheSectionOfTheWindowInFront()
{
    const QHash<QString, QString> sectionOfKind{
        {QStringLiteral("tallymere::TInputForm"), QStringLiteral("Name the individuals")},
        {QStringLiteral("tallymere::TTextChild"),
         QStringLiteral("Read the analysis and the 95% credible set")},
        {QStringLiteral("tallymere::TRankForm"), QStringLiteral("Explore partial orders")},
        {QStringLiteral("tallymere::RankProbabilitiesWindow"),
         QStringLiteral("Rank and pairwise probabilities")},
        {QStringLiteral("tallymere::StrengthsWindow"), QStringLiteral("Strengths")},
        {QStringLiteral("tallymere::HierarchyWindow"), QStringLiteral("Steepness and linearity")},
        {QStringLiteral("tallymere::PredictorsWindow"), QStringLiteral("Predictors")},
        {QStringLiteral("tallymere::DiagnosticsWindow"), QStringLiteral("Check convergence")},
        {QStringLiteral("tallymere::TimelineWindow"),
         QStringLiteral("Dated sequences and Elo ratings")},
    };
    Program program;
    program.Show();
    QTest::keyClick(program.window.get(), Qt::Key_F1);
    UserGuideWindow* guide = program.window->LatestUserGuide();
    QVERIFY2(guide != nullptr, "F1 opens the guide");
    // no window in front: the start
    QCOMPARE(guide->Browser->textCursor().position(), 0);
    guide->hide();

    QTemporaryDir folder;
    OpenEveryWindow(program, folder);
    QSet<QString> kinds;
    for (QMdiSubWindow* frame : program.Children()) {
        const QString kind = QString::fromLatin1(frame->widget()->metaObject()->className());
        QVERIFY2(sectionOfKind.contains(kind), qPrintable(kind));
        kinds.insert(kind);
        // Back in the main window, as the user is after reading.
        program.window->windowHandle()->requestActivate();
        QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
        program.window->MdiArea->setActiveSubWindow(frame);
        QTRY_COMPARE(program.ActiveChild(), frame->widget());
        // Where the user types: the focus, wherever it is in the window.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : frame->widget(), Qt::Key_F1);
        QTRY_VERIFY(guide->isVisible());
        QCOMPARE(CursorHeading(*guide), sectionOfKind.value(kind));
        QCOMPARE(guide->Contents->currentItem()->text(0), sectionOfKind.value(kind));
        guide->hide();
    }
    // every kind of window was tried
    QCOMPARE(kinds.size(), sectionOfKind.size());
}

// Hovering over a measure in the Hierarchy, Strengths, Diagnostics and
// Predictors windows says what it is, in the glossary's words; the glossary
// has an entry for each.
void HelpTest::everyMeasureShownSaysWhatItIs()
{
    QFile source(QStringLiteral(TALLYMERE_GUIDE));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(source.readAll());
    const QString glossary = guide.mid(guide.indexOf(QStringLiteral("## Glossary")));
    QSet<QString> keys;
    for (const MeasureDefinition& entry : kMeasureDefinitions) {
        const QString key = QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size()));
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys.insert(key);
        const QString term = QString::fromUtf8(entry.term.data(), qsizetype(entry.term.size()));
        QVERIFY2(glossary.contains(QStringLiteral("**%1**").arg(term)), qPrintable(term));
    }

    Program program;
    program.Show();
    QTemporaryDir folder;
    OpenEveryWindow(program, folder);

    // Hierarchy: each row of the classic table, hovered, gives its own line.
    HierarchyWindow& hierarchy = *program.ChildrenOfKind<HierarchyWindow>().front();
    hierarchy.RandomizationsBox->setValue(100);
    QVERIFY(hierarchy.RunTests());
    const TableChartContent& table = hierarchy.MeasuresChart->Content();
    QCOMPARE(table.rowTips.size(), qsizetype(table.rows.size()));
    for (const MeasureRow& row : MeasureRows(*hierarchy.Measures())) {
        QVERIFY2(!MeasureDefinitionOf(row.name).empty(), row.name.c_str());
    }
    QVERIFY(table.notes.join(' ').contains(QStringLiteral("never met")));
    QVERIFY(table.notes.join(' ').contains(QStringLiteral("Bayesian")));
    QStringList hovered; // top to bottom down the middle of the chart
    TableChart& chart = *hierarchy.MeasuresChart;
    chart.resize(chart.sizeHint());
    for (int y = 0; y < chart.height(); ++y) {
        const QString tip = chart.RowTipAt(QPoint(chart.width() / 2, y));
        if (!tip.isEmpty() && (hovered.isEmpty() || hovered.last() != tip)) {
            hovered.append(tip);
        }
    }
    QCOMPARE(hovered, table.rowTips);
    QCOMPARE(QSet<QString>(hovered.begin(), hovered.end()).size(), hovered.size());
    QVERIFY(!hierarchy.PosteriorChart->toolTip().isEmpty());

    // Strengths: under each row's figures, what they are.
    const StrengthsWindow& strengths = *program.ChildrenOfKind<StrengthsWindow>().front();
    for (const IntervalChartRow& row : strengths.Plot->Rows()) {
        if (!row.hollow) {
            QVERIFY2(row.tip.contains(QStringLiteral("median: Middle")), qPrintable(row.tip));
        }
    }

    // Diagnostics and Predictors: every figure's column says what it is.
    for (QTableWidget* grid : {program.ChildrenOfKind<DiagnosticsWindow>().front()->Table,
                               program.ChildrenOfKind<PredictorsWindow>().front()->Table}) {
        QSet<QString> tips;
        for (int column = 0; column < grid->columnCount(); ++column) {
            const QString heading = grid->horizontalHeaderItem(column)->text();
            const QString tip = grid->horizontalHeaderItem(column)->toolTip();
            if (heading.isEmpty() || heading == QLatin1String("Variable") ||
                heading == QLatin1String("Name")) {
                continue; // the mark, and who the row is
            }
            QVERIFY2(tip.size() > 20, qPrintable(heading));
            tips.insert(tip);
            if (grid->rowCount() > 0 && grid->item(0, column) != nullptr &&
                grid == program.ChildrenOfKind<DiagnosticsWindow>().front()->Table) {
                QVERIFY2(grid->item(0, column)->toolTip().contains(tip), qPrintable(heading));
            }
        }
        QVERIFY(tips.size() >= 3);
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
